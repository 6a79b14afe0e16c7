/*
 * Picks the hotkey back end from three environment values and writes a shortcut as the portal's
 * texts. Id and trigger come from one routine and one table, so their modifiers keep the same
 * order and only the words differ.
 */
#include "core/hotkey_backend.h"

#include <string_view>

namespace quillmere {

namespace {

bool isSet(const char *value)
{
    return value && *value;
}

// Modifier order and the words of both texts.
struct ModifierWords {
    Modifier modifier;
    const char *hotkey;
    const char *trigger;
};
// The order of the rows is the order in the text, so one set of modifiers always gives the same
// id.
constexpr ModifierWords modifierWords[] = {
    {ControlModifier, "ctrl", "CTRL"},
    {AltModifier, "alt", "ALT"},
    {ShiftModifier, "shift", "SHIFT"},
    {SuperModifier, "super", "LOGO"},
};

std::string joined(const Shortcut &shortcut, bool trigger)
{
    std::string text;
    for (const ModifierWords &words : modifierWords) {
        if (shortcut.modifiers & words.modifier) text += std::string(trigger ? words.trigger : words.hotkey) + "+";
    }
    // Backquote is no letter and needs its own word. Letters are computed from the enumerator, so
    // they must run from 0 for a: 10 gives k.
    if (shortcut.key == Key::Backquote)
        text += trigger ? "grave" : "`";
    else
        text += static_cast<char>('a' + static_cast<int>(shortcut.key));
    return text;
}

} // namespace

HotkeyBackendChoice chooseHotkeyBackend(const char *sessionType, const char *waylandDisplay, const char *display)
{
    const std::string_view type = isSet(sessionType) ? sessionType : "";
    if (type == "wayland")
        return {HotkeyBackendKind::DesktopPortal, "the session is Wayland (XDG_SESSION_TYPE=wayland)"};
    // WAYLAND_DISPLAY counts only when the session type is unset or empty; with "tty" the grabs
    // are chosen even if it is set.
    if (type.empty() && isSet(waylandDisplay))
        return {HotkeyBackendKind::DesktopPortal, "the session is Wayland (WAYLAND_DISPLAY is set)"};
    if (!type.empty()) return {HotkeyBackendKind::X11Grabs, "the session is " + std::string(type) + ", not Wayland"};
    // From here on the choice is the same and only the reason differs.
    if (isSet(display))
        return {HotkeyBackendKind::X11Grabs, "an X11 display is set (DISPLAY=" + std::string(display) + ")"};
    return {HotkeyBackendKind::X11Grabs, "no Wayland session is set"};
}

std::string portalShortcutId(const Shortcut &shortcut)
{
    return joined(shortcut, false);
}

std::string portalShortcutDescription(const Shortcut &shortcut)
{
    return "Show or hide Quillmere (" + describeShortcut(shortcut) + ")";
}

std::string portalTrigger(const Shortcut &shortcut)
{
    return joined(shortcut, true);
}

} // namespace quillmere
