#pragma once

#include "core/hotkeys.h"
#include "core/shortcut.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace quillmere {

// The system-wide hotkey service: registers shortcuts and delivers their presses and releases to one handler on
// the main thread. One back end per platform, split by file: on Linux X11 key grabs, or the desktop portal's
// GlobalShortcuts in a Wayland session; none elsewhere. Callers may ask isSupported().
class GlobalHotkeys final : public HotkeyRegistrar {
public:
    using Handler = std::function<void(const Shortcut &, KeyState)>;

    // `out` receives the line naming the chosen back end and why; it must outlive the service.
    GlobalHotkeys(Handler handler, std::ostream &out);
    ~GlobalHotkeys() override;
    GlobalHotkeys(const GlobalHotkeys &) = delete;
    GlobalHotkeys &operator=(const GlobalHotkeys &) = delete;

    static bool isSupported();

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
