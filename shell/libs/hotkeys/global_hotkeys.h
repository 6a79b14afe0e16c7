#pragma once

#include "hotkeys.h"
#include "shortcut.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillmere {

// The system-wide hotkey service: registers shortcuts and delivers their presses and releases to one handler on
// the main thread. One back end per platform (X11, or none); callers may ask isSupported().
class GlobalHotkeys final : public HotkeyRegistrar {
public:
    using Handler = std::function<void(const Shortcut &, KeyState)>;

    explicit GlobalHotkeys(Handler handler);
    ~GlobalHotkeys() override;
    GlobalHotkeys(const GlobalHotkeys &) = delete;
    GlobalHotkeys &operator=(const GlobalHotkeys &) = delete;

    static bool isSupported();

    // None on success, otherwise why the shortcut could not be registered.
    std::optional<std::string> registerShortcut(const Shortcut &shortcut) override;

    class Backend;

private:
    Handler handler_;
    std::unique_ptr<Backend> backend_;
};

} // namespace quillmere
