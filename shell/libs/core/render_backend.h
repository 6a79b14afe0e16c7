#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// When the web engine composites with OpenGL.
enum class HardwareAcceleration {
    Never,    // every frame drawn by the CPU into plain images
    OnDemand, // OpenGL only for pages that need it (3D transforms, WebGL)
    Always,
};

std::string_view hardwareAccelerationName(HardwareAcceleration policy); // "never", "on-demand", "always"

struct RenderDecision {
    HardwareAcceleration policy;
    std::string reason; // one line for the log
};

// The name of the variable that overrides the decision ("never", "on-demand" or "always").
inline constexpr const char *hardwareAccelerationVariable = "QUILLMERE_HARDWARE_ACCELERATION";

// The policy for this machine. `override` is the variable's value when set; a value it does not name is ignored
// (the reason says so). Otherwise `openGlRenderer` is the GL_RENDERER text of the machine's OpenGL, or nothing
// when there is no OpenGL device at all. OpenGL that is only a software rasterizer (Mesa's llvmpipe, softpipe or
// swrast) loads the rasterizer into every engine process and draws each frame on the CPU anyway, through a
// slower path than the engine's own: "never" then. A real device: "on-demand", the engine's default.
RenderDecision chooseHardwareAcceleration(std::optional<std::string_view> override,
                                          const std::optional<std::string_view> &openGlRenderer);

} // namespace quillmere
