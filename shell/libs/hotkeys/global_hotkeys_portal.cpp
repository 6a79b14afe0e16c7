// Desktop portal back end, for Wayland sessions: org.freedesktop.portal.GlobalShortcuts over the session bus.
// The portal answers each call through a Request object whose Response signal carries the outcome; this back end
// subscribes to the Response at the request's documented path before it calls. Every reply is checked for the
// types the portal documents, and one with other types is refused with the reason printed. When the portal does
// not offer the interface at all, X11 key grabs take over, with the reason printed.

#include "global_hotkeys_p.h"

#include "core/hotkey_backend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace quillmere {

// One element of the portal's a(sa{sv}) shortcut lists: an id and its options.
struct PortalShortcut {
    QString id;
    QVariantMap options;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::PortalShortcut)

namespace quillmere {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

std::string text(const QString &s)
{
    return s.toStdString();
}

std::string unexpectedTypes(const char *what, const QString &expected, const QString &got)
{
    return std::string("the desktop portal's ") + what + " has unexpected types (" + text(expected) +
           " expected, got " + (got.isEmpty() ? std::string("nothing") : text(got)) + ")";
}

// The portal's response codes: 0 success, 1 cancelled by the user, 2 ended another way.
std::string refusal(const char *what, uint code)
{
    return std::string("the desktop portal refused ") + what + " (response " + std::to_string(code) +
           (code == 1 ? ": cancelled by the user)" : ")");
}

// The body of a Response signal, checked: its code, and its results when the code is 0.
struct Response {
    uint code = 2;
    QVariantMap results;
};

std::variant<Response, std::string> readResponse(const QDBusMessage &message, const char *what)
{
    if (message.signature() != QStringLiteral("ua{sv}"))
        return unexpectedTypes(what, QStringLiteral("ua{sv}"), message.signature());
    const QList<QVariant> arguments = message.arguments();
    Response response;
    response.code = arguments.at(0).toUInt();
    response.results = qdbus_cast<QVariantMap>(arguments.at(1));
    return response;
}

class PortalBackend final : public QObject, public GlobalHotkeys::Backend {
    Q_OBJECT
public:
    PortalBackend(const GlobalHotkeys::Handler &handler, std::string reason, std::ostream &out)
        : handler_(handler), out_(out), bus_(QDBusConnection::sessionBus())
    {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        out_ << "Global hotkeys: asking the desktop portal for GlobalShortcuts, because " << reason << std::endl;
        if (!bus_.isConnected()) {
            fallBack("there is no D-Bus session bus (" + text(bus_.lastError().message()) + ")");
            return;
        }
        QDBusMessage get = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << shortcutsInterface << QStringLiteral("version");
        call(get, [this](const QDBusMessage &reply) { onVersion(reply); });
    }

    void registerShortcut(const Shortcut &shortcut, HotkeyRegistrar::Outcome done) override
    {
        if (x11_) return x11_->registerShortcut(shortcut, std::move(done));
        if (failure_) return done(*failure_);
        waiting_.push_back({shortcut, std::move(done)});
        if (phase_ != Phase::AskingForVersion) scheduleBinding();
    }

private Q_SLOTS:
    void onResponse(const QDBusMessage &message)
    {
        const auto found = requests_.find(message.path());
        if (found == requests_.end()) return;
        auto handle = std::move(found->second);
        requests_.erase(found);
        // A request answers once.
        bus_.disconnect(portalService, message.path(), requestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(QDBusMessage)));
        handle(message);
    }

    void onActivated(const QDBusMessage &message) { deliver(message, KeyState::Pressed); }
    void onDeactivated(const QDBusMessage &message) { deliver(message, KeyState::Released); }

private:
    enum class Phase { AskingForVersion, Offered, CreatingSession, SessionOpen };
    struct Waiting {
        Shortcut shortcut;
        HotkeyRegistrar::Outcome done;
    };

