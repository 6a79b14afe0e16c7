#pragma once

#include "config.h"
#include "explorer_path.h"
#include "shortcut.h"
#include "window_control.h"

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace quillmere {

// The global-hotkey service as the registration step uses it.
class HotkeyRegistrar {
public:
    virtual ~HotkeyRegistrar() = default;
    // None on success, otherwise the service's reason.
    virtual std::optional<std::string> registerShortcut(const Shortcut &shortcut) = 0;
};

// Registers every configured hotkey in list order, printing one line per item; no failure stops the loop.
void registerConfiguredHotkeys(const Config &config, HotkeyRegistrar &registrar, std::ostream &out);

enum class KeyState { Pressed, Released };

// Acts on presses of registered shortcuts. The last acted-on hotkey ("name_hot_key") makes each hotkey a toggle:
// pressed again while the window is still in front, it hides the window.
class HotkeyHandler {
public:
    struct Dependencies {
        std::function<const Config &()> config;
        std::function<ShellWindow *()> mainWindow; // null when the window does not exist
        EventSink *events = nullptr;
        std::function<ExplorerPathResult()> explorerPath = &ExplorerPathExtractor::currentFolder;
        std::ostream *out = nullptr;
    };

    explicit HotkeyHandler(Dependencies dependencies);

    void handle(const Shortcut &shortcut, KeyState state);
    std::optional<std::string> lastHotkey() const;

private:
    Dependencies deps_;
    mutable std::mutex mutex_; // guards last_, held only for a comparison or a store
    std::optional<std::string> last_;
};

} // namespace quillmere
