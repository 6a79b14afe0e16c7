#include "core/router_paths.h"

namespace quillmere {

bool isRouterPath(std::string_view path)
{
    for (const std::string_view known : routerPaths)
        if (path == known) return true;
    return false;
}

std::string routerPathList()
{
    std::string list;
    for (const std::string_view path : routerPaths) {
        if (!list.empty()) list += ", ";
        list += path;
    }
    return list;
}

} // namespace quillmere
