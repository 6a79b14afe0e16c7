// Desktop portal back end, for Wayland sessions: org.freedesktop.portal.GlobalShortcuts over the session bus.
// The portal answers each call through a Request object whose Response signal carries the outcome; this back end
// subscribes to the Response at the request's documented path before it calls. Every reply is checked for the
// types the portal documents, and one with other types is refused with the reason printed. When the portal does
// not offer the interface at all, X11 key grabs take over, with the reason printed.

#include "hotkeys/global_hotkeys_p.h"

#include "core/hotkey_backend.h"
#include "desktop/glib_handles.h"
#include "desktop/session_bus.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmere {

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr auto requestInterface = "org.freedesktop.portal.Request";

// A value's type for messages: a word for a basic type, the signature of a container.
std::string typeName(GVariant *value)
{
    static const std::map<std::string, std::string, std::less<>> words{
        {"b", "bool"},        {"y", "byte"},      {"n", "int16"},           {"q", "uint16"}, {"i", "int"},
        {"u", "uint"},        {"x", "int64"},     {"t", "uint64"},          {"d", "double"}, {"s", "string"},
        {"o", "object path"}, {"g", "signature"}, {"h", "file descriptor"}, {"v", "variant"}};
    const std::string signature = g_variant_get_type_string(value);
    const auto word = words.find(signature);
    return word != words.end() ? word->second : signature;
}

// The signature of a message body ("ua{sv}"), from its tuple.
std::string bodySignature(GVariant *body)
{
    if (!body) return "";
    const std::string tuple = g_variant_get_type_string(body);
    return tuple.size() >= 2 ? tuple.substr(1, tuple.size() - 2) : tuple;
}

std::string unexpectedTypes(const std::string &what, const std::string &expected, const std::string &got)
{
    return "the desktop portal's " + what + " has unexpected types (" + expected + " expected, got " +
           (got.empty() ? std::string("nothing") : got) + ")";
}

// The portal's response codes: 0 success, 1 cancelled by the user, 2 ended another way.
std::string refusal(const char *what, guint32 code)
{
    return std::string("the desktop portal refused ") + what + " (response " + std::to_string(code) +
           (code == 1 ? ": cancelled by the user)" : ")");
}

// "org.freedesktop.DBus.Error.ServiceUnknown: The name ... was not provided by any .service files".
std::string describeError(GError *error)
{
    gchar *remote = g_dbus_error_get_remote_error(error);
    const std::string name = remote ? remote : g_quark_to_string(error->domain);
    g_free(remote);
    g_dbus_error_strip_remote_error(error);
    return name + ": " + error->message;
}

// The body of a Response signal, checked: its code, and its results when the code is 0.
struct Response {
    guint32 code = 2;
    GVariantPtr results; // a{sv}
};

std::variant<Response, std::string> readResponse(GVariant *parameters, const char *what)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        return unexpectedTypes(what, "ua{sv}", bodySignature(parameters));
    Response response;
    GVariant *results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response.code, &results);
    response.results.reset(results);
    return response;
}

GVariant *portalShortcut(const Shortcut &shortcut)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "description",
                          g_variant_new_string(portalShortcutDescription(shortcut).c_str()));
    g_variant_builder_add(&options, "{sv}", "preferred_trigger", g_variant_new_string(portalTrigger(shortcut).c_str()));
    return g_variant_new("(sa{sv})", portalShortcutId(shortcut).c_str(), &options);
}

