#pragma once

#include <QByteArray>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qb::agent {

// The local stream socket between the application and the command-line
// processes of the same program. Every message is one frame:
//
//   offset 0  4 bytes  payload length, unsigned, big-endian (at most 64 MiB)
//   offset 4  length   payload (a request or reply object, see AgentWire)
//
// Each connection carries one request frame and one reply frame.
namespace AgentSocket {

// The largest payload a frame may announce.
inline constexpr quint32 maxFrame = 64u * 1024u * 1024u;
// The most bytes a path may take, its terminating zero included.
inline constexpr qsizetype maxPathBytes = 104;

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};
// None when the path's UTF-8 bytes with their zero exceed maxPathBytes.
std::optional<Address> makeAddress(const QString& path);

// All of `bytes` written (partial writes continued, EINTR retried, no
// SIGPIPE); true for empty bytes without a write.
bool writeAll(const QByteArray& bytes, int fd);
bool sendFrame(const QByteArray& payload, int fd);
// Exactly `count` bytes; none when the peer closes or a read fails (a
// receive time-out included). The buffer grows as bytes arrive, so an
// announced length costs nothing until it is sent.
std::optional<QByteArray> readExactly(int fd, qint64 count);
// One frame's payload; none for a short read or a length over maxFrame.
std::optional<QByteArray> receiveFrame(int fd);

enum class Outcome { replied, interrupted, unreachable };
struct Exchange {
    Outcome outcome = Outcome::unreachable;
    QByteArray reply;
};
// Connects to `path`, sends `request` as one frame and reads one reply frame.
// No time limit: the application bounds its own answer.
Exchange exchange(const QByteArray& request, const QString& path);
// A stream socket connected to `path` (close-on-exec); -1 when nothing
// accepts there.
int connectTo(const QString& path);

// What the listener makes of a connecting process.
enum class Peer {
    trusted,      // this user, this build of the program
    anotherBuild, // this user, another executable or build
    stranger,     // another user, or a peer that cannot be looked at
};
// SO_PEERCRED: the peer's user must be ours; its executable (path and GNU
// build id, read through /proc) must be the one this process runs.
Peer checkPeer(int fd);

// The running application's listening socket with its accept thread. Each
// connection is served on a thread of its own: one request frame, the
// handler's reply within replyTimeout, one reply frame, closed.
//
// The handler runs on a thread of its own per request and may block; it is
// given the request payload and gives the reply payload. What it gives after
// the time-out is dropped (it is not cancelled).
//
// Thread contract: start() and stop() are called by the owner's thread
// only; everything else happens on the listener's own threads.
class Listener {
public:
    using Handler = std::function<QByteArray(const QByteArray&)>;

    explicit Listener(QString path);
    // Stops.
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const QString& path() const { return path_; }
    bool isListening() const { return server_ >= 0; }

    // Fails when the path has no address, when something answers at the
    // path already (the file is left alone), when what is at the path is
    // not a socket of this user, or when binding or listening fails.
    // Otherwise binds under umask 077, makes the file 0600, listens (backlog
    // 16) and starts the accept thread.
    bool start(Handler handler);
    // Wakes and ends the accept thread, closes the socket and removes the
    // file. Connections being served finish on their own threads.
    void stop();

    // Seams for tests; the defaults are the product's.
    std::chrono::milliseconds replyTimeout{std::chrono::seconds(180)};
    std::chrono::milliseconds socketTimeout{std::chrono::seconds(30)};
    std::function<Peer(int)> peerCheck = &checkPeer;
    static constexpr int maxConnections = 16;

    // Connections being served now.
    int activeConnections() const;

    // What the listener's threads share with it (defined in the source).
    struct Shared;

private:
    void acceptLoop(int server, std::shared_ptr<Shared> shared);

    QString path_;
    int server_ = -1;
    std::shared_ptr<Shared> shared_;
    std::thread acceptThread_;
};

// The reply when the handler did not answer in time.
QByteArray timeoutReply();

} // namespace AgentSocket

} // namespace qb::agent
