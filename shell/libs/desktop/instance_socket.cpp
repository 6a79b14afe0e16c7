/*
 * Implements both ends of a per-user local socket through which another process reaches the
 * running instance. instanceSocketPlace picks the path, instanceIsRunning and exchangeWithInstance
 * are the client's side, and InstanceServer is the listening side. StartLock has to be held from
 * the check for a running instance until listen, since listen removes whatever socket file it
 * finds. Messages are single lines ended by a newline, one request and one reply per connection.
 * The client blocks with time limits, while the server is driven by Qt signals.
 */
#include "instance_socket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

namespace quillmere {

namespace {

constexpr auto socketName = "quillmere-instance";

// A folder of ours that no one else can enter: made with mode 0700, or already there with it.
bool isPrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // An existing entry is no failure yet; the checks below decide whether it will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link in place of the folder fails S_ISDIR even
    // when its target is a proper folder.
    if (::lstat(path.constData(), &info) != 0) return false;
    // The permission bits must be exactly 0700: 0755 is refused, and so is 0500.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

SocketPlace instanceSocketPlace()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable that is set but names no folder counts as unset, and the temporary folder is
    // used.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return {runtime + QLatin1Char('/') + QLatin1String(socketName), {}};
    // The user id in the name keeps the folders of several users apart in a shared temporary
    // folder.
    const QString folder = QDir::tempPath() + QStringLiteral("/quillmere-") + QString::number(::getuid());
    if (!isPrivateFolder(folder)) return {{}, folder + QStringLiteral(" is not a folder of this user with mode 0700")};
    return {folder + QLatin1Char('/') + QLatin1String(socketName), {}};
}

Exchange exchangeWithInstance(const QString &socketPath, const std::string &requestLine, int replyTimeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // A default Exchange means NoInstance, so a connection that fails or takes longer than 1 s is
    // reported as that.
    if (!socket.waitForConnected(1000)) return {};
    socket.write(requestLine.data(), static_cast<qint64>(requestLine.size()));
    socket.write("\n", 1);
    socket.flush();
    QByteArray received;
    // One deadline covers the whole reply, so a reply that trickles in does not extend the wait.
    const QDeadlineTimer deadline(replyTimeoutMs);
    while (!received.contains('\n') && !deadline.hasExpired()) {
        // Bytes already buffered are read without waiting, because waitForReadyRead waits for new
        // data. The loop also ends when the wait fails, for example because the server closed the
        // connection.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        received += socket.readAll();
    }
    const auto end = received.indexOf('\n');
    if (end < 0) return {ExchangeOutcome::NoAnswer, {}};
    return {ExchangeOutcome::Answered, received.left(end).toStdString()};
}

bool instanceIsRunning(const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(1000);
}

// The lock file lies beside the socket, so each socket path has its own lock.
StartLock::StartLock(const QString &socketPath) : file_(socketPath + QStringLiteral(".lock"))
{
    // Only a lock of a process that is gone is stale, however long a start takes.
    file_.setStaleLockTime(0);
}

InstanceServer::InstanceServer(Handler handler, std::ostream &log, QObject *parent)
    : QObject(parent), handler_(std::move(handler)), log_(log)
{
    // This must be set before listen, which applies the access rights when it creates the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection()) serve(socket);
    });
}

bool InstanceServer::listen(const QString &socketPath)
{
    // The caller found no one answering on this path (under the start lock): a file there is a crashed process's.
    QLocalServer::removeServer(socketPath);
    if (server_.listen(socketPath)) return true;
    log_ << "Instance socket: cannot listen: " << server_.errorString().toStdString() << std::endl;
    return false;
}

void InstanceServer::close()
{
    server_.close();
}

void InstanceServer::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer lives as long as the connected lambda, so a request that arrives in several
    // pieces adds up across calls.
    const auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const auto end = buffer->indexOf('\n');
        // More data is awaited only while there is no newline and the size is within the limit.
        // Beyond the limit, the unfinished text goes to parseRequest as it is, which keeps the
        // buffer from growing further.
        if (end < 0 && static_cast<std::size_t>(buffer->size()) <= maxInstanceMessageBytes) return;
        const std::string line = end < 0 ? buffer->toStdString() : buffer->left(end).toStdString();
        buffer->clear();
        // From here on nothing more is read from this connection, so bytes after the first line
        // are ignored.
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        const auto parsed = parseRequest(line);
        if (const auto *refusal = std::get_if<Refusal>(&parsed)) {
            log_ << "Instance socket: refused " << refusal->reason << std::endl;
            // disconnectFromServer sends pending bytes before it closes, so this line still goes
            // out.
            socket->write("{\"error\":\"refused\"}\n");
            socket->disconnectFromServer();
            return;
        }
        // The handler may keep the reply function and call it later. If the client has gone and
        // the socket is deleted by then, the QPointer is null and the reply is dropped.
        QPointer<QLocalSocket> alive(socket);
        handler_(std::get<InstanceRequest>(parsed), [alive](const std::string &reply) {
            if (!alive) return;
            alive->write(reply.data(), static_cast<qint64>(reply.size()));
            alive->write("\n", 1);
            alive->disconnectFromServer();
        });
    });
}

} // namespace quillmere
