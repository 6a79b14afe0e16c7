/*
 * Checks the reasons given when global hotkeys cannot work, once with no X11 display at all and
 * once with a display that cannot be reached. Each test first shapes the environment, then builds
 * a GlobalHotkeys that logs into a string stream, and compares both the log and the registration's
 * answer with fixed texts. The environment has to be set before the hotkeys object is used, and it
 * is restored when the test ends.
 */
#include "global_hotkeys.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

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
        // Undone in reverse order, so a variable set twice ends with the value it had before the
        // first set().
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

// The answer of one registration, which these back ends give at once.
std::optional<std::string> registered(GlobalHotkeys &hotkeys, const char *text)
{
    // The outer optional tells whether the callback ran, the inner one holds its error. A plain
    // optional could not tell success from no answer.
    std::optional<std::optional<std::string>> answer;
    hotkeys.registerShortcut(*parseShortcut(text), [&](std::optional<std::string> error) { answer = error; });
    EXPECT_TRUE(answer.has_value()) << "no answer at once for " << text;
    return answer.value_or(std::string("no answer"));
}

// Qt allows one application object per process and keeps a reference to argc, so everything here
// is static and later calls do nothing.
void needsApplication()
{
    static int argc = 1;
    static char name[] = "quillmere_hotkeys_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

TEST(GlobalHotkeys, waylandWithoutPortalOrX11RefusesWithClearReasons)
{
    needsApplication();
    ScopedEnvironment env;
    env.set("DISPLAY", nullptr);
    env.set("XDG_SESSION_TYPE", nullptr);
    env.set("WAYLAND_DISPLAY", "wayland-0");
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmere-test-bus");
    int presses = 0;
    std::ostringstream out;
    GlobalHotkeys hotkeys([&](const Shortcut &, KeyState) { ++presses; }, out);
    hotkeys.start();
    const std::string lines = out.str();
    // rfind() from position 0 returns 0 only if the log starts with this text. The D-Bus error
    // after the bracket is left open.
    EXPECT_EQ(lines.rfind("Global hotkeys: asking the desktop portal for GlobalShortcuts, because the session is "
                          "Wayland (WAYLAND_DISPLAY is set)\n"
                          "Global hotkeys: X11 key grabs, because there is no D-Bus session bus (",
                          0),
              0u)
        << lines;
    const auto error = registered(hotkeys, "ctrl+shift+f");
    EXPECT_EQ(error, "this Wayland session offers no X11 display (DISPLAY is not set), and global hotkeys need X11");
    // Every later registration gives the same answer.
    EXPECT_EQ(registered(hotkeys, "alt+`"), error);
    EXPECT_EQ(presses, 0);
}

TEST(GlobalHotkeys, unreachableDisplayIsReported)
{
    ScopedEnvironment env;
    env.set("XDG_SESSION_TYPE", "x11");
    env.set("DISPLAY", ":4242");
    std::ostringstream out;
    GlobalHotkeys hotkeys([](const Shortcut &, KeyState) {}, out);
    // start() is not called in this test, yet the log line below is expected once a registration
    // has been made.
    EXPECT_EQ(registered(hotkeys, "ctrl+f"), std::optional<std::string>("cannot connect to the X11 display :4242"));
    EXPECT_EQ(out.str(), "Global hotkeys: X11 key grabs, because the session is x11, not Wayland\n");
}
