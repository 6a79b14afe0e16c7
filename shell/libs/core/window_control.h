#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// The main window as the shell's handlers use it. A question that fails answers none; an operation that fails
// answers false, and callers go on with their next step.
class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    virtual std::optional<bool> isVisible() = 0;
    virtual std::optional<bool> isMinimized() = 0;
    virtual bool unminimize() = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;
    virtual bool maximize() = 0;
    virtual bool focus() = 0;
    virtual bool setAlwaysOnTop(bool on) = 0;
};

// The event channel to the interface layer: a named event with a JSON payload, sent to every listener.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual bool sendEvent(std::string_view name, const std::string &payloadJson) = 0;
};

// In front: visible (a failed question counts as not visible) and not minimised (a failed question counts as
// not minimised).
bool isInFront(ShellWindow &window);

// Unminimise when minimised, show, focus, then stay on top and at once stop, which raises the window above other
// applications without pinning it.
void bringToFront(ShellWindow &window);

// Tray toggle: hide a window that is in front; otherwise unminimise, show, maximise and focus it.
void toggleWindow(ShellWindow *window);

// Brings the window to front and tells the interface layer to show the route, then to select the search text.
// Nothing happens without a window.
void navigateToRoute(ShellWindow *window, EventSink &events, const std::string &route);

} // namespace quillmere
