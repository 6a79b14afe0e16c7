#pragma once

#include "core/shortcut.h"

#include <string>

namespace quillmere {

// Which global-hotkey back end a Linux session calls for: key grabs on X11; on Wayland, where no client can grab
// keys, the desktop portal's GlobalShortcuts (if the portal turns out not to offer it, the grabs are the fallback).
enum class HotkeyBackendKind { X11Grabs, DesktopPortal };

struct HotkeyBackendChoice {
    HotkeyBackendKind kind;
    std::string reason; // for the start-up line, e.g. "the session is Wayland (XDG_SESSION_TYPE=wayland)"
};

// From the environment: XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY, each null when not set.
HotkeyBackendChoice chooseHotkeyBackend(const char *sessionType, const char *waylandDisplay, const char *display);

// The shortcut as the portal knows it. Its id is the canonical hotkey text ("ctrl+shift+k", "alt+`"), which
// parseShortcut() reads back; its description names what it does; its preferred trigger is in the XDG shortcut
// format ("CTRL+SHIFT+k", "ALT+grave").
std::string portalShortcutId(const Shortcut &shortcut);
std::string portalShortcutDescription(const Shortcut &shortcut);
std::string portalTrigger(const Shortcut &shortcut);

} // namespace quillmere
