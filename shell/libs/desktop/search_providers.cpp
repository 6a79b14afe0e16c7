/*
 * Serves GNOME Shell's and KRunner's searches over one D-Bus connection of its own. A search call
 * becomes a query to the page; its invocation waits in a LaterReply held by the query's callback,
 * and the rows that come back are remembered under ids and packed in the caller's shape. Later
 * calls carrying an id look it up among the rows remembered for the same protocol. The State is
 * shared by the providers object and the exported objects, while pending callbacks hold it weakly.
 * Both objects are exported before the bus name is requested, and destruction drops the
 * registration before it clears the queries pointer.
 */
#include "desktop/search_providers.h"

#include "core/control_characters.h"
#include "core/recent_results.h"
#include "desktop/desktop_queries.h"
#include "desktop/glib_handles.h"
#include "desktop/session_bus.h"

#include <utility>
#include <vector>

namespace quillmere {

namespace {

constexpr auto busName = "org.quillmere.Quillmere.SearchProvider";
constexpr auto objectPath = "/org/quillmere/Quillmere/SearchProvider";
// Both interface names must match the XML below letter for letter: registration looks them up in
// the parsed XML, and the dispatch compares against the first.
constexpr auto gnomeInterface = "org.gnome.Shell.SearchProvider2";
constexpr auto krunnerInterface = "org.kde.krunner1";
// How many rows a desktop search shows at most.
constexpr int desktopSearchLimit = 20;
// KRunner's PossibleMatch.
constexpr gint32 krunnerPossibleMatch = 30;

// GDBus checks incoming calls against this description and refuses unknown methods and wrong
// argument types itself. The handlers therefore unpack their parameters without checking, so a
// signature changed here must be changed in the matching g_variant_get calls too.
constexpr auto introspection = R"xml(<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/>
      <arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
  <interface name="org.kde.krunner1">
    <method name="Actions">
      <arg type="a(sss)" name="matches" direction="out"/>
    </method>
    <method name="Match">
      <arg type="s" name="query" direction="in"/>
      <arg type="a(sssida{sv})" name="matches" direction="out"/>
    </method>
    <method name="Run">
      <arg type="s" name="matchId" direction="in"/>
      <arg type="s" name="actionId" direction="in"/>
    </method>
    <method name="Teardown"/>
  </interface>
</node>)xml";

// D-Bus strings must be UTF-8; a row's text that is not is shown with replacement characters.
GVariant *text(const std::string &value)
{
    // With an explicit length a NUL byte inside the value also counts as invalid, so c_str() on
    // the good path cannot cut the text short.
    if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
        return g_variant_new_string(value.c_str());
    gchar *valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
    GVariant *variant = g_variant_new_string(valid);
    g_free(valid);
    return variant;
}

const char *themedIcon(const QueryRow &row)
{
    return row.folder ? "folder" : "text-x-generic";
}

// The terms of a GNOME Shell search as one text.
std::string joinedTerms(GVariant *terms)
{
    // Terms are joined with single spaces: ["annual", "report"] gives "annual report", and no
    // terms give an empty text.
    std::string joined;
    GVariantIter iter;
    g_variant_iter_init(&iter, terms);
    const gchar *term = nullptr;
    // "&s" lends a pointer into the variant, so nothing is freed here, and the text is copied
    // while `terms` is still alive.
    while (g_variant_iter_next(&iter, "&s", &term)) {
        if (!joined.empty()) joined += ' ';
        joined += term;
    }
    return joined;
}

// A method call answered later. Answered once: when dropped unanswered (the query went with the client), the
// caller gets an error instead of waiting for its time limit.
class LaterReply {
public:
    // Takes over the invocation that GDBus handed to the method handler; returning a value or an
    // error is what gives it up.
    explicit LaterReply(GDBusMethodInvocation *invocation) : invocation_(invocation) {}
    ~LaterReply()
    {
        if (invocation_) fail("the client is shutting down");
    }
    LaterReply(const LaterReply &) = delete;
    LaterReply &operator=(const LaterReply &) = delete;

    // The exchange empties the member before answering, so the destructor sees that nothing is
    // left to answer. Call either succeed or fail, and just once: a second call would pass a null
    // invocation.
    void succeed(GVariant *value) { g_dbus_method_invocation_return_value(std::exchange(invocation_, nullptr), value); }
    void fail(const std::string &message)
    {
        g_dbus_method_invocation_return_dbus_error(std::exchange(invocation_, nullptr),
                                                   "org.freedesktop.DBus.Error.Failed", message.c_str());
    }

private:
    GDBusMethodInvocation *invocation_; // owned until answered
};

// The rows go unused because GNOME Shell fetches names and paths later through GetResultMetas; the
// parameter is there to fit Shape.
GVariant *gnomeIds(const std::vector<QueryRow> &, const std::vector<std::string> &ids)
{
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string &id : ids) g_variant_builder_add_value(&list, text(id));
    return g_variant_new("(as)", &list);
}

