/*
 * Drives the hotkey handler with fake windows and recorded events, then checks hotkey registration
 * and the window toggle. A press is matched against the configured items, and the handler compares
 * the match with the record of the last hotkey. If they agree and the window is in front, it
 * hides; otherwise the window comes forward and the page is told where to go. The window calls and
 * sent events are compared as exact sequences, so their order is part of what is tested. The
 * registration tests use one registrar that answers at once and one that answers late.
 */
#include "core/hotkeys.h"
#include "core/routes.h"
#include "window_fakes.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quillmere;
using quillmere::testing_fakes::FakeWindow;
using quillmere::testing_fakes::RecordingEvents;

namespace {

// The calls that bring a window to the front when it is not minimised; a minimised one gets
// "unminimize" before them.
const std::vector<std::string> frontCalls = {"show", "focus", "top-on", "top-off"};

class HotkeyHandlerTest : public ::testing::Test {
protected:
    Config config;
    FakeWindow window;
    bool windowExists = true;
    RecordingEvents events;
    // An error by default, so a current_path item acts like default_page until a test sets a
    // folder.
    ExplorerPathResult explorer = ExplorerPathError{"ExplorerPathExtractor is only supported on Windows"};
    std::ostringstream out;
    // The lambdas read the fixture at the time of the call, so a test may change config,
    // windowExists or explorer after the handler is built. The handler is declared last, so events
    // and out, which it points to, are destroyed after it.
    HotkeyHandler handler{HotkeyHandler::Dependencies{
        [this]() -> const Config & { return config; },
        [this]() -> ShellWindow * { return windowExists ? &window : nullptr; },
        &events,
        [this] { return explorer; },
        &out,
    }};

