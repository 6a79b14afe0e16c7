#pragma once

#include <optional>
#include <string_view>

namespace quillmere {

// How the window draws the web view's frames.
enum class SceneGraph {
    Default,  // Qt's choice: OpenGL (or another hardware API)
    Software, // Qt Quick's software renderer: frames are plain images, Chromium composites in software
};

// The scene graph for this machine. `userChoice` is QT_QUICK_BACKEND when set, which always wins (empty means
// unset). Otherwise `openGlRenderer` is the GL_RENDERER text of a context made for the probe, or nothing when
// no OpenGL context could be made at all. OpenGL that is only a software rasterizer (Mesa's llvmpipe, softpipe
// or swrast) costs every frame a full-window software render plus a read-back, on the window's own thread and
// spread over every core; the software renderer draws the same frame for a fraction of that.
SceneGraph chooseSceneGraph(std::string_view userChoice, const std::optional<std::string_view> &openGlRenderer);

} // namespace quillmere
