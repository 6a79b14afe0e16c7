#include "hotkeys/global_hotkeys.h"

#include "glib_test_support.h"

#include <gtest/gtest.h>

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

using namespace quillmere;
using namespace std::chrono_literals;
using namespace quillmere::testing_glib;

namespace {

// The answers of registrations, in the order they were asked for.
class Registrations {
public:
    explicit Registrations(GlobalHotkeys &hotkeys) : hotkeys_(hotkeys) {}

    void add(const char *text)
    {
        const std::size_t index = answers_.size();
        answers_.emplace_back();
        hotkeys_.registerShortcut(*parseShortcut(text),
                                  [this, index](const std::optional<std::string> &error) { answers_[index] = error; });
    }
    bool allAnswered() const
    {
        return std::all_of(answers_.begin(), answers_.end(), [](const auto &a) { return a.has_value(); });
    }
    // Each answer: "ok" or the reason; "none yet" for one still awaited.
    std::vector<std::string> answers() const
    {
        std::vector<std::string> texts;
        for (const auto &a : answers_) texts.push_back(!a ? "none yet" : !*a ? "ok" : **a);
        return texts;
    }

private:
    GlobalHotkeys &hotkeys_;
    std::vector<std::optional<std::optional<std::string>>> answers_;
};

// The answer of one registration, which these back ends give at once.
std::optional<std::string> registered(GlobalHotkeys &hotkeys, const char *text)
{
    std::optional<std::optional<std::string>> answer;
    hotkeys.registerShortcut(*parseShortcut(text), [&](const std::optional<std::string> &error) { answer = error; });
    EXPECT_TRUE(answer.has_value()) << "no answer at once for " << text;
    return answer.value_or(std::string("no answer"));
}

struct Press {
    std::string shortcut;
    KeyState state;
    bool operator==(const Press &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Press &press)
{
    return out << press.shortcut << (press.state == KeyState::Pressed ? " pressed" : " released");
}

} // namespace

TEST(GlobalHotkeys, waylandWithoutPortalOrX11RefusesWithClearReasons)
{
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

// ------------------------------------------------------------------------------------------------ the portal

namespace {

constexpr auto asking = "Global hotkeys: asking the desktop portal for GlobalShortcuts, because the session is "
                        "Wayland (XDG_SESSION_TYPE=wayland)\n";
constexpr auto offered = "Global hotkeys: the desktop portal's GlobalShortcuts (version 1)\n";

constexpr auto portalXml = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <property name="version" type="%s" access="read"/>
  </interface>
</node>)xml";

// The desktop portal's GlobalShortcuts as a program of the test on the private bus: answers through Request
// objects at the documented paths, right after the method's own reply, and records what it was asked.
class FakePortal {
public:
    // BadVersion: the version is a string.
    enum class Mode { Serve, Refuse, BadTypes, BadVersion };

    FakePortal(const PrivateBus &bus, Mode mode) : mode_(mode), bus_(bus.connect())
    {
        gchar *xml = g_strdup_printf(portalXml, mode == Mode::BadVersion ? "s" : "u");
        GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(xml, nullptr);
        g_free(xml);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection *, const gchar *sender, const gchar *, const gchar *, const gchar *method,
               GVariant *parameters, GDBusMethodInvocation *invocation,
               gpointer portal) { static_cast<FakePortal *>(portal)->onCall(sender, method, parameters, invocation); },
            [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GError **,
               gpointer portal) -> GVariant * {
                return static_cast<FakePortal *>(portal)->mode_ == Mode::BadVersion ? g_variant_new_string("1")
                                                                                    : g_variant_new_uint32(1);
            },
            nullptr,
            {}};
        g_dbus_connection_register_object(bus_.get(), "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariantPtr owned(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr));
        EXPECT_TRUE(owned);
    }

    // What the client asked, as GVariant text: "CreateSession {...}", "BindShortcuts <session> [...]".
    std::vector<std::string> calls;
    std::string session;

    // Sends Activated then Deactivated for the shortcut in `sessionPath` (ours by default).
    void activate(const char *id, const std::string &sessionPath = {})
    {
        const std::string target = sessionPath.empty() ? session : sessionPath;
        for (const char *signal : {"Activated", "Deactivated"})
            emit(signal, g_variant_new("(osta{sv})", target.c_str(), id, guint64(1), nullptr));
    }
    void emit(const char *signal, GVariant *parameters)
    {
        g_dbus_connection_emit_signal(bus_.get(), nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.GlobalShortcuts", signal, parameters, nullptr);
    }

private:
    void onCall(const std::string &sender, std::string_view method, GVariant *parameters,
                GDBusMethodInvocation *invocation)
    {
        std::string senderPart = sender.substr(1);
        std::replace(senderPart.begin(), senderPart.end(), '.', '_');
        GVariantPtr options(g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1));
        const gchar *token = "none";
        g_variant_lookup(options.get(), "handle_token", "&s", &token);
        const std::string request = "/org/freedesktop/portal/desktop/request/" + senderPart + "/" + token;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));

        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
        guint32 code = 0;
        if (method == "CreateSession") {
            calls.push_back("CreateSession " + print(options.get()));
            const gchar *sessionToken = "none";
            g_variant_lookup(options.get(), "session_handle_token", "&s", &sessionToken);
            session = "/org/freedesktop/portal/desktop/session/" + senderPart + "/" + sessionToken;
            if (mode_ == Mode::Refuse) code = 2;
            g_variant_builder_add(&results, "{sv}", "session_handle",
                                  mode_ == Mode::BadTypes ? g_variant_new_int32(5)
                                                          : g_variant_new_string(session.c_str()));
        } else {
            GVariantPtr sessionPath(g_variant_get_child_value(parameters, 0));
            GVariantPtr shortcuts(g_variant_get_child_value(parameters, 1));
            calls.push_back("BindShortcuts " + std::string(g_variant_get_string(sessionPath.get(), nullptr)) + " " +
                            print(shortcuts.get()));
            // Binds all but "ctrl+q", which another application holds.
            GVariantBuilder bound;
            g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
            GVariantIter iter;
            g_variant_iter_init(&iter, shortcuts.get());
            const gchar *id = nullptr;
            while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr))
                if (std::string_view(id) != "ctrl+q") g_variant_builder_add(&bound, "(sa{sv})", id, nullptr);
            g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
        }
        g_dbus_connection_emit_signal(bus_.get(), nullptr, request.c_str(), "org.freedesktop.portal.Request",
                                      "Response", g_variant_new("(ua{sv})", code, &results), nullptr);
    }

    static std::string print(GVariant *value)
    {
        gchar *text = g_variant_print(value, FALSE);
        std::string printed = text;
        g_free(text);
        return printed;
    }

    Mode mode_;
    GObjectPtr<GDBusConnection> bus_;
};

