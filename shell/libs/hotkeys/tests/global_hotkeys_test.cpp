#include "global_hotkeys.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillmere;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void set(const char *name, const char *value)
    {
        const char *old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace

TEST(GlobalHotkeys, waylandWithoutX11RefusesWithAClearReason)
{
    ScopedEnvironment env;
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", "wayland-0");
    int presses = 0;
    GlobalHotkeys hotkeys([&](const Shortcut &, KeyState) { ++presses; });
    const auto error = hotkeys.registerShortcut(*parseShortcut("ctrl+shift+f"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "this Wayland session offers no X11 display (DISPLAY is not set), and global hotkeys need X11");
    // Every later registration gives the same answer.
    EXPECT_EQ(hotkeys.registerShortcut(*parseShortcut("alt+`")), error);
    EXPECT_EQ(presses, 0);
}

TEST(GlobalHotkeys, unreachableDisplayIsReported)
{
    ScopedEnvironment env;
    env.set("DISPLAY", ":4242");
    GlobalHotkeys hotkeys([](const Shortcut &, KeyState) {});
    EXPECT_EQ(hotkeys.registerShortcut(*parseShortcut("ctrl+f")),
              std::optional<std::string>("cannot connect to the X11 display :4242"));
}
