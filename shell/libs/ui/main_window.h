#pragma once

#include "core/window_control.h"

#include <QMainWindow>

class QWebEngineView;

namespace quillmere {

// The one window (label "main"), whose whole surface is the web view. Its title stays "Quillmere" whatever the
// page's document title.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWebEngineView *view);

    // From then on the close button hides the window instead of closing it.
    void hideOnClose() { hideOnClose_ = true; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool hideOnClose_ = false;
};

// The window operations of the shell's handlers on a MainWindow.
class MainWindowControl final : public ShellWindow {
public:
    explicit MainWindowControl(MainWindow &window) : window_(window) {}

    std::optional<bool> isVisible() override;
    std::optional<bool> isMinimized() override;
    bool unminimize() override;
    bool show() override;
    bool hide() override;
    bool maximize() override;
    bool focus() override;
    bool setAlwaysOnTop(bool on) override;

private:
    MainWindow &window_;
};

} // namespace quillmere
