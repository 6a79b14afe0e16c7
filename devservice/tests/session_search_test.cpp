// Sessions, CORS, fault injection and the file-name search over HTTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "service_harness.h"

namespace qm::test {
namespace {

// Gives each test its own tree and its own service process, so faults, tokens and other state do
// not carry over. The member order matters: the service arguments read paths from the fixture, and
// members are destroyed in reverse, so the process stops before its folder is removed.
class ServiceTest : public testing::Test {
protected:
    Fixture fixture;
    // --test-mode turns on the /__test__/faults endpoint; the last test in this file starts a
    // service without it and expects 404 there.
    ServiceProcess service{{"--root", fixture.root.string(), "--password", "secret", "--state-dir",
                            fixture.state.string(), "--test-mode"}};
    void SetUp() override { service.login(); }

    // Fills in a window of rows 0 to 99 when the caller gives none, which is wide enough for the
    // 12 entries of the fixture. A reply outside 2xx fails the test through ok_json.
    json search(json body)
    {
        if (!body.contains("start")) body["start"] = 0;
        if (!body.contains("end")) body["end"] = 99;
        return service.ok_json(service.post("search", body));
    }
    // For tests about which rows match, not their order. The sort is by byte value, so expected
    // lists put capitals first: "Report.md" comes before "café menu.txt".
    std::vector<std::string> sorted_names(json body)
    {
        auto names = names_of(search(std::move(body)));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ServiceTest, versionAndAgreementAreOpen)
{
    // This client has no Authorization header, unlike the helpers of the service object, so the
    // replies show that no token is needed.
    auto c = service.client();
    auto ver = c.Get("/api/ver");
    ASSERT_TRUE(ver);
    EXPECT_EQ(ver->status, 200);
    EXPECT_FALSE(json::parse(ver->body)["ver"].get<std::string>().empty());
    auto agreement = c.Get("/api/agreement");
    ASSERT_TRUE(agreement);
    EXPECT_NE(json::parse(agreement->body)["agreement"].get<std::string>().find("<p>"), std::string::npos);
}

TEST_F(ServiceTest, loginChecksTheAccount)
{
    auto c = service.client();
    auto good = c.Post("/api/login", R"({"username":"root","password":"secret"})", "application/json");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    auto token = json::parse(good->body)["access_token"].get<std::string>();
    EXPECT_GE(token.size(), 32u);
    // SetUp has already logged in once, so the token held by the service object is from an earlier
    // login to the same account.
    EXPECT_NE(token, service.token()) << "every login gets a fresh token";
    // Well-formed requests with a wrong password or an unknown user get 401, while the unusable
    // bodies further down get 400.
    for (const char *bad :
         {R"({"username":"root","password":"wrong"})", R"({"username":"admin","password":"secret"})"}) {
        auto res = c.Post("/api/login", bad, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << bad;
    }
    // Covers broken JSON, a missing password and a user name of the wrong type. The last one has
    // the right password, so its 400 comes from the type check.
    for (const char *malformed : {"{", R"({"username":"root"})", R"({"username":1,"password":"secret"})"}) {
        auto res = c.Post("/api/login", malformed, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << malformed;
        EXPECT_TRUE(json::parse(res->body).contains("error"));
    }
}

// Each open connection holds one of the server's workers, its waits between requests included. Many
// kept-alive connections (browsers keep several per page) must not leave a new connection, such as a
// login's, waiting for a worker.
TEST_F(ServiceTest, aNewConnectionIsAnsweredBesideManyKeptAliveConnections)
{
    constexpr int kKept = 24; // three times the HTTP library's default number of workers
    // Holds the clients until the test ends, because destroying a client closes its connection and
    // would free the worker.
    std::vector<std::unique_ptr<httplib::Client>> kept;
    for (int i = 0; i < kKept; ++i) {
        auto client = std::make_unique<httplib::Client>(service.base_url());
        client->set_keep_alive(true);
        client->set_read_timeout(20, 0);
        // The client connects on its first request, so without this call there would be no open
        // connection to hold.
        auto reply = client->Get("/api/ver");
        ASSERT_TRUE(reply) << "connection " << i;
        kept.push_back(std::move(client));
    }
    auto fresh = service.client();
    // Shortens the 20 seconds set by client(), so a login stuck behind the idle connections fails
    // quickly instead of passing late.
    fresh.set_read_timeout(1, 0);
    auto reply = fresh.Post("/api/login", R"({"username":"root","password":"secret"})", "application/json");
    ASSERT_TRUE(reply) << "no reply on a new connection within a second: " << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
}

// Sends each endpoint two requests, one without the header and one with an unknown token. The "{}"
// body would give 400 on a search with a valid token, so a 401 also shows that the token is
// checked before the body. A new endpoint that needs a token should be added to this list.
TEST_F(ServiceTest, everyTokenEndpointRefusesMissingOrWrongTokens)
{
    const std::vector<std::pair<std::string, std::string>> endpoints = {{"POST", "search"},
                                                                        {"POST", "content_search"},
                                                                        {"POST", "quick_launcher"},
                                                                        {"GET", "launcher_groups"},
                                                                        {"POST", "launcher_groups"},
                                                                        {"POST", "openfile"},
                                                                        {"GET", "locate/?path=%2F"},
                                                                        {"POST", "icons_vec"},
                                                                        {"POST", "clipboard"},
                                                                        {"POST", "change_password"},
                                                                        {"GET", "relaunch"},
                                                                        {"POST", "content_status"},
                                                                        {"GET", "get_config"},
                                                                        {"POST", "update_config"},
                                                                        {"GET", "login_remote"},
                                                                        {"POST", "login_remote"},
                                                                        {"DELETE", "login_remote"},
                                                                        {"GET", "mount"},
                                                                        {"POST", "mount"},
                                                                        {"POST", "unmount"},
                                                                        {"GET", "get_rules"},
                                                                        {"POST", "write_rules"},
                                                                        {"GET", "write_rules_progress"},
                                                                        {"GET", "download/%2Fetc%2Fhostname"}};
    auto c = service.client();
    for (const auto &[method, endpoint] : endpoints) {
        for (const std::string token : {"", "not-a-token"}) {
            httplib::Headers headers;
            // The empty string stands for leaving the header out altogether, not for sending an
            // empty one.
            if (!token.empty()) headers.emplace("Authorization", token);
            std::string path = "/api/" + endpoint;
            auto res = method == "GET"      ? c.Get(path, headers)
                       : method == "DELETE" ? c.Delete(path, headers, "{}", "application/json")
                                            : c.Post(path, headers, "{}", "application/json");
            ASSERT_TRUE(res) << method << " " << endpoint;
            EXPECT_EQ(res->status, 401) << method << " " << endpoint << " token '" << token << "'";
        }
    }
    // The token is the only credential in this request, since the client adds no header. The path
    // is encoded as a whole, so its slashes arrive as %2F.
    auto with_query_token =
        c.Get("/api/download/" + percent_encode(fixture.at("docs/notes.txt")) + "?Authorization=" + service.token());
    ASSERT_TRUE(with_query_token);
    EXPECT_EQ(with_query_token->status, 200) << "download takes its token from the query";
}

TEST_F(ServiceTest, corsPreflightAllowsAnyOriginAndTheClientHeaders)
{
    auto c = service.client();
    // Browsers send the preflight without the Authorization header, so it has to succeed without a
    // token, as it is sent here.
    auto res = c.Options("/api/search", {{"Origin", "quillmere://app"},
                                         {"Access-Control-Request-Method", "POST"},
                                         {"Access-Control-Request-Headers", "authorization,x-proxy,content-type"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status / 100, 2);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
    std::string allowed = res->get_header_value("Access-Control-Allow-Headers");
    // find() is case-sensitive, so the reply must spell the header names exactly as listed here.
    for (const char *h : {"Authorization", "x-proxy", "Content-Type"})
        EXPECT_NE(allowed.find(h), std::string::npos) << h;
    EXPECT_NE(res->get_header_value("Access-Control-Allow-Methods").find("DELETE"), std::string::npos);
    // The preflight is not enough on its own: a browser also needs the allow-origin header on the
    // actual reply before a page may read it.
    auto plain = c.Get("/api/ver", {{"Origin", "http://localhost:5173"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_header_value("Access-Control-Allow-Origin"), "*");
}

TEST_F(ServiceTest, jsonRepliesStayUncompressedWhateverTheClientAccepts)
{
    auto c = service.client();
    // Without this the client could unpack a compressed body by itself, and the JSON check below
    // would pass anyway.
    c.set_decompress(false);
    for (const char *accepted : {"gzip, deflate, br, zstd", "br", "gzip"}) {
        auto res = c.Post("/api/search", {{"Authorization", service.token()}, {"Accept-Encoding", accepted}},
                          R"({"search_content":"","start":0,"end":99})", "application/json");
        ASSERT_TRUE(res) << accepted;
        EXPECT_EQ(res->status, 200) << accepted;
        // get_header_value returns an empty string for a header that is absent, so this expects no
        // Content-Encoding at all.
        EXPECT_EQ(res->get_header_value("Content-Encoding"), "") << accepted;
        EXPECT_TRUE(json::parse(res->body).contains("data")) << accepted;
        // rfind with position 0 tests for a prefix, so a charset parameter may follow the type.
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("application/json", 0), 0u) << accepted;
    }
}

TEST_F(ServiceTest, operatorTokensFormAnExpression)
{
    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    // A plain term matches any part of the name without regard to case. The precedence rows are
    // chosen so that a wrong grouping changes the result: read from left to right,
    // "main<or>notes<and>link" would lose main.cpp. In "<not><left>s<or>t<right>" the names with
    // neither an s nor a t remain, which are archive and main.cpp. Operators with no term between
    // them are dropped, and an <or> among them wins over the <and> tokens around it.
    const std::vector<Case> cases = {
        {"notes", {"notes-link.txt", "notes.txt"}},
        {"notes<and>link", {"notes-link.txt"}},
        {"notes<and><not>link", {"notes.txt"}},
        {"main<or>util", {"main.cpp", "util.h"}},
        {"main<or>notes<and>link", {"main.cpp", "notes-link.txt"}}, // and binds tighter than or
        {"<not>notes<and>txt", {"café menu.txt", "leak.txt"}},      // not binds tighter than and
        {"<left>main<or>util<right><and>.h", {"util.h"}},
        {"<not><left>s<or>t<right>", {"archive", "main.cpp"}},
        {"notes<and><and><and>link", {"notes-link.txt"}},                         // what "notes & link" becomes
        {"notes<and><or><and>main", {"main.cpp", "notes-link.txt", "notes.txt"}}, // "notes | main"
        {"<left>main", {"main.cpp"}},                                             // unclosed group
        {"main<right><right>", {"main.cpp"}},                                     // stray closers
        {"*.cpp", {"main.cpp"}},
        {"*.c", {}}, // a wildcard term matches the whole name
        {"m?in*", {"main.cpp"}},
        {"REPORT", {"Report.md"}},
        {"cafe", {"café menu.txt"}}, // diacritics are folded unless asked to match them
    };
    for (const auto &c : cases) EXPECT_EQ(sorted_names({{"search_content", c.query}}), c.names) << c.query;
    // The 12 are four folders and eight files, the two links included; the served folder itself is
    // not counted.
    EXPECT_EQ(search({{"search_content", ""}})["total"], 12) << "no term matches everything";
}

TEST_F(ServiceTest, sortsByEveryKeyAndCutsTheWindow)
{
    // Kind 2 keeps files only, which leaves 8 of the 12 entries.
    json files = {{"search_content", ""}, {"kind", 2}};
    // Copies the base body on each call, so one sort or window does not leak into the next.
    auto by = [&](const char *key, bool asc, int start, int end) {
        json body = files;
        body.update({{"sort_by", key}, {"sort_asc", asc}, {"start", start}, {"end", end}});
        return search(body);
    };
    using V = std::vector<std::string>;
    // leak.txt, notes.txt and notes-link.txt share one time, because the links report the time of
    // their targets. Their expected order follows the full path: docs/leak.txt, docs/notes.txt,
    // then notes-link.txt. Sorting ties by name would put notes-link.txt before notes.txt.
    EXPECT_EQ(names_of(by("modified", true, 0, 99)), (V{"leak.txt", "notes.txt", "notes-link.txt", "util.h", "main.cpp",
                                                        "Report.md", "photo.PNG", "café menu.txt"}));
    // Both ends of the window are included: 2 to 4 gives three rows, at positions 2, 3 and 4 of
    // the list above. The total still counts all 8 matches, not the rows returned.
    auto window = by("modified", true, 2, 4);
    EXPECT_EQ(names_of(window), (V{"notes-link.txt", "util.h", "main.cpp"}));
    EXPECT_EQ(window["total"], 8);
    EXPECT_EQ(names_of(by("modified", false, 0, 1)), (V{"café menu.txt", "photo.PNG"}));
    // The order ignores case, so photo.PNG comes before Report.md; by byte value the capital R
    // would sort first.
    EXPECT_EQ(names_of(by("name", true, 0, 99)), (V{"café menu.txt", "leak.txt", "main.cpp", "notes-link.txt",
                                                    "notes.txt", "photo.PNG", "Report.md", "util.h"}));
    EXPECT_EQ(names_of(by("size", false, 0, 0)), (V{"photo.PNG"}));
    // The four rows have the extensions cpp, h, md and png, with PNG compared in lower case.
    EXPECT_EQ(names_of(by("ext", true, 0, 3)), (V{"main.cpp", "util.h", "Report.md", "photo.PNG"}));
    EXPECT_EQ(names_of(by("full_path", false, 0, 1)), (V{"util.h", "main.cpp"}));
    // A window past the last row is not an error: the reply is still 2xx, with no rows and the
    // true total.
    auto beyond = by("name", true, 100, 109);
    EXPECT_TRUE(beyond["data"].empty());
    EXPECT_EQ(beyond["total"], 8);
    // Position 5 in the ascending name order above, counted from 0, is photo.PNG.
    auto row = by("name", true, 5, 5)["data"][0];
    EXPECT_EQ(row["name"], "photo.PNG");
    // The extension is reported in lower case and without its dot, while the name keeps its own
    // case.
    EXPECT_EQ(row["ext"], "png");
    EXPECT_EQ(row["server_name"], "local");
    EXPECT_EQ(row["full_path"], fixture.at("images/photo.PNG"));
    EXPECT_EQ(row["size"], 3008);
    // The service reports time as ten million ticks per second plus a fixed offset: 1630000000
    // seconds become 16300000000000000 ticks, and with the offset 132744736000000000. The ULL
    // suffixes keep the arithmetic in 64 bits.
    EXPECT_EQ(row["modified"], 1630000000ULL * 10000000ULL + 116444736000000000ULL);
    EXPECT_EQ(row["folder"], false);
}

TEST_F(ServiceTest, everyWindowIsTheSliceOfTheWholeOrder)
{
    // Deep windows are found without ordering the rows before them: each must still be exactly its slice.
    for (const char *key : {"name", "full_path", "size", "modified", "ext"})
        for (bool asc : {true, false}) {
            // Has no window yet, so the first search takes the default 0 to 99 and returns the
            // complete order to compare with.
            json body = {{"search_content", ""}, {"sort_by", key}, {"sort_asc", asc}};
            auto whole = names_of(search(body));
            // Guards the loops below, which would pass without checking anything on an empty list.
            // More than 8 names also means that folders are included.
            ASSERT_GT(whole.size(), 8U) << key;
            // Tries every start position, also those inside a run of equal keys. Four files share
            // the extension txt, so equal rows must come out in the same order for a small window
            // as for the whole list.
            for (std::size_t start = 0; start < whole.size(); ++start)
                for (std::size_t length : {1U, 3U}) {
                    body["start"] = start;
                    // The request's end is inclusive, hence the minus one: start 4 with length 3
                    // asks for rows 4 to 6.
                    body["end"] = start + length - 1;
                    // Windows near the end run past the last row and are cut: with 12 names, start
                    // 11 and length 3 ask for rows 11 to 13, and one name is expected.
                    auto end = std::min(whole.size(), start + length);
                    EXPECT_EQ(names_of(search(body)),
                              std::vector<std::string>(whole.begin() + start, whole.begin() + end))
                        << key << (asc ? " ascending" : " descending") << " from " << start;
                }
        }
}

TEST_F(ServiceTest, filtersNarrowTheMatches)
{
    using V = std::vector<std::string>;
    // Converts unix seconds to the tick values that the modified filters compare, with the same
    // formula as the modified check in the sorting test.
    auto ticks = [](long unix_seconds) {
        return static_cast<unsigned long long>(unix_seconds) * 10000000ULL + 116444736000000000ULL;
    };
    struct Case {
        const char *what;
        json extra;
        V names;
    };
    // Range ends are inclusive: util.h and Report.md lie exactly on the two modified limits. One
    // limit is sent as a number and the other as text, so both forms must be accepted. The path
    // filter looks at the containing folder, written with a closing slash: "docs/" finds the files
    // in docs but not the folder docs itself, and the regex can end in "/$". Case is ignored and
    // accents are folded unless a row asks otherwise. Extension filters ignore case as well, so
    // "H" finds util.h.
    const std::vector<Case> cases = {
        {"folders", {{"kind", 1}}, {"archive", "docs", "images", "src"}},
        {"files by ext", {{"kind", 2}, {"ext", {"cpp", "H"}}}, {"main.cpp", "util.h"}},
        {"ext ignored unless kind 2", {{"kind", 0}, {"search_content", "util"}, {"ext", {"txt"}}}, {"util.h"}},
        {"modified range",
         {{"modified_left", ticks(1605000000)}, {"modified_right", std::to_string(ticks(1620000000))}},
         {"Report.md", "main.cpp", "util.h"}},
        {"size range", {{"kind", 2}, {"size_left", 1000}, {"size_right", 1e9}}, {"photo.PNG"}},
        {"path filter", {{"path", "docs/"}}, {"Report.md", "café menu.txt", "leak.txt", "notes.txt"}},
        {"path expression", {{"path", "src<or>images"}, {"kind", 2}}, {"main.cpp", "photo.PNG", "util.h"}},
        {"path regex", {{"path", "/(src|images)/$"}, {"path_mode", "regex"}}, {"main.cpp", "photo.PNG", "util.h"}},
        {"full path", {{"search_content", "src<and>.h"}, {"search_by", "full_path"}}, {"util.h"}},
        {"regex", {{"search_content", "^n.*\\.txt$"}, {"mode", "regex"}}, {"notes-link.txt", "notes.txt"}},
        {"regex case", {{"search_content", "^report"}, {"mode", "regex"}, {"case_sensitive", true}}, {}},
        {"case sensitive", {{"search_content", "report"}, {"case_sensitive", true}}, {}},
        {"case sensitive hit", {{"search_content", "Report"}, {"case_sensitive", true}}, {"Report.md"}},
        {"prefix",
         {{"search_content", "no"}, {"wildcard_param", {{"match_prefix", true}}}},
         {"notes-link.txt", "notes.txt"}},
        {"suffix", {{"search_content", ".h"}, {"wildcard_param", {{"match_suffix", true}}}}, {"util.h"}},
        {"whole word",
         {{"search_content", "menu"}, {"wildcard_param", {{"match_whole_word", true}}}},
         {"café menu.txt"}},
        {"not a whole word", {{"search_content", "men"}, {"wildcard_param", {{"match_whole_word", true}}}}, {}},
        {"diacritics matched", {{"search_content", "cafe"}, {"wildcard_param", {{"match_diacritics", true}}}}, {}},
        {"punctuation ignored",
         {{"search_content", "notestxt"}, {"wildcard_param", {{"ignore_punctuation", true}}}},
         {"notes.txt"}},
        {"whitespace ignored",
         {{"search_content", "émenu"}, {"wildcard_param", {{"ignore_whitespace", true}}}},
         {"café menu.txt"}},
        {"plugins accepted", {{"search_content", "util"}, {"content_plugin", {"", "pinyin"}}}, {"util.h"}},
    };
    for (const auto &c : cases) {
        // The search text is required, so it starts out empty, which matches everything; a row
        // that tests the text replaces it through update().
        json body = {{"search_content", ""}};
        body.update(c.extra);
        EXPECT_EQ(sorted_names(body), c.names) << c.what;
    }
}

TEST_F(ServiceTest, quickLauncherSearchesFullPathsNewestFirst)
{
    // Sends the complete set of fields in one request. The two terms are looked up in the full
    // path, so "docs" matches through the folder name.
    json body = {{"search_content", "docs<and>txt"},
                 {"mode", "wildcard"},
                 {"case_sensitive", false},
                 {"search_by", "full_path"},
                 {"sort_by", "modified"},
                 {"sort_asc", false},
                 {"content_plugin", {""}},
                 {"kind", 0},
                 {"start", 0},
                 {"end", 1}};
    auto page = service.ok_json(service.post("quick_launcher", body));
    // Three files match, and the window 0 to 1 returns the first two. café menu.txt is the newest.
    // leak.txt and notes.txt have equal times, and leak.txt comes first here just as in the
    // ascending sort, so a descending sort does not reverse ties.
    EXPECT_EQ(names_of(page), (std::vector<std::string>{"café menu.txt", "leak.txt"}));
    // The third match, notes.txt, is outside the window but still counted.
    EXPECT_EQ(page["total"], 3);
}

TEST_F(ServiceTest, badSearchBodiesGet400AndChangeNothing)
{
    // Each body has one defect, so its 400 can be traced to a single check. The "huge window" row
    // asks for too many rows, whereas "huge start" asks for a single row at a position too large
    // to accept, so the length and the position are both limited. Numbers sent as text or with a
    // fraction are refused for the window, although the modified filter accepts text that holds a
    // number.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"not JSON", "search_content=x"},
        {"array", "[]"},
        {"missing search_content", R"({"start":0,"end":9})"},
        {"missing window", R"({"search_content":"x"})"},
        {"wrong type", R"({"search_content":5,"start":0,"end":9})"},
        {"negative start", R"({"search_content":"x","start":-1,"end":9})"},
        {"end before start", R"({"search_content":"x","start":10,"end":9})"},
        {"huge window", R"({"search_content":"x","start":0,"end":1000000})"},
        {"huge start", R"({"search_content":"x","start":99999999999,"end":99999999999})"},
        {"text window", R"({"search_content":"x","start":"0","end":9})"},
        {"fractional window", R"({"search_content":"x","start":0.5,"end":9})"},
        {"unknown mode", R"({"search_content":"x","mode":"fuzzy","start":0,"end":9})"},
        {"broken regex", R"({"search_content":"(","mode":"regex","start":0,"end":9})"},
        {"unknown sort", R"({"search_content":"x","sort_by":"colour","start":0,"end":9})"},
        {"kind out of range", R"({"search_content":"x","kind":7,"start":0,"end":9})"},
        {"wildcard_param not an object", R"({"search_content":"x","wildcard_param":"yes","start":0,"end":9})"},
        {"ext not a list", R"({"search_content":"x","kind":2,"ext":"txt","start":0,"end":9})"},
        {"negative size", R"({"search_content":"x","size_left":-1,"start":0,"end":9})"},
        {"modified not a time", R"({"search_content":"x","modified_left":"yesterday","start":0,"end":9})"},
    };
    for (const auto &[what, body] : cases) {
        // Both endpoints must apply the same checks, so each body goes to both.
        for (const char *endpoint : {"search", "quick_launcher"}) {
            // Uses post_raw because the first body is not JSON and could not be passed as a json
            // value.
            auto res = service.post_raw(endpoint, body);
            ASSERT_TRUE(res) << what;
            EXPECT_EQ(res->status, 400) << endpoint << ": " << what;
            // Parses without exceptions, so an error reply that is not JSON fails the check below
            // instead of aborting the test.
            auto reply = json::parse(res->body, nullptr, false);
            EXPECT_TRUE(reply.is_object() && reply.contains("error") && reply["error"].is_string()) << what;
        }
    }
    // Asks the same process again after all the bad requests, which would fail if one of them had
    // stopped it or damaged its index.
    EXPECT_EQ(sorted_names({{"search_content", "main"}}), std::vector<std::string>{"main.cpp"}) << "still serving";
}

TEST_F(ServiceTest, injectedFaultsShapeTheReplyUntilCleared)
{
    auto c = service.client();
    // Installs one fault per call, and earlier faults stay active. An ASSERT that fails in here
    // leaves the lambda, not the whole test.
    auto set = [&](const json &fault) {
        auto res = c.Post("/__test__/faults", fault.dump(), "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
    };
    set({{"endpoint", "search"}, {"status", 503}});
    // The request itself is valid and carries a good token, so the 503 can come only from the
    // fault.
    auto failed = service.post("search", {{"search_content", "x"}, {"start", 0}, {"end", 9}});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 503);

    set({{"endpoint", "ver"}, {"status", 200}, {"body", "this is not JSON"}});
    // The given body replaces the normal one as it stands, even where the endpoint would otherwise
    // return JSON.
    auto raw = c.Get("/api/ver");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->body, "this is not JSON");

    set({{"endpoint", "agreement"}, {"delay_ms", 300}});
    auto started = std::chrono::steady_clock::now();
    auto slow = c.Get("/api/agreement");
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 200) << "a delay alone still serves the endpoint";
    // Expects 290 ms for a 300 ms delay, which leaves a little room for timer differences. Time is
    // taken on the steady clock, so a change of the system time has no effect.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(290));

    set({{"endpoint", "download/"}, {"drop", true}});
    // The fault names "download/" while the request path goes on with the encoded file, so it has
    // to apply to the longer path as well. Path and token are valid, and the same kind of request
    // gets 200 in the token test.
    auto dropped =
        c.Get("/api/download/" + percent_encode(fixture.at("docs/notes.txt")) + "?Authorization=" + service.token());
    // A Result is false when no HTTP reply arrived; an error status would still make it true.
    EXPECT_FALSE(dropped) << "the connection closes without a reply";

    auto bad = c.Post("/__test__/faults", R"({"status":500})", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400) << "a fault needs an endpoint";

    // One DELETE without a body removes all the faults set above.
    auto cleared = c.Delete("/__test__/faults");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->status, 200);
    // The 503 fault on search was still in place until the DELETE, so a 200 here shows that it is
    // gone.
    EXPECT_EQ(service.post("search", {{"search_content", "main"}, {"start", 0}, {"end", 9}})->status, 200);
    // The injected text "this is not JSON" does not contain "ver", so finding it means the real
    // reply is back.
    EXPECT_NE(c.Get("/api/ver")->body.find("ver"), std::string::npos);
}

// Starts its own service with the same arguments as the test class apart from --test-mode. It does
// not log in, because neither request below needs a token.
TEST(ServiceWithoutTestMode, hasNoFaultInjection)
{
    Fixture fixture;
    ServiceProcess service{
        {"--root", fixture.root.string(), "--password", "secret", "--state-dir", fixture.state.string()}};
    auto res = service.client().Post("/__test__/faults", R"({"endpoint":"ver","status":500})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    // The refused fault asked for status 500 on this same endpoint, so a 200 shows that it had no
    // effect.
    EXPECT_EQ(service.client().Get("/api/ver")->status, 200);
}

} // namespace
} // namespace qm::test
