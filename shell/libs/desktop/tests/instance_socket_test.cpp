/*
 * Tests the instance socket, its client side and the start lock with real Unix sockets, files and
 * processes in temporary folders. The server works on the GLib main loop of the test's thread,
 * while the client calls block. A client of a live server therefore runs on a second thread or in
 * a forked child, and the test thread runs the loop until it has finished. Instance joins a server
 * with its log and received requests, and holds back query replies so that a test decides when, or
 * whether, they are sent.
 */
#include "desktop/instance_socket.h"

#include "glib_test_support.h"

#include <gio/gunixsocketaddress.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace quillmere;
using namespace std::chrono_literals;
using quillmere::testing_glib::runLoopFor;
using quillmere::testing_glib::runLoopUntil;
using quillmere::testing_glib::ScopedEnvironment;
using quillmere::testing_glib::TemporaryFolder;

namespace {

// Uses lstat, so a symbolic link is not followed. A path that does not exist gives 0, which the
// tests also use to see that a file is gone.
mode_t modeOf(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Runs `work` on a thread of its own, as another process would, while the main loop serves the server.
template <typename Work>
auto whileServing(Work work)
{
    // An optional, so that the result type needs no default constructor. It is read after the
    // join, when the thread has surely written it.
    std::optional<decltype(work())> result;
    std::atomic<bool> done = false;
    std::thread client([&] {
        result = work();
        done = true;
    });
    // The limit ends just the loop; the join below still waits for the thread. `work` therefore
    // needs time limits of its own, such as the 5 s default of exchangeServed.
    runLoopUntil([&] { return done.load(); }, 15s);
    client.join();
    return *result;
}

Exchange exchangeServed(const std::string &path, const std::string &line, int timeoutMs = 5000)
{
    return whileServing([&] { return exchangeWithInstance(path, line, timeoutMs); });
}

// Sends raw bytes and closes the sending side; answers everything received until the server closes. Blocking.
std::string rawExchange(const std::string &path, const std::string &bytes)
{
    GObjectPtr<GSocket> socket(
        g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
    // In seconds, for each blocking call, so a server that stays silent cannot hang the client
    // thread for good.
    g_socket_set_timeout(socket.get(), 10);
    // A text of its own, so that a failed connection is not mistaken for a server that closed
    // without a reply.
    if (!g_socket_connect(socket.get(), address.get(), nullptr, nullptr)) return std::string("no connection");
    // A send may take just part of the bytes. An error ends the loop without failing, since the
    // server may refuse and close before it has read everything, and its reply is still wanted.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const gssize n = g_socket_send(socket.get(), bytes.data() + sent, bytes.size() - sent, nullptr, nullptr);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // Closes the sending direction alone: the server sees the end of the input, and the reply can
    // still be read.
    g_socket_shutdown(socket.get(), FALSE, TRUE, nullptr);
    std::string received;
    char chunk[4096];
    gssize n = 0;
    // Ends at 0, when the server has closed, and on an error alike; what came before is returned.
    while ((n = g_socket_receive(socket.get(), chunk, sizeof chunk, nullptr, nullptr)) > 0)
        received.append(chunk, static_cast<std::size_t>(n));
    return received;
}

std::string sendRaw(const std::string &path, const std::string &bytes)
{
    return whileServing([&] { return rawExchange(path, bytes); });
}

// A socket file as a crashed instance leaves it: bound, then the process gone without removing it.
void leaveStaleSocket(const std::string &path)
{
    GObjectPtr<GSocket> socket(
        g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
    // Bound but never listening, so the path exists and connecting to it is refused.
    ASSERT_TRUE(g_socket_bind(socket.get(), address.get(), FALSE, nullptr));
    // Closing the descriptor does not remove the file, which is what makes the socket stale.
    g_socket_close(socket.get(), nullptr);
    ASSERT_TRUE(S_ISSOCK(modeOf(path)));
}

// A running instance: answers window requests with {"ok":true} and keeps the replies of queries unsent.
struct Instance {
    // The order of the members matters: `path` is built from `folder`, and `server` comes last, so
    // it is destroyed first, while the log and the lists that its handler uses still exist. The
    // handler captures `this`, so an Instance must stay where it was made.
    TemporaryFolder folder;
    std::string path = folder / "quillmere-instance";
    std::ostringstream log;
    std::vector<InstanceRequest> requests;
    std::vector<InstanceServer::Reply> heldReplies;
    InstanceServer server{[this](const InstanceRequest &request, InstanceServer::Reply reply) {
                              requests.push_back(request);
                              if (std::holds_alternative<QueryRequest>(request))
                                  heldReplies.push_back(std::move(reply));
                              else
                                  reply(R"({"ok":true})");
                          },
                          log};
};

} // namespace

TEST(InstanceSocketPlace, theRuntimeFolderElseAPrivateFolderOfOurs)
{
    TemporaryFolder runtime;
    TemporaryFolder temporary;
    ScopedEnvironment env;
    // Leads the fallback into a folder of this test, so that the user's real one is neither used
    // nor changed.
    env.set("TMPDIR", temporary.path());
    const std::string ours = temporary / ("quillmere-" + std::to_string(::getuid()));

    env.set("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_EQ(instanceSocketPlace().path, runtime / "quillmere-instance");

    // The variable is in turn unset, empty and naming a missing folder. The cast gives all three
    // list elements one type, which the loop needs.
    for (const char *unusable : {static_cast<const char *>(nullptr), "", "/nonexistent/runtime"}) {
        env.set("XDG_RUNTIME_DIR", unusable);
        const SocketPlace place = instanceSocketPlace();
        EXPECT_EQ(place.path, ours + "/quillmere-instance") << (unusable ? unusable : "unset");
        // The mask keeps the permission and special bits and drops the file type. The first pass
        // creates the folder, and the later ones must accept it as it is.
        EXPECT_EQ(modeOf(ours) & 07777, 0700u);
    }

    // A folder of that name that others may enter is not used.
    ASSERT_EQ(::chmod(ours.c_str(), 0755), 0);
    // XDG_RUNTIME_DIR still names the missing folder from the last pass, so this call goes to the
    // fallback again.
    const SocketPlace refused = instanceSocketPlace();
    EXPECT_EQ(refused.path, "");
    EXPECT_EQ(refused.error, ours + " is not a folder of this user with mode 0700");
}

TEST(InstanceServer, answersOneRequestLinePerConnectionWithOneLine)
{
    Instance instance;
    ASSERT_TRUE(instance.server.listen(instance.path));
    EXPECT_EQ(modeOf(instance.path) & 0777, 0600u);
    EXPECT_TRUE(whileServing([&] { return instanceIsRunning(instance.path); }));

    const Exchange exchange = exchangeServed(instance.path, encodeRequest(RouteRequest{"/settings"}));
    EXPECT_EQ(exchange.outcome, ExchangeOutcome::Answered);
    EXPECT_EQ(exchange.reply, R"({"ok":true})");
    // The probe by instanceIsRunning connected as well, but it counts as no request.
    ASSERT_EQ(instance.requests.size(), 1u);
    EXPECT_EQ(std::get<RouteRequest>(instance.requests[0]).path, "/settings");
    // Bytes after the first line are not read as a second request.
    EXPECT_EQ(sendRaw(instance.path, encodeRequest(ShowRequest{}) + "\n" + encodeRequest(ShowRequest{}) + "\n"),
              "{\"ok\":true}\n");
    // One more than before, although two lines were sent on the second connection.
    EXPECT_EQ(instance.requests.size(), 2u);
    EXPECT_EQ(instance.log.str(), "");
}

TEST(InstanceServer, refusesWhatIsNotARequestByReasonOnlyAndGoesOn)
{
    Instance instance;
    ASSERT_TRUE(instance.server.listen(instance.path));
    // Each case pairs the bytes sent with the exact log line. The "secret" parts must not turn up
    // in the log, which the comparison for equality proves.
    const struct {
        std::string bytes;
        const char *logged;
    } cases[] = {
        {"secret-garbage\n", "Instance socket: refused a message that is not a JSON object\n"},
        {R"({"command":"delete","path":"/secret"})"
         "\n",
         "Instance socket: refused an unknown command\n"},
        {R"({"command":"route","path":"/secret"})"
         "\n",
         "Instance socket: refused a route that the interface does not have\n"},
        // Refused once more than 64 KiB came without a newline, without waiting for one.
        {R"({"command":"search","text":")" + std::string(std::size_t{70} * 1024, 's'),
         "Instance socket: refused a message over 64 KiB\n"},
    };
    for (const auto &c : cases) {
        // Emptied for each case, so that the log holds the line of this refusal alone.
        instance.log.str("");
        EXPECT_EQ(sendRaw(instance.path, c.bytes), "{\"error\":\"refused\"}\n") << c.logged;
        EXPECT_EQ(instance.log.str(), c.logged);
    }
    EXPECT_TRUE(instance.requests.empty());
    EXPECT_EQ(exchangeServed(instance.path, encodeRequest(ShowRequest{})).reply, R"({"ok":true})");
}

TEST(InstanceServer, aLineCutOffByTheClientAsksNothing)
{
    Instance instance;
    ASSERT_TRUE(instance.server.listen(instance.path));
    // The sending side closes without a newline, so the line never becomes complete. The empty
    // result means that the connection was closed without even an error reply.
    EXPECT_EQ(sendRaw(instance.path, R"({"command":"show"})"), "");
    // Gives the server time to act on the cut-off line after all, before the checks that it did
    // not.
    runLoopFor(50ms);
    EXPECT_TRUE(instance.requests.empty());
    EXPECT_EQ(instance.log.str(), "");
}

TEST(InstanceServer, aReplyNotGivenInTimeIsNoAnswerAndADroppedReplyClosesTheConnection)
{
    Instance instance;
    ASSERT_TRUE(instance.server.listen(instance.path));
    const auto start = std::chrono::steady_clock::now();
    // The handler holds back replies to queries, so the client's 200 ms must run out. This first
    // held reply stays in the list as number 0.
    const Exchange late = exchangeServed(instance.path, encodeRequest(QueryRequest{"x", 5}), 200);
    EXPECT_EQ(late.outcome, ExchangeOutcome::NoAnswer);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    // A reply given later goes to its connection; one dropped closes it with nothing sent.
    std::atomic<bool> asked = false;
    std::string answered;
    // Not done with whileServing, because the test has to act between the arrival of the request
    // and the end of the client.
    std::thread client([&] {
        answered = exchangeWithInstance(instance.path, encodeRequest(QueryRequest{"y", 5}), 5000).reply;
        asked = true;
    });
    // Two, because the reply of the timed-out query is still held; the one for "y" is therefore at
    // index 1.
    ASSERT_TRUE(runLoopUntil([&] { return instance.heldReplies.size() == 2; }));
    instance.heldReplies[1](R"({"rows":[]})");
    ASSERT_TRUE(runLoopUntil([&] { return asked.load(); }));
    client.join();
    EXPECT_EQ(answered, R"({"rows":[]})");

    // Starts with a text that cannot be the result, as the expected outcome is an empty string.
    std::string dropped = "unset";
    std::atomic<bool> droppedDone = false;
    std::thread dropping([&] {
        dropped = rawExchange(instance.path, encodeRequest(QueryRequest{"z", 5}) + "\n");
        droppedDone = true;
    });
    ASSERT_TRUE(runLoopUntil([&] { return instance.heldReplies.size() == 3; }));
    // Destroys the held replies without calling them, which has to close the connection of "z" and
    // so end the blocking read.
    instance.heldReplies.clear();
    ASSERT_TRUE(runLoopUntil([&] { return droppedDone.load(); }));
    dropping.join();
    EXPECT_EQ(dropped, "");
}

TEST(InstanceServer, refusesAConnectionOfAnotherUser)
{
    // Only root may switch to another user id in the child.
    if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
    Instance instance;
    ASSERT_TRUE(instance.server.listen(instance.path));
    // Only the check of the peer stands in the way: the socket and its folder are opened to everyone.
    ASSERT_EQ(::chmod(instance.folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(instance.path.c_str(), 0666), 0);
    // Filled in before the fork, so that the child needs little more than plain system calls. The
    // zeroed structure supplies the end of the path, and the size check leaves room for it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(instance.path.size(), sizeof address.sun_path);
    std::copy(instance.path.begin(), instance.path.end(), address.sun_path);

    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // The child leaves through _exit, so neither the destructors of the copied objects nor the
    // rest of the tests run in it. The exit code tells the failed step: 10 changing ids, 11
    // connecting, 12 writing, 13 an unexpected reply. The group is changed first, because the
    // right to do so goes with the user id.
    if (other == 0) {
        // nobody
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) ::_exit(11);
        const char line[] = "{\"command\":\"show\"}\n";
        // The size without the terminating NUL, which is not part of the request.
        if (::write(fd, line, sizeof line - 1) != static_cast<ssize_t>(sizeof line - 1)) ::_exit(12);
        char reply[64];
        // Closed (or reset, the line unread) with nothing said.
        ::_exit(::read(fd, reply, sizeof reply) <= 0 ? 0 : 13);
    }
    int status = -1;
    bool ended = false;
    // WNOHANG keeps the loop turning, since the server must run to refuse the child. `ended`
    // remembers the success: runLoopUntil asks once more at the end, and a second waitpid for a
    // reaped child would fail.
    ASSERT_TRUE(runLoopUntil([&] { return ended = ended || ::waitpid(other, &status, WNOHANG) == other; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(instance.log.str(), "Instance socket: refused a connection of another user\n");
    EXPECT_TRUE(instance.requests.empty());
}

TEST(InstanceServer, aStaleSocketIsReplacedAndClosingRemovesTheSocket)
{
    Instance instance;
    leaveStaleSocket(instance.path);
    // Called on this thread without the loop, as no server is listening yet that would need it.
    EXPECT_FALSE(instanceIsRunning(instance.path));
    EXPECT_EQ(exchangeWithInstance(instance.path, encodeRequest(ShowRequest{}), 1000).outcome,
              ExchangeOutcome::NoInstance);

    ASSERT_TRUE(instance.server.listen(instance.path)) << instance.log.str();
    EXPECT_EQ(exchangeServed(instance.path, encodeRequest(ShowRequest{})).outcome, ExchangeOutcome::Answered);

    instance.server.close();
    // 0 from modeOf: the socket file no longer exists.
    EXPECT_EQ(modeOf(instance.path), 0u);
    EXPECT_FALSE(instanceIsRunning(instance.path));
}

TEST(InstanceServer, aFileThatIsNotASocketIsLeftAloneAndListeningFailsWithTheReason)
{
    Instance instance;
    std::ofstream(instance.path) << "not a socket";
    EXPECT_FALSE(instance.server.listen(instance.path));
    // rfind from position 0 tests for the prefix, so the reason after it is left open and shown on
    // failure.
    EXPECT_EQ(instance.log.str().rfind("Instance socket: cannot listen: ", 0), 0u) << instance.log.str();
    EXPECT_TRUE(S_ISREG(modeOf(instance.path)));
}

TEST(InstanceExchange, aBusyInstanceWhoseBacklogIsFullIsStillFound)
{
    TemporaryFolder folder;
    const std::string path = folder / "quillmere-instance";
    GObjectPtr<GSocket> listener(
        g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
    ASSERT_TRUE(g_socket_bind(listener.get(), address.get(), FALSE, nullptr));
    // The smallest backlog, so that a few connections that are never accepted fill it.
    g_socket_set_listen_backlog(listener.get(), 0);
    ASSERT_TRUE(g_socket_listen(listener.get(), nullptr));
    // Connections no one accepts, until the next one is refused for now.
    std::vector<GObjectPtr<GSocket>> waiting;
    // Stops after 16 attempts, so that a system whose queue never fills fails the check below and
    // does not loop forever.
    for (bool full = false; !full && waiting.size() < 16;) {
        waiting.emplace_back(
            g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
        // Non-blocking, so a full backlog is reported as WOULD_BLOCK at once and the connect does
        // not wait for room. Other errors do not count as full.
        g_socket_set_blocking(waiting.back().get(), FALSE);
        GErrorPtr error;
        full = !g_socket_connect(waiting.back().get(), address.get(), nullptr, error.out()) &&
               g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
    }
    ASSERT_LT(waiting.size(), 16u) << "the backlog never filled";

    std::atomic<bool> done = false;
    bool running = false;
    std::thread start([&] {
        running = instanceIsRunning(path);
        done = true;
    });
    // The instance gets round to its connections a little later.
    std::this_thread::sleep_for(100ms);
    // Accepting must not block either, or the loop could not look at `done` and the deadline.
    g_socket_set_blocking(listener.get(), FALSE);
    std::vector<GObjectPtr<GSocket>> accepted;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // Each accepted socket is kept open, so no connection is closed from this side before the
        // probe has finished.
        if (GSocket *next = g_socket_accept(listener.get(), nullptr, nullptr))
            accepted.emplace_back(next);
        else
            std::this_thread::sleep_for(5ms);
    }
    start.join();
    EXPECT_TRUE(running);
}

TEST(InstanceExchange, noInstanceWhereNoOneListens)
{
    TemporaryFolder folder;
    // Here the folder exists but the path does not, unlike the stale socket above, where a file is
    // present.
    EXPECT_FALSE(instanceIsRunning(folder / "quillmere-instance"));
    const Exchange exchange = exchangeWithInstance(folder / "quillmere-instance", encodeRequest(ShowRequest{}), 1000);
    EXPECT_EQ(exchange.outcome, ExchangeOutcome::NoInstance);
}

TEST(StartLock, ofTwoStartsOneHoldsTheLockUntilItUnlocks)
{
    TemporaryFolder folder;
    const std::string socket = folder / "quillmere-instance";
    // Both locks are in one process, so they exclude each other just when the lock belongs to the
    // open file and not to the process.
    StartLock first(socket);
    StartLock second(socket);
    ASSERT_TRUE(first.lock(0));
    const auto start = std::chrono::steady_clock::now();
    // The second start must wait its full 100 ms before giving up, since the first holds on
    // throughout.
    EXPECT_FALSE(second.lock(100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(modeOf(socket + ".lock") & 0777, 0600u);
    first.unlock();
    // A limit of 0 leaves no time to wait, so the lock must be free as soon as unlock returns.
    EXPECT_TRUE(second.lock(0));
}

TEST(StartLock, theLockOfAProcessThatIsGoneIsFree)
{
    TemporaryFolder folder;
    const std::string socket = folder / "quillmere-instance";
    // The child reports through this pipe whether it has the lock, so the parent does not try
    // before that.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // This object is never destroyed, as the child sleeps until it is killed; the lock can be
        // freed only by the end of the process.
        StartLock held(socket);
        const char locked = held.lock(0) ? 'y' : 'n';
        (void)!::write(ready[1], &locked, 1);
        ::pause();
        ::_exit(0);
    }
    char locked = 0;
    // Blocks until the child has written its byte: 'y' for a lock held, 'n' for a failed attempt.
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');
    StartLock mine(socket);
    // Shows that the lock is really held across processes; without this the success at the end
    // would prove nothing.
    EXPECT_FALSE(mine.lock(50));
    // Killed while holding it, as a crashed start would be.
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(mine.lock(1000));
    ::close(ready[0]);
    ::close(ready[1]);
}
