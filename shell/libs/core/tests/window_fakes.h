#pragma once

#include "core/window_control.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::testing_fakes {

// A window that records the operations asked of it and follows them like a real one.
class FakeWindow : public ShellWindow {
public:
    bool visible = true;
    bool minimized = false;
    // Makes isVisible answer nullopt, as if the state could not be read; the operations still
    // update the flag.
    bool visibleQuestionFails = false;
    bool minimizedQuestionFails = false;
    bool maximized = false;
    // Holds operations only; the two questions leave no entry.
    std::vector<std::string> calls;

    std::optional<bool> isVisible() override
    {
        if (visibleQuestionFails) return std::nullopt;
        return visible;
    }
    std::optional<bool> isMinimized() override
    {
        if (minimizedQuestionFails) return std::nullopt;
        return minimized;
    }
    bool unminimize() override
    {
        // Leaves visible alone, as show leaves minimized alone, so a hidden and minimized window
        // needs both calls.
        return record("unminimize", [&] { minimized = false; });
    }
    bool show() override
    {
        return record("show", [&] { visible = true; });
    }
    bool hide() override
    {
        return record("hide", [&] { visible = false; });
    }
    bool maximize() override
    {
        return record("maximize", [&] { maximized = true; });
    }
    bool focus() override
    {
        return record("focus", [] {});
    }
    bool setAlwaysOnTop(bool on) override
    {
        return record(on ? "top-on" : "top-off", [] {});
    }

private:
    // Logs the name before it applies the change, and reports success each time.
    template <typename F>
    bool record(const char *name, F apply)
    {
        calls.emplace_back(name);
        apply();
        return true;
    }
};

class RecordingEvents : public EventSink {
public:
    std::vector<std::pair<std::string, std::string>> sent;
    bool sendEvent(std::string_view name, const std::string &payloadJson) override
    {
        // Copies the name, because a string_view may not outlive the call.
        sent.emplace_back(name, payloadJson);
        return true;
    }
};

} // namespace quillmere::testing_fakes
