#include "desktop_protocol.h"

#include "window_fakes.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quillmere;

TEST(InstanceRequest, encodedRequestsReadBack)
{
    const InstanceRequest requests[] = {ShowRequest{}, RouteRequest{"/settings"}, SearchRequest{"a \"b\" \\ é"},
                                        QueryRequest{"report", 1000}};
    for (const auto &request : requests) {
        const auto parsed = parseRequest(encodeRequest(request));
        ASSERT_TRUE(std::holds_alternative<InstanceRequest>(parsed)) << encodeRequest(request);
        EXPECT_EQ(encodeRequest(std::get<InstanceRequest>(parsed)), encodeRequest(request));
    }
}

TEST(InstanceRequest, refusedMessagesNameNoContent)
{
    const std::string big = R"({"command":"search","text":")" + std::string(maxInstanceMessageBytes, 'x') + R"("})";
    const std::pair<std::string, const char *> cases[] = {
        {"not json", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {R"({"command":"search","text":"x")", "not a JSON object"},
        {big, "over 64 KiB"},
        {R"({"text":"x"})", "without a command"},
        {R"({"command":7})", "without a command"},
        {R"({"command":"rm -rf","text":"secret"})", "unknown command"},
        {R"({"command":"route","path":"/etc/passwd"})", "route that the interface does not have"},
        {R"({"command":"route"})", "route that the interface does not have"},
        {R"({"command":"search","text":3})", "without a text"},
        {R"({"command":"query","text":"x"})", "without a positive limit"},
        {R"({"command":"query","text":"x","limit":0})", "without a positive limit"},
        {R"({"command":"query","text":"x","limit":2.5})", "without a positive limit"},
    };
    for (const auto &[line, reason] : cases) {
        const auto parsed = parseRequest(line);
        ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << line.substr(0, 80);
        const std::string &said = std::get<Refusal>(parsed).reason;
        EXPECT_NE(said.find(reason), std::string::npos) << said;
        EXPECT_EQ(said.find("secret"), std::string::npos);
        EXPECT_EQ(said.find("passwd"), std::string::npos);
    }
}

TEST(InstanceRequest, textsLoseControlCharactersAndLimitsAreCapped)
{
    const auto parsed = parseRequest(R"({"command":"query","text":"a\u0000b\nc\u001bd\u007f\u0085e","limit":5000})");
    const auto &query = std::get<QueryRequest>(std::get<InstanceRequest>(parsed));
    EXPECT_EQ(query.text, "abcde");
    EXPECT_EQ(query.limit, 1000);
    const auto search = parseRequest(R"({"command":"search","text":"x\ty"})");
    EXPECT_EQ(std::get<SearchRequest>(std::get<InstanceRequest>(search)).text, "xy");
}

TEST(StripControlCharacters, keepsEveryOtherCharacter)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"\x01\x1f\x7f", ""},
        {"tab\there", "tabhere"},
        {"C1 \xc2\x80\xc2\x9f end", "C1  end"},
        {"Latin-1 \xc2\xa0\xc3\xa9", "Latin-1 \xc2\xa0\xc3\xa9"}, // no-break space and é stay
        {"中文 ✓", "中文 ✓"},
        {"\xc2", "\xc2"}, // a cut sequence is not a control
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(stripControlCharacters(text), expected) << text;
}

