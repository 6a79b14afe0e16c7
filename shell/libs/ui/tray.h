#pragma once

#include "core/window_control.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>

namespace quillmere {

// The tray icon "main-tray": the application icon, tooltip "QuillmereNative", a menu "Show/Hide" and "Exit"
// that opens on a right click only, and a left double click that toggles the main window. Where the desktop hosts
// StatusNotifierItems (a StatusNotifierWatcher on the session bus), Qt shows the icon as one; such a host has no
// double click and asks for the item's primary action (Activate) on a single click, which then toggles instead.
class Tray final : public QObject {
    Q_OBJECT
public:
    Tray(std::function<ShellWindow *()> mainWindow, std::function<void(int)> requestExit, QObject *parent = nullptr);

    // By entry id: "show_hide" toggles the main window, "quit" asks to exit with status 0, anything else nothing.
    void onMenuEntry(const QString &id);

private:
    std::function<ShellWindow *()> mainWindow_;
    std::function<void(int)> requestExit_;
    QMenu menu_;
    QSystemTrayIcon icon_;
    bool statusNotifierItem_ = false;
};

} // namespace quillmere
