/*
 * Checks how chooseHardwareAcceleration derives a policy and a reason for the log from two
 * optional texts: the variable's value and the OpenGL renderer's name. A known value of the
 * variable decides alone; otherwise the renderer does, and hardwareAccelerationName gives the
 * spelling that the variable accepts.
 */
#include "core/render_backend.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace quillmere;

TEST(ChooseHardwareAcceleration, neverForSoftwareRasterizersOrNoDevice_theVariableWins)
{
    struct Case {
        // nullopt means that the variable is unset; an empty string is a set but unknown value.
        std::optional<std::string_view> variable;
        // nullopt stands for no OpenGL device.
        std::optional<std::string_view> renderer;
        HardwareAcceleration expected;
        // A fragment that the reason must contain, so the full wording can change.
        std::string_view reasonHolds;
    };
    // Software renderers are recognised in either letter case. The AMD name also mentions LLVM but
    // is hardware, so "LLVM" alone must not lead to Never.
    const Case cases[] = {
        {std::nullopt, "llvmpipe (LLVM 15.0.6, 256 bits)", HardwareAcceleration::Never, "llvmpipe"},
        {std::nullopt, "Mesa OffScreen / SOFTPIPE", HardwareAcceleration::Never, "in software"},
        {std::nullopt, "Software Rasterizer", HardwareAcceleration::Never, "in software"},
        {std::nullopt, "Mesa DRI swrast", HardwareAcceleration::Never, "in software"},
        {std::nullopt, std::nullopt, HardwareAcceleration::Never, "no OpenGL device"},
        {std::nullopt, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", HardwareAcceleration::OnDemand, "UHD"},
        {std::nullopt, "NVIDIA GeForce RTX 3060/PCIe/SSE2", HardwareAcceleration::OnDemand, "NVIDIA"},
        {std::nullopt, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", HardwareAcceleration::OnDemand, "AMD"},
        {"always", "llvmpipe (LLVM 15.0.6, 256 bits)", HardwareAcceleration::Always, "says so"},
        {"on-demand", std::nullopt, HardwareAcceleration::OnDemand, "says so"},
        {"never", "NVIDIA GeForce RTX 3060/PCIe/SSE2", HardwareAcceleration::Never, "says so"},
        // A value the variable does not know is ignored, and the log says so.
        {"ALWAYS", "llvmpipe", HardwareAcceleration::Never, "ALWAYS is not never, on-demand or always"},
        {"", "NVIDIA GeForce RTX 3060/PCIe/SSE2", HardwareAcceleration::OnDemand, "= is not"},
    };
    for (const auto &c : cases) {
        const RenderDecision decision = chooseHardwareAcceleration(c.variable, c.renderer);
        EXPECT_EQ(decision.policy, c.expected)
            << "variable '" << c.variable.value_or("<unset>") << "' renderer '" << c.renderer.value_or("<none>") << "'";
        EXPECT_NE(decision.reason.find(c.reasonHolds), std::string::npos) << decision.reason;
    }
}

TEST(HardwareAccelerationName, namesEveryPolicyAsTheVariableSpellsIt)
{
    // Without a renderer the choice would fall to Never, so OnDemand and Always can come back only
    // if the name was recognised.
    for (const auto policy :
         {HardwareAcceleration::Never, HardwareAcceleration::OnDemand, HardwareAcceleration::Always})
        EXPECT_EQ(chooseHardwareAcceleration(hardwareAccelerationName(policy), std::nullopt).policy, policy);
}
