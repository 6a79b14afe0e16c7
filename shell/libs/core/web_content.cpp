/*
 * Decides what the shell serves for its embedded interface and prepares the start page. A URL path
 * is mapped to an embedded file or the start page, a file name to its MIME type, and meta elements
 * are spliced into the HTML directly after the opening head tag. Both splicing functions share one
 * helper that inserts at the front, so the policy must be added after the service address to come
 * before it. No state is kept between calls; which files exist is asked through callbacks.
 */
#include "web_content.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quillmere {

std::string interfaceFileFor(std::string_view urlPath, const std::function<bool(std::string_view)> &isEmbedded)
{
    while (!urlPath.empty() && urlPath.front() == '/') urlPath.remove_prefix(1);
    // The rest of the path is looked up as it stands, without decoding it or resolving dot
    // segments. The path "/" is empty by now and goes to the start page without a lookup.
    if (!urlPath.empty() && isEmbedded(urlPath)) return std::string(urlPath);
    return "index.html";
}

std::string mimeTypeFor(std::string_view fileName)
{
    // Extensions here must be in lower case, because the lookup compares them with a lower-cased
    // one.
    static const std::pair<std::string_view, std::string_view> types[] = {
        {"html", "text/html;charset=utf-8"},
        {"js", "text/javascript;charset=utf-8"},
        {"mjs", "text/javascript;charset=utf-8"},
        {"css", "text/css;charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain;charset=utf-8"},
    };
    // Only the last path component is searched for a dot; otherwise static.dir/README would yield
    // the extension "dir/readme".
    const auto slash = fileName.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension(base.substr(dot + 1));
        // std::tolower is undefined for negative values other than EOF, hence the unsigned char
        // parameter.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto &[ext, type] : types) {
            if (ext == extension) return std::string(type);
        }
    }
    return "application/octet-stream";
}

std::string_view contentSecurityPolicy()
{
    // default-src covers the fetches that no directive below it names. The literals join into one
    // string, so each directive except the last needs its own semicolon and space.
    return "default-src 'self'; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob: http: https:; "
           "media-src 'self' data: blob: http: https:; "
           "font-src 'self' data:; "
           "connect-src 'self' http: https: data: blob:; "
           "worker-src 'self' blob:; "
           "frame-src 'self' data: blob:; "
           "object-src 'none'; "
           "base-uri 'self'; "
           "form-action 'none'";
}

namespace {

// The page with `element` as the first element of its <head> (before everything when it has none).
std::string withFirstHeadElement(std::string_view html, std::string_view element)
{
    // Lower-casing byte by byte keeps the length, so an offset found in this copy also holds in
    // the original, whose spelling is kept.
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t insertAt = std::string::npos;
    for (std::size_t at = lower.find("<head"); at != std::string::npos; at = lower.find("<head", at + 1)) {
        // The character after "<head" decides: '>' or white space means the tag itself, while
        // "<header" has an 'e' there and the search goes on. At the end of the text the '\0'
        // matches neither.
        const char next = at + 5 < lower.size() ? lower[at + 5] : '\0';
        if (next == '>' || std::isspace(static_cast<unsigned char>(next))) {
            // An opening tag without a '>' leaves insertAt unset, so the element goes before the
            // whole page.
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

// For an attribute value in double quotes.
std::string escapedAttribute(std::string_view text)
{
    std::string out;
    // Each input character is looked at once, so the '&' of an entity just written is not escaped
    // again: the two characters "& become &quot;&amp;.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string withContentSecurityPolicy(std::string_view html, std::string_view policy)
{
    return withFirstHeadElement(html, "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                                          escapedAttribute(policy) + "\">");
}

std::string withStartService(std::string_view html, std::string_view address)
{
    return withFirstHeadElement(html,
                                "<meta name=\"quillmere-service\" content=\"" + escapedAttribute(address) + "\">");
}

std::string uniqueFileName(std::string_view suggested, const std::function<bool(const std::string &)> &exists)
{
    std::string name(suggested);
    // Both kinds of slash count as separators on every platform, so a\b\c.txt is reduced to c.txt.
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // Taken as unsigned, the bytes of UTF-8 letters are 0x80 or more and stay; as signed
    // characters they would be negative and be dropped. This runs before the test for an empty
    // name, so a name of control characters alone also becomes "download".
    name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char c) { return c < 0x20; }), name.end());
    if (name.empty() || name == "." || name == "..") name = "download";
    if (!exists(name)) return name;

    const auto dot = name.rfind('.');
    // A dot at position 0, as in .bashrc, starts no extension. Only the last dot splits the name:
    // a.tar.gz becomes "a.tar (1).gz".
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    // The loop ends only when exists answers false, so the callback must do so for some number. No
    // file is created here, so the name is free only as of that answer.
    for (int n = 1;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!exists(candidate)) return candidate;
    }
}

} // namespace quillmere
