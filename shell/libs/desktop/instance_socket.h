#pragma once

#include "core/instance_messages.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace quillmere {

// Where the instance socket of this user lives: in $XDG_RUNTIME_DIR, or else in a folder of ours with mode 0700
// under the temporary folder. `error` says why there is none.
struct SocketPlace {
    QString path;
    QString error;
};
SocketPlace instanceSocketPlace();

enum class ExchangeOutcome { NoInstance, Answered, NoAnswer };
struct Exchange {
    ExchangeOutcome outcome = ExchangeOutcome::NoInstance;
    std::string reply; // the reply line without its newline
};

// Sends one request line to the running instance and waits for its one reply line. Needs no event loop.
Exchange exchangeWithInstance(const QString &socketPath, const std::string &requestLine, int replyTimeoutMs);

// Whether an instance listens at the path (a connection that asks nothing).
bool instanceIsRunning(const QString &socketPath);

// Held while a start finds out whether it is the first instance, so that of two starts at the same moment one
// listens and the other hands over. A lock left by a process that is gone is taken over.
class StartLock {
public:
    explicit StartLock(const QString &socketPath);
    bool lock(int timeoutMs) { return file_.tryLock(timeoutMs); }
    void unlock() { file_.unlock(); }

private:
    QLockFile file_;
};

// The running instance's end of the socket: one request line per connection, answered with one line. Lines that
// are not a request are refused and logged by reason only; the connection is closed and the server goes on.
class InstanceServer final : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const std::string &line)>;
    using Handler = std::function<void(const InstanceRequest &request, Reply reply)>;

    InstanceServer(Handler handler, std::ostream &log, QObject *parent = nullptr);

    // Listens only for this user; a socket file left by a process that is gone is removed first.
    bool listen(const QString &socketPath);
    // Stops listening and removes the socket file, so the next start does not hand over to this process.
    void close();

private:
    void serve(class QLocalSocket *socket);

    Handler handler_;
    std::ostream &log_;
    QLocalServer server_;
};

} // namespace quillmere
