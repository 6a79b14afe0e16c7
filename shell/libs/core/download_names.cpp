/*
 * Reduces a suggested name to its last path component, then numbers it until the caller's check
 * reports it free.
 */
#include "core/download_names.h"

#include <algorithm>

namespace quillmere {

std::string uniqueFileName(std::string_view suggested, const std::function<bool(const std::string &)> &exists)
{
    std::string name(suggested);
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // Taking unsigned char keeps UTF-8 bytes from 0x80 up, which a signed char would make negative
    // and so drop.
    name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char c) { return c < 0x20; }), name.end());
    if (name.empty() || name == "." || name == "..") name = "download";
    if (!exists(name)) return name;

    const auto dot = name.rfind('.');
    // A leading dot starts no extension: ".profile" becomes ".profile (1)", while "a.tar.gz"
    // becomes "a.tar (1).gz".
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    for (int n = 1;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!exists(candidate)) return candidate;
    }
}

} // namespace quillmere
