#include "core/start_page.h"

#include "core/html_escape.h"

#include <algorithm>
#include <cctype>

namespace quillmere {

namespace {

// The page with `element` as the first element of its <head> (before everything when it has none).
std::string withFirstHeadElement(std::string_view html, std::string_view element)
{
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t insertAt = std::string::npos;
    for (std::size_t at = lower.find("<head"); at != std::string::npos; at = lower.find("<head", at + 1)) {
        const char next = at + 5 < lower.size() ? lower[at + 5] : '\0';
        if (next == '>' || std::isspace(static_cast<unsigned char>(next))) {
            const auto close = lower.find('>', at);
            if (close != std::string::npos) insertAt = close + 1;
            break;
        }
    }
    std::string out(html);
    if (insertAt == std::string::npos) return std::string(element) + out; // no <head>: still before every script
    out.insert(insertAt, element);
    return out;
}

} // namespace

std::string withStartService(std::string_view html, std::string_view address)
{
    return withFirstHeadElement(html, "<meta name=\"quillmere-service\" content=\"" + htmlEscape(address) + "\">");
}

} // namespace quillmere