    // Sends a method call and hands its reply (or error) to `then` on the main thread.
    void call(const QDBusMessage &message, std::function<void(const QDBusMessage &)> then)
    {
        auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, then = std::move(then)] {
            watcher->deleteLater();
            then(watcher->reply());
        });
    }

    // A request's path as the portal documents it, from our unique bus name and a token of ours.
    QString requestPath(const QString &token) const
    {
        QString sender = bus_.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    }

    // Calls a portal method that answers through a Request; `then` gets the Response signal, or an error text
    // when the call itself fails or its reply is not the request's object path.
    void request(const char *what, QDBusMessage message, QVariantMap options,
                 std::function<void(const QDBusMessage &)> then, std::function<void(std::string)> failed)
    {
        const QString token = QStringLiteral("quillmere%1").arg(++tokens_);
        const QString path = requestPath(token);
        options.insert(QStringLiteral("handle_token"), token);
        message << options;
        requests_[path] = then;
        bus_.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(QDBusMessage)));
        call(message, [this, what, path, then, failed](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ErrorMessage) {
                requests_.erase(path);
                return failed("the desktop portal's " + std::string(what) + " failed (" + text(reply.errorName()) +
                              ": " + text(reply.errorMessage()) + ")");
            }
            if (reply.signature() != QStringLiteral("o")) {
                requests_.erase(path);
                return failed(unexpectedTypes(what, QStringLiteral("o"), reply.signature()));
            }
            // Older portals chose the path themselves: listen there too.
            const QString handle = reply.arguments().at(0).value<QDBusObjectPath>().path();
            if (handle != path && requests_.count(path)) {
                requests_[handle] = then;
                bus_.connect(portalService, handle, requestInterface, QStringLiteral("Response"), this,
                             SLOT(onResponse(QDBusMessage)));
            }
        });
    }

    void onVersion(const QDBusMessage &reply)
    {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            fallBack("the desktop portal offers no GlobalShortcuts (" + text(reply.errorName()) + ": " +
                     text(reply.errorMessage()) + ")");
            return;
        }
        const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
        if (reply.signature() != QStringLiteral("v") || value.metaType().id() != QMetaType::UInt) {
            fallBack(unexpectedTypes("GlobalShortcuts version", QStringLiteral("a variant holding u"),
                                     reply.signature() == QStringLiteral("v")
                                         ? QStringLiteral("v holding ") + QString::fromLatin1(value.typeName())
                                         : reply.signature()));
            return;
        }
        out_ << "Global hotkeys: the desktop portal's GlobalShortcuts (version " << value.toUInt() << ")" << std::endl;
        phase_ = Phase::Offered;
        if (!waiting_.empty()) scheduleBinding();
    }

    // The portal does not serve: X11 grabs take every registration, those waiting included.
    void fallBack(const std::string &why)
    {
        out_ << "Global hotkeys: X11 key grabs, because " << why << std::endl;
        x11_ = hotkey_backends::makeX11(handler_);
        for (Waiting &w : std::exchange(waiting_, {})) x11_->registerShortcut(w.shortcut, std::move(w.done));
    }

    // The portal took part but refused: every waiting and later registration fails with the reason.
    void fail(const std::string &why)
    {
        out_ << "Global hotkeys: " << why << std::endl;
        failure_ = why;
        for (Waiting &w : std::exchange(waiting_, {})) w.done(why);
    }

    // The registrations of one start-up come in one turn of the run loop; they are bound together.
    void scheduleBinding()
    {
        if (bindingScheduled_) return;
        bindingScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            bindingScheduled_ = false;
            if (phase_ == Phase::Offered) createSession();
            if (phase_ == Phase::SessionOpen) bindWaiting();
        });
    }

    void createSession()
    {
        phase_ = Phase::CreatingSession;
        QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface,
                                                              QStringLiteral("CreateSession"));
        QVariantMap options;
        options.insert(QStringLiteral("session_handle_token"), QStringLiteral("quillmere"));
        request(
            "CreateSession", message, options, [this](const QDBusMessage &signal) { onSessionCreated(signal); },
            [this](const std::string &why) { fail(why); });
    }

    void onSessionCreated(const QDBusMessage &signal)
    {
        auto response = readResponse(signal, "CreateSession response");
        if (auto *why = std::get_if<std::string>(&response)) return fail(*why);
        const Response &r = std::get<Response>(response);
        if (r.code != 0) return fail(refusal("a GlobalShortcuts session", r.code));
        // Documented as a string; some portals send an object path.
        const QVariant handle = r.results.value(QStringLiteral("session_handle"));
        if (handle.metaType().id() == QMetaType::QString)
            session_ = handle.toString();
        else if (handle.metaType() == QMetaType::fromType<QDBusObjectPath>())
            session_ = handle.value<QDBusObjectPath>().path();
        else
            return fail(unexpectedTypes("CreateSession response's session_handle", QStringLiteral("s or o"),
                                        handle.isValid() ? QString::fromLatin1(handle.typeName()) : QString()));
        bus_.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusMessage)));
        bus_.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Deactivated"), this,
                     SLOT(onDeactivated(QDBusMessage)));
        phase_ = Phase::SessionOpen;
        bindWaiting();
    }

    void bindWaiting()
    {
        if (waiting_.empty()) return;
        auto batch = std::make_shared<std::vector<Waiting>>(std::exchange(waiting_, {}));
        PortalShortcuts shortcuts;
        for (const Shortcut &bound : boundList_) shortcuts.append(describe(bound));
        for (const Waiting &w : *batch) shortcuts.append(describe(w.shortcut));
        QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface,
                                                              QStringLiteral("BindShortcuts"));
        message << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts) << QString();
        request(
            "BindShortcuts", message, {}, [this, batch](const QDBusMessage &signal) { onBound(signal, *batch); },
            [batch](const std::string &why) {
                for (Waiting &w : *batch) w.done(why);
            });
    }

    static PortalShortcut describe(const Shortcut &shortcut)
    {
        QVariantMap options;
        options.insert(QStringLiteral("description"), QString::fromStdString(portalShortcutDescription(shortcut)));
        options.insert(QStringLiteral("preferred_trigger"), QString::fromStdString(portalTrigger(shortcut)));
        return PortalShortcut{QString::fromStdString(portalShortcutId(shortcut)), options};
    }

    void onBound(const QDBusMessage &signal, std::vector<Waiting> &batch)
    {
        auto response = readResponse(signal, "BindShortcuts response");
        std::optional<std::string> why;
        PortalShortcuts bound;
        if (auto *error = std::get_if<std::string>(&response)) {
            why = *error;
        } else if (const Response &r = std::get<Response>(response); r.code != 0) {
            why = refusal("the shortcuts", r.code);
        } else {
            const QVariant list = r.results.value(QStringLiteral("shortcuts"));
            const auto *argument = static_cast<const QDBusArgument *>(list.constData());
            if (list.metaType() != QMetaType::fromType<QDBusArgument>() ||
                argument->currentSignature() != QStringLiteral("a(sa{sv})"))
                why = unexpectedTypes("BindShortcuts response's shortcuts", QStringLiteral("a(sa{sv})"),
                                      list.metaType() == QMetaType::fromType<QDBusArgument>()
                                          ? argument->currentSignature()
                                          : QString::fromLatin1(list.typeName()));
            else
                *argument >> bound;
        }
        if (why) out_ << "Global hotkeys: " << *why << std::endl;
        for (Waiting &w : batch) {
            const QString id = QString::fromStdString(portalShortcutId(w.shortcut));
            const bool isBound =
                !why && std::any_of(bound.begin(), bound.end(), [&](const PortalShortcut &b) { return b.id == id; });
            if (isBound) {
                boundList_.push_back(w.shortcut);
                bound_[id] = w.shortcut;
                w.done(std::nullopt);
            } else {
                w.done(why.value_or("the desktop portal did not bind it"));
            }
        }
    }

    // Activated and Deactivated: (o session_handle, s shortcut_id, t timestamp, a{sv} options).
    void deliver(const QDBusMessage &message, KeyState state)
    {
        if (message.signature() != QStringLiteral("osta{sv}")) {
            out_ << "Global hotkeys: ignored a GlobalShortcuts " << text(message.member())
                 << " signal: " << unexpectedTypes("signal", QStringLiteral("osta{sv}"), message.signature())
                 << std::endl;
            return;
        }
        const QList<QVariant> arguments = message.arguments();
        if (arguments.at(0).value<QDBusObjectPath>().path() != session_) return;
        const auto found = bound_.find(arguments.at(1).toString());
        if (found != bound_.end()) handler_(found->second, state);
    }

    const GlobalHotkeys::Handler &handler_;
    std::ostream &out_;
    QDBusConnection bus_;
    Phase phase_ = Phase::AskingForVersion;
    std::unique_ptr<GlobalHotkeys::Backend> x11_; // set when the portal does not serve
    std::optional<std::string> failure_;          // set when the portal refused the session
    std::vector<Waiting> waiting_;
    bool bindingScheduled_ = false;
    int tokens_ = 0;
    std::map<QString, std::function<void(const QDBusMessage &)>> requests_; // by request path
    QString session_;
    std::vector<Shortcut> boundList_;
    std::map<QString, Shortcut> bound_; // by portal shortcut id
};

} // namespace

namespace hotkey_backends {

std::unique_ptr<GlobalHotkeys::Backend> makePortal(const GlobalHotkeys::Handler &handler, std::string reason,
                                                   std::ostream &out)
{
    return std::make_unique<PortalBackend>(handler, std::move(reason), out);
}

} // namespace hotkey_backends

} // namespace quillmere

#include "global_hotkeys_portal.moc"
