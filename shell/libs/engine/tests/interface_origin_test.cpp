/*
 * Pins down which addresses count as the interface's own, and how such addresses are built and
 * split back into paths.
 */
#include "engine/interface_origin.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(InterfaceOrigin, onlyTheSchemeAndHostExactly)
{
    const std::pair<const char *, bool> cases[] = {
        {"quillmere://app", true},
        {"quillmere://app/", true},
        {"quillmere://app/search?x=1", true},
        {"quillmere://app?x", true},
        {"quillmere://app#top", true},
        {"quillmere://application/", false},
        {"quillmere://app.evil.example/", false},
        {"quillmere://app:8080/", false},
        {"quillmere://user@app/", false},
        {"quillmere://other/", false},
        {"http://app/", false},
        {"https://quillmere://app/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto &[address, ours] : cases) EXPECT_EQ(isInterfaceAddress(address), ours) << address;
}

TEST(InterfaceOrigin, buildsAndTakesApartAddresses)
{
    EXPECT_EQ(interfaceAddress("/"), "quillmere://app/");
    EXPECT_EQ(interfaceAddress(""), "quillmere://app/");
    EXPECT_EQ(interfaceAddress("/search", "params=eyJ9"), "quillmere://app/search?params=eyJ9");
    EXPECT_EQ(interfacePath("quillmere://app/static/a.js?v=1#x"), "/static/a.js");
    EXPECT_EQ(interfacePath("quillmere://app"), "/");
    EXPECT_EQ(interfacePath("quillmere://app?x"), "/");
    // An address of another scheme gives "/", not its own path.
    EXPECT_EQ(interfacePath("http://app/static/a.js"), "/");
}
