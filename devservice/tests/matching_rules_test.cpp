// The matching and scoring rules of devservice/README.md checked over a tree of awkward names and contents:
// flags used together, punctuation beside wildcards, accented Greek capitals, multi-byte letters in fuzzy
// distances, scores of and-queries and fuzzy hits, and names that are not UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "service_harness.h"

namespace qm::test {
namespace {

// The tests below expect one of these for each byte that cannot be decoded, so a name with two
// such bytes shows it twice.
const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// GoogleTest builds a fresh fixture object per test, so every test gets its own tree, state folder
// and service process. Member order matters: the service's arguments read the paths of tree and
// state, so both must exist first. Destruction runs in reverse, so the process has ended before
// its folders are deleted.
class MatchingRulesTest : public testing::Test {
protected:
    TempDir tree = make_tree();
    TempDir state;
    ServiceProcess service{
        {"--root", (tree.path() / "root").string(), "--password", "secret", "--state-dir", state.path().string()}};
    // post() sends the token kept by login(), whose default password must equal the one passed
    // with --password above.
    void SetUp() override { service.login(); }

    static TempDir make_tree()
    {
        TempDir dir;
        // File-name cases; their contents hold none of the words searched below.
        for (const char *name : {"lib", "libffi.so.8", "lib.rs", "my lib", "zlib", "why?.txt", "why!.txt",
                                 "Έγγραφο.odt", "Ώρα.log", "ΌΡΟΙ.md"})
            dir.write(std::string("root/names/") + name, "");
        // Scoring: "alpha" in three files, "beta" in one; "naive" spelled plainly and with a diaeresis.
        dir.write("root/words/a.txt", "alpha beta\n");
        dir.write("root/words/b.txt", "alpha\n");
        dir.write("root/words/c.txt", "alpha\n");
        dir.write("root/words/plain.txt", "a naive plan\n");
        // \xC3\xAF is ï in UTF-8: one character but two bytes, which is what the fuzzy distance
        // test relies on.
        dir.write("root/words/accented.txt", "a na\xC3\xAFve plan\n");
        // Linux allows any bytes in a name: Latin-1 "été", and Latin-1 text inside.
        dir.write("root/latin/report-\xE9t\xE9.txt", "caf\xE9 cr\xE8me latin1\n");
        return dir;
    }

