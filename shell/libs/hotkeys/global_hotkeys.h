#pragma once

#include "core/hotkeys.h"
#include "core/shortcut.h"

#include <functional>
#include <memory>
#include <ostream>

namespace quillmere {

// The system-wide hotkey service: registers shortcuts and delivers their presses and releases to one handler. One
// back end per platform, split by file: on Linux X11 key grabs, or the desktop portal's GlobalShortcuts in a
// Wayland session; elsewhere none, whose registrations fail with the reason. The back ends read the X connection
// and the session bus on the GLib default main context, which runs the handler and the registration answers.
class GlobalHotkeys final : public HotkeyRegistrar {
public:
    using Handler = std::function<void(const Shortcut &, KeyState)>;

    // `out` receives the line naming the chosen back end and why; it must outlive the service.
    GlobalHotkeys(Handler handler, std::ostream &out);
    ~GlobalHotkeys() override;
    GlobalHotkeys(const GlobalHotkeys &) = delete;
    GlobalHotkeys &operator=(const GlobalHotkeys &) = delete;

    // Chooses the back end for this session and prints the choice; done at the first registration otherwise.
    void start();

    void registerShortcut(const Shortcut &shortcut, Outcome done) override;

    class Backend;

private:
    Handler handler_;
    std::ostream &out_;
    std::unique_ptr<Backend> backend_;
};

} // namespace quillmere