// Expects one id for each row in the same order, since ids[i] is sent with rows[i].
GVariant *krunnerMatches(const std::vector<QueryRow> &rows, const std::vector<std::string> &ids)
{
    GVariantBuilder matches;
    g_variant_builder_init(&matches, G_VARIANT_TYPE("a(sssida{sv})"));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Built anew for each row, because handing the builder to g_variant_builder_add ends it.
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "subtext", text(rows[i].fullPath));
        // Relevance falls with the service's order.
        const double relevance = 1.0 - static_cast<double>(i) / static_cast<double>(rows.size() + 1);
        // Dividing by one more than the number of rows keeps the last relevance above zero: three
        // rows get 1.0, 0.75 and 0.5. "@s" takes the ready variants from text(), plain "s" the
        // icon's C string.
        g_variant_builder_add(&matches, "(@s@ssida{sv})", text(ids[i]), text(rows[i].name), themedIcon(rows[i]),
                              krunnerPossibleMatch, relevance, &properties);
    }
    return g_variant_new("(a(sssida{sv}))", &matches);
}

} // namespace

struct DesktopSearchProviders::State {
    DesktopQueries *queries; // none once the providers are gone
    Actions actions;
    // One set for each protocol, so that an id is looked up just among the rows given out on the
    // same interface.
    RecentResults gnomeRecent;
    RecentResults krunnerRecent;

    using Shape = GVariant *(*)(const std::vector<QueryRow> &rows, const std::vector<std::string> &ids);

    // Asks the page and answers the call once the rows are there, in the shape of `reply`.
    static void answerLater(const std::shared_ptr<State> &state, RecentResults State::*recent, const std::string &terms,
                            GDBusMethodInvocation *invocation, Shape shape)
    {
        // The callback can be copied while a LaterReply cannot, so its copies share one. When the
        // last copy goes without an answer, the destructor sends the error.
        auto reply = std::make_shared<LaterReply>(invocation);
        // Held weakly so that a pending query does not keep the State and its actions alive. If
        // the State is gone, the early return leaves the reply to its destructor.
        state->queries->ask(terms, desktopSearchLimit,
                            [weak = std::weak_ptr<State>(state), recent, reply, shape](const QueryAnswer &answer) {
                                const auto alive = weak.lock();
                                if (!alive) return;
                                const auto *rows = std::get_if<std::vector<QueryRow>>(&answer);
                                if (!rows) return reply->fail("no results: " + std::get<QueryError>(answer).message);
                                // Remembered before the reply goes out, so that the ids in it can
                                // already be found when the caller comes back with one. `recent`
                                // selects the set of the calling protocol.
                                const std::vector<std::string> ids = ((*alive).*recent).remember(*rows);
                                reply->succeed(shape(*rows, ids));
                            });
    }

    static void onGnomeCall(const std::shared_ptr<State> &state, const std::string_view method, GVariant *parameters,
                            GDBusMethodInvocation *invocation)
    {
        if (method == "GetInitialResultSet" || method == "GetSubsearchResultSet") {
            // The terms are the last argument of both methods: index 0 of one for the initial
            // search, index 1 of two for the subsearch. The previous results are ignored and the
            // whole query is asked again.
            GVariantPtr terms(g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1));
            return answerLater(state, &State::gnomeRecent, joinedTerms(terms.get()), invocation, gnomeIds);
        }
        if (method == "GetResultMetas") {
            GVariantBuilder metas;
            g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
            // "as" yields an iterator on the heap, which has to be freed after the loop; the ids
            // it lends point into `parameters`.
            GVariantIter *ids = nullptr;
            g_variant_get(parameters, "(as)", &ids);
            const gchar *id = nullptr;
            while (g_variant_iter_next(ids, "&s", &id)) {
                const QueryRow *row = state->gnomeRecent.find(id);
                // An id that is no longer remembered is left out, so the reply may hold fewer
                // entries than were asked for.
                if (!row) continue;
                GVariantBuilder meta;
                g_variant_builder_init(&meta, G_VARIANT_TYPE("a{sv}"));
                // The id arrived over D-Bus and is therefore valid UTF-8, unlike the row's texts,
                // which go through text().
                g_variant_builder_add(&meta, "{sv}", "id", g_variant_new_string(id));
                g_variant_builder_add(&meta, "{sv}", "name", text(row->name));
                g_variant_builder_add(&meta, "{sv}", "description", text(row->fullPath));
                // The serialized form of a themed icon with one name is that name, so a plain
                // string serves as "gicon".
                g_variant_builder_add(&meta, "{sv}", "gicon", g_variant_new_string(themedIcon(*row)));
                g_variant_builder_add_value(&metas, g_variant_builder_end(&meta));
            }
            g_variant_iter_free(ids);
            return g_dbus_method_invocation_return_value(invocation, g_variant_new("(aa{sv})", &metas));
        }
        // Just the id is used; the terms and the timestamp are not read. An unknown id opens
        // nothing and still gets the normal empty reply.
        if (method == "ActivateResult") {
            const gchar *id = nullptr;
            g_variant_get_child(parameters, 0, "&s", &id);
            if (const QueryRow *row = state->gnomeRecent.find(id)) state->actions.open(*row);
        } else if (method == "LaunchSearch") {
            GVariantPtr terms(g_variant_get_child_value(parameters, 0));
            // This text goes straight to the launcher and not through the query path, so control
            // characters are taken out here.
            state->actions.launchSearch(stripControlCharacters(joinedTerms(terms.get())));
        }
        // A null value sends an empty reply, which fits both methods that get here, as neither
        // declares an output.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static void onKRunnerCall(const std::shared_ptr<State> &state, const std::string_view method, GVariant *parameters,
                              GDBusMethodInvocation *invocation)
    {
        if (method == "Match") {
            const gchar *query = nullptr;
            g_variant_get(parameters, "(&s)", &query);
            return answerLater(state, &State::krunnerRecent, query, invocation, krunnerMatches);
        }
        // The null builder stands for an empty array: no extra actions are offered, which is why
        // Run below does not read its actionId.
        if (method == "Actions")
            return g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", nullptr));
        if (method == "Run") {
            const gchar *id = nullptr;
            g_variant_get_child(parameters, 0, "&s", &id);
            if (const QueryRow *row = state->krunnerRecent.find(id)) state->actions.open(*row);
        }
        // Teardown also ends here and leaves the remembered rows alone, so a Run that comes after
        // it still finds its row.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
};

