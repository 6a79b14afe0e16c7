#pragma once

#include "core/instance_messages.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace quillmere {

// Where the instance socket of this user lives: in $XDG_RUNTIME_DIR, or else in a folder of ours with mode 0700
// under the temporary folder ($TMPDIR, else /tmp). `error` says why there is none.
struct SocketPlace {
    std::string path;
    std::string error;
};
SocketPlace instanceSocketPlace();

enum class ExchangeOutcome { NoInstance, Answered, NoAnswer };
struct Exchange {
    ExchangeOutcome outcome = ExchangeOutcome::NoInstance;
    std::string reply; // the reply line without its newline
};

// Sends one request line to the running instance and waits for its one reply line, at most `replyTimeoutMs`.
// Blocking: needs no main loop and runs none.
Exchange exchangeWithInstance(const std::string &socketPath, const std::string &requestLine, int replyTimeoutMs);

// Whether an instance listens at the path (a connection that asks nothing). Blocking, like the exchange.
bool instanceIsRunning(const std::string &socketPath);

// Held while a start finds out whether it is the first instance, so that of two starts at the same moment one
// listens and the other hands over. An flock() on a file beside the socket: the lock of a process that is gone
// is released with its descriptors, however long a start takes.
class StartLock {
public:
    explicit StartLock(const std::string &socketPath);
    ~StartLock();
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;

    // Waits up to `timeoutMs` for the lock; false when it stays held or the lock file cannot be opened.
    bool lock(int timeoutMs);
    void unlock();

private:
    std::string path_;
    int fd_ = -1;
};

// The running instance's end of the socket: one request line per connection, answered with one line. Lines that
// are not a request are refused and logged by reason only; the connection is closed and the server goes on.
// Connections and the handler are served on the GLib default main context; `Reply` may be called later, also
// after the server is gone (the line then still goes to its connection).
class InstanceServer final {
public:
    using Reply = std::function<void(const std::string &line)>;
    using Handler = std::function<void(const InstanceRequest &request, Reply reply)>;

    InstanceServer(Handler handler, std::ostream &log);
    ~InstanceServer();
    InstanceServer(const InstanceServer &) = delete;
    InstanceServer &operator=(const InstanceServer &) = delete;

    // Listens only for this user (a socket of mode 0600, and the peer's user checked on every connection); a
    // socket file left by a process that is gone is replaced. Prints why when it cannot listen.
    bool listen(const std::string &socketPath);
    // Stops listening and removes the socket file, so the next start does not hand over to this process.
    void close();

private:
    struct Listener;

    Handler handler_;
    std::ostream &log_;
    std::unique_ptr<Listener> listener_;
};

} // namespace quillmere
