/*
 * Carries one request and one reply per connection over a Unix stream socket, each as a frame: a
 * four-byte length, high byte first, and then the payload. On the client's side exchange()
 * connects, sends and waits. On the server's side Listener::start() takes the path and starts an
 * accept thread, which gives each connection a detached thread; that one checks the peer's user
 * and build before the handler sees the request. These threads share a Listener::Shared through a
 * shared_ptr, so a connection may outlast the Listener that accepted it.
 */
#include "AgentSocket.h"

#include "Platform/Desktop/ProgramFiles.h"
#include "QBAgent/Wire/AgentWire.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb::agent::AgentSocket {

namespace {

// Reads grow the buffer by at most this much at a time.
constexpr qint64 readChunk = 64 * 1024;

// Errors of accept(2) that say nothing about the listening socket itself:
// the connection went, or the process is short of descriptors or memory for
// a moment. The loop waits a little and goes on.
bool isTransient(int error)
{
    switch (error) {
    case ECONNABORTED:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case EPROTO:
    case EPERM:
    // Linux also reports through accept(2) network errors already pending on the new connection;
    // they end that connection, not the listening.
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

// 2500 ms become 2 seconds and 500000 microseconds. The kernel takes a timeout of zero as none at
// all.
void setTimeout(int fd, int option, std::chrono::milliseconds timeout)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

std::optional<QByteArray> linkTarget(const QByteArray& path)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), target.data(), static_cast<size_t>(target.size()));
    // readlink(2) cuts a long target without saying so, so a result that fills the buffer counts
    // as a failure.
    if (n < 0 || n >= target.size())
        return std::nullopt;
    target.resize(n);
    return target;
}

// What two processes must share to count as the same build. The path is compared too, so the same
// program run from two places is two builds.
struct Identity {
    QByteArray path;
    QByteArray build;
    // The application library the program loads: a build whose windows
    // changed while `tallyworth` itself did not is another build too.
    QByteArray moduleBuild;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// The application library of a process that has loaded it is read from its
// memory; another process (a command line) would load the one on disk.
std::optional<Identity> identityOf(const QByteArray& procFolder, bool ownProcess)
{
    const std::optional<QByteArray> path = linkTarget(procFolder + "/exe");
    if (!path)
        return std::nullopt;
    // Read through the link, which reaches the file even when its name was
    // replaced or removed since the process started.
    Identity identity{*path, desktop::ProgramFiles::buildID(procFolder + "/exe"), {}};
    if (ownProcess)
        identity.moduleBuild = desktop::ProgramFiles::loadedApplicationModuleBuildID();
    // Also reached for this process when the lookup in memory gave nothing.
    if (identity.moduleBuild.isEmpty()) {
        QByteArray executable = *path;
        // Linux adds this to the link's target once the file's name is gone. It is cut off only to
        // find the library beside the program; the identity's `path` keeps it.
        const QByteArray replaced(" (deleted)");
        if (executable.endsWith(replaced))
            executable.chop(replaced.size());
        const QString module = desktop::ProgramFiles::applicationModule(QString::fromLocal8Bit(executable));
        if (!module.isEmpty())
            identity.moduleBuild = desktop::ProgramFiles::buildID(QFile::encodeName(module));
    }
    return identity;
}

// This process's own, taken once: before its file can be replaced.
const std::optional<Identity>& ownIdentity()
{
    // Made at the first call, and by one thread only. start() calls this just for that, before it
    // accepts a connection.
    static const std::optional<Identity> own = identityOf(QByteArrayLiteral("/proc/self"), true);
    return own;
}

} // namespace

std::optional<Address> makeAddress(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // The path must fit with its closing zero, and a zero inside it would end it early.
    if (bytes.size() + 1 > maxPathBytes || bytes.contains('\0'))
        return std::nullopt;
    Address address;
    address.address.sun_family = AF_UNIX;
    std::memcpy(address.address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    // The closing zero counts: with sun_path at offset 2, a path of 20 bytes gives 2 + 20 + 1 =
    // 23.
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bytes.size() + 1);
    return address;
}