class PortalBackend final : public GlobalHotkeys::Backend {
public:
    PortalBackend(const GlobalHotkeys::Handler &handler, const std::string &reason, std::ostream &out)
        : handler_(handler), out_(out)
    {
        out_ << "Global hotkeys: asking the desktop portal for GlobalShortcuts, because " << reason << std::endl;
        SessionBus session = connectToSessionBus();
        if (!session.connection) {
            fallBack("there is no D-Bus session bus (" + session.error + ")");
            return;
        }
        bus_ = std::move(session.connection);
        call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", shortcutsInterface, "version"),
             [this](GVariant *reply, GError *error) { onVersion(reply, error); });
    }

    ~PortalBackend() override
    {
        g_cancellable_cancel(cancellable_.get());
        if (bindingIdle_) g_source_remove(bindingIdle_);
        if (!bus_) return;
        while (!requests_.empty()) forget(std::string(requests_.begin()->first));
        for (const guint subscription : keySubscriptions_)
            g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
        // Our own connection: closing it ends the portal session too.
        g_dbus_connection_close(bus_.get(), nullptr, nullptr, nullptr);
    }

    PortalBackend(const PortalBackend &) = delete;
    PortalBackend &operator=(const PortalBackend &) = delete;

    void registerShortcut(const Shortcut &shortcut, HotkeyRegistrar::Outcome done) override
    {
        // The two final states are tested first, since nothing would empty the queue any more once
        // either is set.
        if (x11_) return x11_->registerShortcut(shortcut, std::move(done));
        if (failure_) return done(*failure_);
        waiting_.push_back({shortcut, std::move(done)});
        // While the version is unknown the shortcut is just queued, and onVersion() schedules the
        // binding if the portal turns out to serve.
        if (phase_ != Phase::AskingForVersion) scheduleBinding();
    }

