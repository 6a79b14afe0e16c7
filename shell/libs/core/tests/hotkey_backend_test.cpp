/*
 * Checks how three environment values choose between portal and X11 grabs, and which texts a
 * parsed shortcut yields for the portal. The reason strings are compared in full, so a change of
 * wording fails here too.
 */
#include "core/hotkey_backend.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(HotkeyBackendChoice, waylandSessionsAskThePortalOthersGrabKeys)
{
    struct Case {
        const char *sessionType, *waylandDisplay, *display;
        HotkeyBackendKind kind;
        const char *reason;
    };
    // A session type of wayland or x11 decides first, then a non-empty WAYLAND_DISPLAY, then
    // DISPLAY. Null and empty both count as unset, and X11 grabs are the fallback even with no
    // display at all.
    const Case cases[] = {
        {"wayland", nullptr, ":0", HotkeyBackendKind::DesktopPortal,
         "the session is Wayland (XDG_SESSION_TYPE=wayland)"},
        {nullptr, "wayland-0", ":0", HotkeyBackendKind::DesktopPortal,
         "the session is Wayland (WAYLAND_DISPLAY is set)"},
        {"", "wayland-0", nullptr, HotkeyBackendKind::DesktopPortal, "the session is Wayland (WAYLAND_DISPLAY is set)"},
        // The session type is the word of the login manager; a stray WAYLAND_DISPLAY does not overrule it.
        {"x11", "wayland-0", ":0", HotkeyBackendKind::X11Grabs, "the session is x11, not Wayland"},
        {nullptr, nullptr, ":1", HotkeyBackendKind::X11Grabs, "an X11 display is set (DISPLAY=:1)"},
        {nullptr, "", "", HotkeyBackendKind::X11Grabs, "no Wayland session is set"},
    };
    for (const Case &c : cases) {
        const HotkeyBackendChoice choice = chooseHotkeyBackend(c.sessionType, c.waylandDisplay, c.display);
        EXPECT_EQ(choice.kind, c.kind) << c.reason;
        EXPECT_EQ(choice.reason, c.reason);
    }
}

TEST(PortalShortcut, idReadsBackAndTriggerUsesTheXdgShortcutWords)
{
    struct Case {
        const char *hotkey, *id, *trigger, *description;
    };
    // The id has one modifier order and lower case, so SHIFT+CTRL+K and ctrl+shift+k share an id.
    // The key win becomes super in the id but LOGO in the trigger, where the backquote is spelt
    // grave.
    const Case cases[] = {
        {"ctrl+shift+k", "ctrl+shift+k", "CTRL+SHIFT+k", "Show or hide Quillmere (Ctrl+Shift+K)"},
        {"SHIFT+CTRL+K", "ctrl+shift+k", "CTRL+SHIFT+k", "Show or hide Quillmere (Ctrl+Shift+K)"},
        {"alt+`", "alt+`", "ALT+grave", "Show or hide Quillmere (Alt+`)"},
        {"win+alt+a", "alt+super+a", "ALT+LOGO+a", "Show or hide Quillmere (Alt+Super+A)"},
        {"z", "z", "z", "Show or hide Quillmere (Z)"},
    };
    for (const Case &c : cases) {
        const Shortcut shortcut = *parseShortcut(c.hotkey);
        EXPECT_EQ(portalShortcutId(shortcut), c.id);
        // The id alone is enough to recover the shortcut.
        EXPECT_EQ(parseShortcut(portalShortcutId(shortcut)), shortcut) << c.hotkey;
        EXPECT_EQ(portalTrigger(shortcut), c.trigger);
        EXPECT_EQ(portalShortcutDescription(shortcut), c.description);
    }
}
