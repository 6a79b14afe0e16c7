#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// The paths of the interface's router that a start may open (`--route`).
inline constexpr std::string_view routerPaths[] = {"/login",          "/search",         "/content-search",
                                                   "/quick-launcher", "/launcher-panel", "/settings"};

bool isRouterPath(std::string_view path);
// "/login, /search, ..." for messages.
std::string routerPathList();

} // namespace quillmere
