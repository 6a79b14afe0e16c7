/*
 * Tests the GNOME Shell and KRunner search interfaces over a private D-Bus bus, called from a
 * separate connection as a desktop would. A search goes from that connection to the providers,
 * through DesktopQueries to the page as a "desktop-query" event, and the page's answer comes back
 * as the D-Bus reply. The fixture sets the bus address in the environment before it registers the
 * providers. The tests after the fixture's own cover a shutdown with a call still waiting and the
 * choice of bus.
 */
#include "desktop/search_providers.h"

#include "desktop/desktop_queries.h"
#include "glib_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quillmere;
using namespace std::chrono_literals;
using namespace quillmere::testing_glib;

namespace {

// One bus name and one object path serve both interfaces; a call picks GNOME or KRunner by
// interface name alone.
constexpr auto busName = "org.quillmere.Quillmere.SearchProvider";
constexpr auto objectPath = "/org/quillmere/Quillmere/SearchProvider";
constexpr auto gnome = "org.gnome.Shell.SearchProvider2";
constexpr auto krunner = "org.kde.krunner1";

// The page as the query path sees it: answers each "desktop-query" on a later turn of the loop with the rows
// whose name holds every word of the text, or with a failure for the text "fail".
class FakePage : public EventSink {
public:
    // Set after construction, because DesktopQueries itself needs a page to be built. It must be
    // set before the first query, since the answer is delivered through it.
    DesktopQueries *queries = nullptr;
    std::vector<std::string> askedTexts;

    bool sendEvent(std::string_view name, const std::string &payloadJson) override
    {
        if (name != "desktop-query") return true;
        const auto query = nlohmann::json::parse(payloadJson);
        const std::string text = query["text"];
        askedTexts.push_back(text);
        // The query's id goes back with the answer, as nothing else in the answer tells which
        // query it belongs to.
        nlohmann::json answer{{"id", query["id"]}};
        if (text == "fail") {
            answer["error"] = "failed";
            answer["message"] = "the service is down";
        } else {
            answer["rows"] = nlohmann::json::array();
            for (const auto &row : rows)
                if (holdsEveryWord(row["name"], text)) answer["rows"].push_back(row);
        }
        // Answering from an idle callback lets sendEvent return first, so the query is never
        // answered while it is still being sent. The source owns the pair and frees it through the
        // destroy function once the callback has returned G_SOURCE_REMOVE. The page is held by
        // plain pointer and must outlive the source.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto &[page, reply] = *static_cast<std::pair<FakePage *, nlohmann::json> *>(data);
                page->queries->answer(reply);
                return G_SOURCE_REMOVE;
            },
            new std::pair<FakePage *, nlohmann::json>(this, answer),
            [](gpointer data) { delete static_cast<std::pair<FakePage *, nlohmann::json> *>(data); });
        return true;
    }

private:
    static bool holdsEveryWord(const std::string &name, const std::string &text)
    {
        // Words are matched as case-sensitive substrings in any order: "rep ort" fits report.pdf,
        // while "report." does not fit report-2023.docx. Text without words fits every row.
        std::istringstream words(text);
        std::string word;
        while (words >> word)
            if (name.find(word) == std::string::npos) return false;
        return true;
    }

    // The order here decides the ids the tests expect: "report" picks the first three rows, which
    // become 1-0, 1-1 and 1-2. Two rows leave out "folder", and the tests expect report-2023.docx
    // to be shown with a file's icon.
    const nlohmann::json rows = nlohmann::json::parse(R"([
        {"name": "report.pdf", "server_name": "files", "full_path": "/tree/documents/report.pdf", "folder": false},
        {"name": "report-2023.docx", "server_name": "files", "full_path": "/tree/old/report-2023.docx"},
        {"name": "reports", "server_name": "files", "full_path": "/tree/reports", "folder": true},
        {"name": "slides.pptx", "server_name": "files", "full_path": "/tree/documents/slides.pptx"}
    ])");
};

