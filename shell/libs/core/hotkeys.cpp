#include "core/hotkeys.h"

#include "core/routes.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace quillmere {

void registerConfiguredHotkeys(const Config &config, HotkeyRegistrar &registrar, std::ostream &out)
{
    if (!config.hot_keys) {
        out << "No hotkeys configured, skipping hotkey registration" << std::endl;
        return;
    }
    // Each item's line, printed as soon as every line before it is known.
    struct Lines {
        std::ostream &out;
        std::vector<std::optional<std::string>> lines;
        std::size_t printed = 0;
        // With three items answered in the order 2, 1, 0, the first two calls print nothing and
        // the third prints all three lines.
        void set(std::size_t index, std::string line)
        {
            lines[index] = std::move(line);
            while (printed < lines.size() && lines[printed]) out << *lines[printed++] << std::endl;
        }
    };
    // Shared with the callbacks, because an answer may come after this function has returned; they
    // copy the hotkey text for the same reason.
    const auto lines =
        std::make_shared<Lines>(Lines{out, std::vector<std::optional<std::string>>(config.hot_keys->size())});
    for (std::size_t i = 0; i < config.hot_keys->size(); ++i) {
        const std::string &text = (*config.hot_keys)[i].hot_key;
        const auto shortcut = parseShortcut(text);
        if (!shortcut) {
            // The slot must be filled here too, or the lines after it would never be printed.
            lines->set(i, "Failed to parse shortcut: " + text);
            continue;
        }
        registrar.registerShortcut(*shortcut, [lines, i, text](std::optional<std::string> error) {
            lines->set(i, error ? "Failed to register hotkey '" + text + "': " + *error +
                                      ". Continuing with other hotkeys..."
                                : "Successfully registered hotkey: " + text);
        });
    }
}

HotkeyHandler::HotkeyHandler(Dependencies dependencies) : deps_(std::move(dependencies)) {}

std::optional<std::string> HotkeyHandler::lastHotkey() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

void HotkeyHandler::handle(const Shortcut &shortcut, KeyState state)
{
    if (state == KeyState::Released) return;
    const Config &config = deps_.config();
    if (!config.hot_keys || config.hot_keys->empty()) return;

    const HotKeyItem *item = nullptr;
    for (const HotKeyItem &candidate : *config.hot_keys) {
        // The first match wins when two items have the same shortcut.
        if (parseShortcut(candidate.hot_key) == shortcut) {
            item = &candidate;
            break;
        }
    }
    if (!item) return;
    const std::string identity = item->name + "_" + item->hot_key;

    if (ShellWindow *window = deps_.mainWindow()) {
        const bool inFront = isInFront(*window);
        bool sameAsLast = false;
        {
            std::lock_guard lock(mutex_);
            sameAsLast = last_ == identity;
        }
        // A second press with the window in front hides it and clears last_. If another hotkey
        // came in between, or the window is no longer in front, the press goes on to its action
        // instead.
        if (inFront && sameAsLast) {
            window->hide();
            std::lock_guard lock(mutex_);
            last_.reset();
            return;
        }
    }
    {
        // Stored before the action is chosen, so a press with no window or with an unknown name is
        // remembered too.
        std::lock_guard lock(mutex_);
        last_ = identity;
    }

    const std::string route = routeFromParam(item->param);
    if (item->name == "default_page") {
        navigateToRoute(deps_.mainWindow(), *deps_.events, route);
    } else if (item->name == "current_path") {
        const ExplorerPathResult folder = deps_.explorerPath();
        const auto *path = std::get_if<std::string>(&folder);
        if (!path || path->empty()) {
            // The file browser's folder is a bonus: without it the hotkey still opens its route.
            navigateToRoute(deps_.mainWindow(), *deps_.events, route);
            return;
        }
        ShellWindow *window = deps_.mainWindow();
        if (!window) return;
        bringToFront(*window);
        const nlohmann::json payload{{"route", route}, {"params", folderParams(*path)}};
        // With the default handler dump() throws on text that is not valid UTF-8; replace puts
        // U+FFFD in its place, so the event is still sent.
        deps_.events->sendEvent("navigate-with-params",
                                payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        deps_.events->sendEvent("trigger-text-select", "\"\"");
    } else {
        *deps_.out << "Unknown hotkey type: " << item->name << std::endl;
    }
}

} // namespace quillmere
