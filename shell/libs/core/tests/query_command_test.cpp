/*
 * Checks the query command from its arguments to its output. parseQueryArguments yields
 * QueryArguments or a UsageError; printQueryAnswer writes rows to one stream and errors to the
 * other, and returns the exit status. The last step sends rows through encodeAnswer and
 * parseAnswer.
 */
#include "core/query_command.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quillmere;

TEST(QueryArguments, parsedOrRefused)
{
    using Args = std::vector<std::string_view>;
    struct Case {
        Args args;
        std::string text;
        int limit;
        bool json;
    };
    // Without --limit the limit is 20, and 100000 is cut to 1000. Words that are not options are
    // joined with one space, and after "--" even "--json" is text. From the escape sequence only
    // the ESC byte goes, so "[31m" stays.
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
        // The message is evaluated only when the assertion fails, which is when the variant holds
        // a UsageError.
        ASSERT_TRUE(std::holds_alternative<QueryArguments>(parsed)) << std::get<UsageError>(parsed).message;
        const auto &args = std::get<QueryArguments>(parsed);
        EXPECT_EQ(args.text, c.text);
        EXPECT_EQ(args.limit, c.limit);
        EXPECT_EQ(args.json, c.json);
    }
    // The text "\x01" is empty once its control character is dropped, so it counts as missing. A
    // limit must be a number to its last character: "5x" is refused, not read as 5.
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

TEST(QueryOutput, linesJsonAndExitStatuses)
{
    // The first time counts 100 ns steps since 1601 and prints as 2024-01-01T00:00:00Z. The second
    // cannot be converted, so the JSON output shows null.
    const std::vector<QueryRow> rows{{"a.txt", "local", "/d/a.txt", 12, "133485408000000000", false},
                                     {"b", "remote", "/d/b", 0, "not a time", true}};
    std::ostringstream out, err;
    EXPECT_EQ(printQueryAnswer(rows, false, out, err), QueryDone);
    EXPECT_EQ(out.str(), "/d/a.txt\n/d/b\n");

    // Empties the buffer so that the next comparison sees the output of one call.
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
    // The time travels as plain text, so even one that cannot be converted comes back unchanged.
    EXPECT_EQ(std::get<std::vector<QueryRow>>(*back)[1].modified, "not a time");
}