// The client's providers on a private bus, and a connection of the test's own that calls them as the desktop
// shell would.
class SearchProviders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a private bus the tests are skipped rather than failed, and the skip in SetUp
        // keeps the test body from running.
        if (bus.address().empty()) GTEST_SKIP() << bus.error();
        // Registration looks for the session bus through the environment, so the address has to be
        // in place before registerOnSessionBus.
        env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
        page.queries = &queries;
        providers.registerOnSessionBus(printed);
        desktop = bus.connect();
        ASSERT_TRUE(desktop);
    }

    CallResult call(const char *interface, const char *method, GVariant *parameters)
    {
        return callAndWait(desktop.get(), busName, objectPath, interface, method, parameters);
    }

    // The ids of a result set or of matches: every 's' that looks like one of ours.
    static std::vector<std::string> idsIn(const CallResult &result)
    {
        std::vector<std::string> ids;
        const std::string text = testing_glib::printed(result);
        for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 1)) {
            const std::size_t end = text.find('\'', at + 1);
            const std::string word = text.substr(at + 1, end - at - 1);
            // Of the quoted words '1-1' and 'report-2023.docx' only the first is kept: both hold a
            // hyphen, but the second starts with a letter.
            if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) &&
                word.find('-') != std::string::npos)
                ids.push_back(word);
            // Moves on to the closing quote, so that the next search finds the following opening
            // quote and not the end of this word.
            at = end;
        }
        return ids;
    }

    // The order of these members matters, since destruction runs backwards: the providers go
    // before the queries they were built on, the queries before the page, and the bus goes last.
    PrivateBus bus;
    ScopedEnvironment env;
    FakePage page;
    DesktopQueries queries{page};
    std::vector<std::string> opened;
    std::vector<std::string> launched;
    // The callbacks only record what would have been opened or launched, so a test can also prove
    // that nothing was.
    DesktopSearchProviders providers{queries,
                                     {[this](const QueryRow &row) { opened.push_back(row.fullPath); },
                                      [this](const std::string &text) { launched.push_back(text); }}};
    std::ostringstream printed;
    GObjectPtr<GDBusConnection> desktop;
};

} // namespace