// A client in a Wayland session without an X11 display, on a private bus.
class PortalHotkeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().empty()) GTEST_SKIP() << bus.error();
        env.set("XDG_SESSION_TYPE", "wayland");
        env.set("WAYLAND_DISPLAY", "wayland-0");
        env.set("DISPLAY", nullptr);
        env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    }

    // Starts the client's hotkeys with the configured ones registered in one turn, as the start-up does.
    void startWith(std::initializer_list<const char *> shortcuts)
    {
        hotkeys.start();
        for (const char *text : shortcuts) registrations.add(text);
    }

    PrivateBus bus;
    ScopedEnvironment env;
    std::ostringstream out;
    std::vector<Press> presses;
    GlobalHotkeys hotkeys{[this](const Shortcut &shortcut, KeyState state) {
                              presses.push_back({describeShortcut(shortcut), state});
                          },
                          out};
    Registrations registrations{hotkeys};
};

} // namespace

TEST_F(PortalHotkeys, bindsTheHotkeysOfOneStartInOneCallAndDeliversActivations)
{
    FakePortal portal(bus, FakePortal::Mode::Serve);
    startWith({"ctrl+shift+k", "alt+`", "ctrl+q"});
    ASSERT_TRUE(runLoopUntil([&] { return registrations.allAnswered(); })) << out.str();
    EXPECT_EQ(out.str(), std::string(asking) + offered);
    EXPECT_EQ(registrations.answers(), (std::vector<std::string>{"ok", "ok", "the desktop portal did not bind it"}));
    ASSERT_EQ(portal.calls.size(), 2u);
    EXPECT_EQ(portal.calls[0], "CreateSession {'handle_token': <'quillmere1'>, 'session_handle_token': <'quillmere'>}");
    EXPECT_EQ(portal.calls[1],
              "BindShortcuts " + portal.session +
                  " [('ctrl+shift+k', {'description': <'Show or hide Quillmere (Ctrl+Shift+K)'>, "
                  "'preferred_trigger': <'CTRL+SHIFT+k'>}), ('alt+`', {'description': <'Show or hide Quillmere "
                  "(Alt+`)'>, 'preferred_trigger': <'ALT+grave'>}), ('ctrl+q', {'description': <'Show or hide "
                  "Quillmere (Ctrl+Q)'>, 'preferred_trigger': <'CTRL+q'>})]");

    // Activated is a press, Deactivated its release; shortcuts not bound, or of another session, are not.
    portal.activate("ctrl+q");
    portal.activate("alt+`", "/org/freedesktop/portal/desktop/session/other/quillmere");
    portal.activate("ctrl+shift+k");
    ASSERT_TRUE(runLoopUntil([&] { return presses.size() >= 2; }));
    runLoopFor(50ms);
    EXPECT_EQ(presses, (std::vector<Press>{{"Ctrl+Shift+K", KeyState::Pressed}, {"Ctrl+Shift+K", KeyState::Released}}));

    // A later registration binds the bound ones again with it.
    registrations.add("super+b");
    ASSERT_TRUE(runLoopUntil([&] { return registrations.allAnswered(); }));
    ASSERT_EQ(portal.calls.size(), 3u);
    EXPECT_NE(portal.calls[2].find("[('ctrl+shift+k', "), std::string::npos) << portal.calls[2];
    EXPECT_NE(portal.calls[2].find("('super+b', "), std::string::npos) << portal.calls[2];
    EXPECT_EQ(registrations.answers().back(), "ok");
}