bool writeAll(const QByteArray& bytes, int fd)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // send(2) may take only part, so `done` moves on by what it took. MSG_NOSIGNAL turns a
        // peer that has gone into an error here; without it SIGPIPE would end the process.
        const ssize_t n =
            ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n == 0) {
            return false;
        } else if (errno != EINTR) {
            // A send timeout ends up here as well; only an interrupting signal is tried again.
            return false;
        }
    }
    return true;
}

bool sendFrame(const QByteArray& payload, int fd)
{
    // The header's 32 bits are the only limit on this side; maxFrame is applied by the receiver.
    if (payload.size() > qsizetype(0xFFFFFFFFu))
        return false;
    const auto length = static_cast<quint32>(payload.size());
    // A payload of 300 bytes has the header 00 00 01 2C.
    const char header[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    return writeAll(QByteArray(header, 4), fd) && writeAll(payload, fd);
}

std::optional<QByteArray> readExactly(int fd, qint64 count)
{
    QByteArray bytes;
    // Zero bytes are a success with an empty result, so a frame without payload is valid.
    if (count < 1)
        return bytes;
    while (bytes.size() < count) {
        // The buffer grows with what arrives, so a large length in a header does not by itself
        // claim the memory. 150000 bytes are asked for as 65536, 65536 and 18928 when each read is
        // full.
        const qint64 want = std::min(readChunk, count - bytes.size());
        const qsizetype at = bytes.size();
        bytes.resize(at + want);
        const ssize_t n = ::recv(fd, bytes.data() + at, static_cast<size_t>(want), 0);
        if (n < 0 && errno == EINTR) {
            // Takes back the growth; otherwise the next round would count bytes that were never
            // received.
            bytes.resize(at);
            continue;
        }
        // Zero is the peer closing early, and a negative result includes a receive timeout. What
        // had arrived is dropped.
        if (n <= 0)
            return std::nullopt;
        bytes.resize(at + n);
    }
    return bytes;
}

std::optional<QByteArray> receiveFrame(int fd)
{
    const std::optional<QByteArray> header = readExactly(fd, 4);
    if (!header)
        return std::nullopt;
    // Unsigned, because a signed byte of 80 or more would spread its sign over the higher bytes of
    // the length.
    const auto* b = reinterpret_cast<const unsigned char*>(header->constData());
    const quint32 length =
        (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    if (length > maxFrame)
        return std::nullopt;
    return readExactly(fd, length);
}

// The caller owns the descriptor and closes it. A failure is -1, whatever its cause.
int connectTo(const QString& path)
{
    const std::optional<Address> address = makeAddress(path);
    if (!address)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address->address), address->length);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Exchange exchange(const QByteArray& request, const QString& path)
{
    const int fd = connectTo(path);
    // Unreachable means that nothing was sent, so trying again cannot do the work twice.
    // Interrupted, below, leaves open whether the request was carried out.
    if (fd < 0)
        return {Outcome::unreachable, {}};
    if (!sendFrame(request, fd)) {
        ::close(fd);
        return {Outcome::interrupted, {}};
    }
    // No timeout is set on this descriptor: the wait lasts until the reply comes or the connection
    // ends.
    std::optional<QByteArray> reply = receiveFrame(fd);
    ::close(fd);
    if (!reply)
        return {Outcome::interrupted, {}};
    return {Outcome::replied, std::move(*reply)};
}

Peer checkPeer(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // Without credentials the peer is treated as another user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return Peer::stranger;
    if (credentials.uid != ::geteuid())
        return Peer::stranger;
    const std::optional<Identity>& own = ownIdentity();
    // A peer whose /proc entry cannot be read, for instance because it has already exited, counts
    // as another build.
    const std::optional<Identity> peer = identityOf("/proc/" + QByteArray::number(credentials.pid), false);
    if (!own || !peer || !(*own == *peer))
        return Peer::anotherBuild;
    return Peer::trusted;
}

// The wording is careful because the handler is not stopped at the timeout and may still finish.
QByteArray timeoutReply()
{
    return AgentWire::encodeReply(
        AgentReply::withError(QStringLiteral("Tallyworth didn't finish that in time. It may have done some "
                                             "or all of it, so check before trying again.")));
}

// --- Listener ----------------------------------------------------------------

struct Listener::Shared {
    // Guards `active` and `stopping`. The members below them are set in start() before the accept
    // thread exists and only read afterwards.
    std::mutex mutex;
    // Signalled when a connection ends or `stopping` is set; the accept loop waits on it.
    std::condition_variable changed;
    int active = 0;
    bool stopping = false;
    Handler handler;
    std::chrono::milliseconds replyTimeout{};
    std::chrono::milliseconds socketTimeout{};
    std::function<Peer(int)> peerCheck;
};

namespace {

// Where the handler's thread leaves its reply for the connection's thread. Both hold it by
// shared_ptr, so a handler that finishes after the timeout still has somewhere to write.
struct Box {
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    QByteArray reply;
};

// Takes over `fd` and closes it before each return.
void serveConnection(int fd, const std::shared_ptr<Listener::Shared>& shared)
{
    const Peer peer = shared->peerCheck(fd);
    // Another user hears nothing, not even that something listens here.
    if (peer == Peer::stranger) {
        ::close(fd);
        return;
    }
    // Read even from another build, so that its client has finished sending and is waiting for the
    // reply that tells it so.
    std::optional<QByteArray> request = receiveFrame(fd);
    if (!request) {
        ::close(fd);
        return;
    }
    if (peer == Peer::anotherBuild) {
        sendFrame(AgentWire::encodeReply(AgentReply::anotherBuild()), fd);
        ::close(fd);
        return;
    }
    auto box = std::make_shared<Box>();
    // On a thread of its own so that the wait below can give up. It takes copies and moved values,
    // no references, since it may outlive this function.
    std::thread([box, handler = shared->handler, request = std::move(*request)] {
        QByteArray reply;
        try {
            reply = handler(request);
        } catch (...) {
            // An exception leaving the thread's function would end the whole process.
            reply = AgentWire::unwritableReply();
        }
        const std::lock_guard lock(box->mutex);
        box->reply = std::move(reply);
        box->ready = true;
        box->done.notify_all();
    }).detach();
    QByteArray reply;
    {
        std::unique_lock lock(box->mutex);
        // The condition covers a reply that was ready before the wait began, and wake-ups without
        // a cause.
        if (box->done.wait_for(lock, shared->replyTimeout, [&] { return box->ready; }))
            reply = std::move(box->reply);
        else
            reply = timeoutReply();
    }
    sendFrame(reply, fd);
    ::close(fd);
}

} // namespace

Listener::Listener(QString path)
    : path_(std::move(path))
{}

Listener::~Listener()
{
    stop();
}

int Listener::activeConnections() const
{
    // There is none before the first start(). It stays after stop(), so connections still
    // finishing are counted.
    if (!shared_)
        return 0;
    const std::lock_guard lock(shared_->mutex);
    return shared_->active;
}

bool Listener::start(Handler handler)
{
    // Already listening is a success, but the new handler is not taken up.
    if (isListening())
        return true;
    const std::optional<Address> address = makeAddress(path_);
    if (!address)
        return false;
    const QByteArray file = QFile::encodeName(path_);

    // Somebody answering there keeps the path.
    if (const int probe = connectTo(path_); probe >= 0) {
        ::close(probe);
        return false;
    }
    // A stale socket of ours goes; anything else at the path stays, and we
    // do not listen.
    struct stat status {};
    // lstat(2) looks at the path itself, so a symbolic link is not taken for the socket it points
    // to.
    if (::lstat(file.constData(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid())
            return false;
        if (::unlink(file.constData()) != 0)
            return false;
    } else if (errno != ENOENT) {
        return false;
    }

    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0)
        return false;
    // Closes the socket file to other users from the moment bind(2) creates it, before chmod(2)
    // runs. The mask belongs to the whole process, so it is put back at once.
    const mode_t previous = ::umask(077);
    const int bound = ::bind(server, reinterpret_cast<const sockaddr*>(&address->address), address->length);
    ::umask(previous);
    if (bound != 0 || ::chmod(file.constData(), 0600) != 0 || ::listen(server, 16) != 0) {
        // Only a file that this bind made is removed.
        if (bound == 0)
            ::unlink(file.constData());
        ::close(server);
        return false;
    }
    (void)ownIdentity();
    server_ = server;
    // New for each start: connections left from an earlier run keep their own, in which `stopping`
    // stays true.
    shared_ = std::make_shared<Shared>();
    shared_->handler = std::move(handler);
    // Copied, so changing the listener's settings later has no effect until it is started again.
    shared_->replyTimeout = replyTimeout;
    shared_->socketTimeout = socketTimeout;
    shared_->peerCheck = peerCheck;
    acceptThread_ = std::thread(&Listener::acceptLoop, this, server, shared_);
    return true;
}

void Listener::stop()
{
    if (server_ < 0)
        return;
    {
        // Set under the lock, so the accept loop cannot test the flag, miss the signal and then
        // sleep.
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    // Wakes a blocked accept(2), which close(2) alone does not.
    ::shutdown(server_, SHUT_RDWR);
    // Joined before the close, so the descriptor's number cannot be reused while the loop still
    // accepts on it. Connection threads are not waited for.
    if (acceptThread_.joinable())
        acceptThread_.join();
    ::close(server_);
    server_ = -1;
    // Only our own socket: the path may have been taken over meanwhile.
    const QByteArray file = QFile::encodeName(path_);
    struct stat status {};
    if (::lstat(file.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid())
        ::unlink(file.constData());
}

void Listener::acceptLoop(int server, std::shared_ptr<Shared> shared)
{
    for (;;) {
        {
            std::unique_lock lock(shared->mutex);
            // At the limit nothing more is accepted; further clients wait in the socket's queue
            // until a connection ends.
            shared->changed.wait(lock, [&] { return shared->stopping || shared->active < maxConnections; });
            if (shared->stopping)
                return;
        }
        const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Kept at once, since later calls may change errno.
            const int error = errno;
            std::unique_lock lock(shared->mutex);
            // Tested before the error is judged, because the shutdown in stop() itself makes
            // accept4(2) fail.
            if (shared->stopping)
                return;
            if (error == EINTR)
                continue;
            if (!isTransient(error))
                return;
            // Without the pause, a shortage of descriptors would make the loop spin, as the
            // waiting connection stays in the queue and fails again at once. stop() cuts it short.
            shared->changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return shared->stopping; });
            continue;
        }
        // Limits each wait for data, not the whole exchange; the time for the handler is limited
        // by replyTimeout.
        setTimeout(fd, SO_RCVTIMEO, shared->socketTimeout);
        setTimeout(fd, SO_SNDTIMEO, shared->socketTimeout);
        {
            const std::lock_guard lock(shared->mutex);
            // Counted here and not in the new thread, so the next turn of the loop already sees
            // it.
            ++shared->active;
        }
        // Holds `shared` and not `this`, since the Listener may be gone before the connection
        // ends.
        std::thread([fd, shared] {
            serveConnection(fd, shared);
            {
                const std::lock_guard lock(shared->mutex);
                --shared->active;
            }
            shared->changed.notify_all();
        }).detach();
    }
}

} // namespace qb::agent::AgentSocket
