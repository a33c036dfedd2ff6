#include "Platform/Desktop/SingleInstance.h"

#include "Platform/Desktop/OpenFilesMessage.h"
#include "Platform/Desktop/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcSingleInstance, "qb.desktop.singleinstance")

namespace qb::desktop {

namespace {

// The time a probe of an existing socket may take: an instance that is alive
// accepts at once (the kernel queues the connection for it).
constexpr int probeTimeoutMs = 1000;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Asks the kernel who is at the other end, so the answer does not rest on anything the peer sends.
// None when that fails, which both callers treat as a stranger.
std::optional<uid_t> peerUid(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// Holds an exclusive flock on a file for its lifetime.
class FileLock {
public:
    // Waits without a time limit until the lock is free; a signal arriving meanwhile only restarts
    // the wait.
    explicit FileLock(const QString& path)
    {
        // O_NOFOLLOW fails on a link placed at this name. O_CLOEXEC matters because a flock lasts
        // while any copy of the descriptor is open: a program started meanwhile would otherwise
        // keep the lock.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            error_ = errnoText(errno);
            return;
        }
        int result;
        do
            result = ::flock(fd_, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            // Read before close(), which may change errno.
            error_ = errnoText(errno);
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Closing releases the lock. The file stays on disk: if it were removed, one process could
    // hold the old file and another a new one of the same name, both believing they have the lock.
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    QString error() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
};

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , name_(name)
    , expectedPeer_(::geteuid())
{
    // The name becomes the last component of the socket path, so a slash would lead out of the
    // checked folder.
    Q_ASSERT(!name.isEmpty() && !name.contains(QLatin1Char('/')));
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketFolder()
{
    // Only an absolute XDG_RUNTIME_DIR counts, as the base-directory rules say.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable reads as empty, which is not absolute, so it takes the fallback as well.
    if (QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime + QStringLiteral("/tallyworth"));
    // Not Qt's runtime fallback: that is a predictable name in /tmp.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/tallyworth/runtime"));
}

bool SingleInstance::isListening() const
{
    return server_ && server_->isListening();
}

SingleInstance::ListenResult SingleInstance::listen()
{
    Q_ASSERT(!isListening());
    const auto folder = privatefolder::ensure(socketFolder());
    if (!folder.ok()) {
        error_ = folder.error().reason;
        return ListenResult::failed;
    }
    socketPath_ = *folder + QLatin1Char('/') + name_;
    const QByteArray encodedPath = QFile::encodeName(socketPath_);
    // Counted in encoded bytes, not characters, and >= leaves room for the closing NUL: with
    // Linux's 108-byte field, 107 bytes pass and 108 are refused.
    if (encodedPath.size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        error_ = QStringLiteral("The socket path %1 is too long for a local socket.").arg(socketPath_);
        return ListenResult::failed;
    }

    // Held until the function returns, over the probe, the removal and the new socket. Without it
    // two launches could both find a stale socket, and the slower one would remove the socket the
    // faster one had just made.
    const FileLock lock(socketPath_ + QStringLiteral(".lock"));
    if (!lock.held()) {
        error_ = QStringLiteral("The lock beside %1 cannot be taken: %2.").arg(socketPath_, lock.error());
        return ListenResult::failed;
    }

    struct stat st {};
    if (::lstat(encodedPath.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error_ = QStringLiteral("Something other than a socket is at %1.").arg(socketPath_);
            return ListenResult::failed;
        }
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(probeTimeoutMs)) {
            // The running instance sees this as a peer that leaves without a message.
            probe.abort();
            return ListenResult::anotherInstance;
        }
        // Only a refusal means nobody listens; an instance too busy to take
        // the connection in time keeps its socket.
        if (probe.error() != QLocalSocket::ConnectionRefusedError &&
            probe.error() != QLocalSocket::ServerNotFoundError) {
            error_ = QStringLiteral("An instance holds %1 but does not answer: %2.")
                         .arg(socketPath_, probe.errorString());
            return ListenResult::failed;
        }
        // An instance ended without closing its socket.
        qCInfo(lcSingleInstance) << "removing a stale socket";
        // ENOENT means the socket is already gone, which is the state wanted.
        if (::unlink(encodedPath.constData()) != 0 && errno != ENOENT) {
            error_ = QStringLiteral("The stale socket %1 cannot be removed: %2.")
                         .arg(socketPath_, errnoText(errno));
            return ListenResult::failed;
        }
    }

    // The pointer owns the server until everything has succeeded, so each failing return below
    // also deletes it.
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::NoOptions);
    // Qt uses an absolute name as the socket's path as it stands, so this is the same file that
    // was probed above.
    if (!server->listen(socketPath_)) {
        error_ = QStringLiteral("Cannot listen on %1: %2.").arg(socketPath_, server->errorString());
        return ListenResult::failed;
    }
    // The folder already keeps others out; the socket's own mode says so too.
    if (::chmod(encodedPath.constData(), 0600) != 0 || ::lstat(encodedPath.constData(), &st) != 0 ||
        !S_ISSOCK(st.st_mode) || (st.st_mode & 07777) != 0600 || st.st_uid != ::geteuid()) {
        error_ = QStringLiteral("The socket %1 cannot be made private.").arg(socketPath_);
        server->close();
        return ListenResult::failed;
    }
    // From here on the server belongs to this object as its QObject child.
    server_ = server.release();
    // New connections are reported from the event loop, which has not run since listen(), so none
    // is missed by connecting only now.
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    return ListenResult::listening;
}

void SingleInstance::acceptPending()
{
    // Empties the whole queue. A refused peer is skipped with `continue`, so it does not hold up
    // those behind it.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Qt hands the socket out as a child of the server; this unties its lifetime from the
        // server's.
        socket->setParent(this);
        const std::optional<uid_t> uid = peerUid(socket->socketDescriptor());
        if (!uid || *uid != expectedPeer_) {
            qCWarning(lcSingleInstance) << "refused a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Looks for departed peers only when the limit is reached, as that costs system calls for
        // each socket. The second test then counts what is left.
        if (served_.size() >= maxConnections)
            forgetPeersThatHungUp();
        if (served_.size() >= maxConnections) {
            qCWarning(lcSingleInstance) << "refused a connection beyond the limit";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

// The answer to one message: the sender is told its files are taken once,
// when told to or when the last holder lets go, if it still listens.
struct SingleInstance::Answer {
    explicit Answer(QLocalSocket* socket)
        : socket(socket)
    {}
    ~Answer() { send(); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    void send()
    {
        if (std::exchange(sent, true) || !socket || socket->state() != QLocalSocket::ConnectedState)
            return;
        socket->write(&openfiles::acknowledgement, 1);
        socket->flush();
        socket->disconnectFromServer();
    }

    QPointer<QLocalSocket> socket;
    bool sent = false;
};

std::function<void()> SingleInstance::holdAnswer()
{
    if (!answering_)
        return [] {};
    return [answer = answering_] { answer->send(); };
}

void SingleInstance::serve(QLocalSocket* socket)
{
    served_.append(socket);
    auto reader = std::make_shared<openfiles::Reader>();
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    // Once per socket, whichever way it ends.
    connect(socket, &QObject::destroyed, this, [this, socket] { served_.removeOne(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        qCWarning(lcSingleInstance) << "a peer sent no whole message in time";
        socket->abort();
        socket->deleteLater();
    });
    const auto read = [this, socket, reader, deadline] {
        if (socket->state() != QLocalSocket::ConnectedState)
            return;
        const auto state = reader->feed(socket->readAll());
        if (state == openfiles::Reader::State::incomplete)
            return;
        deadline->stop();
        if (state == openfiles::Reader::State::invalid) {
            qCWarning(lcSingleInstance) << "refused a malformed message";
            socket->abort();
            socket->deleteLater();
            return;
        }
        // The receivers (connected directly, on this thread) have the files
        // and keep them before the sender is told they are taken: a sender
        // told so goes away, and the files must not be lost if this process
        // ends a moment later.
        const QStringList paths = reader->paths();
        // Answered when the last holder lets go, unless held by a receiver.
        auto answer = std::make_shared<Answer>(socket);
        if (paths.isEmpty()) {
            Q_EMIT activateRequested();
        } else {
            answering_ = answer;
            Q_EMIT filesOpened(paths);
            answering_.reset();
        }
    };
    connect(socket, &QLocalSocket::readyRead, socket, read);
    deadline->start(readTimeout_);
    // Bytes may have arrived before the connection was taken.
    if (socket->bytesAvailable() > 0)
        read();
}

void SingleInstance::forgetPeersThatHungUp()
{
    // Peers that left a moment ago are only seen gone once the event loop
    // reads their end of file; until then a new launch would be turned away.
    const QList<QLocalSocket*> served = served_;
    // Walks a copy because the loop removes entries from served_. A peer with bytes still to be
    // read is kept even if it has left, so that its files are not lost.
    for (QLocalSocket* socket : served) {
        if (socket->bytesAvailable() > 0)
            continue;
        // With a timeout of 0 poll() only looks and does not wait. A socket already closed has
        // descriptor -1 and is left to its pending deletion.
        pollfd check{static_cast<int>(socket->socketDescriptor()), POLLIN | POLLRDHUP, 0};
        if (check.fd < 0 || ::poll(&check, 1, 0) != 1)
            continue;
        // Bytes still in the kernel have not reached bytesAvailable() yet, so they are counted
        // separately.
        int unread = 0;
        if (!(check.revents & (POLLRDHUP | POLLHUP | POLLERR)) || ::ioctl(check.fd, FIONREAD, &unread) != 0 ||
            unread > 0)
            continue;
        // Removed here rather than on destruction, because the caller counts served_ again at once
        // while deleteLater() acts only later. The removal on destruction then finds nothing.
        served_.removeOne(socket);
        socket->abort();
        socket->deleteLater();
    }
}

// Keeps order and duplicates. From "/home/u/docs", "../a.pdf" becomes "/home/u/a.pdf", while an
// absolute path is only cleaned.
QStringList SingleInstance::absolutePaths(const QStringList& paths, const QString& workingDirectory)
{
    const QDir base(workingDirectory);
    QStringList result;
    result.reserve(paths.size());
    for (const QString& path : paths)
        result.append(QDir::cleanPath(base.absoluteFilePath(path)));
    return result;
}

// An empty list is sent as a message with no paths, which serve() turns into activateRequested().
// True only once the other side has acknowledged. False after the message went out does not prove
// that the files were not opened.
bool SingleInstance::sendFiles(const QStringList& paths, int timeoutMs, const QString& name)
{
    Q_ASSERT(timeoutMs >= 0);
    // One deadline for all the waits together: of 2000 ms, a connection that took 300 leaves 1700
    // for writing and the answer.
    const QDeadlineTimer deadline(timeoutMs);
    // Made absolute here because the running instance may have another current folder.
    const std::optional<QByteArray> message = openfiles::encode(absolutePaths(paths, QDir::currentPath()));
    if (!message) {
        qCWarning(lcSingleInstance) << "cannot hand over" << paths.size() << "paths: too many or too long";
        return false;
    }
    // The folder is checked, never made: without it no instance runs.
    const auto folder = privatefolder::check(socketFolder());
    if (!folder.ok())
        return false;
    QLocalSocket socket;
    socket.connectToServer(*folder + QLatin1Char('/') + name);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    // Only our own user's instance gets the paths.
    const std::optional<uid_t> uid = peerUid(socket.socketDescriptor());
    // Must come before write(), so that a stranger listening at this path learns no file names.
    if (!uid || *uid != ::geteuid())
        return false;
    socket.write(*message);
    // One wait may end with only part of the message written, so it is repeated until the buffer
    // is empty.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    // The answer comes after the receivers have run, so their handling of the files counts against
    // the deadline too.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == openfiles::acknowledgement;
}

} // namespace qb::desktop