TEST(QueryArguments, parsedOrRefused)
{
    using Args = std::vector<std::string_view>;
    struct Case {
        Args args;
        std::string text;
        int limit;
        bool json;
    };
    const Case accepted[] = {
        {{"report"}, "report", 20, false},
        {{"report", "--json"}, "report", 20, true},
        {{"--limit", "5", "report"}, "report", 5, false},
        {{"--limit=7", "two", "words", "--json"}, "two words", 7, true},
        {{"report", "--limit", "100000"}, "report", 1000, false},
        {{"--", "--json"}, "--json", 20, false},
        {{"a\x1b[31mb"}, "a[31mb", 20, false},
    };
    for (const Case &c : accepted) {
        const auto parsed = parseQueryArguments(c.args);
        ASSERT_TRUE(std::holds_alternative<QueryArguments>(parsed)) << std::get<UsageError>(parsed).message;
        const auto &args = std::get<QueryArguments>(parsed);
        EXPECT_EQ(args.text, c.text);
        EXPECT_EQ(args.limit, c.limit);
        EXPECT_EQ(args.json, c.json);
    }
    const std::pair<Args, const char *> refused[] = {
        {{}, "needs a TEXT"},
        {{"\x01"}, "needs a TEXT"},
        {{"x", "--limit"}, "needs a number"},
        {{"x", "--limit", "0"}, "whole number"},
        {{"x", "--limit", "-3"}, "whole number"},
        {{"x", "--limit", "ten"}, "whole number"},
        {{"x", "--limit=5x"}, "whole number"},
        {{"x", "--color"}, "unknown option"},
    };
    for (const auto &[args, message] : refused) {
        const auto parsed = parseQueryArguments(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_NE(std::get<UsageError>(parsed).message.find(message), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}

TEST(StartArguments, handoverOrUsage)
{
    using Args = std::vector<std::string_view>;
    const std::pair<Args, std::string> accepted[] = {
        {{}, R"({"command":"show"})"},
        {{"--config", "x.json"}, R"({"command":"show"})"},
        {{"--route", "/settings"}, R"({"command":"route","path":"/settings"})"},
        {{"--route=/quick-launcher"}, R"({"command":"route","path":"/quick-launcher"})"},
        {{"--search", "a\nb"}, R"({"command":"search","text":"ab"})"},
        {{"--search=--route"}, R"({"command":"search","text":"--route"})"},
    };
    for (const auto &[args, handover] : accepted) {
        const auto parsed = parseStartArguments(args);
        ASSERT_TRUE(std::holds_alternative<StartRequest>(parsed)) << std::get<UsageError>(parsed).message;
        const auto &start = std::get<StartRequest>(parsed);
        ASSERT_TRUE(start.handover);
        EXPECT_FALSE(start.background);
        EXPECT_EQ(encodeRequest(*start.handover), handover);
    }
    const auto background = std::get<StartRequest>(parseStartArguments({"--background"}));
    EXPECT_TRUE(background.background);
    EXPECT_FALSE(background.handover);

    const std::pair<Args, const char *> refused[] = {
        {{"--route", "/nowhere"},
         "the paths are: /login, /search, /content-search, /quick-launcher, "
         "/launcher-panel, /settings"},
        {{"--route"}, "needs a value"},
        {{"--route", "/search", "--search", "x"}, "not together"},
        {{"--background", "--route", "/search"}, "takes no --route"},
    };
    for (const auto &[args, message] : refused) {
        const auto parsed = parseStartArguments(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_NE(std::get<UsageError>(parsed).message.find(message), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}

TEST(PageAnswer, rowsErrorsAndMalformedAnswers)
{
    const auto rows = parsePageAnswer(
        R"({"id":4,"rows":[{"name":"a.txt","server_name":"local","full_path":"/d/a.txt","size":12,)"
        R"("modified":"133485408000000000","folder":false},{"name":"d","full_path":"/d","modified":133485408000000000,"folder":true}]})");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->id, 4u);
    const auto &list = std::get<std::vector<QueryRow>>(rows->answer);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fullPath, "/d/a.txt");
    EXPECT_EQ(list[0].size, 12);
    EXPECT_EQ(list[1].modified, "133485408000000000");
    EXPECT_TRUE(list[1].folder);

    const auto loggedOut = parsePageAnswer(R"({"id":1,"error":"not-logged-in"})");
    ASSERT_TRUE(loggedOut);
    EXPECT_EQ(std::get<QueryError>(loggedOut->answer).kind, QueryFailure::NotLoggedIn);
    const auto failed = parsePageAnswer(R"({"id":2,"error":"failed","message":"HTTP 500"})");
    ASSERT_TRUE(failed);
    EXPECT_EQ(std::get<QueryError>(failed->answer).kind, QueryFailure::ServiceFailed);
    EXPECT_EQ(std::get<QueryError>(failed->answer).message, "HTTP 500");

    for (const char *bad : {R"({"rows":[]})", R"({"id":-1,"rows":[]})", R"({"id":1})", R"({"id":1,"rows":{}})",
                            R"({"id":1,"rows":[{"name":"no path"}]})", "[]"})
        EXPECT_FALSE(parsePageAnswer(bad)) << bad;
}

TEST(QueryOutput, linesJsonAndExitStatuses)
{
    const std::vector<QueryRow> rows{{"a.txt", "local", "/d/a.txt", 12, "133485408000000000", false},
                                     {"b", "remote", "/d/b", 0, "not a time", true}};
    std::ostringstream out, err;
    EXPECT_EQ(printQueryAnswer(rows, false, out, err), QueryDone);
    EXPECT_EQ(out.str(), "/d/a.txt\n/d/b\n");

    out.str("");
    EXPECT_EQ(printQueryAnswer(rows, true, out, err), QueryDone);
    EXPECT_EQ(out.str(),
              R"({"name":"a.txt","server_name":"local","full_path":"/d/a.txt","size":12,)"
              R"("modified":"2024-01-01T00:00:00Z","folder":false})"
              "\n"
              R"({"name":"b","server_name":"remote","full_path":"/d/b","size":0,"modified":null,"folder":true})"
              "\n");
    EXPECT_TRUE(err.str().empty());

    out.str("");
    EXPECT_EQ(printQueryAnswer(QueryError{QueryFailure::NotLoggedIn, ""}, false, out, err), QueryNotLoggedIn);
    EXPECT_EQ(printQueryAnswer(QueryError{QueryFailure::ServiceFailed, "HTTP 500"}, false, out, err), QueryFailed);
    EXPECT_NE(err.str().find("HTTP 500"), std::string::npos);
    EXPECT_TRUE(out.str().empty());

    // The answer survives the socket.
    const auto back = parseAnswer(encodeAnswer(rows));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<std::vector<QueryRow>>(*back)[1].modified, "not a time");
}

TEST(FileTime, isoUtc)
{
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"0", "1601-01-01T00:00:00Z"},
        {"116444736000000000", "1970-01-01T00:00:00Z"},
        {"133485408000000000", "2024-01-01T00:00:00Z"},
        {"133485408019999999", "2024-01-01T00:00:01Z"}, // ticks below a second are dropped
        {"2650467743990000000", "9999-12-31T23:59:59Z"},
        {"2650467744000000000", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"12x", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto &[ticks, iso] : cases) EXPECT_EQ(isoFromFileTime(ticks), iso) << ticks;
}

TEST(RecentResults, onlyIdsOfRecentSetsNameRows)
{
    RecentResults recent(2);
    const auto first = recent.remember({{"a", "local", "/a", 0, "", false}, {"b", "local", "/b", 0, "", false}});
    ASSERT_EQ(first.size(), 2u);
    ASSERT_NE(recent.find(first[1]), nullptr);
    EXPECT_EQ(recent.find(first[1])->fullPath, "/b");
    for (const char *forged : {"", "/etc/passwd", "1-2", "1-", "-0", "9-0", "1-0x"})
        EXPECT_EQ(recent.find(forged), nullptr) << forged;

    const auto second = recent.remember({{"c", "local", "/c", 0, "", false}});
    EXPECT_NE(recent.find(first[0]), nullptr);
    recent.remember({});
    EXPECT_EQ(recent.find(first[0]), nullptr); // the oldest set is forgotten
    EXPECT_EQ(recent.find(second[0])->fullPath, "/c");
}

TEST(WindowRequest, showRouteAndSearchThroughTheHotkeyEvents)
{
    using testing_fakes::FakeWindow;
    using testing_fakes::RecordingEvents;
    const std::vector<std::string> front = {"show", "focus", "top-on", "top-off"};
    struct Case {
        InstanceRequest request;
        std::vector<std::pair<std::string, std::string>> events;
    };
    const Case cases[] = {
        {ShowRequest{}, {}},
        {RouteRequest{"/settings"}, {{"navigate", R"("/settings")"}, {"trigger-text-select", R"("")"}}},
        // {"search_content":"a b"} in Base64
        {SearchRequest{"a b"},
         {{"navigate-with-params", R"({"route":"/search","params":"eyJzZWFyY2hfY29udGVudCI6ImEgYiJ9"})"},
          {"trigger-text-select", R"("")"}}},
        {QueryRequest{"x", 3}, {}},
    };
    for (const Case &c : cases) {
        FakeWindow window;
        RecordingEvents events;
        actOnWindowRequest(&window, events, c.request);
        EXPECT_EQ(events.sent, c.events) << encodeRequest(c.request);
        EXPECT_EQ(window.calls, std::holds_alternative<QueryRequest>(c.request) ? std::vector<std::string>{} : front);
    }

    // A shown window is never hidden; a minimised one comes back.
    FakeWindow minimised;
    minimised.minimized = true;
    RecordingEvents events;
    actOnWindowRequest(&minimised, events, ShowRequest{});
    EXPECT_FALSE(minimised.minimized);
    EXPECT_TRUE(minimised.visible);
    actOnWindowRequest(nullptr, events, RouteRequest{"/search"});
    EXPECT_TRUE(events.sent.empty());
}

TEST(StartLocation, firstStartOpensThePageWhereAHandoverWould)
{
    EXPECT_EQ(startLocation(std::nullopt).path, "/");
    EXPECT_EQ(startLocation(InstanceRequest{ShowRequest{}}).path, "/");
    EXPECT_EQ(startLocation(InstanceRequest{RouteRequest{"/launcher-panel"}}).path, "/launcher-panel");
    // {"search_content":"??>"} is eyJzZWFyY2hfY29udGVudCI6Ij8/PiJ9: its "/" is encoded.
    const auto search = startLocation(InstanceRequest{SearchRequest{"\?\?>"}});
    EXPECT_EQ(search.path, "/search");
    EXPECT_EQ(search.query, "eyJzZWFyY2hfY29udGVudCI6Ij8%2FPiJ9");
}
