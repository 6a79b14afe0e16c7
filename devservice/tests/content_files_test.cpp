// Content search, launcher groups, icons, file actions and downloads over HTTP.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "service_harness.h"

namespace qm::test {
namespace {

// Runs one service over the standard tree for each test. The fixture is declared first because the
// process arguments use its paths, and it is destroyed after the process.
class ContentAndFilesTest : public testing::Test {
protected:
    Fixture fixture;
    ServiceProcess service{
        {"--root", fixture.root.string(), "--password", "secret", "--state-dir", fixture.state.string()}};
    void SetUp() override { service.login(); }

    // Fills in start 0 and end 99 when the request leaves them out and keeps the values it does
    // give, so {"start": 1, "end": 1} goes through unchanged. The body is taken by value, so the
    // caller's copy is not altered.
    json content(json body)
    {
        body.merge_patch({{"start", body.value("start", 0)}, {"end", body.value("end", 99)}});
        return service.ok_json(service.post("content_search", body));
    }
    // Passes the token in the query, so that the headers are left to the test, mainly for Range.
    // The raw result is returned because many callers expect an error status.
    httplib::Result download(const std::string &path, const httplib::Headers &headers = {})
    {
        return service.client().Get("/api/download/" + percent_encode(path) + "?Authorization=" + service.token(),
                                    headers);
    }
    // Polls the progress up to 200 times with 20 ms between tries, about 4 seconds of waiting.
    // FAIL returns from this helper only; the calling test goes on and runs its own checks.
    void wait_for_reindex()
    {
        for (int i = 0; i < 200; ++i) {
            auto progress = service.ok_json(service.get("write_rules_progress"));
            if (!progress["is_running"].get<bool>()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "re-indexing did not finish";
    }
};

TEST_F(ContentAndFilesTest, contentModesFindTheirMatches)
{
    using V = std::vector<std::string>;
    // A request with the file names it must find. The names are listed in byte order, capitals
    // first and "-" before ".", because the test sorts the answer that way before comparing.
    struct Case {
        json request;
        V names;
    };
    // Fuzzy distance counts edits: "quartrly" lacks one letter of "quarterly", while "qarterli"
    // lacks one and has another wrong, so it needs distance 2. With linear set, a pattern can run
    // across words: "br*e" matches "brown fox jumps over the" in notes.txt, where no single word
    // fits.
    const std::vector<Case> cases = {
        {{{"search_content", "fox"}, {"mode", "regular"}}, {"Report.md", "notes-link.txt", "notes.txt"}},
        {{{"search_content", "quick<and>lazy"}, {"mode", "regular"}}, {"notes-link.txt", "notes.txt"}},
        {{{"search_content", "fox<and><not>lazy"}, {"mode", "regular"}}, {"Report.md"}},
        {{{"search_content", "quick"}, {"mode", "regular"}}, {"notes-link.txt", "notes.txt"}}, // not "quickly_done"
        {{{"search_content", "quick"}, {"mode", "prefix"}}, {"main.cpp", "notes-link.txt", "notes.txt", "util.h"}},
        {{{"search_content", "quartrly"}, {"mode", "fuzzy"}, {"fuzzy_distance", 1}}, {"Report.md"}},
        {{{"search_content", "qarterli"}, {"mode", "fuzzy"}, {"fuzzy_distance", 1}}, {}},
        {{{"search_content", "qarterli"}, {"mode", "fuzzy"}, {"fuzzy_distance", 2}}, {"Report.md"}},
        {{{"search_content", "ret.rn"}, {"mode", "regex"}, {"linear", true}}, {"main.cpp"}},
        {{{"search_content", "br*e"}, {"mode", "wildcard"}, {"linear", true}},
         {"café menu.txt", "notes-link.txt", "notes.txt"}},
        {{{"search_content", "BRÛLÉE"}, {"mode", "regular"}}, {"café menu.txt"}},
        {{{"search_content", ""}, {"mode", "regular"}}, {}},
    };
    for (const auto &c : cases) {
        json body = c.request;
        body["sort_by"] = "file";
        body["sort_asc"] = true;
        auto names = names_of(content(body));
        // Sorting makes this a test of which files match; their order is checked by the sorting
        // test instead.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.request.dump();
    }
}

TEST_F(ContentAndFilesTest, snippetsAreEscapedAndMarkTheMatches)
{
    // The query is in lower case, but the mark must surround "Revenue" as the file spells it. The
    // file's own markup and quotes have to come out as entities, so that <b> is the service's own
    // tag and not text from the file.
    auto page = content({{"search_content", "revenue"}, {"snippet", true}, {"snippet_radius", 60}});
    ASSERT_EQ(page["data"].size(), 1u);
    std::string snippet = page["data"][0]["snippet"];
    EXPECT_NE(snippet.find("<b>Revenue</b>"), std::string::npos) << snippet;
    EXPECT_NE(snippet.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << snippet;
    EXPECT_NE(snippet.find("&amp; &quot;costs&quot;"), std::string::npos) << snippet;
    EXPECT_EQ(snippet.find("<script"), std::string::npos) << snippet;
    EXPECT_GT(page["data"][0]["score"].get<double>(), 0);
    // The radius counts characters on each side of the match: " the " and " dog." are five each.
    // An ellipsis stands at both ends because text remains there, after the match just the final
    // line break.
    auto short_radius = content({{"search_content", "lazy"}, {"snippet", true}, {"snippet_radius", 5}});
    EXPECT_EQ(short_radius["data"][0]["snippet"], "… the <b>lazy</b> dog.…");
    auto without = content({{"search_content", "revenue"}, {"snippet", false}});
    EXPECT_FALSE(without["data"][0].contains("snippet"));
}

TEST_F(ContentAndFilesTest, contentSortsByScoreOrByAFileCondition)
{
    // "the" occurs twice in notes.txt (and its link), once in Report.md; ties go by path.
    auto by_score = content({{"search_content", "the"}, {"sort_by", "score"}, {"sort_asc", false}});
    EXPECT_EQ(names_of(by_score), (std::vector<std::string>{"notes.txt", "notes-link.txt", "Report.md"}));
    EXPECT_GT(by_score["data"][1]["score"].get<double>(), by_score["data"][2]["score"].get<double>());
    auto ascending = content({{"search_content", "the"}, {"sort_by", "score"}, {"sort_asc", true}});
    EXPECT_EQ(names_of(ascending), (std::vector<std::string>{"Report.md", "notes-link.txt", "notes.txt"}));
    // The cut to the best rows comes before counting, so total is 1 and not 3.
    auto top_one = content({{"search_content", "the"}, {"sort_by", "score"}, {"score_top_k", 1}});
    EXPECT_EQ(names_of(top_one), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(top_one["total"], 1);

    // The condition is a file search of its own that supplies the order and a filter for the
    // content hits. Its window, 0 to 1, would cover two files, yet three rows come back, so it
    // does not limit the result.
    json condition = {{"search_content", "*"},
                      {"mode", "wildcard"},
                      {"case_sensitive", false},
                      {"search_by", "name"},
                      {"sort_by", "size"},
                      {"sort_asc", true},
                      {"content_plugin", {""}},
                      {"kind", 0},
                      {"start", 0},
                      {"end", 1}};
    auto by_size = content({{"search_content", "fox"}, {"sort_by", "file"}, {"file_search_condition", condition}});
    EXPECT_EQ(names_of(by_size), (std::vector<std::string>{"notes.txt", "notes-link.txt", "Report.md"}));
    // Reversing the size order moves Report.md to the front, but notes.txt stays ahead of its
    // link, unlike in the score order, where that pair swaps.
    condition["sort_asc"] = false;
    EXPECT_EQ(names_of(content({{"search_content", "fox"}, {"sort_by", "file"}, {"file_search_condition", condition}})),
              (std::vector<std::string>{"Report.md", "notes.txt", "notes-link.txt"}));
    condition["search_content"] = "*.md";
    EXPECT_EQ(names_of(content({{"search_content", "fox"}, {"sort_by", "file"}, {"file_search_condition", condition}})),
              std::vector<std::string>{"Report.md"})
        << "the condition also filters";
    // Both ends of the window are inclusive, so 1 to 1 asks for a single row, while total still
    // counts the three files that match either word.
    auto window = content({{"search_content", "fox<or>quick"}, {"sort_by", "none"}, {"start", 1}, {"end", 1}});
    EXPECT_EQ(window["data"].size(), 1u);
    EXPECT_EQ(window["total"], 3);
}

TEST_F(ContentAndFilesTest, badContentRequestsGet400)
{
    // Each body has one fault: no end, an unknown mode, an unclosed group in the regex, a fuzzy
    // distance of 11, a condition with a number as its text, a snippet flag given as text, and no
    // JSON at all. They bypass content(), which would fill in the missing end.
    for (const char *body :
         {R"({"search_content":"x","start":0})", R"({"search_content":"x","mode":"soundex","start":0,"end":9})",
          R"({"search_content":"(","mode":"regex","start":0,"end":9})",
          R"({"search_content":"x","fuzzy_distance":11,"mode":"fuzzy","start":0,"end":9})",
          R"({"search_content":"x","sort_by":"file","file_search_condition":{"search_content":1},"start":0,"end":9})",
          R"({"search_content":"x","snippet":"yes","start":0,"end":9})", "nonsense"}) {
        auto res = service.post_raw("content_search", body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << body;
        EXPECT_TRUE(json::parse(res->body).contains("error")) << body;
    }
}

TEST_F(ContentAndFilesTest, rulesChooseWhatContentIsSearchable)
{
    // Text-like files inside the roots; docs/leak.txt points outside and is never read.
    EXPECT_EQ(service.ok_json(service.post_raw("content_status", ""))["searchable_files"], 6);
    // The word stands in the file outside the roots that the leak.txt link points to; an empty
    // answer shows that the link was not followed when indexing.
    EXPECT_TRUE(content({{"search_content", "secret"}})["data"].empty());
    auto rules = service.ok_json(service.get("get_rules"));
    EXPECT_EQ(rules, (json{{"rules", json::array()}, {"ext_handler_map", json::array()}}));

    // An unknown search mode, an unknown handler and a rules member that is not a list. Each must
    // be refused with a text that says why.
    json invalid_rules[] = {
        {{"rules", {{{"search_content", "*"}, {"mode", "telepathy"}}}}, {"ext_handler_map", json::array()}},
        {{"rules", json::array()}, {"ext_handler_map", {{{"ext", "md"}, {"handler", "ocr"}}}}},
        {{"rules", "all"}},
    };
    for (const auto &body : invalid_rules) {
        auto res = service.post("write_rules", body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << body.dump();
        EXPECT_FALSE(json::parse(res->body)["error"].get<std::string>().empty());
    }
    // Compares with the reply read before the refused updates, so none of them may be stored even
    // in part.
    EXPECT_EQ(service.ok_json(service.get("get_rules")), rules) << "an invalid update keeps the old rules";

    // Only Markdown files; ".cpp" read through no handler; blank handler rows are ignored.
    json md_only = {
        {"rules", {{{"search_content", "*.md"}, {"mode", "wildcard"}, {"kind", 2}, {"start", 0}, {"end", 9}}}},
        {"ext_handler_map", {{{"ext", "cpp"}, {"handler", "none"}}, {{"ext", ""}, {"handler", ""}}}}};
    // The reply can arrive while indexing is still running, so the counts below are read after
    // waiting for it to end.
    auto started = service.ok_json(service.post("write_rules", md_only));
    wait_for_reindex();
    auto progress = service.ok_json(service.get("write_rules_progress"));
    EXPECT_FALSE(progress["is_running"].get<bool>());
    // A rough check that the time is given in Unix seconds and was really set: 1700000000 lies in
    // November 2023, and zero would fail.
    EXPECT_GT(progress["start_time"].get<long>(), 1700000000);
    EXPECT_EQ(progress["total_file_count"], 1);
    EXPECT_EQ(progress["current_file_count"], 1);
    EXPECT_FALSE(progress["message"].get<std::string>().empty());
    // The count falls from the 6 files seen at the start to the one Markdown file, and a search
    // for "fox", which finds three files without rules, now gives Report.md alone.
    EXPECT_EQ(service.ok_json(service.post_raw("content_status", ""))["searchable_files"], 1);
    EXPECT_EQ(names_of(content({{"search_content", "fox"}})), std::vector<std::string>{"Report.md"});
    EXPECT_EQ(service.ok_json(service.get("get_rules"))["rules"][0]["search_content"], "*.md");
}

TEST_F(ContentAndFilesTest, downloadsServeBytesAndRanges)
{
    auto whole = download(fixture.at("docs/notes.txt"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body.substr(0, 16), "alpha beta gamma");
    EXPECT_EQ(whole->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    // Both ends of a range are inclusive. "alpha " takes bytes 0 to 5, so 6-9 is the four letters
    // of "beta", out of 62 bytes in total.
    auto part = download(fixture.at("docs/notes.txt"), {{"Range", "bytes=6-9"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "beta");
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 6-9/62");
    // The upper-case extension must still give the PNG type, and the size check shows that binary
    // content arrives whole.
    auto image = download(fixture.at("images/photo.PNG"));
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(image->body.size(), 3008u);
    // The path holds a space and a two-byte letter, so it tests that the encoded path is decoded
    // to the same file name.
    auto spaced = download(fixture.at("docs/café menu.txt"));
    EXPECT_EQ(spaced->body, "crème brûlée and coffee\n");
    auto link_inside = download(fixture.at("notes-link.txt"));
    EXPECT_EQ(link_inside->status, 200) << "a link that stays inside the roots is followed";
}

TEST_F(ContentAndFilesTest, downloadRangesAreCutToTheFileSize)
{
    // docs/notes.txt holds 62 bytes.
    struct Case {
        // A Range header, the expected status and Content-Range, and the number of bytes sent. The
        // length is compared for 206 replies only.
        const char *range;
        int status;
        const char *content_range;
        std::size_t length;
    };
    // An end past the file is cut to the last byte: 10 to 61 is 61 - 10 + 1 = 52 bytes. A suffix
    // longer than the file gives the whole file. A start at 62 or later has no byte to send, so
    // the reply is 416 with just the size.
    const Case cases[] = {
        {"bytes=10-999999", 206, "bytes 10-61/62", 52},
        {"bytes=0-61", 206, "bytes 0-61/62", 62},
        {"bytes=61-", 206, "bytes 61-61/62", 1},
        {"bytes=-1000", 206, "bytes 0-61/62", 62},
        {"bytes=62-", 416, "bytes */62", 0}, // the length of a 416 is its error text's
        {"bytes=999999-", 416, "bytes */62", 0},
        {"bytes=999999-1000000", 416, "bytes */62", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        auto res = download(fixture.at("docs/notes.txt"), {{"Range", c.range}});
        ASSERT_TRUE(res) << "the connection must stay usable";
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
        if (c.status == 206) {
            EXPECT_EQ(res->body.size(), c.length);
            EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length));
        }
    }
    // Bytes 0 to 9 are "alpha beta", so the answer begins with the space before "gamma" and runs
    // to the final line break.
    auto tail = download(fixture.at("docs/notes.txt"), {{"Range", "bytes=10-999999"}});
    EXPECT_EQ(tail->body, " gamma\nThe quick brown fox jumps over the lazy dog.\n");
}

TEST_F(ContentAndFilesTest, downloadsOutsideTheRootsAreRefused)
{
    const std::string root = fixture.root.string();
    // Each path comes with the statuses that count as a correct refusal; the relative path may be
    // refused for its form or for its place. Paths inside the root that name no file get 404
    // rather than 403.
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {fixture.outside.string() + "/secret.txt", {403}},
        {root + "/../outside/secret.txt", {403}},
        {root + "/docs/../../outside/secret.txt", {403}},
        {root + "/docs/leak.txt", {403}},   // a link pointing out
        {root + "extra/secret.txt", {403}}, // a sibling whose name starts like the root
        {"/etc/passwd", {403}},
        {"relative/notes.txt", {400, 403}},
        {root + "/docs/missing.txt", {404}},
        {root + "/docs", {404}}, // a folder is not a file
    };
    for (const auto &[path, statuses] : cases) {
        auto res = download(path);
        ASSERT_TRUE(res) << path;
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), res->status), statuses.end())
            << path << " gave " << res->status;
        // Several of these paths contain the word themselves, so this rejects an error text that
        // repeats the path as well as one that leaks the file's content.
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
    }
}

TEST_F(ContentAndFilesTest, launcherGroupsAreKeptWithIcons)
{
    auto empty = service.ok_json(service.get("launcher_groups"));
    EXPECT_EQ(empty["groups"], json::array());
    // One group mixes a file, a folder with a trailing slash and a bare program name; the other
    // has no items. All must come back unchanged and in the same order.
    json groups = {
        {"groups",
         {{{"name", "Work"}, {"items", {fixture.at("docs/notes.txt"), fixture.at("src") + "/", "Notepad.exe"}}},
          {{"name", "Empty"}, {"items", json::array()}}}}};
    service.ok_json(service.post("launcher_groups", groups));
    auto read = service.ok_json(service.get("launcher_groups"));
    EXPECT_EQ(read["groups"], groups["groups"]);
    // Icons are keyed by the item text exactly as it was saved, trailing slash included. The bare
    // name is not a path in the tree and gets no entry, while staying in its group.
    EXPECT_TRUE(read["icons"].contains(fixture.at("docs/notes.txt")));
    EXPECT_TRUE(read["icons"].contains(fixture.at("src") + "/"));
    EXPECT_FALSE(read["icons"].contains("Notepad.exe"));
    std::string png = read["icons"][fixture.at("docs/notes.txt")]["icon_base64"];
    // Eight base64 characters stand for six bytes, which is enough to recognise the start of a
    // PNG.
    EXPECT_EQ(png.substr(0, 8), "iVBORw0K") << "base64 of a PNG signature";
    std::ifstream saved(fixture.state / "launcher_groups.json");
    EXPECT_TRUE(saved.good()) << "kept in the state folder";

    for (const json &bad : {json{{"groups", "Work"}}, json{{"groups", {{{"name", 1}, {"items", json::array()}}}}},
                            json{{"groups", {{{"name", "x"}, {"items", {1, 2}}}}}}}) {
        auto res = service.post("launcher_groups", bad);
        EXPECT_EQ(res->status, 400) << bad.dump();
    }
    // The refused updates must not have replaced the groups saved earlier.
    EXPECT_EQ(service.ok_json(service.get("launcher_groups"))["groups"], groups["groups"]);
}

TEST_F(ContentAndFilesTest, iconsComeInTheOrderOfThePaths)
{
    // The missing path stands between two good ones on purpose: its failure must keep its own
    // place, so that the icon at position 2 still belongs to the third path.
    json body = {{"paths", {fixture.at("images/photo.PNG"), "/no/such/file", fixture.at("docs")}}, {"size", 32}};
    auto icons = service.ok_json(service.post("icons_vec", body))["icons"];
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons[0]["status"], "success");
    EXPECT_EQ(icons[0]["format"], "png");
    EXPECT_NE(icons[1]["status"], "success");
    EXPECT_EQ(icons[2]["status"], "success");
    EXPECT_NE(icons[0]["data"], icons[2]["data"]) << "a folder and an image look different";
    EXPECT_EQ(service.post("icons_vec", {{"paths", "x"}, {"size", 32}})->status, 400);
    EXPECT_EQ(service.post("icons_vec", {{"paths", json::array()}, {"size", 100000}})->status, 400);
}

TEST_F(ContentAndFilesTest, fileActionsAreRecordedNotRun)
{
    std::string file = fixture.at("docs/notes.txt");
    // These three accepted actions are the ones expected in the log below, in this order.
    EXPECT_EQ(service.post("openfile", {{"path", file}, {"work_folder", fixture.at("docs")}, {"admin", true}})->status,
              200);
    EXPECT_EQ(service.get("locate/?path=" + percent_encode(file))->status, 200);
    EXPECT_EQ(service.post("clipboard", {{"files", {file}}, {"operation", 2}})->status, 200);

    // A well-formed request for a file that does not exist gets 404, while a bad operation, a path
    // of the wrong type or no path at all gets 400.
    EXPECT_EQ(service.post("openfile", {{"path", "/no/such/file"}, {"work_folder", ""}, {"admin", false}})->status,
              404);
    auto missing_clip = service.post("clipboard", {{"files", {"/no/such/file"}}, {"operation", 1}});
    EXPECT_EQ(missing_clip->status, 404);
    EXPECT_TRUE(json::parse(missing_clip->body).contains("message")) << "the client shows the clipboard's message";
    EXPECT_EQ(service.post("clipboard", {{"files", {file}}, {"operation", 3}})->status, 400);
    EXPECT_EQ(service.post("openfile", {{"path", 7}})->status, 400);
    EXPECT_EQ(service.get("locate/")->status, 400);

    // The log has one JSON object on each line. Five requests above were refused, so exactly three
    // entries prove that a refused action is not recorded.
    std::ifstream log(fixture.state / "actions.jsonl");
    std::vector<json> actions;
    for (std::string line; std::getline(log, line);) actions.push_back(json::parse(line));
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0]["action"], "open");
    EXPECT_EQ(actions[0]["admin"], true);
    EXPECT_EQ(actions[0]["work_folder"], fixture.at("docs"));
    EXPECT_EQ(actions[1]["action"], "locate");
    EXPECT_EQ(actions[1]["path"], file);
    // Operation 2 of the clipboard request is recorded as a cut.
    EXPECT_EQ(actions[2]["action"], "cut");
    EXPECT_EQ(actions[2]["files"], json::array({file}));
}

} // namespace
} // namespace qm::test
