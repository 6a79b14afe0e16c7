#pragma once

#include "core/render_backend.h"
#include "core/window_control.h"
#include "engine/bridge.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere {

// How the engine starts: what the window shows first and where the page keeps its data.
struct EngineStart {
    std::string startAddress;                // on the interface's origin
    std::optional<std::string> startService; // named in the start page (--service, QUILLMERE_SERVICE_URL)
    bool showWindow = true;                  // false: --background
    bool automation = false;                 // --automation: a WebDriver session may drive the view
    HardwareAcceleration acceleration = HardwareAcceleration::OnDemand;
    std::filesystem::path dataFolder; // the page's local storage and other site data
    // Site data the page's store gets before any page script runs, once (the old profile's carry-over), and what
    // to do when the page has stored them.
    std::vector<std::pair<std::string, std::string>> carriedOver;
    std::function<void()> onCarriedOver;
};

// The web engine behind the shell: one window whose whole surface is the web view, the tray, the page's commands
// and events. The public methods hold what every back end shares and forward to the back end's `..._impl`. A back
// end calls the `on...` methods when the engine or the desktop reports something.
class Engine : public ShellWindow, public EventSink {
public:
    Engine(const Bridge &bridge, std::ostream &log) : bridge_(bridge), log_(log) {}
    ~Engine() override = default;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // The window ("main"): titled "Quillmere" whatever the page's title; its close button hides it.
    std::optional<bool> isVisible() override { return isVisible_impl(); }
    std::optional<bool> isMinimized() override { return isMinimized_impl(); }
    bool unminimize() override { return unminimize_impl(); }
    bool show() override { return show_impl(); }
    bool hide() override { return hide_impl(); }
    bool maximize() override { return maximize_impl(); }
    bool focus() override { return focus_impl(); }
    bool setAlwaysOnTop(bool on) override { return setAlwaysOnTop_impl(on); }

    // An event reaches the page only while its main frame shows the interface's origin.
    bool sendEvent(std::string_view name, const std::string &payloadJson) override;

    // Runs the main loop until quit(); then the engine has ended its web processes and written the page's data.
    void run() { run_impl(); }
    // Ends run(). Safe from any callback of the main loop, more than once.
    void quit() { quit_impl(); }

    // What the tray's "Exit" (and a terminating signal) does; the application decides (status 0).
    void setExitRequest(std::function<void(int)> requestExit) { requestExit_ = std::move(requestExit); }

    // The engine's name and version, for --version and the log.
    static std::string description();

protected:
    // The tray's menu entries by id: "show_hide" toggles the window, "quit" asks to exit with status 0.
    void onTrayEntry(std::string_view id);
    // The tray's primary action (a StatusNotifierItem host's click, the X11 tray's double click): toggles.
    void onTrayActivate() { toggleWindow(this); }

    // A command message from the page, {"command", "args"} in JSON; answered only for the interface's main frame.
    std::string onCommandMessage(std::string_view pageAddress, std::string_view messageJson);
    // A console message forwarded by the page hook, {"level", "text"} in JSON: printed on standard error with tokens
    // redacted.
    void onConsoleMessage(std::string_view messageJson);
    // A main-frame navigation: only the interface's origin; a refusal is printed (redacted).
    bool allowsMainFrameNavigation(std::string_view address);
    // A download's file in `folder`: the suggested name made unique against the folder and the downloads still
    // running. finishDownload() prints the outcome and forgets the name.
    std::filesystem::path startDownload(const std::filesystem::path &folder, std::string_view suggestedName);
    void finishDownload(const std::filesystem::path &path, std::string_view address,
                        std::optional<std::string> failure);
    // Prints `text` with access tokens redacted, as one line.
    void print(std::string_view text);

    virtual std::optional<bool> isVisible_impl() = 0;
    virtual std::optional<bool> isMinimized_impl() = 0;
    virtual bool unminimize_impl() = 0;
    virtual bool show_impl() = 0;
    virtual bool hide_impl() = 0;
    virtual bool maximize_impl() = 0;
    virtual bool focus_impl() = 0;
    virtual bool setAlwaysOnTop_impl(bool on) = 0;
    // The main frame's address now.
    virtual std::string pageAddress_impl() = 0;
    // Calls the page's window.__quillmereShellEvent(name, payloadJson) with both as string values.
    virtual bool sendEvent_impl(std::string_view name, const std::string &payloadJson) = 0;
    virtual void run_impl() = 0;
    virtual void quit_impl() = 0;

private:
    const Bridge &bridge_;
    std::ostream &log_;
    std::function<void(int)> requestExit_;
    std::set<std::filesystem::path> pendingDownloads_;
};

// The back end of this platform (engine/gtk/ on Linux). Initialises the toolkit: nothing of the desktop's
// start-up (hand-over, `query`) may come after it.
std::unique_ptr<Engine> createEngine(const EngineStart &start, const Bridge &bridge, std::ostream &log);

} // namespace quillmere
