// Linux: X11 key grabs, or on Wayland (where no client may grab keys) the desktop portal's GlobalShortcuts.
#include "hotkeys/global_hotkeys_p.h"

#include "core/hotkey_backend.h"

#include <cstdlib>

namespace quillmere::hotkey_backends {

std::unique_ptr<GlobalHotkeys::Backend> choose(const GlobalHotkeys::Handler &handler, std::ostream &out)
{
    const HotkeyBackendChoice choice =
        chooseHotkeyBackend(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
    if (choice.kind == HotkeyBackendKind::DesktopPortal) return makePortal(handler, choice.reason, out);
    out << "Global hotkeys: X11 key grabs, because " << choice.reason << std::endl;
    return makeX11(handler);
}

} // namespace quillmere::hotkey_backends
