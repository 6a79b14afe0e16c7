/*
 * Runs the query command end to end against an instance server in the same process and checks its
 * exit status, standard output and standard error. The command blocks on a thread of its own while
 * the test's thread turns the main loop that serves the socket. The two sides meet through
 * XDG_RUNTIME_DIR, so a test points it at a temporary folder before anything listens or connects.
 */
#include "desktop/desktop_queries.h"
#include "desktop/instance_socket.h"

#include "core/query_answers.h"
#include "core/query_command.h"
#include "glib_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

using namespace quillmere;
using namespace std::chrono_literals;
using namespace quillmere::testing_glib;

namespace {

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `quillmere query ARGS` on a thread of its own, as a second process would, while the main loop serves the
// instance; its standard output and error are captured.
CommandRun runQuery(const std::vector<std::string_view> &arguments)
{
    CommandRun run;
    // The command's thread fills run without a lock. That works because run is read only after the
    // join.
    std::atomic<bool> done = false;
    std::thread command([&] {
        std::ostringstream out;
        std::ostringstream err;
        // std::cout and std::cerr belong to the whole process, so their old buffers go back before
        // the local streams are destroyed; otherwise later output would go through a dangling
        // pointer.
        auto *oldOut = std::cout.rdbuf(out.rdbuf());
        auto *oldErr = std::cerr.rdbuf(err.rdbuf());
        run.status = runQueryCommand(arguments);
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
        run.out = out.str();
        run.err = err.str();
        done = true;
    });
    // The loop has to turn before the join: joining first would block the thread that serves the
    // command's query.
    runLoopUntil([&] { return done.load(); }, 15s);
    command.join();
    return run;
}

// An instance that answers queries as a logged-in page would, or fails them by their text.
struct AnsweringInstance {
    // Declared before the server, along with asked, because the server's handler and log refer to
    // them and members are destroyed in reverse order.
    std::ostringstream log;
    std::vector<QueryRequest> asked;
    InstanceServer server{[this](const InstanceRequest &request, const InstanceServer::Reply &reply) {
                              // std::get throws for any other kind of request, so this instance
                              // can serve queries only.
                              const auto &query = std::get<QueryRequest>(request);
                              asked.push_back(query);
                              if (query.text == "logged-out")
                                  return reply(encodeAnswer(QueryError{QueryFailure::NotLoggedIn, ""}));
                              if (query.text == "fail")
                                  return reply(encodeAnswer(QueryError{QueryFailure::ServiceFailed, "boom"}));
                              if (query.text == "garbage") return reply("not an answer");
                              std::vector<QueryRow> rows{
                                  {"report.pdf", "files", "/tree/report.pdf", 10, "133485408000000000", false},
                                  {"reports", "files", "/tree/reports", 0, "", true}};
                              // The minimum keeps resize from padding with empty rows: a limit of
                              // 20 leaves both rows, a limit of 1 leaves only report.pdf.
                              rows.resize(std::min<std::size_t>(rows.size(), static_cast<std::size_t>(query.limit)));
                              reply(encodeAnswer(rows));
                          },
                          log};
};

} // namespace

TEST(QueryCommand, printsTheRunningInstancesRowsOrWhyNot)
{
    TemporaryFolder runtime;
    ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", runtime.path());
    AnsweringInstance instance;
    ASSERT_TRUE(instance.server.listen(instanceSocketPlace().path));

    const struct {
        std::vector<std::string_view> arguments;
        int status;
        std::string out;
        std::string errStart;
    } cases[] = {
        {{"report"}, QueryDone, "/tree/report.pdf\n/tree/reports\n", ""},
        {{"--json", "report", "--limit", "1"},
         QueryDone,
         R"({"name":"report.pdf","server_name":"files","full_path":"/tree/report.pdf","size":10,)"
         R"("modified":"2024-01-01T00:00:00Z","folder":false})"
         "\n",
         ""},
        {{"logged-out"}, QueryNotLoggedIn, "", "quillmere: not logged in"},
        {{"fail"}, QueryFailed, "", "quillmere: the service failed: boom\n"},
        {{"garbage"}, QueryFailed, "", "quillmere: the running instance gave no answer\n"},
        {{}, QueryUsage, "", "quillmere: "},
        {{"x", "--colour"}, QueryUsage, "", "quillmere: "},
    };
    for (const auto &c : cases) {
        const CommandRun run = runQuery(c.arguments);
        const std::string name = c.arguments.empty() ? "(none)" : std::string(c.arguments[0]);
        EXPECT_EQ(run.status, c.status) << name << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << name;
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << name;
        // An empty errStart matches any text as a prefix, so these cases need a separate check
        // that nothing was printed.
        if (c.errStart.empty()) {
            EXPECT_EQ(run.err, "") << name;
        }
    }
    // Queries are recorded in the order of the cases. The first gave no --limit, so 20 is the
    // default; the second passed 1.
    ASSERT_GE(instance.asked.size(), 2u);
    EXPECT_EQ(instance.asked[0].limit, 20);
    EXPECT_EQ(instance.asked[1].limit, 1);
    EXPECT_EQ(instance.log.str(), "");
}

TEST(QueryCommand, saysSoWhenNoInstanceRuns)
{
    TemporaryFolder runtime;
    ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", runtime.path());
    const CommandRun run = runQuery({"report"});
    EXPECT_EQ(run.status, QueryNoInstance);
    EXPECT_EQ(run.err, "quillmere: no running instance; start Quillmere and log in first\n");
}
