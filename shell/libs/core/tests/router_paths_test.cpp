/*
 * Checks that isRouterPath matches whole entries of routerPaths, with exact letter case and no
 * query or trailing slash.
 */
#include "core/router_paths.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(RouterPaths, onlyWholeKnownPaths)
{
    for (const std::string_view path : routerPaths) EXPECT_TRUE(isRouterPath(path)) << path;
    for (const char *path : {"", "/", "search", "/search/", "/search?x=1", "/Search", "/settings/deeper", "/log"})
        EXPECT_FALSE(isRouterPath(path)) << path;
    // Pins the order as well as the entries.
    EXPECT_EQ(routerPathList(), "/login, /search, /content-search, /quick-launcher, /launcher-panel, /settings");
}