TEST_F(PortalHotkeys, aSignalWithOtherTypesIsRefusedWithThePrintedReason)
{
    FakePortal portal(bus, FakePortal::Mode::Serve);
    startWith({"ctrl+shift+k"});
    ASSERT_TRUE(runLoopUntil([&] { return registrations.allAnswered(); }));
    out.str("");
    portal.emit("Activated", g_variant_new("(ss)", portal.session.c_str(), "ctrl+shift+k"));
    ASSERT_TRUE(runLoopUntil([&] { return !out.str().empty(); }));
    EXPECT_EQ(out.str(), "Global hotkeys: ignored a GlobalShortcuts Activated signal: the desktop portal's signal has "
                         "unexpected types (osta{sv} expected, got ss)\n");
    EXPECT_TRUE(presses.empty());
}

TEST(RefusingPortal, failsEveryRegistrationWithTheReason)
{
    const struct {
        FakePortal::Mode mode;
        const char *reason;
    } cases[] = {
        {FakePortal::Mode::Refuse, "the desktop portal refused a GlobalShortcuts session (response 2)"},
        {FakePortal::Mode::BadTypes, "the desktop portal's CreateSession response's session_handle has unexpected "
                                     "types (s or o expected, got int)"},
    };
    for (const auto &c : cases) {
        PrivateBus bus;
        if (bus.address().empty()) GTEST_SKIP() << bus.error();
        ScopedEnvironment env;
        env.set("XDG_SESSION_TYPE", "wayland");
        env.set("DISPLAY", nullptr);
        env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
        FakePortal portal(bus, c.mode);
        std::ostringstream out;
        GlobalHotkeys hotkeys([](const Shortcut &, KeyState) {}, out);
        Registrations registrations(hotkeys);
        hotkeys.start();
        registrations.add("ctrl+shift+k");
        registrations.add("alt+`");
        ASSERT_TRUE(runLoopUntil([&] { return registrations.allAnswered(); })) << out.str();
        EXPECT_EQ(out.str(), std::string(asking) + offered + "Global hotkeys: " + c.reason + "\n");
        EXPECT_EQ(registrations.answers(), (std::vector<std::string>{c.reason, c.reason}));
        EXPECT_EQ(portal.calls.size(), 1u) << "no BindShortcuts";
        // A later registration is answered at once, the same way.
        EXPECT_EQ(registered(hotkeys, "ctrl+b"), c.reason);
    }
}

TEST_F(PortalHotkeys, aVersionOfAnotherTypeMeansX11GrabsWithTheReason)
{
    FakePortal portal(bus, FakePortal::Mode::BadVersion);
    startWith({"ctrl+shift+k"});
    ASSERT_TRUE(runLoopUntil([&] { return registrations.allAnswered(); })) << out.str();
    EXPECT_EQ(out.str(), std::string(asking) +
                             "Global hotkeys: X11 key grabs, because the desktop portal's GlobalShortcuts version has "
                             "unexpected types (a variant holding u expected, got v holding string)\n");
    EXPECT_TRUE(portal.calls.empty());
}

