#include "core/render_backend.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace quillmere;

TEST(ChooseSceneGraph, softwareOnlyForSoftwareRasterizersOrNoOpenGl)
{
    struct Case {
        std::string_view user;
        std::optional<std::string_view> renderer;
        SceneGraph expected;
    };
    const Case cases[] = {
        {"", "llvmpipe (LLVM 15.0.6, 256 bits)", SceneGraph::Software},
        {"", "Mesa OffScreen / SOFTPIPE", SceneGraph::Software},
        {"", "Software Rasterizer", SceneGraph::Software},
        {"", "Mesa DRI swrast", SceneGraph::Software},
        {"", std::nullopt, SceneGraph::Software}, // no OpenGL at all
        {"", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", SceneGraph::Default},
        {"", "NVIDIA GeForce RTX 3060/PCIe/SSE2", SceneGraph::Default},
        {"", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", SceneGraph::Default},
        {"", "", SceneGraph::Default},
        // The user's QT_QUICK_BACKEND is left to Qt, whatever the renderer.
        {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", SceneGraph::Default},
        {"software", std::nullopt, SceneGraph::Default},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chooseSceneGraph(c.user, c.renderer), c.expected)
            << "user '" << c.user << "' renderer '" << c.renderer.value_or("<none>") << "'";
}
