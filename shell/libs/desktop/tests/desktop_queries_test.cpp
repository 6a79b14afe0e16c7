/*
 * Tests DesktopQueries with the test itself in the page's place: ask() leaves an event in
 * RecordingEvents, and answer() is handed JSON carrying that event's id. The time limit tests run
 * the GLib main loop, because the limits fire there.
 */
#include "desktop/desktop_queries.h"

#include "glib_test_support.h"
#include "window_fakes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillmere;
using namespace std::chrono_literals;
using quillmere::testing_fakes::RecordingEvents;
using quillmere::testing_glib::runLoopUntil;

namespace {

nlohmann::json object(const char *json)
{
    return nlohmann::json::parse(json);
}

} // namespace

TEST(DesktopQueries, oneEventOutOneAnswerBack)
{
    RecordingEvents events;
    DesktopQueries queries(events);
    std::optional<QueryAnswer> answer;
    // The literal is split because "\x01b" would be read as one hex escape. Both control
    // characters are gone from the text in the event.
    queries.ask("a\x01"
                "b\nc",
                7, [&](const QueryAnswer &a) { answer = a; });
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].first, "desktop-query");
    EXPECT_EQ(events.sent[0].second, R"({"id":1,"limit":7,"text":"abc"})");

    // Answers for other ids, or that cannot be read, are refused and leave the query pending.
    EXPECT_EQ(queries.answer(object(R"({"id":2,"rows":[]})")), nlohmann::json(false));
    EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":"no"})")), nlohmann::json(false));
    EXPECT_FALSE(answer);

    // Id 1 is still accepted here, which shows that the two refusals did not use up the query.
    EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":[{"name":"a","full_path":"/a"}]})")), nlohmann::json(true));
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<std::vector<QueryRow>>(*answer).at(0).fullPath, "/a");
    // Answered once only.
    EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":[]})")), nlohmann::json(false));
}

// Asks a query that the page never answers; the answer and when it came.
struct Unanswered {
    std::optional<QueryAnswer> answer;
    std::chrono::milliseconds elapsed{0};
};
// The callback writes into the local `result`, so the loop has to run before returning. It gives
// up after its default of 5 s, and the answer then stays empty for the caller's ASSERT_TRUE.
Unanswered askUnanswered(DesktopQueries &queries)
{
    Unanswered result;
    const auto start = std::chrono::steady_clock::now();
    queries.ask("x", 1, [&](const QueryAnswer &a) {
        result.answer = a;
        result.elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    });
    runLoopUntil([&] { return result.answer.has_value(); });
    return result;
}

TEST(DesktopQueries, anUnansweredQueryFailsAfterTheLimitAndALateAnswerIsRefused)
{
    RecordingEvents events;
    DesktopQueries queries(events, 200ms);
    const auto [answer, elapsed] = askUnanswered(queries);
    ASSERT_TRUE(answer);
    EXPECT_GE(elapsed, 200ms);
    const auto &error = std::get<QueryError>(*answer);
    EXPECT_EQ(error.kind, QueryFailure::ServiceFailed);
    EXPECT_NE(error.message.find("did not answer"), std::string::npos);
    // Running out of time already ended query 1, so its id is no longer known.
    EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":[]})")), nlohmann::json(false));
}

TEST(DesktopQueries, theLimitIsThreeSecondsByDefault)
{
    RecordingEvents events;
    DesktopQueries queries(events);
    // Really waits the three seconds, which fit within the 5 s of runLoopUntil.
    const auto [answer, elapsed] = askUnanswered(queries);
    ASSERT_TRUE(answer);
    EXPECT_GE(elapsed, 3000ms);
    EXPECT_NE(std::get<QueryError>(*answer).message.find("within 3 s"), std::string::npos);
}

TEST(DesktopQueries, anAnsweredQueryLeavesNoTimeLimitRunningAndNeitherDoesAGoneOne)
{
    RecordingEvents events;
    int answers = 0;
    {
        DesktopQueries queries(events, 50ms);
        queries.ask("x", 1, [&](const QueryAnswer &) { ++answers; });
        EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":[]})")), nlohmann::json(true));
        // Still pending when the block ends and destroys `queries`; its callback must be dropped
        // uncalled, so the count stays at the one answer for "x".
        queries.ask("y", 1, [&](const QueryAnswer &) { ++answers; });
    }
    // Neither the answered query's limit nor the dropped one's fires later.
    quillmere::testing_glib::runLoopFor(150ms);
    EXPECT_EQ(answers, 1);
}
