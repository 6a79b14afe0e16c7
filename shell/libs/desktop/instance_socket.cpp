#include "desktop/instance_socket.h"

#include "desktop/glib_handles.h"

#include <gio/gunixsocketaddress.h>

#include <sys/file.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace quillmere {

namespace {

constexpr auto socketName = "quillmere-instance";
constexpr auto connectTimeout = std::chrono::milliseconds(1000);
constexpr gsize readChunkBytes = gsize{16} * 1024;

using Clock = std::chrono::steady_clock;

// A folder of ours that no one else can enter: made with mode 0700, or already there with it.
bool isPrivateFolder(const std::string &folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

bool isFolder(const char *path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Waits until the socket is ready for `condition` or the deadline passes. The wait is polled in whole
// milliseconds, so it is rounded up and repeated when it ends early.
bool waitFor(GSocket *socket, GIOCondition condition, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        if (g_socket_condition_timed_wait(socket, condition, left.count() * 1000, nullptr, nullptr)) return true;
    }
}

// A connected socket at the path, none when no one listens there within the connect time.
GObjectPtr<GSocket> connectTo(const std::string &socketPath)
{
    GObjectPtr<GSocket> socket(
        g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
    if (!socket) return nullptr;
    g_socket_set_blocking(socket.get(), FALSE);
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(socketPath.c_str()));
    const auto deadline = Clock::now() + connectTimeout;
    for (;;) {
        GErrorPtr error;
        if (g_socket_connect(socket.get(), address.get(), nullptr, error.out())) return socket;
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_PENDING)) {
            if (!waitFor(socket.get(), G_IO_OUT, deadline)) return nullptr;
            return g_socket_check_connect_result(socket.get(), nullptr) ? std::move(socket) : nullptr;
        }
        // A listener whose backlog is full refuses a non-blocking connection for now (EAGAIN): a busy instance,
        // not a missing one.
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK) || Clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool sendAll(GSocket *socket, const std::string &bytes, Clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        GErrorPtr error;
        const gssize n = g_socket_send(socket, bytes.data() + sent, bytes.size() - sent, nullptr, error.out());
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return false;
        if (!waitFor(socket, G_IO_OUT, deadline)) return false;
    }
    return true;
}

// Everything up to the first newline, none when the peer closes or the deadline passes first.
std::optional<std::string> receiveLine(GSocket *socket, Clock::time_point deadline)
{
    std::string received;
    char chunk[4096];
    while (received.find('\n') == std::string::npos) {
        GErrorPtr error;
        const gssize n = g_socket_receive(socket, chunk, sizeof chunk, nullptr, error.out());
        if (n > 0) {
            received.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return std::nullopt;
        if (!waitFor(socket, G_IO_IN, deadline)) return std::nullopt;
    }
    return received.substr(0, received.find('\n'));
}

// The write end of one connection: a reply line goes out once, and the connection closes after it, or when the
// reply is dropped unsent.
class ReplyChannel {
public:
    explicit ReplyChannel(GSocketConnection *connection) : connection_(G_SOCKET_CONNECTION(g_object_ref(connection))) {}

    void send(const std::string &line)
    {
        if (sent_) return;
        sent_ = true;
        struct Write {
            std::string bytes;
            GObjectPtr<GSocketConnection> connection;
        };
        auto *write =
            new Write{line + "\n", GObjectPtr<GSocketConnection>(G_SOCKET_CONNECTION(g_object_ref(connection_.get())))};
        g_output_stream_write_all_async(
            g_io_stream_get_output_stream(G_IO_STREAM(write->connection.get())), write->bytes.data(),
            write->bytes.size(), G_PRIORITY_DEFAULT, nullptr,
            [](GObject *stream, GAsyncResult *result, gpointer data) {
                const std::unique_ptr<Write> written(static_cast<Write *>(data));
                // A peer that went away meanwhile misses the line; nothing more to do for it.
                g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr);
                g_io_stream_close(G_IO_STREAM(written->connection.get()), nullptr, nullptr);
            },
            write);
    }

private:
    GObjectPtr<GSocketConnection> connection_;
    bool sent_ = false;
};

// One connection being read until its request line is complete.
struct Reading {
    GObjectPtr<GSocketConnection> connection;
    GObjectPtr<GCancellable> cancellable; // cancelled when the server closes
    std::function<void(Reading &)> lineComplete;
    std::string buffer;
    char chunk[readChunkBytes];
};

void readMore(std::unique_ptr<Reading> reading)
{
    GInputStream *input = g_io_stream_get_input_stream(G_IO_STREAM(reading->connection.get()));
    Reading *raw = reading.release();
    g_input_stream_read_async(
        input, raw->chunk, sizeof raw->chunk, G_PRIORITY_DEFAULT, raw->cancellable.get(),
        [](GObject *stream, GAsyncResult *result, gpointer data) {
            std::unique_ptr<Reading> reading(static_cast<Reading *>(data));
            const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
            // Closed, failed or cancelled before a whole line: nothing was asked.
            if (n <= 0 || g_cancellable_is_cancelled(reading->cancellable.get())) return;
            reading->buffer.append(reading->chunk, static_cast<std::size_t>(n));
            if (reading->buffer.find('\n') == std::string::npos && reading->buffer.size() <= maxInstanceMessageBytes)
                return readMore(std::move(reading));
            reading->lineComplete(*reading);
        },
        raw);
}