TEST_F(SearchProviders, ownTheNameSilently)
{
    const CallResult owner = callAndWait(desktop.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", busName));
    EXPECT_EQ(testing_glib::printed(owner), "(true,)");
    EXPECT_EQ(printed.str(), "");
}

TEST_F(SearchProviders, gnomeShellGetsIdsThenMetasOfThoseIdsOnly)
{
    // An id is the number of the result set, a hyphen and the row's index in it: three rows in the
    // first set give 1-0 to 1-2.
    const CallResult set = call(gnome, "GetInitialResultSet", g_variant_new_parsed("(['rep', 'ort'],)"));
    EXPECT_EQ(testing_glib::printed(set), "(['1-0', '1-1', '1-2'],)");
    // The terms go to the page as one text.
    EXPECT_EQ(page.askedTexts, std::vector<std::string>{"rep ort"});
    EXPECT_EQ(page.askedTexts.size(), 1u);

    // Ids that name no known row are left out without failing the call: 1-9 is past the end of set
    // 1, set 7 does not exist, and a path is no id. The two good ones keep their order.
    const CallResult metas =
        call(gnome, "GetResultMetas", g_variant_new_parsed("(['1-0', '1-2', '1-9', '7-0', '/tree/x'],)"));
    EXPECT_EQ(testing_glib::printed(metas),
              "([{'id': <'1-0'>, 'name': <'report.pdf'>, 'description': <'/tree/documents/report.pdf'>, "
              "'gicon': <'text-x-generic'>}, {'id': <'1-2'>, 'name': <'reports'>, 'description': "
              "<'/tree/reports'>, 'gicon': <'folder'>}],)");

    // Narrowing a search makes a new set with its own number, so report.pdf, which was 1-0, is now
    // 2-0.
    const CallResult subsearch =
        call(gnome, "GetSubsearchResultSet", g_variant_new_parsed("(['1-0', '1-1', '1-2'], ['report.'])"));
    EXPECT_EQ(testing_glib::printed(subsearch), "(['2-0'],)");
}

TEST_F(SearchProviders, gnomeShellActivatesOnlyIdsItHandedOutAndLaunchesASearch)
{
    const auto ids = idsIn(call(gnome, "GetInitialResultSet", g_variant_new_parsed("(['slides'],)")));
    ASSERT_EQ(ids, std::vector<std::string>{"1-0"});
    // These are an unknown set, an index past the end, a real path in place of an id, an empty
    // text and an id without its index. Each call still gets an ordinary reply, so a refusal shows
    // only in opened staying empty.
    for (const char *forged : {"99-0", "1-999", "/tree/documents/report.pdf", "", "1-"})
        EXPECT_TRUE(
            call(gnome, "ActivateResult", g_variant_new("(s@asu)", forged, g_variant_new_parsed("['x']"), 0u)).reply);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(
        call(gnome, "ActivateResult", g_variant_new("(s@asu)", "1-0", g_variant_new_parsed("['x']"), 0u)).reply);
    EXPECT_EQ(opened, std::vector<std::string>{"/tree/documents/slides.pptx"});

    // The control character inside the first term is dropped and the terms are joined with a
    // space. The C++ hex escape ends before the t, which is no hex digit, so the term holds one
    // control byte between "let" and "ter".
    EXPECT_TRUE(call(gnome, "LaunchSearch", g_variant_new_parsed("(['let\x01ter', 'two'], uint32 0)")).reply);
    EXPECT_EQ(launched, std::vector<std::string>{"letter two"});
}

TEST_F(SearchProviders, krunnerMatchesRunsAndHasNoActions)
{
    const CallResult matches = call(krunner, "Match", g_variant_new("(s)", "report"));
    // The relevance falls with the row's position, here 1.0, 0.75 and 0.5, which keeps the page's
    // order in a launcher that sorts by it.
    EXPECT_EQ(testing_glib::printed(matches),
              "([('1-0', 'report.pdf', 'text-x-generic', 30, 1.0, {'subtext': <'/tree/documents/report.pdf'>}), "
              "('1-1', 'report-2023.docx', 'text-x-generic', 30, 0.75, {'subtext': <'/tree/old/report-2023.docx'>}), "
              "('1-2', 'reports', 'folder', 30, 0.5, {'subtext': <'/tree/reports'>})],)");

    // An unknown id is answered normally and opens nothing. The second argument names an action
    // and is empty because the provider offers none.
    EXPECT_TRUE(call(krunner, "Run", g_variant_new("(ss)", "nope", "")).reply);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(call(krunner, "Run", g_variant_new("(ss)", "1-2", "")).reply);
    EXPECT_EQ(opened, std::vector<std::string>{"/tree/reports"});

    const CallResult actions = call(krunner, "Actions", nullptr);
    ASSERT_TRUE(actions.reply);
    // The type is checked on its own because an empty array still has to carry the element type
    // that the caller expects.
    EXPECT_STREQ(g_variant_get_type_string(actions.reply.get()), "(a(sss))");
    EXPECT_EQ(g_variant_n_children(GVariantPtr(g_variant_get_child_value(actions.reply.get(), 0)).get()), 0u);
    EXPECT_EQ(testing_glib::printed(call(krunner, "Teardown", nullptr)), "()");
}

TEST_F(SearchProviders, eachProviderOpensOnlyItsOwnIds)
{
    // Each interface keeps its own result sets: this 1-0 exists for KRunner only, so GNOME's
    // ActivateResult with the same text finds no row and opens nothing.
    ASSERT_EQ(idsIn(call(krunner, "Match", g_variant_new("(s)", "slides"))), std::vector<std::string>{"1-0"});
    EXPECT_TRUE(
        call(gnome, "ActivateResult", g_variant_new("(s@asu)", "1-0", g_variant_new_parsed("['x']"), 0u)).reply);
    EXPECT_TRUE(opened.empty());
}

TEST_F(SearchProviders, aFailedQueryIsADBusErrorWithTheReason)
{
    for (const auto &[interface, method, parameters] :
         {std::tuple{gnome, "GetInitialResultSet", g_variant_new_parsed("(['fail'],)")},
          std::tuple{krunner, "Match", g_variant_new("(s)", "fail")}}) {
        // The page's message has to reach the caller through either interface, with "no results: "
        // in front of it.
        const CallResult failed = call(interface, method, parameters);
        EXPECT_EQ(testing_glib::printed(failed),
                  "error org.freedesktop.DBus.Error.Failed: no results: the service is down")
            << method;
    }
}

TEST_F(SearchProviders, aSecondClientCannotTakeTheNameAndSaysWhy)
{
    FakePage otherPage;
    DesktopQueries otherQueries(otherPage);
    DesktopSearchProviders second(otherQueries, {[](const QueryRow &) {}, [](const std::string &) {}});
    std::ostringstream out;
    // The fixture's providers have held the name since SetUp. The output is read right after this
    // call without turning the loop, so the refusal must be reported before registration returns.
    second.registerOnSessionBus(out);
    EXPECT_EQ(out.str(), std::string("Desktop search providers not registered: the name ") + busName +
                             " is owned by another process\n");
}

// A page that never answers.
class SilentPage : public EventSink {
public:
    int asked = 0;
    bool sendEvent(std::string_view, const std::string &) override
    {
        ++asked;
        return true;
    }
};

TEST(SearchProvidersShuttingDown, aCallStillWaitingForThePageIsAnsweredWithAnError)
{
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << bus.error();
    ScopedEnvironment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    SilentPage page;
    // Held by pointer so that the test can destroy the queries while the D-Bus call is still
    // waiting. The 60s is longer than the test waits, so the answer cannot come from that limit.
    auto queries = std::make_unique<DesktopQueries>(page, 60s);
    DesktopSearchProviders providers(*queries, {[](const QueryRow &) {}, [](const std::string &) {}});
    std::ostringstream out;
    providers.registerOnSessionBus(out);
    const auto desktop = bus.connect();

    struct Pending {
        bool done = false;
        CallResult result;
    } pending;
    // Called asynchronously because the test has to act between the request and its reply. The
    // callback runs from this thread's main loop, so pending needs no lock.
    g_dbus_connection_call(
        desktop.get(), busName, objectPath, krunner, "Match", g_variant_new("(s)", "report"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject *source, GAsyncResult *async, gpointer data) {
            auto &p = *static_cast<Pending *>(data);
            GErrorPtr error;
            p.result.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), async, error.out()));
            if (error) p.result.errorMessage = error->message;
            p.done = true;
        },
        &pending);
    // Waits until the query has reached the page; destroying the queries sooner would leave no
    // waiting call to test.
    ASSERT_TRUE(runLoopUntil([&] { return page.asked == 1; }));
    // The query goes unanswered with its queries: the caller hears at once rather than after its own limit.
    queries.reset();
    ASSERT_TRUE(runLoopUntil([&] { return pending.done; }, 15s));
    EXPECT_FALSE(pending.result.reply);
    // The call's own limit of 10000 ms would also end it with an error within the 15s, so the
    // message has to show that the shutdown was the cause.
    EXPECT_NE(pending.result.errorMessage.find("the client is shutting down"), std::string::npos)
        << pending.result.errorMessage;
}