    // Fills in the window when the caller gives none, since the service refuses a search body
    // without start and end. The end is inclusive, so 0 to 99 asks for up to a hundred rows, more
    // than this tree holds.
    json post(const char *endpoint, json body)
    {
        if (!body.contains("start")) body["start"] = 0;
        if (!body.contains("end")) body["end"] = 99;
        return service.ok_json(service.post(endpoint, body));
    }
    // Takes the reply's order out of the comparison. The sort is by byte, so expected lists must
    // be written that way: "lib.rs" before "libffi.so.8" because '.' is less than 'f', and
    // "why!.txt" before "why?.txt".
    std::vector<std::string> sorted_names(const char *endpoint, json body)
    {
        auto names = names_of(post(endpoint, std::move(body)));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(MatchingRulesTest, nameFlagsCombineAsTheReadmeSays)
{
    using V = std::vector<std::string>;
    struct Case {
        const char *what;
        json request;
        V names;
    };
    // The lib cases show how whole word narrows the other flags: libffi.so.8 drops out of the
    // prefix hits because its lib runs on into another letter, while the dot in lib.rs ends the
    // word. In the same way zlib leaves the suffix hits and "my lib" stays. The term "*y.txt"
    // finds nothing by itself because both candidates have a mark between the y and the dot.
    const std::vector<Case> cases = {
        {"prefix",
         {{"search_content", "lib"}, {"wildcard_param", {{"match_prefix", true}}}},
         {"lib", "lib.rs", "libffi.so.8"}},
        {"prefix and whole word",
         {{"search_content", "lib"}, {"wildcard_param", {{"match_prefix", true}, {"match_whole_word", true}}}},
         {"lib", "lib.rs"}},
        {"suffix",
         {{"search_content", "lib"}, {"wildcard_param", {{"match_suffix", true}}}},
         {"lib", "my lib", "zlib"}},
        {"suffix and whole word",
         {{"search_content", "lib"}, {"wildcard_param", {{"match_suffix", true}, {"match_whole_word", true}}}},
         {"lib", "my lib"}},
        {"both and whole word",
         {{"search_content", "lib"},
          {"wildcard_param", {{"match_prefix", true}, {"match_suffix", true}, {"match_whole_word", true}}}},
         {"lib"}},
        {"wildcard without ignoring punctuation", {{"search_content", "*y.txt"}}, {}},
        {"wildcard ignoring punctuation, any mark",
         {{"search_content", "*y.txt"}, {"wildcard_param", {{"ignore_punctuation", true}}}},
         {"why!.txt", "why?.txt"}},
        {"question mark still a wildcard in the term",
         {{"search_content", "wh?.txt"}, {"wildcard_param", {{"ignore_punctuation", true}}}},
         {"why!.txt", "why?.txt"}},
        {"accented Greek capital, lower-case term", {{"search_content", "έγγραφο"}}, {"Έγγραφο.odt"}},
        {"accented Greek capital, upper-case term", {{"search_content", "ΈΓΓΡΑΦΟ"}}, {"Έγγραφο.odt"}},
        {"omega with tonos", {{"search_content", "ώρα"}}, {"Ώρα.log"}},
        {"omicron with tonos", {{"search_content", "όροι"}}, {"ΌΡΟΙ.md"}},
        {"Greek case-sensitive", {{"search_content", "έγγραφο"}, {"case_sensitive", true}}, {}},
    };
    for (const auto &c : cases) EXPECT_EQ(sorted_names("search", c.request), c.names) << c.what;
}

TEST_F(MatchingRulesTest, fuzzyDistancesCountCharactersNotBytes)
{
    using V = std::vector<std::string>;
    json fuzzy = {{"mode", "fuzzy"}, {"sort_by", "none"}};
    // Works on a copy of the shared fuzzy body, so one call's term and distance do not leak into
    // the next.
    auto with = [&](const char *text, int distance) {
        json body = fuzzy;
        body.update({{"search_content", text}, {"fuzzy_distance", distance}});
        return sorted_names("content_search", body);
    };
    // Turning i into ï replaces one character, which distance 1 allows. Counted in bytes it would
    // be one replacement and one insertion, and accented.txt would be missing. The next check is
    // the same step in the other direction.
    EXPECT_EQ(with("naive", 1), (V{"accented.txt", "plain.txt"}));
    EXPECT_EQ(with("naïve", 1), (V{"accented.txt", "plain.txt"}));
}

TEST_F(MatchingRulesTest, scoresFollowTheReadmeFormula)
{
    // N is read from the service instead of being written down here, so the expected scores follow
    // whatever the service counts as searchable. The check after it asks for at least the five
    // files under words.
    const double files = service.ok_json(service.post_raw("content_status", ""))["searchable_files"].get<double>();
    ASSERT_GE(files, 5);
    // ln(1 + N / n), so rarer terms weigh more: with N = 5, a term in one file gives ln 6, about
    // 1.79, and a term in three gives about 0.98.
    auto idf = [&](double with_term) { return std::log(1 + files / with_term); };
    // A missing row is recorded as a failure and scored 0, which cannot pass the comparisons below
    // because idf is above zero.
    auto score_of = [](const json &page, const std::string &name) {
        for (const auto &row : page["data"])
            if (row["name"] == name) return row["score"].get<double>();
        ADD_FAILURE() << name << " not found in " << page.dump();
        return 0.0;
    };

    // An and-query: each term weighs by the files that hold it, not by the hits that hold it.
    auto both = post("content_search", {{"search_content", "alpha<and>beta"}});
    ASSERT_EQ(names_of(both), std::vector<std::string>{"a.txt"});
    // Each term occurs once in a.txt, so its occurrence factor is 1 + ln 1 = 1. If terms were
    // weighed by the hits, of which there is one, the sum would be 2 * idf(1).
    EXPECT_NEAR(score_of(both, "a.txt"), idf(3) + idf(1), 1e-4);

    // Occurrences: 1 + ln n from one on; a fuzzy hit below one counts as its weight 1 / (1 + distance).
    auto fuzzy = post("content_search", {{"search_content", "naive"}, {"mode", "fuzzy"}, {"fuzzy_distance", 1}});
    // Compared unsorted on purpose, because the ranking is part of what is tested.
    EXPECT_EQ(names_of(fuzzy), (std::vector<std::string>{"plain.txt", "accented.txt"})) << "the exact hit first";
    // Both files match, so both use idf(2). The exact hit has distance 0 and weight 1 / (1 + 0) =
    // 1; the accented one has distance 1 and weight 1 / 2.
    EXPECT_NEAR(score_of(fuzzy, "plain.txt"), 1.0 * idf(2), 1e-4);
    EXPECT_NEAR(score_of(fuzzy, "accented.txt"), 0.5 * idf(2), 1e-4);
}

TEST_F(MatchingRulesTest, namesAndTextsThatAreNotUtf8AreShownWithReplacementCharacters)
{
    const std::string shown = "report-" + kReplacement + "t" + kReplacement + ".txt";
    for (const char *endpoint : {"search", "quick_launcher"}) {
        auto res = service.post(endpoint, {{"search_content", "report"}, {"start", 0}, {"end", 9}});
        ASSERT_TRUE(res);
        // The status is asserted before parsing, so an error reply is printed as it came. Parsing
        // is a check of its own: the JSON library throws on text that is not valid UTF-8.
        ASSERT_EQ(res->status, 200) << endpoint << ": " << res->body;
        auto page = json::parse(res->body);
        ASSERT_EQ(page["data"].size(), 1u) << endpoint;
        EXPECT_EQ(page["data"][0]["name"], shown) << endpoint;
        EXPECT_EQ(page["data"][0]["full_path"], (tree.path() / "root/latin").string() + "/" + shown) << endpoint;
    }
    // The match count must equal the rows returned, so a name that is not UTF-8 may not be counted
    // and then dropped from the page.
    auto all = post("search", {{"search_content", ""}});
    EXPECT_EQ(all["total"], all["data"].size()) << "a search over everything answers too";

    auto content = post("content_search", {{"search_content", "latin1"}, {"snippet", true}});
    ASSERT_EQ(names_of(content), std::vector<std::string>{shown});
    // The trailing space stands where the file has its newline.
    EXPECT_EQ(content["data"][0]["snippet"], "caf" + kReplacement + " cr" + kReplacement + "me <b>latin1</b> ");
}

} // namespace
} // namespace qm::test
