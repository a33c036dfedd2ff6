/*
 * Runs a Listener and the client functions against each other over real Unix sockets. The first
 * tests check addresses and frames with no listener involved. The others start a Listener on a
 * path in a temporary folder, send a request with exchange() or raw bytes with connectTo(), and
 * look at the reply, the outcome or how often the handler ran. Handlers run on a different thread
 * from the test, so the counters they touch are atomic and a Gate holds them at a known point.
 */
#include "AgentTexts.h"

#include "QBAgent/Socket/AgentSocket.h"
#include "QBAgent/Wire/AgentWire.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qb::agent {
namespace {

using namespace AgentSocket;
using testing::q;

// A gate a handler waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;

    // Counts itself in before it blocks, and notifies so that waitForWaiting() looks at the count
    // again. Once open is set it stays set, so a later caller passes straight through.
    void wait()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Gives false after ten seconds, so that handlers that don't arrive fail the test instead of
    // hanging it.
    bool waitForWaiting(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting >= count; });
    }
};

class AgentSocketTest : public ::testing::Test {
protected:
    QString socketPath() const { return folder.filePath(QStringLiteral("s.sock")); }

    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/qb-sock-XXXXXX")};
};

// Writes the length as four big-endian bytes and doesn't compare it with the payload, so a test
// can announce more or less than it sends: frame(3, "abcdef") gives 00 00 00 03 and then six
// bytes.
QByteArray frame(quint32 length, const QByteArray& payload = {})
{
    const char header[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    return QByteArray(header, 4) + payload;
}

TEST(AgentSocketAddress, FitsPathsOfUpTo103Bytes)
{
    EXPECT_TRUE(makeAddress(QString(103, u'a')));
    EXPECT_FALSE(makeAddress(QString(104, u'a')));
    // Counted in UTF-8 bytes, not characters.
    EXPECT_FALSE(makeAddress(QString(52, QChar(0xE9))));
    // U+00E9 takes two bytes in UTF-8, so 51 of them make 102 bytes and fit, while 52 make 104 and
    // don't.
    EXPECT_TRUE(makeAddress(QString(51, QChar(0xE9))));
}

TEST(AgentSocketFrames, ReadWhatIsAnnouncedAndNoMore)
{
    struct Case {
        QByteArray sent;
        std::optional<QByteArray> received;
    };
    // An announced length of zero is a valid empty payload, which is different from getting no
    // frame. A cut-off header, a cut-off payload or a length above maxFrame gives no value.
    const Case cases[] = {
        {frame(0), QByteArray()},           {frame(3, "abcdef"), QByteArray("abc")},
        {frame(5, "abc"), std::nullopt},    {QByteArray("\0\0", 2), std::nullopt},
        {QByteArray(), std::nullopt},       {frame(maxFrame + 1, "x"), std::nullopt},
        {frame(0xFFFFFFFFu), std::nullopt},
    };
    for (const Case& c : cases) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // These few bytes fit in the socket's buffer, so one thread can write and then read.
        // Shutting down the sending side afterwards gives the reader an end of stream; without it,
        // the case that sends 3 of 5 bytes would leave the reader waiting for the rest.
        ASSERT_TRUE(writeAll(c.sent, pair[0]));
        ::shutdown(pair[0], SHUT_WR);
        EXPECT_EQ(receiveFrame(pair[1]), c.received) << c.sent.toHex().toStdString();
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

TEST(AgentSocketFrames, CarryTheLargestPayload)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const QByteArray payload(qsizetype(maxFrame), 'p');
    // The payload may be larger than the socket's buffer, so sending gets its own thread: on this
    // one the write could block before the read begins.
    std::thread writer([&] { EXPECT_TRUE(sendFrame(payload, pair[0])); });
    const std::optional<QByteArray> received = receiveFrame(pair[1]);
    // Joined before the assertion, because ASSERT_TRUE returns on failure and destroying a
    // joinable thread ends the program.
    writer.join();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->size(), qsizetype(maxFrame));
    EXPECT_EQ(*received, payload);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(AgentSocketTest, ServesOneRequestPerConnection)
{
    Listener listener(socketPath());
    ASSERT_TRUE(listener.start([](const QByteArray& request) { return "echo " + request; }));
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(socketPath()).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask drops the file type and keeps the permission bits, which must be read and write for
    // the owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    for (const QByteArray& request : {QByteArray("one"), QByteArray(), QByteArray(100000, 'z')}) {
        const Exchange answer = exchange(request, socketPath());
        EXPECT_EQ(answer.outcome, Outcome::replied);
        EXPECT_EQ(answer.reply, "echo " + request);
    }
    listener.stop();
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_EQ(exchange("one", socketPath()).outcome, Outcome::unreachable);
}