private:
    enum class Phase { AskingForVersion, Offered, CreatingSession, SessionOpen };
    struct Waiting {
        Shortcut shortcut;
        HotkeyRegistrar::Outcome done;
    };
    using Reply = std::function<void(GVariant *reply, GError *error)>;
    // A call answered through a Request object, by its paths (ours, and the portal's if it chose another).
    struct Request {
        std::function<void(GVariant *parameters)> then;
        std::vector<std::string> paths;
        std::vector<guint> subscriptions;
    };

    // Calls a portal method; `then` gets its reply or its error on the default main context, never after the
    // back end is gone.
    void call(const char *interface, const char *method, GVariant *parameters, Reply then)
    {
        g_dbus_connection_call(
            bus_.get(), portalService, portalPath, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            cancellable_.get(),
            [](GObject *bus, GAsyncResult *result, gpointer data) {
                const std::unique_ptr<Reply> then(static_cast<Reply *>(data));
                GErrorPtr error;
                const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
                if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
                (*then)(reply.get(), error.get());
            },
            new Reply(std::move(then)));
    }

    // A request's path as the portal documents it, from our unique bus name and a token of ours.
    std::string requestPath(const std::string &token) const
    {
        std::string sender = g_dbus_connection_get_unique_name(bus_.get()) + 1;
        std::replace(sender.begin(), sender.end(), '.', '_');
        return std::string(portalPath) + "/request/" + sender + "/" + token;
    }

    void listenForResponse(const std::shared_ptr<Request> &request, const std::string &path)
    {
        request->paths.push_back(path);
        request->subscriptions.push_back(g_dbus_connection_signal_subscribe(
            bus_.get(), portalService, requestInterface, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection *, const gchar *, const gchar *path, const gchar *, const gchar *, GVariant *parameters,
               gpointer backend) { static_cast<PortalBackend *>(backend)->onResponse(path, parameters); },
            this, nullptr));
        requests_[path] = request;
    }

    // A request answers once.
    std::shared_ptr<Request> forget(const std::string &path)
    {
        const auto found = requests_.find(path);
        if (found == requests_.end()) return nullptr;
        std::shared_ptr<Request> request = found->second;
        for (const std::string &p : request->paths) requests_.erase(p);
        for (const guint subscription : request->subscriptions)
            g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
        return request;
    }

    void onResponse(const std::string &path, GVariant *parameters)
    {
        if (const auto request = forget(path)) request->then(parameters);
    }

    // Calls a portal method that answers through a Request: the options (a{sv}) get our handle_token and the
    // entries of `options`, and `arguments` makes the call's parameters around them. `then` gets the Response
    // signal's parameters; `failed` an error text when the call itself fails or its reply is not the request's
    // object path.
    void request(const char *what, const std::vector<std::pair<const char *, std::string>> &options,
                 const std::function<GVariant *(GVariant *options)> &arguments,
                 std::function<void(GVariant *parameters)> then, std::function<void(std::string)> failed)
    {
        const std::string token = "quillmere" + std::to_string(++tokens_);
        const std::string path = requestPath(token);
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&builder, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        for (const auto &[name, value] : options)
            g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(value.c_str()));
        auto pending = std::make_shared<Request>(Request{std::move(then), {}, {}});
        listenForResponse(pending, path);
        call(shortcutsInterface, what, arguments(g_variant_builder_end(&builder)),
             [this, what, path, pending, failed = std::move(failed)](GVariant *reply, GError *error) {
                 if (error) {
                     forget(path);
                     return failed("the desktop portal's " + std::string(what) + " failed (" + describeError(error) +
                                   ")");
                 }
                 if (!g_variant_is_of_type(reply, G_VARIANT_TYPE("(o)"))) {
                     forget(path);
                     return failed(unexpectedTypes(what, "o", bodySignature(reply)));
                 }
                 // Older portals chose the path themselves: listen there too.
                 const gchar *handle = nullptr;
                 g_variant_get(reply, "(&o)", &handle);
                 if (handle != path && requests_.count(path)) listenForResponse(pending, handle);
             });
    }

    void onVersion(GVariant *reply, GError *error)
    {
        if (error) {
            fallBack("the desktop portal offers no GlobalShortcuts (" + describeError(error) + ")");
            return;
        }
        GVariantPtr value;
        if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) value.reset(g_variant_get_child_value(reply, 0));
        if (value) value.reset(g_variant_get_variant(value.get()));
        if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
            fallBack(unexpectedTypes("GlobalShortcuts version", "a variant holding u",
                                     value ? "v holding " + typeName(value.get()) : bodySignature(reply)));
            return;
        }
        out_ << "Global hotkeys: the desktop portal's GlobalShortcuts (version " << g_variant_get_uint32(value.get())
             << ")" << std::endl;
        phase_ = Phase::Offered;
        if (!waiting_.empty()) scheduleBinding();
    }

    // The portal does not serve: X11 grabs take every registration, those waiting included.
    void fallBack(const std::string &why)
    {
        out_ << "Global hotkeys: X11 key grabs, because " << why << std::endl;
        // x11_ is set and the queue emptied before any registration is passed on. A callback that
        // registers another shortcut then reaches x11_ directly and does not change the list being
        // walked.
        x11_ = hotkey_backends::makeX11(handler_);
        for (Waiting &w : std::exchange(waiting_, {})) x11_->registerShortcut(w.shortcut, std::move(w.done));
    }

    // The portal took part but refused: every waiting and later registration fails with the reason.
    void fail(const std::string &why)
    {
        out_ << "Global hotkeys: " << why << std::endl;
        // Set before the callbacks run, so one that registers again is refused at once and not
        // queued behind a session that will not come.
        failure_ = why;
        for (Waiting &w : std::exchange(waiting_, {})) w.done(why);
    }

    // The registrations of one start-up come in one turn of the main loop; they are bound together.
    void scheduleBinding()
    {
        if (bindingIdle_) return;
        bindingIdle_ = g_idle_add(
            [](gpointer data) -> gboolean {
                auto *backend = static_cast<PortalBackend *>(data);
                backend->bindingIdle_ = 0;
                if (backend->phase_ == Phase::Offered) backend->createSession();
                if (backend->phase_ == Phase::SessionOpen) backend->bindWaiting();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void createSession()
    {
        phase_ = Phase::CreatingSession;
        request(
            "CreateSession", {{"session_handle_token", "quillmere"}},
            [](GVariant *options) { return g_variant_new("(@a{sv})", options); },
            [this](GVariant *parameters) { onSessionCreated(parameters); },
            [this](const std::string &why) { fail(why); });
    }

    void onSessionCreated(GVariant *parameters)
    {
        auto response = readResponse(parameters, "CreateSession response");
        if (auto *why = std::get_if<std::string>(&response)) return fail(*why);
        const Response &r = std::get<Response>(response);
        if (r.code != 0) return fail(refusal("a GlobalShortcuts session", r.code));
        // Documented as a string; some portals send an object path.
        const GVariantPtr handle(g_variant_lookup_value(r.results.get(), "session_handle", nullptr));
        if (!handle || (!g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) &&
                        !g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
            return fail(unexpectedTypes("CreateSession response's session_handle", "s or o",
                                        handle ? typeName(handle.get()) : ""));
        session_ = g_variant_get_string(handle.get(), nullptr);
        for (const char *signal : {"Activated", "Deactivated"})
            keySubscriptions_.push_back(g_dbus_connection_signal_subscribe(
                bus_.get(), portalService, shortcutsInterface, signal, portalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *signal,
                   GVariant *parameters,
                   gpointer backend) { static_cast<PortalBackend *>(backend)->deliver(signal, parameters); },
                this, nullptr));
        phase_ = Phase::SessionOpen;
        bindWaiting();
    }

    void bindWaiting()
    {
        if (waiting_.empty()) return;
        auto batch = std::make_shared<std::vector<Waiting>>(std::exchange(waiting_, {}));
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        for (const Shortcut &bound : boundList_) g_variant_builder_add_value(&shortcuts, portalShortcut(bound));
        for (const Waiting &w : *batch) g_variant_builder_add_value(&shortcuts, portalShortcut(w.shortcut));
        GVariant *list = g_variant_builder_end(&shortcuts);
        request(
            "BindShortcuts", {},
            [this, list](GVariant *options) {
                return g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(), list, "", options);
            },
            [this, batch](GVariant *parameters) { onBound(parameters, *batch); },
            [batch](const std::string &why) {
                for (Waiting &w : *batch) w.done(why);
            });
    }

    void onBound(GVariant *parameters, std::vector<Waiting> &batch)
    {
        auto response = readResponse(parameters, "BindShortcuts response");
        std::optional<std::string> why;
        std::vector<std::string> bound;
        if (auto *error = std::get_if<std::string>(&response)) {
            why = *error;
        } else if (const Response &r = std::get<Response>(response); r.code != 0) {
            why = refusal("the shortcuts", r.code);
        } else {
            const GVariantPtr list(g_variant_lookup_value(r.results.get(), "shortcuts", nullptr));
            if (!list || !g_variant_is_of_type(list.get(), G_VARIANT_TYPE("a(sa{sv})"))) {
                why = unexpectedTypes("BindShortcuts response's shortcuts", "a(sa{sv})",
                                      list ? typeName(list.get()) : "");
            } else {
                GVariantIter iter;
                g_variant_iter_init(&iter, list.get());
                const gchar *id = nullptr;
                while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr)) bound.emplace_back(id);
            }
        }
        if (why) out_ << "Global hotkeys: " << *why << std::endl;
        for (Waiting &w : batch) {
            const std::string id = portalShortcutId(w.shortcut);
            if (!why && std::find(bound.begin(), bound.end(), id) != bound.end()) {
                boundList_.push_back(w.shortcut);
                bound_.emplace(id, w.shortcut);
                w.done(std::nullopt);
            } else {
                w.done(why.value_or("the desktop portal did not bind it"));
            }
        }
    }

    // Activated and Deactivated: (o session_handle, s shortcut_id, t timestamp, a{sv} options).
    void deliver(const char *signal, GVariant *parameters)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
            out_ << "Global hotkeys: ignored a GlobalShortcuts " << signal
                 << " signal: " << unexpectedTypes("signal", "osta{sv}", bodySignature(parameters)) << std::endl;
            return;
        }
        const gchar *session = nullptr;
        const gchar *id = nullptr;
        g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
        if (session_ != session) return;
        const auto found = bound_.find(id);
        if (found != bound_.end())
            handler_(found->second, std::string_view(signal) == "Activated" ? KeyState::Pressed : KeyState::Released);
    }

    const GlobalHotkeys::Handler &handler_;
    std::ostream &out_;
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
    Phase phase_ = Phase::AskingForVersion;
    std::unique_ptr<GlobalHotkeys::Backend> x11_; // set when the portal does not serve
    std::optional<std::string> failure_;          // set when the portal refused the session
    std::vector<Waiting> waiting_;
    guint bindingIdle_ = 0;
    int tokens_ = 0;
    std::map<std::string, std::shared_ptr<Request>> requests_; // by request path
    std::vector<guint> keySubscriptions_;
    std::string session_;
    std::vector<Shortcut> boundList_;
    std::map<std::string, Shortcut> bound_; // by portal shortcut id
};

} // namespace

namespace hotkey_backends {

std::unique_ptr<GlobalHotkeys::Backend> makePortal(const GlobalHotkeys::Handler &handler, const std::string &reason,
                                                   std::ostream &out)
{
    return std::make_unique<PortalBackend>(handler, reason, out);
}

} // namespace hotkey_backends

} // namespace quillmere
