#include "core/interface_files.h"

namespace quillmere {

std::string interfaceFileFor(std::string_view urlPath, const std::function<bool(std::string_view)> &isEmbedded)
{
    while (!urlPath.empty() && urlPath.front() == '/') urlPath.remove_prefix(1);
    if (!urlPath.empty() && isEmbedded(urlPath)) return std::string(urlPath);
    return "index.html";
}

} // namespace quillmere
