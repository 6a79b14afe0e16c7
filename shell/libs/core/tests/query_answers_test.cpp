/*
 * Checks that parsePageAnswer turns the page's JSON into an id with either rows or a QueryError,
 * and returns an empty result for malformed input.
 */
#include "core/query_answers.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(PageAnswer, rowsErrorsAndMalformedAnswers)
{
    // The time may arrive as a string or as a number; both end up as the same digits in a string.
    // The second row has no server_name and no size and is still accepted.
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

    // In turn: no id, a negative id, neither rows nor error, rows that are no array, a row without
    // full_path, and a top level that is no object.
    for (const char *bad : {R"({"rows":[]})", R"({"id":-1,"rows":[]})", R"({"id":1})", R"({"id":1,"rows":{}})",
                            R"({"id":1,"rows":[{"name":"no path"}]})", "[]"})
        EXPECT_FALSE(parsePageAnswer(bad)) << bad;
}