// Ties the exported objects and the name to one lifetime. It is destroyed with the providers, and
// also when registration fails halfway, which undoes the steps already taken.
struct DesktopSearchProviders::Registration {
    GObjectPtr<GDBusConnection> bus;
    std::vector<guint> objects;

    ~Registration()
    {
        // Done while the connection is still open; unregistering also makes GDBus free the
        // object's own copy of the State pointer.
        for (const guint object : objects) g_dbus_connection_unregister_object(bus.get(), object);
        // Our own connection: closing it gives up the bus name.
        g_dbus_connection_close(bus.get(), nullptr, nullptr, nullptr);
    }
};

// Puts nothing on the bus yet. `queries` is kept as a pointer and has to outlive this object.
DesktopSearchProviders::DesktopSearchProviders(DesktopQueries &queries, Actions actions)
    : state_(std::make_shared<State>(State{&queries, std::move(actions), RecentResults(), RecentResults()}))
{}

DesktopSearchProviders::~DesktopSearchProviders()
{
    // Reset by hand, because the members would otherwise be destroyed after this body, and the
    // objects would still be exported while the pointer is cleared.
    registration_.reset();
    // A call already on its way to the main context may still arrive; it finds no queries to ask.
    state_->queries = nullptr;
}

void DesktopSearchProviders::registerOnSessionBus(std::ostream &out)
{
    // Silent when it works, and when there is no bus: the start-up prints only the configuration and hotkey lines.
    SessionBus session = connectToSessionBus();
    // `found` separates the two cases without a connection: no bus at all is silent, a bus that
    // cannot be reached is reported.
    if (!session.found) return;
    const auto failed = [&](const std::string &why) {
        out << "Desktop search providers not registered: " << why << std::endl;
    };
    if (!session.connection) return failed(session.error);

    GErrorPtr error;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(introspection, error.out());
    if (!node) return failed(messageOf(error));
    auto registration = std::make_unique<Registration>();
    registration->bus = std::move(session.connection);
    // One table serves both interfaces. The lambda captures nothing, so it converts to the C
    // callback, and the State comes in through the user data.
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection *, const gchar *, const gchar *, const gchar *interface, const gchar *method,
           GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
            const auto &state = *static_cast<std::shared_ptr<State> *>(data);
            if (!state->queries)
                return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                                  "the client is shutting down");
            // Just two interfaces are registered with this table, so whatever is not GNOME's is
            // KRunner's.
            if (std::string_view(interface) == gnomeInterface)
                State::onGnomeCall(state, method, parameters, invocation);
            else
                State::onKRunnerCall(state, method, parameters, invocation);
        },
        nullptr,
        nullptr,
        {}};
    for (const char *interface : {gnomeInterface, krunnerInterface}) {
        const guint object = g_dbus_connection_register_object(
            registration->bus.get(), objectPath, g_dbus_node_info_lookup_interface(node, interface), &vtable,
            new std::shared_ptr<State>(state_),
            [](gpointer data) { delete static_cast<std::shared_ptr<State> *>(data); }, error.out());
        // 0 means failure with `error` set. The check after the unref then returns, and
        // `registration` takes down an object that was already exported.
        if (object == 0) break;
        registration->objects.push_back(object);
    }
    // The exported objects keep their own references to the interface descriptions, so the parsed
    // tree can go on success and failure alike.
    g_dbus_node_info_unref(node);
    if (error) return failed(messageOf(error));

    // Once the objects serve, the name: without queueing, so that a second client's providers fail here.
    GVariantPtr owned(g_dbus_connection_call_sync(
        registration->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", busName, 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!owned) return failed(messageOf(error));
    guint32 result = 0;
    g_variant_get(owned.get(), "(u)", &result);
    // 1: now the primary owner, 4: already it.
    if (result != 1 && result != 4) return failed(std::string("the name ") + busName + " is owned by another process");
    // Kept only now: each earlier return destroys the local registration and so closes the
    // connection.
    registration_ = std::move(registration);
}

} // namespace quillmere
