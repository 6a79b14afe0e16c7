/*
 * Cuts a route out of a URL text and packs a folder path into Base64-encoded JSON. folderParams
 * builds its JSON first and feeds it through base64Encode, while routeFromParam stands alone; the
 * functions share no state.
 */
#include "core/routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillmere {

std::string routeFromParam(std::string_view param)
{
    const auto host = param.find("localhost");
    if (host == std::string_view::npos) return "/";
    const auto slash = param.find('/', host);
    if (slash == std::string_view::npos) return "/";
    return std::string(param.substr(slash));
}

std::string base64Encode(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts, bytes from 0x80 up would be sign-extended where char is signed and
        // would set the bits of their neighbours.
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: the single byte "M" (0x4D) gives the values 19 and 16,
        // so "TQ==".
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += rest == 2 ? alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string folderParams(std::string_view folder)
{
    std::string path(folder);
    std::replace(path.begin(), path.end(), '/', '\\');
    // A path that is not UTF-8 still yields JSON: bad bytes become U+FFFD instead of an exception.
    const std::string json =
        nlohmann::json{{"path", path}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return base64Encode(json);
}

} // namespace quillmere