bool isPeerThisUser(GSocketConnection *connection)
{
    GObjectPtr<GCredentials> credentials(g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr));
    return credentials && g_credentials_get_unix_user(credentials.get(), nullptr) == ::getuid();
}

} // namespace

SocketPlace instanceSocketPlace()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && isFolder(runtime)) return {std::string(runtime) + "/" + socketName, {}};
    const char *temporary = std::getenv("TMPDIR");
    const std::string folder =
        std::string(temporary && *temporary ? temporary : "/tmp") + "/quillmere-" + std::to_string(::getuid());
    if (!isPrivateFolder(folder)) return {{}, folder + " is not a folder of this user with mode 0700"};
    return {folder + "/" + socketName, {}};
}

Exchange exchangeWithInstance(const std::string &socketPath, const std::string &requestLine, int replyTimeoutMs)
{
    const GObjectPtr<GSocket> socket = connectTo(socketPath);
    if (!socket) return {};
    const auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
    if (!sendAll(socket.get(), requestLine + "\n", deadline)) return {ExchangeOutcome::NoAnswer, {}};
    const auto reply = receiveLine(socket.get(), deadline);
    if (!reply) return {ExchangeOutcome::NoAnswer, {}};
    return {ExchangeOutcome::Answered, *reply};
}

bool instanceIsRunning(const std::string &socketPath)
{
    return connectTo(socketPath) != nullptr;
}

StartLock::StartLock(const std::string &socketPath) : path_(socketPath + ".lock") {}

StartLock::~StartLock()
{
    unlock();
}

bool StartLock::lock(int timeoutMs)
{
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void StartLock::unlock()
{
    // Closing the only descriptor of the file releases its lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

struct InstanceServer::Listener {
    const Handler &handler;
    std::ostream &log;
    std::string path;
    GObjectPtr<GSocketService> service;
    GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>(g_cancellable_new());

    void serve(GSocketConnection *connection);

    ~Listener()
    {
        g_cancellable_cancel(cancellable.get());
        g_socket_service_stop(service.get());
        g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
        ::unlink(path.c_str());
    }
};

InstanceServer::InstanceServer(Handler handler, std::ostream &log) : handler_(std::move(handler)), log_(log) {}

InstanceServer::~InstanceServer()
{
    close();
}

bool InstanceServer::listen(const std::string &socketPath)
{
    close();
    // The caller found no one answering on this path (under the start lock): a socket there is a crashed
    // process's. Anything else at the path is left alone, and binding fails.
    struct stat info {};
    if (::lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(socketPath.c_str());

    GErrorPtr error;
    const auto failed = [&] {
        log_ << "Instance socket: cannot listen: " << messageOf(error) << std::endl;
        return false;
    };
    GObjectPtr<GSocket> socket(
        g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, error.out()));
    if (!socket) return failed();
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(socketPath.c_str()));
    if (!g_socket_bind(socket.get(), address.get(), FALSE, error.out())) return failed();
    // User access only, set before anyone can connect: connections are refused until listen().
    if (::chmod(socketPath.c_str(), 0600) != 0) {
        ::unlink(socketPath.c_str());
        error.reset(g_error_new_literal(G_IO_ERROR, g_io_error_from_errno(errno), g_strerror(errno)));
        return failed();
    }
    std::unique_ptr<Listener> listener(new Listener{handler_, log_, socketPath, {}});
    listener->service.reset(g_socket_service_new());
    // Starts at the same moment, queries and hand-overs may all knock at once.
    g_socket_set_listen_backlog(socket.get(), 64);
    if (!g_socket_listen(socket.get(), error.out()) ||
        !g_socket_listener_add_socket(G_SOCKET_LISTENER(listener->service.get()), socket.get(), nullptr, error.out()))
        return failed();
    g_signal_connect(listener->service.get(), "incoming",
                     G_CALLBACK(+[](GSocketService *, GSocketConnection *connection, GObject *, gpointer server) {
                         static_cast<Listener *>(server)->serve(connection);
                         return TRUE;
                     }),
                     listener.get());
    g_socket_service_start(listener->service.get());
    listener_ = std::move(listener);
    return true;
}

void InstanceServer::close()
{
    listener_.reset();
}

void InstanceServer::Listener::serve(GSocketConnection *connection)
{
    if (!isPeerThisUser(connection)) {
        log << "Instance socket: refused a connection of another user" << std::endl;
        return;
    }
    auto reading = std::make_unique<Reading>();
    reading->connection.reset(G_SOCKET_CONNECTION(g_object_ref(connection)));
    reading->cancellable.reset(G_CANCELLABLE(g_object_ref(cancellable.get())));
    // Called only while the server listens: closing cancels every read.
    reading->lineComplete = [this](Reading &done) {
        const auto end = done.buffer.find('\n');
        const std::string line = end == std::string::npos ? done.buffer : done.buffer.substr(0, end);
        const auto channel = std::make_shared<ReplyChannel>(done.connection.get());
        const auto parsed = parseRequest(line);
        if (const auto *refusal = std::get_if<Refusal>(&parsed)) {
            log << "Instance socket: refused " << refusal->reason << std::endl;
            channel->send(R"({"error":"refused"})");
            return;
        }
        handler(std::get<InstanceRequest>(parsed), [channel](const std::string &reply) { channel->send(reply); });
    };
    readMore(std::move(reading));
}

} // namespace quillmere