TEST_F(AgentSocketTest, LeavesAPathSomebodyListensOnAlone)
{
    Listener first(socketPath());
    ASSERT_TRUE(first.start([](const QByteArray&) { return QByteArray("first"); }));
    Listener second(socketPath());
    EXPECT_FALSE(second.start([](const QByteArray&) { return QByteArray("second"); }));
    EXPECT_EQ(exchange("x", socketPath()).reply, "first");
}

TEST_F(AgentSocketTest, ReplacesAStaleSocketButNothingElse)
{
    {
        Listener stale(socketPath());
        ASSERT_TRUE(stale.start([](const QByteArray&) { return QByteArray(); }));
        // A crash leaves the file behind: here the listener's descriptor
        // goes without stop() removing the file.
        const QString kept = folder.filePath(QStringLiteral("kept.sock"));
        // A second hard link keeps the socket file alive when stop() removes the first name.
        // Renaming it back leaves a socket at the usual path that nobody listens on.
        ASSERT_EQ(::link(QFile::encodeName(socketPath()).constData(), QFile::encodeName(kept).constData()),
                  0);
        stale.stop();
        ASSERT_EQ(::rename(QFile::encodeName(kept).constData(), QFile::encodeName(socketPath()).constData()),
                  0);
    }
    ASSERT_TRUE(QFileInfo(socketPath()).exists());
    Listener fresh(socketPath());
    ASSERT_TRUE(fresh.start([](const QByteArray&) { return QByteArray("fresh"); }));
    EXPECT_EQ(exchange("x", socketPath()).reply, "fresh");
    // Removes the socket so that an ordinary file can be created at the same path.
    fresh.stop();

    QFile plain(socketPath());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep me");
    plain.close();
    Listener refused(socketPath());
    EXPECT_FALSE(refused.start([](const QByteArray&) { return QByteArray(); }));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), "keep me");
}

TEST_F(AgentSocketTest, ClosesSilentlyWhenNoRequestComes)
{
    std::atomic<int> calls = 0;
    Listener listener(socketPath());
    ASSERT_TRUE(listener.start([&](const QByteArray&) {
        ++calls;
        return QByteArray("answer");
    }));
    const int fd = connectTo(socketPath());
    ASSERT_GE(fd, 0);
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(receiveFrame(fd), std::nullopt);
    ::close(fd);
    // A frame that announces too much is not read either.
    const int large = connectTo(socketPath());
    ASSERT_GE(large, 0);
    ASSERT_TRUE(writeAll(frame(maxFrame + 1), large));
    EXPECT_EQ(receiveFrame(large), std::nullopt);
    ::close(large);
    EXPECT_EQ(exchange("x", socketPath()).reply, "answer");
    // Only the complete request reached the handler; the two broken connections before it don't
    // count.
    EXPECT_EQ(calls, 1);
}

TEST_F(AgentSocketTest, AnswersInTimeOrSaysItDidNot)
{
    // Declared before the listener, so that it is destroyed after the listener whose handler uses
    // it.
    Gate gate;
    Listener listener(socketPath());
    listener.replyTimeout = std::chrono::milliseconds(100);
    ASSERT_TRUE(listener.start([&](const QByteArray&) {
        gate.wait();
        return QByteArray("late");
    }));
    // The handler is held at the gate for the whole exchange, so this reply can only come from the
    // timeout. The outcome is still replied, because the timeout message travels as an ordinary
    // reply.
    const Exchange answer = exchange("x", socketPath());
    gate.release();
    EXPECT_EQ(answer.outcome, Outcome::replied);
    EXPECT_EQ(
        AgentWire::decodeReply(answer.reply).error,
        q("Tallyworth didn't finish that in time. It may have done some or all of it, so check before trying "
          "again."));
}

TEST_F(AgentSocketTest, AnswersAnotherBuildWithoutRunningTheRequest)
{
    std::atomic<int> calls = 0;
    Listener listener(socketPath());
    listener.peerCheck = [](int) { return Peer::anotherBuild; };
    ASSERT_TRUE(listener.start([&](const QByteArray&) {
        ++calls;
        return QByteArray();
    }));
    const Exchange answer = exchange("x", socketPath());
    ASSERT_EQ(answer.outcome, Outcome::replied);
    EXPECT_EQ(AgentWire::decodeReply(answer.reply), AgentReply::anotherBuild());
    EXPECT_EQ(calls, 0);
}

