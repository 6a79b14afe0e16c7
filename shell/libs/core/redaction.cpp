#include "core/redaction.h"

#include <algorithm>
#include <cctype>

namespace quillmere {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Where a query value ends in a message: at the next parameter, the fragment, or the end of the address. In an
// address carried inside another one's query, "&" and "#" are themselves encoded.
bool endsValue(std::string_view rest, bool encoded)
{
    const char c = rest.front();
    if (encoded && (startsWithIgnoringCase(rest, "%26") || startsWithIgnoringCase(rest, "%23"))) return true;
    return c == '&' || c == '#' || c == '\'' || c == '"' || c == '`' || c == '<' || c == '>' || c == ')' ||
           std::isspace(static_cast<unsigned char>(c));
}

// A parameter name starts after "?", "&", their encoded forms, or anything that cannot be part of a name.
bool nameMayStart(std::string_view text, std::size_t at)
{
    if (at == 0) return true;
    const char before = text[at - 1];
    if (!std::isalnum(static_cast<unsigned char>(before)) && before != '-' && before != '_' && before != '.')
        return true;
    if (at < 3) return false;
    const std::string_view escape = text.substr(at - 3, 3);
    return startsWithIgnoringCase(escape, "%3F") || startsWithIgnoringCase(escape, "%26");
}

} // namespace

std::string redactAccessTokens(std::string_view text)
{
    constexpr std::string_view name = "authorization";
    constexpr std::string_view replacement = "[redacted]";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (nameMayStart(text, i) && startsWithIgnoringCase(text.substr(i), name)) {
            const std::size_t after = i + name.size();
            const bool plain = after < text.size() && text[after] == '=';
            const bool encoded = !plain && startsWithIgnoringCase(text.substr(after), "%3D");
            if (plain || encoded) {
                const std::size_t valueStart = after + (plain ? 1 : 3);
                std::size_t end = valueStart;
                while (end < text.size() && !endsValue(text.substr(end), encoded)) ++end;
                out.append(text.substr(i, valueStart - i));
                if (end > valueStart) out.append(replacement);
                i = end;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

} // namespace quillmere
