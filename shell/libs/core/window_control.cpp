/*
 * Drives the main window for the shell's handlers. isInFront picks the branch of toggleWindow, and
 * navigateToRoute raises the window through bringToFront before it sends its two events. Results
 * of the window operations are ignored.
 */
#include "core/window_control.h"

#include <nlohmann/json.hpp>

namespace quillmere {

bool isInFront(ShellWindow &window)
{
    return window.isVisible() == true && window.isMinimized() != true;
}

void bringToFront(ShellWindow &window)
{
    if (window.isMinimized() == true) window.unminimize();
    window.show();
    window.focus();
    window.setAlwaysOnTop(true);
    window.setAlwaysOnTop(false);
}

void toggleWindow(ShellWindow *window)
{
    if (!window) return;
    if (isInFront(*window)) {
        window->hide();
        return;
    }
    if (window->isMinimized() == true) window->unminimize();
    window->show();
    window->maximize();
    window->focus();
}

void navigateToRoute(ShellWindow *window, EventSink &events, const std::string &route)
{
    if (!window) return;
    bringToFront(*window);
    // Dumping adds the JSON quotes, so /settings goes out as "/settings"; invalid UTF-8 is
    // replaced instead of throwing.
    events.sendEvent("navigate", nlohmann::json(route).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    events.sendEvent("trigger-text-select", "\"\"");
}

} // namespace quillmere