TEST_F(AgentSocketTest, TellsThisBuildFromAnotherProgram)
{
    // This test program is this build; another executable of this user is
    // not, whatever it sends.
    Listener listener(socketPath());
    ASSERT_TRUE(listener.start([](const QByteArray&) { return QByteArray("trusted"); }));
    EXPECT_EQ(exchange("x", socketPath()).reply, "trusted");

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is needed to connect from another program";
    QProcess client;
    // The script builds the same framing by hand: a big-endian length of 1 and then the byte x.
    // MSG_WAITALL makes recv wait for the full count. With -c, sys.argv[0] is "-c", so the socket
    // path arrives as sys.argv[1].
    client.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
s.sendall(struct.pack(">I", 1) + b"x")
n = struct.unpack(">I", s.recv(4, socket.MSG_WAITALL))[0]
sys.stdout.buffer.write(s.recv(n, socket.MSG_WAITALL))
)"),
                          socketPath()});
    ASSERT_TRUE(client.waitForFinished(20000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_EQ(AgentWire::decodeReply(client.readAllStandardOutput()), AgentReply::anotherBuild());
}

TEST_F(AgentSocketTest, ClosesOnAnotherUserWithoutAWord)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    // The folder and socket let everybody in, so that only the peer check
    // stands between the other user and the handler.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    std::atomic<int> calls = 0;
    Listener listener(socketPath());
    ASSERT_TRUE(listener.start([&](const QByteArray&) {
        ++calls;
        return QByteArray("secret");
    }));
    // Has to follow start(), which creates the socket file with mode 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0666), 0);
    const QByteArray path = QFile::encodeName(socketPath());
    // Only the forking thread exists in the child, so the listener keeps serving in the parent and
    // the child is just its client.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid() the process is no longer root and may not
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        // The result goes back as an exit code, since a failed expectation in the child wouldn't
        // reach the parent's test run. _exit() skips the destructors, so the child doesn't remove
        // the folder the parent still uses.
        const Exchange answer = exchange("x", QFile::decodeName(path));
        ::_exit(answer.outcome == Outcome::interrupted ? 0 : answer.outcome == Outcome::replied ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it got a reply, 2: it could not connect, 3: no user change";
    EXPECT_EQ(calls, 0);
}

TEST_F(AgentSocketTest, ServesAtMostSixteenAtOnce)
{
    Gate gate;
    Listener listener(socketPath());
    ASSERT_TRUE(listener.start([&](const QByteArray& request) {
        // Other requests return at once, so only the lack of a free place can hold up "now".
        if (request == "wait")
            gate.wait();
        return request;
    }));
    std::vector<std::thread> clients;
    for (int i = 0; i < Listener::maxConnections; ++i)
        clients.emplace_back([&] { EXPECT_EQ(exchange("wait", socketPath()).reply, "wait"); });
    ASSERT_TRUE(gate.waitForWaiting(Listener::maxConnections));
    EXPECT_EQ(listener.activeConnections(), Listener::maxConnections);
    // The next one waits in the backlog until a place is free.
    std::atomic<bool> answered = false;
    std::thread last([&] {
        EXPECT_EQ(exchange("now", socketPath()).reply, "now");
        answered = true;
    });
    EXPECT_EQ(listener.activeConnections(), Listener::maxConnections);
    EXPECT_FALSE(answered);
    gate.release();
    last.join();
    for (std::thread& client : clients)
        client.join();
    EXPECT_TRUE(answered);
}

TEST_F(AgentSocketTest, StopsPromptlyWhileIdle)
{
    Listener listener(socketPath());
    ASSERT_TRUE(listener.start([](const QByteArray& request) { return request; }));
    const auto started = std::chrono::steady_clock::now();
    listener.stop();
    // No client connects in the meantime, so a stop() that needed another connection to wake it
    // would not return in time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(listener.isListening());
    // And it starts again on the same path.
    ASSERT_TRUE(listener.start([](const QByteArray&) { return QByteArray("again"); }));
    EXPECT_EQ(exchange("x", socketPath()).reply, "again");
}

} // namespace
} // namespace qb::agent
