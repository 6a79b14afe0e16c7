#include "core/render_backend.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace quillmere {

namespace {

constexpr std::array<std::pair<HardwareAcceleration, std::string_view>, 3> policyNames = {{
    {HardwareAcceleration::Never, "never"},
    {HardwareAcceleration::OnDemand, "on-demand"},
    {HardwareAcceleration::Always, "always"},
}};

bool isSoftwareRasterizer(std::string_view renderer)
{
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 4> rasterizers = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
    return std::any_of(rasterizers.begin(), rasterizers.end(),
                       [&](std::string_view r) { return lower.find(r) != std::string::npos; });
}

} // namespace

std::string_view hardwareAccelerationName(HardwareAcceleration policy)
{
    for (const auto &[value, name] : policyNames)
        if (value == policy) return name;
    return "on-demand";
}

RenderDecision chooseHardwareAcceleration(std::optional<std::string_view> override,
                                          const std::optional<std::string_view> &openGlRenderer)
{
    std::string ignored;
    if (override) {
        for (const auto &[value, name] : policyNames)
            if (*override == name) return {value, std::string(hardwareAccelerationVariable) + " says so"};
        ignored = std::string("; ") + hardwareAccelerationVariable + "=" + std::string(*override) +
                  " is not never, on-demand or always, ignored";
    }
    if (!openGlRenderer) return {HardwareAcceleration::Never, "no OpenGL device" + ignored};
    if (isSoftwareRasterizer(*openGlRenderer))
        return {HardwareAcceleration::Never,
                "OpenGL renders in software (" + std::string(*openGlRenderer) + ")" + ignored};
    return {HardwareAcceleration::OnDemand, "OpenGL renderer " + std::string(*openGlRenderer) + ignored};
}

} // namespace quillmere
