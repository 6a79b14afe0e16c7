#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quillmere {

// The tray icon: a StatusNotifierItem through Ayatana AppIndicator where a StatusNotifierWatcher runs on the
// session bus, the X11 tray otherwise. Its menu is "Show/Hide" and "Exit" (the same English texts in every
// language, no accelerators). The primary action toggles the window: a StatusNotifierItem host's Activate (a
// single click) or, in the X11 tray, a left double click; the X11 tray's menu opens on a right click only.
class Tray {
public:
    struct Actions {
        std::function<void(const std::string &entryId)> entry; // "show_hide" or "quit"
        std::function<void()> activate;
    };

    // `iconPng` is the icon's PNG file content.
    Tray(Actions actions, std::string_view iconPng);
    ~Tray();
    Tray(const Tray &) = delete;
    Tray &operator=(const Tray &) = delete;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

} // namespace quillmere