    // The text must parse, because the optional is dereferenced unchecked.
    void press(const char *text) { handler.handle(*parseShortcut(text), KeyState::Pressed); }
    void hotKeys(std::vector<HotKeyItem> items) { config.hot_keys = std::move(items); }
    // Clears the recordings only: the window state and the handler's last hotkey carry over to the
    // next press.
    void reset()
    {
        window.calls.clear();
        events.sent.clear();
    }
};

using Sent = std::vector<std::pair<std::string, std::string>>;

TEST_F(HotkeyHandlerTest, pressShowsRouteThenSecondPressHidesThenThirdShowsAgain)
{
    hotKeys({{"default_page", "ctrl+shift+f", "http://localhost:3001/quick-launcher"}});
    window.visible = false;

    press("ctrl+shift+f");
    EXPECT_EQ(window.calls, frontCalls);
    // Only the path of the configured URL is sent, and payloads are JSON texts, hence the inner
    // quotes.
    EXPECT_EQ(events.sent, (Sent{{"navigate", "\"/quick-launcher\""}, {"trigger-text-select", "\"\""}}));
    // The record is the item's kind, an underscore and its configured text.
    EXPECT_EQ(handler.lastHotkey(), "default_page_ctrl+shift+f");
    EXPECT_TRUE(window.visible);

    reset();
    press("ctrl+shift+f");
    EXPECT_EQ(window.calls, std::vector<std::string>{"hide"});
    EXPECT_TRUE(events.sent.empty());
    // Hiding clears the record, so the third press starts afresh and shows the window.
    EXPECT_EQ(handler.lastHotkey(), std::nullopt);

    reset();
    press("ctrl+shift+f");
    EXPECT_EQ(window.calls, frontCalls);
    EXPECT_EQ(events.sent.size(), 2u);
}

TEST_F(HotkeyHandlerTest, releasesAndUnregisteredShortcutsDoNothing)
{
    hotKeys({{"default_page", "ctrl+f", "http://localhost/search"}});
    handler.handle(*parseShortcut("ctrl+f"), KeyState::Released);
    press("ctrl+g");
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(events.sent.empty());
    EXPECT_EQ(handler.lastHotkey(), std::nullopt);
}

TEST_F(HotkeyHandlerTest, noHotkeysConfiguredDoesNothing)
{
    using HotKeys = std::optional<std::vector<HotKeyItem>>;
    // An unset list and an empty one must behave the same here; registration tells them apart.
    for (const HotKeys &hot : {HotKeys{}, HotKeys{std::vector<HotKeyItem>{}}}) {
        config.hot_keys = hot;
        press("ctrl+f");
        EXPECT_TRUE(window.calls.empty());
        EXPECT_TRUE(events.sent.empty());
    }
}

TEST_F(HotkeyHandlerTest, firstMatchingItemActsAndMatchingReparsesText)
{
    hotKeys({{"default_page", "ctrl+space", "http://localhost/never"}, // never parses, never matches
             {"default_page", "F+CTRL", "http://localhost/first"},
             {"default_page", "ctrl+f", "http://localhost/second"}});
    press("ctrl+f");
    EXPECT_EQ(events.sent.front(), (std::pair<std::string, std::string>{"navigate", "\"/first\""}));
    // The record keeps the spelling of the matched item, F+CTRL, not that of the press.
    EXPECT_EQ(handler.lastHotkey(), "default_page_F+CTRL");
}

TEST_F(HotkeyHandlerTest, anotherHotkeyWhileInFrontSwitchesViewAndBecomesTheRecord)
{
    hotKeys({{"default_page", "ctrl+a", "http://localhost/search"},
             {"default_page", "ctrl+b", "http://localhost/settings"}});
    press("ctrl+a");
    reset();
    // The window is still in front, but the record says default_page_ctrl+a, so this press shows
    // the new route instead of hiding.
    press("ctrl+b");
    EXPECT_EQ(window.calls, frontCalls);
    EXPECT_EQ(events.sent.front().second, "\"/settings\"");
    EXPECT_EQ(handler.lastHotkey(), "default_page_ctrl+b");
}

TEST_F(HotkeyHandlerTest, windowNotInFrontIsShownEvenWhenRecordMatches)
{
    hotKeys({{"default_page", "ctrl+a", "http://localhost/search"}});
    press("ctrl+a");
    struct State {
        const char *label;
        bool visible, minimized, visibleFails, minimizedFails;
        bool expectHide;
    };
    // The record matches in each state, so the window alone decides. Hiding needs it visible and
    // not minimised, and a failed visibility question counts as not visible.
    const State states[] = {
        {"hidden by tray or close button", false, false, false, false, false},
        {"minimised", true, true, false, false, false},
        {"visibility question fails", true, false, true, false, false},
        {"minimised question fails: counts as not minimised", true, false, false, true, true},
    };
    for (const State &s : states) {
        window.visible = s.visible;
        window.minimized = s.minimized;
        window.visibleQuestionFails = s.visibleFails;
        window.minimizedQuestionFails = s.minimizedFails;
        reset();
        press("ctrl+a");
        EXPECT_EQ(window.calls.front() == "hide", s.expectHide) << s.label;
        if (s.expectHide) {
            press("ctrl+a"); // shows again and puts the record back for the next state
        } else {
            // Two events, the route and the text selection, show that the whole path to the front
            // ran.
            EXPECT_EQ(events.sent.size(), 2u) << s.label;
        }
    }
}

TEST_F(HotkeyHandlerTest, minimisedWindowIsUnminimisedWhenBroughtToFront)
{
    hotKeys({{"default_page", "ctrl+a", "http://localhost/search"}});
    window.minimized = true;
    press("ctrl+a");
    EXPECT_EQ(window.calls, (std::vector<std::string>{"unminimize", "show", "focus", "top-on", "top-off"}));
    EXPECT_FALSE(window.maximized); // only the tray toggle maximises
}

TEST_F(HotkeyHandlerTest, currentPathWithoutFolderActsLikeDefaultPage)
{
    hotKeys({{"current_path", "ctrl+p", "http://localhost:3001/search"}});
    // A failed lookup and an empty folder both fall back to the plain navigate event.
    for (const ExplorerPathResult &result :
         {ExplorerPathResult{ExplorerPathError{"nope"}}, ExplorerPathResult{std::string()}}) {
        explorer = result;
        // The first round leaves a matching record, so with a visible window the second round
        // would hide it and send nothing.
        window.visible = false;
        reset();
        press("ctrl+p");
        EXPECT_EQ(events.sent, (Sent{{"navigate", "\"/search\""}, {"trigger-text-select", "\"\""}}));
    }
}

TEST_F(HotkeyHandlerTest, currentPathWithFolderSendsBase64Params)
{
    hotKeys({{"current_path", "ctrl+p", "http://localhost:3001/search"}});
    explorer = std::string("C:/Users/me");
    window.visible = false;
    press("ctrl+p");
    EXPECT_EQ(window.calls, frontCalls);
    // The payload is compared as text, so params must come before route.
    EXPECT_EQ(events.sent, (Sent{{"navigate-with-params",
                                  R"({"params":")" + folderParams("C:/Users/me") + R"(","route":"/search"})"},
                                 {"trigger-text-select", "\"\""}}));
}

TEST_F(HotkeyHandlerTest, withoutWindowNothingIsSentButTheRecordIsKept)
{
    hotKeys({{"default_page", "ctrl+a", "http://localhost/search"}, {"current_path", "ctrl+b", "localhost/x"}});
    explorer = std::string("C:/x");
    windowExists = false;
    press("ctrl+a");
    press("ctrl+b");
    EXPECT_TRUE(events.sent.empty());
    // The second press has replaced default_page_ctrl+a, so the record moves on even when there is
    // no window to act on.
    EXPECT_EQ(handler.lastHotkey(), "current_path_ctrl+b");
}

TEST_F(HotkeyHandlerTest, unknownKindIsReportedOnEveryPressAndStillToggles)
{
    hotKeys({{"open_calculator", "ctrl+k", "http://localhost/search"}});
    press("ctrl+k");
    // The first press moves no window but still leaves a record, and that is what lets the second
    // press hide.
    EXPECT_EQ(out.str(), "Unknown hotkey type: open_calculator\n");
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(events.sent.empty());
    // The window is in front and the record matches: the second press hides it, without a report.
    press("ctrl+k");
    EXPECT_EQ(window.calls, std::vector<std::string>{"hide"});
    EXPECT_EQ(out.str(), "Unknown hotkey type: open_calculator\n");
}

class FakeRegistrar : public HotkeyRegistrar {
public:
    std::vector<Shortcut> registered;
    void registerShortcut(const Shortcut &shortcut, Outcome done) override
    {
        // Key X stands for a refused grab; any other key is recorded and succeeds, with the answer
        // given before the call returns.
        if (shortcut.key == Key::X) return done(std::string("already grabbed by another application"));
        registered.push_back(shortcut);
        done(std::nullopt);
    }
};

// A service that answers later, when the test says so (as a desktop portal does over D-Bus).
class LaterRegistrar : public HotkeyRegistrar {
public:
    // Holds the callbacks in the order of the calls, so a test can answer them in whatever order
    // it likes.
    std::vector<std::pair<Shortcut, Outcome>> pending;
    void registerShortcut(const Shortcut &shortcut, Outcome done) override
    {
        pending.emplace_back(shortcut, std::move(done));
    }
};

TEST(RegisterConfiguredHotkeys, oneLinePerItemAndFailuresDoNotStopTheLoop)
{
    Config config;
    config.hot_keys = std::vector<HotKeyItem>{
        {"default_page", "ctrl+space", ""}, {"default_page", "ctrl+x", ""}, {"current_path", "alt+`", ""}};
    FakeRegistrar registrar;
    std::ostringstream out;
    registerConfiguredHotkeys(config, registrar, out);
    EXPECT_EQ(out.str(), "Failed to parse shortcut: ctrl+space\n"
                         "Failed to register hotkey 'ctrl+x': already grabbed by another application. Continuing "
                         "with other hotkeys...\n"
                         "Successfully registered hotkey: alt+`\n");
    // Only the last item gets here: ctrl+space never parses and ctrl+x is refused.
    EXPECT_EQ(registrar.registered, (std::vector<Shortcut>{{AltModifier, Key::Backquote}}));
}

TEST(RegisterConfiguredHotkeys, laterAnswersArePrintedInListOrder)
{
    Config config;
    config.hot_keys = std::vector<HotKeyItem>{{"default_page", "ctrl+k", ""},
                                              {"default_page", "ctrl+space", ""},
                                              {"default_page", "alt+x", ""},
                                              {"current_path", "shift+`", ""}};
    LaterRegistrar registrar;
    std::ostringstream out;
    registerConfiguredHotkeys(config, registrar, out);
    // Four items but three requests, as ctrl+space never reaches the registrar. So pending 0 is
    // ctrl+k, 1 is alt+x and 2 is shift+`.
    ASSERT_EQ(registrar.pending.size(), 3u);
    EXPECT_EQ(out.str(), ""); // the parse failure waits for the line before it

    // The answers come last to first. Nothing may be printed until ctrl+k, the head of the list,
    // is answered; then all four lines come out together.
    registrar.pending[2].second(std::nullopt);
    registrar.pending[1].second(std::string("the portal refused"));
    EXPECT_EQ(out.str(), "");
    registrar.pending[0].second(std::nullopt);
    EXPECT_EQ(out.str(), "Successfully registered hotkey: ctrl+k\n"
                         "Failed to parse shortcut: ctrl+space\n"
                         "Failed to register hotkey 'alt+x': the portal refused. Continuing with other hotkeys...\n"
                         "Successfully registered hotkey: shift+`\n");
}

TEST(RegisterConfiguredHotkeys, noneConfiguredPrintsOnceAndEmptyListPrintsNothing)
{
    FakeRegistrar registrar;
    std::ostringstream out;
    registerConfiguredHotkeys(Config{}, registrar, out);
    EXPECT_EQ(out.str(), "No hotkeys configured, skipping hotkey registration\n");
    Config empty;
    // Sets the optional to an empty list, which unlike an unset one prints no notice.
    empty.hot_keys.emplace();
    std::ostringstream quiet;
    registerConfiguredHotkeys(empty, registrar, quiet);
    EXPECT_EQ(quiet.str(), "");
}

TEST(ToggleWindow, hidesWhenInFrontOtherwiseRestoresMaximised)
{
    struct Case {
        const char *label;
        bool visible, minimized, visibleFails;
        std::vector<std::string> calls;
    };
    // Unlike a hotkey press, the toggle looks at no record, maximises the window and leaves out
    // the top-on and top-off calls. Unknown visibility again leads to showing, not hiding.
    const Case cases[] = {
        {"shown", true, false, false, {"hide"}},
        {"hidden", false, false, false, {"show", "maximize", "focus"}},
        {"minimised", true, true, false, {"unminimize", "show", "maximize", "focus"}},
        {"visibility unknown", true, false, true, {"show", "maximize", "focus"}},
    };
    for (const Case &c : cases) {
        FakeWindow w;
        w.visible = c.visible;
        w.minimized = c.minimized;
        w.visibleQuestionFails = c.visibleFails;
        toggleWindow(&w);
        EXPECT_EQ(w.calls, c.calls) << c.label;
    }
    toggleWindow(nullptr); // no window: nothing to do, no crash
}

} // namespace
