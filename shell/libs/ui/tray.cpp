#include "tray.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>

namespace quillmere {

namespace {

// Whether Qt shows the icon as a StatusNotifierItem: it asks, as here, whether a StatusNotifierWatcher on the
// session bus has a host registered, and uses the X11 tray otherwise.
bool statusNotifierHostRegistered()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusInterface watcher(watcherName, QStringLiteral("/StatusNotifierWatcher"), watcherName, bus);
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace

Tray::Tray(std::function<ShellWindow *()> mainWindow, std::function<void(int)> requestExit, QObject *parent)
    : QObject(parent), mainWindow_(std::move(mainWindow)), requestExit_(std::move(requestExit))
{
    icon_.setObjectName(QStringLiteral("main-tray"));
    // The same English texts in every language, and no keyboard accelerators.
    const std::pair<const char *, QString> entries[] = {{"show_hide", QStringLiteral("Show/Hide")},
                                                        {"quit", QStringLiteral("Exit")}};
    for (const auto &[id, text] : entries) {
        QAction *action = menu_.addAction(text);
        action->setObjectName(QString::fromLatin1(id));
        connect(action, &QAction::triggered, this, [this, action] { onMenuEntry(action->objectName()); });
    }
    icon_.setIcon(QApplication::windowIcon());
    icon_.setToolTip(QStringLiteral("QuillmereNative"));
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The X11 tray reports a single click before each double click: only the double click toggles there.
        if (reason == QSystemTrayIcon::DoubleClick || (reason == QSystemTrayIcon::Trigger && statusNotifierItem_))
            toggleWindow(mainWindow_());
    });
    statusNotifierItem_ = statusNotifierHostRegistered();
    icon_.show();
}

void Tray::onMenuEntry(const QString &id)
{
    if (id == QLatin1String("quit"))
        requestExit_(0);
    else if (id == QLatin1String("show_hide"))
        toggleWindow(mainWindow_());
}

} // namespace quillmere