TEST_F(PortalHotkeys, withoutAPortalX11GrabsTakeOverWithTheReason)
{
    startWith({"ctrl+shift+k"});
    ASSERT_TRUE(runLoopUntil([&] { return registrations.allAnswered(); })) << out.str();
    const std::string lines = out.str();
    EXPECT_EQ(lines.rfind(std::string(asking) +
                              "Global hotkeys: X11 key grabs, because the desktop portal offers no GlobalShortcuts "
                              "(org.freedesktop.DBus.Error.ServiceUnknown: ",
                          0),
              0u)
        << lines;
    EXPECT_EQ(registrations.answers(), std::vector<std::string>{"this Wayland session offers no X11 display (DISPLAY "
                                                                "is not set), and global hotkeys need X11"});
}

// ------------------------------------------------------------------------------------------------- X11 grabs

namespace {

// An X server of the test's own, on a display it picks itself.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int pipe[2];
        if (!g_unix_open_pipe(pipe, FD_CLOEXEC, nullptr)) return;
        GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
        g_subprocess_launcher_take_fd(launcher.get(), pipe[1], 3);
        server_.reset(g_subprocess_launcher_spawn(launcher.get(), nullptr, "Xvfb", "-displayfd", "3", "-nolisten",
                                                  "tcp", nullptr));
        launcher.reset();
        std::string number;
        char c = 0;
        while (server_ && ::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipe[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateDisplay()
    {
        if (!server_) return;
        g_subprocess_send_signal(server_.get(), SIGTERM);
        g_subprocess_wait(server_.get(), nullptr, nullptr);
    }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // Empty when Xvfb could not start.
    const std::string &name() const { return display_; }

private:
    GObjectPtr<GSubprocess> server_;
    std::string display_;
};

} // namespace

TEST(X11Hotkeys, grabsDeliverPressAndReleaseOnTheMainLoopAndATakenShortcutIsRefused)
{
    PrivateDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb";
    ScopedEnvironment env;
    env.set("XDG_SESSION_TYPE", "x11");
    env.set("DISPLAY", display.name());
    std::ostringstream out;
    std::vector<Press> presses;
    GlobalHotkeys hotkeys(
        [&](const Shortcut &shortcut, KeyState state) {
            presses.push_back({describeShortcut(shortcut), state});
        },
        out);
    EXPECT_EQ(registered(hotkeys, "ctrl+shift+k"), std::nullopt);
    EXPECT_EQ(registered(hotkeys, "alt+`"), std::nullopt);

    // Another client holding the same combination: the X server gives it to the first.
    std::ostringstream otherOut;
    GlobalHotkeys other([](const Shortcut &, KeyState) {}, otherOut);
    EXPECT_EQ(registered(other, "ctrl+shift+k"), "Ctrl+Shift+K is already taken by another application");

    gchar *xdotool = g_find_program_in_path("xdotool");
    const bool canPress = xdotool != nullptr;
    g_free(xdotool);
    if (!canPress) GTEST_SKIP() << "no xdotool to press keys";
    // As a person presses them: the key goes up before its modifiers.
    const std::vector<std::vector<const char *>> typed{
        {"keydown", "ctrl+shift+k", "keyup", "k", "keyup", "shift+ctrl"},
        {"keydown", "ctrl+k", "keyup", "k", "keyup", "ctrl"},
        {"keydown", "alt+grave", "keyup", "grave", "keyup", "alt"},
    };
    for (const auto &keys : typed) {
        std::vector<const char *> argv{"xdotool"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        argv.push_back(nullptr);
        GObjectPtr<GSubprocess> press(g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, nullptr));
        ASSERT_TRUE(press);
        bool ended = false;
        g_subprocess_wait_async(
            press.get(), nullptr, [](GObject *, GAsyncResult *, gpointer flag) { *static_cast<bool *>(flag) = true; },
            &ended);
        ASSERT_TRUE(runLoopUntil([&] { return ended; })) << keys[1];
    }
    ASSERT_TRUE(runLoopUntil([&] { return presses.size() >= 4; }));
    runLoopFor(50ms);
    EXPECT_EQ(presses, (std::vector<Press>{{"Ctrl+Shift+K", KeyState::Pressed},
                                           {"Ctrl+Shift+K", KeyState::Released},
                                           {"Alt+`", KeyState::Pressed},
                                           {"Alt+`", KeyState::Released}}));
}
