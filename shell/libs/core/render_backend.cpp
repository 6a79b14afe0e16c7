#include "core/render_backend.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quillmere {

SceneGraph chooseSceneGraph(std::string_view userChoice, const std::optional<std::string_view> &openGlRenderer)
{
    if (!userChoice.empty()) return SceneGraph::Default; // Qt reads the user's choice itself
    if (!openGlRenderer) return SceneGraph::Software;
    std::string renderer(*openGlRenderer);
    std::transform(renderer.begin(), renderer.end(), renderer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 4> rasterizers = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
    const bool software = std::any_of(rasterizers.begin(), rasterizers.end(),
                                      [&](std::string_view r) { return renderer.find(r) != std::string::npos; });
    return software ? SceneGraph::Software : SceneGraph::Default;
}

} // namespace quillmere
