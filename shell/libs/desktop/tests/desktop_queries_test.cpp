/*
 * Checks the query round trip between the shell and the page: what event a query sends, which
 * answers are accepted, and what happens when none comes. The page is played by the tests, which
 * read the recorded events and call answer() themselves. The timeout tests run a real event loop
 * against real time, so the last one takes about three seconds.
 */
#include "desktop_queries.h"
#include "window_fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

using namespace quillmere;
using namespace std::chrono_literals;
using quillmere::testing_fakes::RecordingEvents;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Runs the event loop until the answer is there or 5 s have passed.
void waitFor(const std::optional<QueryAnswer> &answer)
{
    QElapsedTimer clock;
    clock.start();
    while (!answer && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// QCoreApplication keeps references to argc and argv, so they are globals that live as long as it
// does. The application must exist before a test can run the event loop.
int argc = 1;
char name[] = "desktop_queries_test";
char *argv[] = {name, nullptr};
QCoreApplication app(argc, argv);

} // namespace

TEST(DesktopQueries, oneEventOutOneAnswerBack)
{
    RecordingEvents events;
    DesktopQueries queries(events);
    std::optional<QueryAnswer> answer;
    // The literal is split because "\x01b" would be read as a single hex escape. The expected text
    // "abc" shows that control characters, the newline included, are removed.
    queries.ask("a\x01"
                "b\nc",
                7, [&](const QueryAnswer &a) { answer = a; });
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].first, "desktop-query");
    EXPECT_EQ(events.sent[0].second, R"({"id":1,"limit":7,"text":"abc"})");

    // Answers for other ids, or that cannot be read, are refused and leave the query pending.
    EXPECT_EQ(queries.answer(object(R"({"id":2,"rows":[]})")), QJsonValue(false));
    EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":"no"})")), QJsonValue(false));
    EXPECT_FALSE(answer);

    EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":[{"name":"a","full_path":"/a"}]})")), QJsonValue(true));
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<std::vector<QueryRow>>(*answer).at(0).fullPath, "/a");
    // Answered once only.
    EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":[]})")), QJsonValue(false));
}

// Asks a query that the page never answers; the answer and when it came.
struct Unanswered {
    std::optional<QueryAnswer> answer;
    qint64 elapsedMs = 0;
};
Unanswered askUnanswered(DesktopQueries &queries)
{
    Unanswered result;
    QElapsedTimer clock;
    clock.start();
    queries.ask("x", 1, [&](const QueryAnswer &a) { result.answer = a; });
    waitFor(result.answer);
    result.elapsedMs = clock.elapsed();
    return result;
}

TEST(DesktopQueries, anUnansweredQueryFailsAfterTheLimitAndALateAnswerIsRefused)
{
    RecordingEvents events;
    // A short limit keeps this test quick; the next one covers the default.
    DesktopQueries queries(events, 200ms);
    const auto [answer, elapsedMs] = askUnanswered(queries);
    ASSERT_TRUE(answer);
    EXPECT_GE(elapsedMs, 200);
    const auto &error = std::get<QueryError>(*answer);
    EXPECT_EQ(error.kind, QueryFailure::ServiceFailed);
    EXPECT_NE(error.message.find("did not answer"), std::string::npos);
    // The timeout has used up id 1, so even a well-formed answer to it is refused.
    EXPECT_EQ(queries.answer(object(R"({"id":1,"rows":[]})")), QJsonValue(false));
}

TEST(DesktopQueries, theLimitIsThreeSecondsByDefault)
{
    RecordingEvents events;
    DesktopQueries queries(events);
    const auto [answer, elapsedMs] = askUnanswered(queries);
    ASSERT_TRUE(answer);
    // The default limit must stay below the 5 s that waitFor() allows, or there would be no answer
    // to look at.
    EXPECT_GE(elapsedMs, 3000);
    EXPECT_NE(std::get<QueryError>(*answer).message.find("within 3 s"), std::string::npos);
}
