#include "tray.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <algorithm>

namespace quillmere {

namespace {

// Whether Qt serves the icon as a StatusNotifierItem: it then owns a bus name
// org.kde.StatusNotifierItem-<pid>-<n> on the session bus, from the moment the icon is shown.
bool servedAsStatusNotifierItem()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QString prefix = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
    const QStringList names = bus.interface()->registeredServiceNames().value();
    return std::any_of(names.begin(), names.end(), [&](const QString &name) { return name.startsWith(prefix); });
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
    icon_.show();
    statusNotifierItem_ = servedAsStatusNotifierItem();
}

void Tray::onMenuEntry(const QString &id)
{
    if (id == QLatin1String("quit"))
        requestExit_(0);
    else if (id == QLatin1String("show_hide"))
        toggleWindow(mainWindow_());
}

} // namespace quillmere