TEST(SearchProvidersBus, onlyANamedBusOrOneAtItsStandardPlace)
{
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << bus.error();
    TemporaryFolder empty;
    SilentPage page;
    DesktopQueries queries(page);
    // Asks the private bus over a new connection whether the name has an owner, so one check
    // serves before and after the providers are gone.
    const auto owned = [&] {
        const auto desktop = bus.connect();
        const CallResult owner = callAndWait(desktop.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", busName));
        return testing_glib::printed(owner) == "(true,)";
    };
    const struct {
        const char *address;
        std::string runtime;
        const char *printedPrefix;
        bool registered;
    } cases[] = {
        // No bus anywhere: nothing said, and none is started.
        {nullptr, empty.path(), "", false},
        {nullptr, "", "", false},
        // The standard place.
        {nullptr, bus.folder(), "", true},
        // A named bus that is not there.
        {"unix:path=/nonexistent/quillmere-test-bus", bus.folder(), "Desktop search providers not registered: ", false},
    };
    for (const auto &c : cases) {
        ScopedEnvironment env;
        env.set("DBUS_SESSION_BUS_ADDRESS", c.address);
        env.set("XDG_RUNTIME_DIR", c.runtime);
        std::ostringstream out;
        {
            // The inner block destroys the providers before the output is checked, so anything
            // they print while going away counts too.
            DesktopSearchProviders providers(queries, {[](const QueryRow &) {}, [](const std::string &) {}});
            providers.registerOnSessionBus(out);
            EXPECT_EQ(owned(), c.registered) << c.runtime;
        }
        EXPECT_EQ(out.str().substr(0, std::string(c.printedPrefix).size()), c.printedPrefix) << out.str();
        // An empty prefix matches whatever was printed, so silence has to be checked separately.
        if (!*c.printedPrefix) {
            EXPECT_EQ(out.str(), "");
        }
        // Gone with the providers.
        EXPECT_TRUE(runLoopUntil([&] { return !owned(); }));
    }
}
