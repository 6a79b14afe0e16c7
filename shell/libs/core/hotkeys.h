#pragma once

#include "core/config.h"
#include "core/explorer_path.h"
#include "core/shortcut.h"
#include "core/window_control.h"

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace quillmere {

// The global-hotkey service as the registration step uses it.
class HotkeyRegistrar {
public:
    // Called once, on the main thread, with none on success or the service's reason.
    using Outcome = std::function<void(std::optional<std::string> error)>;

    virtual ~HotkeyRegistrar() = default;
    // Answers at once (key grabs) or later from the run loop (a desktop portal that binds over D-Bus).
    virtual void registerShortcut(const Shortcut &shortcut, Outcome done) = 0;
};

// Registers every configured hotkey, printing one line per item in list order, also when the service answers
// later or out of order; no failure stops the loop. `out` must outlive the last answer.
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
