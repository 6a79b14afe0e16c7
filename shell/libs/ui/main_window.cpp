/*
 * Sets up the main window around the web view and carries out the shell's window operations on it.
 */
#include "main_window.h"

#include "keep_above.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>

namespace quillmere {

MainWindow::MainWindow(QWebEngineView *view)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quillmere"));
    setCentralWidget(view);
    // 1600 x 900 when not maximised, centred on the screen.
    resize(1600, 900);
    // On a free area of 1920 x 1080 the centres are (959, 539) and (799, 449), so the window moves
    // to (160, 90).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!hideOnClose_) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    hide();
}

std::optional<bool> MainWindowControl::isVisible()
{
    return window_.isVisible();
}

std::optional<bool> MainWindowControl::isMinimized()
{
    return window_.isMinimized();
}

bool MainWindowControl::unminimize()
{
    // Clears only the minimised bit, so a maximised window comes back maximised.
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    return true;
}

bool MainWindowControl::show()
{
    window_.show();
    return true;
}

bool MainWindowControl::hide()
{
    window_.hide();
    return true;
}

bool MainWindowControl::maximize()
{
    window_.showMaximized();
    return true;
}

bool MainWindowControl::focus()
{
    window_.raise();
    window_.activateWindow();
    return true;
}

bool MainWindowControl::setAlwaysOnTop(bool on)
{
    // windowHandle() is null until the native window exists, and the result is then false.
    return setKeepAbove(window_.windowHandle(), on);
}

} // namespace quillmere
