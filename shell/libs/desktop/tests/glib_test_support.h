#pragma once

// What the GLib-based tests of the desktop and hotkey libraries share: the default main loop run until something
// happened, the environment set for one test, a temporary folder and a private session bus.

#include "desktop/glib_handles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::testing_glib {

// Runs a GMainLoop on the default main context until `done` holds or `limit` has passed; answers `done()`.
inline bool runLoopUntil(const std::function<bool()> &done,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    if (done()) return true;
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    struct Watch {
        const std::function<bool()> &done;
        GMainLoop *loop;
        std::chrono::steady_clock::time_point deadline;
    } watch{done, loop, std::chrono::steady_clock::now() + limit};
    const guint poll = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto &w = *static_cast<Watch *>(data);
            if (w.done() || std::chrono::steady_clock::now() >= w.deadline) g_main_loop_quit(w.loop);
            return G_SOURCE_CONTINUE;
        },
        &watch);
    g_main_loop_run(loop);
    g_source_remove(poll);
    g_main_loop_unref(loop);
    return done();
}

// Runs the loop for a while, for checks that something does not happen.
inline void runLoopFor(std::chrono::milliseconds span)
{
    runLoopUntil([] { return false; }, span);
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *name, const char *value)
    {
        const char *old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void set(const char *name, const std::string &value) { set(name, value.c_str()); }
    ~ScopedEnvironment()
    {
        // Latest first, so that a variable set twice gets its first old value back.
        for (; !saved_.empty(); saved_.pop_back()) {
            const auto &[name, value] = saved_.back();
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        gchar *made = g_dir_make_tmp("quillmere-test-XXXXXX", nullptr);
        path_ = made ? made : "";
        g_free(made);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A dbus-daemon of the test's own that activates nothing: only what the test puts on it is there.
class PrivateBus {
public:
    PrivateBus()
    {
        const std::string config = folder_ / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << (folder_ / "bus")
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        GErrorPtr error;
        // Its stderr would only say that it may not raise its descriptor limit.
        daemon_.reset(g_subprocess_new(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
            error.out(), "dbus-daemon", "--nofork", "--config-file", config.c_str(), "--print-address=1", nullptr));
        if (!daemon_) {
            error_ = "cannot start dbus-daemon: " + messageOf(error);
            return;
        }
        GObjectPtr<GDataInputStream> lines(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
        gchar *line = g_data_input_stream_read_line_utf8(lines.get(), nullptr, nullptr, error.out());
        if (!line) {
            error_ = "dbus-daemon printed no address: " + messageOf(error);
            return;
        }
        address_ = line;
        g_free(line);
    }
    ~PrivateBus()
    {
        if (!daemon_) return;
        g_subprocess_send_signal(daemon_.get(), SIGTERM);
        g_subprocess_wait(daemon_.get(), nullptr, nullptr);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // The folder whose "bus" is the bus's socket, as $XDG_RUNTIME_DIR holds a session's.
    const std::string &folder() const { return folder_.path(); }
    // Empty when no bus could be started; `error` says why.
    const std::string &address() const { return address_; }
    const std::string &error() const { return error_; }

    // A second connection of the test's own, as another program on the bus.
    GObjectPtr<GDBusConnection> connect() const
    {
        return GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }

private:
    TemporaryFolder folder_;
    GObjectPtr<GSubprocess> daemon_;
    std::string address_;
    std::string error_;
};

// The outcome of a D-Bus call made from the test: its reply, or the error's name and message.
struct CallResult {
    GVariantPtr reply;
    std::string errorName;
    std::string errorMessage;
};

// Calls a method without blocking the main context (the service under test runs on it) and waits for the reply.
inline CallResult callAndWait(GDBusConnection *bus, const char *destination, const char *path, const char *interface,
                              const char *method, GVariant *parameters)
{
    struct Pending {
        bool done = false;
        CallResult result;
    } pending;
    g_dbus_connection_call(
        bus, destination, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject *source, GAsyncResult *async, gpointer data) {
            auto &p = *static_cast<Pending *>(data);
            GErrorPtr error;
            p.result.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), async, error.out()));
            if (error) {
                gchar *name = g_dbus_error_get_remote_error(error.get());
                p.result.errorName = name ? name : "";
                g_free(name);
                g_dbus_error_strip_remote_error(error.get());
                p.result.errorMessage = error->message;
            }
            p.done = true;
        },
        &pending);
    runLoopUntil([&] { return pending.done; }, std::chrono::milliseconds(15000));
    return std::move(pending.result);
}

// The reply as GVariant's text ("(['1-0'],)"), or the error.
inline std::string printed(const CallResult &result)
{
    if (!result.reply) return "error " + result.errorName + ": " + result.errorMessage;
    gchar *text = g_variant_print(result.reply.get(), FALSE);
    std::string printed = text;
    g_free(text);
    return printed;
}

} // namespace quillmere::testing_glib
