/*
 * These tests drive both ends of SingleInstance: an instance listening on a local socket, and the
 * static sendFiles() that hands paths to it and reports whether they were taken. The fixture
 * points the runtime and cache variables into a temporary folder, so each test finds the socket at
 * a known path with no instance from outside on it. Since sendFiles() waits for its answer, a test
 * holding both ends in one process puts the sender on a worker thread through whileServing(),
 * while its own thread serves events. Other tests write raw bytes through a bare socket or start
 * the peer program as a second process. In each case the server has to listen, and the spies be
 * connected, before anything is sent.
 */
#include "Platform/Desktop/SingleInstance.h"

#include "CoreApplication.h"
#include "TestFiles.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qb::desktop {

// Lets a test stand in for a peer of another user.
class SingleInstanceTestAccess {
public:
    // Changes the user the instance expects rather than the user of the peer, so the test needs
    // neither root nor a second account.
    static void expectPeerUid(SingleInstance& instance, uid_t uid) { instance.expectedPeer_ = uid; }
};

namespace {

using qb::testsupport::coreApplication;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // The old value is read in the initialiser list, before set() overwrites it. A variable that
    // was not set is remembered as nullopt, so that it ends up unset again and not empty.
    ScopedEnvironment(const char* name, std::optional<QByteArray> value)
        : name_(name)
        , old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    // Objects for the same variable can be nested: an inner one puts back the value the outer one
    // had set, provided they go in reverse order.
    ~ScopedEnvironment() { set(old_); }

private:
    void set(const std::optional<QByteArray>& value)
    {
        // nullopt removes the variable, whereas an empty QByteArray would leave it set with an
        // empty value.
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    // Only the pointer is kept, and the destructor uses it again, so the name has to outlive the
    // object; the callers pass literals.
    const char* name_;
    std::optional<QByteArray> old_;
};

// What modeOf() finds at a path. The defaults stand for a path that cannot be examined, so
// comparing `permissions` with 0600 or 0700 also fails when nothing is there.
struct FileMode {
    bool exists = false;
    mode_t type = 0;
    mode_t permissions = 0;
    uid_t owner = 0;
};

// Uses lstat, so a symbolic link is reported as a link and not as what it points to; the unsafe
// folder cases depend on that.
FileMode modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The mask 07777 keeps the sticky and set-id bits beside the usual nine: a folder with mode
    // 01700 gives type S_IFDIR and permissions 01700, which does not equal 0700.
    return {true, mode_t(st.st_mode & S_IFMT), mode_t(st.st_mode & 07777), st.st_uid};
}

// Runs `call` on a thread of its own while this thread serves events, so a
// client and a server can meet in one process.
template <typename Call>
auto whileServing(Call call) -> std::optional<decltype(call())>
{
    using Result = decltype(call());
    QEventLoop loop;
    std::optional<Result> result;
    std::thread worker([&] {
        Result value = call();
        // The result is posted to the loop's thread, so `result` is written and read on that
        // thread alone and needs no lock. `value` is captured by copy because the worker's own is
        // gone by the time the event runs. A call that ends before exec() begins loses nothing:
        // its event waits in the queue.
        QMetaObject::invokeMethod(
            &loop,
            [&, value] {
                result = value;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    // Limits how long events are served, not how long the call takes: after it fires, join() still
    // waits for the call to return. A call given to whileServing() therefore needs a time limit of
    // its own, such as the 5000 ms passed to sendFiles().
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    // The worker uses `call`, `loop` and `result` by reference, so it must have ended before this
    // function returns.
    worker.join();
    // Delivers what is still queued for this thread, such as a result posted after the timer had
    // already ended the loop.
    QCoreApplication::processEvents();
    return result;
}

// One file sent by another thread while this one serves; `returned` is set
// once the sender has returned.
std::optional<bool> sendOneWhileServing(std::atomic<bool>& returned)
{
    // `returned` is written on the worker thread and read by signal handlers on the serving
    // thread, hence the atomic. It is set before whileServing() gets the result, so a handler that
    // reads false ran while the sender was still waiting.
    return whileServing([&] {
        const bool result = SingleInstance::sendFiles({QStringLiteral("/home/a/receipt.pdf")}, 5000);
        returned = true;
        return result;
    });
}

// Four bytes, highest first, whatever the machine's own order: 1001 becomes 00 00 03 E9.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The start of a message: four letters, a version byte and the number of paths, nine bytes in all.
// header(0) is a complete message by itself, the one an empty list stands for.
QByteArray header(quint32 count)
{
    return QByteArray("TWOF\x01", 5) + bigEndian(count);
}

// The length counts UTF-8 bytes, not characters: "/a" becomes 00 00 00 02 followed by 2F 61.
QByteArray pathField(const QByteArray& utf8)
{
    return bigEndian(quint32(utf8.size())) + utf8;
}

// Gives each test a runtime folder of its own with mode 0700, but leaves the "tallyworth" folder
// inside it unmade, so that a test decides what an instance or a client finds there.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, as the event loops, timers and sockets of the tests need an application
        // object.
        coreApplication();
        ASSERT_TRUE(dir_.isValid());
        runtimeDir_ = dir_.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(runtimeDir_));
        ::chmod(QFile::encodeName(runtimeDir_).constData(), 0700);
        // The variables are held in optionals because their values are known only once the
        // temporary folder exists.
        runtime_.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir_));
        // The cache is moved as well, so that the fallback used without a runtime folder does not
        // write into the person's real cache.
        cache_.emplace("XDG_CACHE_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("cache"))));
    }

    // The place is worked out here on its own and not asked of the instance, so that the tests can
    // check socketPath() against it.
    QString folder() const { return runtimeDir_ + QStringLiteral("/tallyworth"); }
    QString socketPath() const { return folder() + QStringLiteral("/instance"); }

    // Connects a bare socket to the listening instance and writes `bytes`.
    void connectRaw(QLocalSocket& socket, const QByteArray& bytes)
    {
        // The server shares this thread and has not run its events yet; connecting still succeeds,
        // because the system queues the connection until it is accepted. A failed assertion here
        // leaves only this helper, not the test that called it.
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(3000));
        // With no bytes the socket just stays connected and silent. The wait has to be skipped
        // then, as waitForBytesWritten() returns false when there is nothing to write.
        if (!bytes.isEmpty()) {
            socket.write(bytes);
            ASSERT_TRUE(socket.waitForBytesWritten(3000));
        }
    }

    QTemporaryDir dir_;
    QString runtimeDir_;
    // Declared after dir_ and so destroyed before it: the variables have their old values back by
    // the time the temporary folder is removed.
    std::optional<ScopedEnvironment> runtime_;
    std::optional<ScopedEnvironment> cache_;
};

TEST_F(SingleInstanceTest, listenMakesAPrivateFolderAndSocket)
{
    // Given no folder yet, when the first instance listens
    SingleInstance instance;
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening)
        << instance.errorString().toStdString();

    // Then the folder is ours with mode 0700 and the socket ours with 0600
    EXPECT_EQ(instance.socketPath(), socketPath());
    const FileMode folderMode = modeOf(folder());
    EXPECT_EQ(folderMode.type, mode_t(S_IFDIR));
    EXPECT_EQ(folderMode.permissions, mode_t(0700));
    EXPECT_EQ(folderMode.owner, ::geteuid());
    const FileMode socketMode = modeOf(socketPath());
    EXPECT_EQ(socketMode.type, mode_t(S_IFSOCK));
    EXPECT_EQ(socketMode.permissions, mode_t(0600));
    EXPECT_EQ(socketMode.owner, ::geteuid());
    // The lock file beside the socket is private too. A missing file would give permissions 0, so
    // this line also shows that it exists.
    EXPECT_EQ(modeOf(socketPath() + QStringLiteral(".lock")).permissions, mode_t(0600));
}

TEST_F(SingleInstanceTest, closingTheInstanceRemovesItsSocket)
{
    {
        SingleInstance instance;
        ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening);
        // Without this check the one after the block would also pass for an instance that never
        // made a socket.
        ASSERT_TRUE(modeOf(socketPath()).exists);
    }
    EXPECT_FALSE(modeOf(socketPath()).exists);
    // An empty list is something a running instance would accept, so false here means that nobody
    // listens. No serving thread is needed, since there is no server in this process any more.
    EXPECT_FALSE(SingleInstance::sendFiles({}, 1000));
}

// One way to put something unacceptable at the folder's path. `elsewhere` is a second path beside
// the runtime folder, used by the link case alone.
struct UnsafeFolderCase {
    const char* name;
    std::function<void(const QString& folder, const QString& elsewhere)> make;
};

TEST_F(SingleInstanceTest, refusesAFolderOthersCouldReach)
{
    // The bits are set with chmod after the folder is made, because the mode a new folder gets is
    // narrowed by the process's umask.
    const auto mode = [](const QString& path, mode_t bits) {
        ::chmod(QFile::encodeName(path).constData(), bits);
    };
    const std::vector<UnsafeFolderCase> cases = {
        {"folder readable by others",
         [&](const QString& f, const QString&) {
             QDir().mkdir(f);
             mode(f, 0755);
         }},
        {"folder writable by all",
         [&](const QString& f, const QString&) {
             QDir().mkdir(f);
             mode(f, 0777);
         }},
        {"folder with the sticky bit",
         [&](const QString& f, const QString&) {
             QDir().mkdir(f);
             // 01700 gives other users nothing, yet it is refused as well: the mode has to be 0700
             // itself, not merely closed to others.
             mode(f, 01700);
         }},
        {"link to a private folder",
         [&](const QString& f, const QString& elsewhere) {
             QDir().mkdir(elsewhere);
             mode(elsewhere, 0700);
             // Makes `f` a link to `elsewhere`. The target alone would pass with its mode 0700, so
             // the refusal has to come from looking at the link itself.
             QFile::link(elsewhere, f);
         }},
        {"regular file", [](const QString& f, const QString&) { QFile(f).open(QIODevice::WriteOnly); }},
    };
    for (const UnsafeFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Given something unsafe where the folder should be
        const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere"));
        c.make(folder(), elsewhere);
        // Taken without following links, so a link replaced by a real folder would show below as a
        // changed type.
        const FileMode before = modeOf(folder());

        // When an instance tries to listen, then it refuses and says why,
        // leaving the folder as it was and making nothing in it
        SingleInstance instance;
        EXPECT_EQ(instance.listen(), SingleInstance::ListenResult::failed);
        EXPECT_TRUE(instance.errorString().contains(folder())) << instance.errorString().toStdString();
        const FileMode after = modeOf(folder());
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.permissions, before.permissions);
        EXPECT_FALSE(modeOf(socketPath()).exists);
        // Matters for the link case, where a socket made through the link would appear in the
        // target.
        EXPECT_FALSE(modeOf(elsewhere + QStringLiteral("/instance")).exists);
        // and a client does not use it either
        EXPECT_FALSE(SingleInstance::sendFiles({}, 1000));

        // Removes the link or the regular file, and fails harmlessly on a folder, which the next
        // line handles. The link has to go first, or the recursive removal would work through it
        // on the contents of `elsewhere`.
        QFile::remove(folder());
        QDir(folder()).removeRecursively();
        QDir(elsewhere).removeRecursively();
    }
}

TEST_F(SingleInstanceTest, refusesAFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_TRUE(QDir().mkdir(folder()));
    // The mode is the accepted one, so that the owner is the only thing left to refuse.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 65534, 65534), 0);

    SingleInstance instance;
    EXPECT_EQ(instance.listen(), SingleInstance::ListenResult::failed);
    EXPECT_TRUE(instance.errorString().contains(QStringLiteral("another user")));
    EXPECT_FALSE(modeOf(socketPath()).exists);
}

TEST_F(SingleInstanceTest, withoutAUsableRuntimeFolderUsesAPrivateFolderInTheCache)
{
    const std::vector<std::pair<const char*, std::optional<QByteArray>>> cases = {
        {"unset", std::nullopt},
        {"relative", QByteArray("relative/run")},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        // Hides the fixture's value for one turn of the loop and puts it back at the end, so the
        // cases do not affect each other.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", value);
        const QString expectedFolder = dir_.filePath(QStringLiteral("cache/tallyworth/runtime"));

        SingleInstance instance;
        ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening)
            << instance.errorString().toStdString();
        EXPECT_EQ(instance.socketPath(), expectedFolder + QStringLiteral("/instance"));
        EXPECT_EQ(modeOf(expectedFolder).permissions, mode_t(0700));
        // The folder in between is made by the instance too and has to be just as private as the
        // one holding the socket.
        EXPECT_EQ(modeOf(dir_.filePath(QStringLiteral("cache/tallyworth"))).permissions, mode_t(0700));
        EXPECT_EQ(modeOf(instance.socketPath()).permissions, mode_t(0600));
        // Qt's own substitute for a missing runtime folder is one named "runtime-" and the user
        // under the temporary folder; the instance must not end up there.
        EXPECT_FALSE(QDir::cleanPath(instance.socketPath()).startsWith(QStringLiteral("/tmp/runtime-")));
    }
}

TEST_F(SingleInstanceTest, aClientInTheSameProcessHandsOverItsFiles)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy opened(&server, &SingleInstance::filesOpened);
    QSignalSpy activated(&server, &SingleInstance::activateRequested);
    // An accented folder name and a space show that paths cross as UTF-8 and are not split at
    // blanks.
    const QStringList paths = {QStringLiteral("/home/a/receipt.pdf"),
                               QStringLiteral("/tmp/été/photo 1.heic")};

    const std::optional<bool> sent = whileServing([&] { return SingleInstance::sendFiles(paths, 5000); });

    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    // wait() counts only signals that come after it is called, so waiting for one already recorded
    // would run into the time limit.
    if (opened.isEmpty()) {
        ASSERT_TRUE(opened.wait(5000));
    }
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toStringList(), paths);
    EXPECT_EQ(activated.size(), 0);
}

// A sender told its files are taken goes away: the receiver has them first.
TEST_F(SingleInstanceTest, theSenderIsToldOnlyOnceTheReceiverHasTheFiles)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    std::atomic<bool> sendReturned = false;
    // Starts as true so that the test fails if the handler never runs; only a handler that found
    // the sender still waiting makes it false.
    bool returnedBeforeTaken = true;
    QStringList taken;
    QObject::connect(&server, &SingleInstance::filesOpened, [&](const QStringList& paths) {
        returnedBeforeTaken = sendReturned.load();
        taken = paths;
    });

    const std::optional<bool> sent = sendOneWhileServing(sendReturned);

    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    EXPECT_EQ(taken, QStringList{QStringLiteral("/home/a/receipt.pdf")});
    EXPECT_FALSE(returnedBeforeTaken);
}

// A receiver that keeps the files in the background holds the answer: the
// sender hears once it is told, turns after the signal, and only once.
TEST_F(SingleInstanceTest, aHeldAnswerTellsTheSenderWhenCalledNotWhenTheReceiverReturns)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    std::atomic<bool> sendReturned = false;
    // An optional, so that a timer that never fired (no value) can be told from a sender that was
    // still waiting (false).
    std::optional<bool> returnedWhileHeld;
    std::function<void()> kept;
    QObject::connect(&server, &SingleInstance::filesOpened, [&](const QStringList&) {
        // Has to be called while the signal is being handled, for that is when there is an answer
        // to hold.
        kept = server.holdAnswer();
        // Told later, as a writer thread's answer comes.
        QTimer::singleShot(300, &server, [&] {
            // Read before the answer is given. Had the sender been told when the handler returned,
            // it would have had about 300 ms to come back, and this would be true.
            returnedWhileHeld = sendReturned.load();
            kept();
            kept();
        });
    });

    const std::optional<bool> sent = sendOneWhileServing(sendReturned);

    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    ASSERT_TRUE(returnedWhileHeld.has_value());
    EXPECT_FALSE(*returnedWhileHeld) << "told before the answer was given";
    kept = {};
    // Outside the signal there is nothing to hold.
    server.holdAnswer()();
}

// A held answer let go of without being called still tells the sender.
TEST_F(SingleInstanceTest, aHeldAnswerLetGoOfTellsTheSender)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    std::function<void()> kept;
    QObject::connect(&server, &SingleInstance::filesOpened, [&](const QStringList&) {
        kept = server.holdAnswer();
        // Emptying the function destroys the held copy, and that alone has to release the sender.
        // Within the 5000 ms limit the result must be true, not a time-out.
        QTimer::singleShot(100, &server, [&] { kept = {}; });
    });

    const std::optional<bool> sent =
        whileServing([] { return SingleInstance::sendFiles({QStringLiteral("/a.pdf")}, 5000); });

    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
}

// A receiver that drops the connection while taking the files (the process
// is ending) leaves the sender untold: it takes the files itself.
TEST_F(SingleInstanceTest, aSenderIsNotToldWhenTheReceiverGoesAwayWhileTakingThem)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    QObject::connect(&server, &SingleInstance::filesOpened, [&](const QStringList&) {
        // Finds the server's ends of the connections as its child objects. abort() closes them at
        // once, so no answer can follow after the handler returns.
        for (QLocalSocket* socket : server.findChildren<QLocalSocket*>())
            socket->abort();
    });

    const std::optional<bool> sent =
        whileServing([] { return SingleInstance::sendFiles({QStringLiteral("/a.pdf")}, 2000); });

    ASSERT_TRUE(sent.has_value());
    EXPECT_FALSE(*sent);
}

TEST_F(SingleInstanceTest, anEmptyListAsksToComeToTheFront)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy opened(&server, &SingleInstance::filesOpened);
    QSignalSpy activated(&server, &SingleInstance::activateRequested);

    const std::optional<bool> sent = whileServing([] { return SingleInstance::sendFiles({}, 5000); });

    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    if (activated.isEmpty()) {
        ASSERT_TRUE(activated.wait(5000));
    }
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(opened.size(), 0);
}

TEST_F(SingleInstanceTest, aSecondInstanceFindsTheFirstRunning)
{
    SingleInstance first;
    ASSERT_EQ(first.listen(), SingleInstance::ListenResult::listening);

    SingleInstance second;
    EXPECT_EQ(second.listen(), SingleInstance::ListenResult::anotherInstance);
    EXPECT_FALSE(second.isListening());

    // The first keeps its socket and still serves; the probe was no message.
    QSignalSpy opened(&first, &SingleInstance::filesOpened);
    QSignalSpy activated(&first, &SingleInstance::activateRequested);
    // The event loop turns here with both spies in place, so a connection left queued by the
    // second instance's probe would show as an activation if it counted as a message.
    const std::optional<bool> sent =
        whileServing([] { return SingleInstance::sendFiles({QStringLiteral("/a.pdf")}, 5000); });
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    if (opened.isEmpty()) {
        ASSERT_TRUE(opened.wait(5000));
    }
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(activated.size(), 0);
}

TEST_F(SingleInstanceTest, aSocketLeftByACrashedProcessIsReplaced)
{
    // Given a process that claimed the socket and died without closing it
    QProcess crashed;
    // The peer inherits this process's environment and so claims the socket in the fixture's
    // folder.
    crashed.start(QStringLiteral(QB_DESKTOP_TEST_PEER), {QStringLiteral("crash")});
    ASSERT_TRUE(crashed.waitForFinished(10000));
    // The line is printed after listen() succeeded, and the peer then ends through _Exit, which
    // runs no destructors; the socket file therefore stays behind.
    ASSERT_EQ(crashed.readAllStandardOutput(), QByteArray("ready\n"))
        << crashed.readAllStandardError().constData();
    ASSERT_EQ(modeOf(socketPath()).type, mode_t(S_IFSOCK));
    // The file alone does not make an instance: nobody accepts on it, so a client gets nowhere.
    EXPECT_FALSE(SingleInstance::sendFiles({}, 1000));

    // When a new instance listens, then it takes the socket over and serves
    SingleInstance instance;
    ASSERT_EQ(instance.listen(), SingleInstance::ListenResult::listening)
        << instance.errorString().toStdString();
    QSignalSpy activated(&instance, &SingleInstance::activateRequested);
    const std::optional<bool> sent = whileServing([] { return SingleInstance::sendFiles({}, 5000); });
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
    if (activated.isEmpty()) {
        ASSERT_TRUE(activated.wait(5000));
    }
    EXPECT_EQ(activated.size(), 1);
}

TEST_F(SingleInstanceTest, aSocketWhoseListenerDoesNotAnswerIsLeftAlone)
{
    // Given a listener that takes no connection: its queue is full
    ASSERT_TRUE(QDir().mkdir(folder()));
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    // The path must be shorter than sun_path. No end mark is copied, as the zeroed struct already
    // supplies it.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Even a backlog of 0 lets the system queue a connection, so the loop below has to fill the
    // queue before connecting stops working.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;
    for (;;) {
        // Non-blocking, so that connecting to a full queue fails at once and ends the loop; a
        // blocking socket would wait here for a listener that never accepts.
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            break;
        }
        // Kept open until the end, as each of them holds its place in the queue.
        queued.push_back(client);
        ASSERT_LT(queued.size(), 100u);
    }

    // When an instance tries to listen, then it fails and keeps that socket
    SingleInstance instance;
    EXPECT_EQ(instance.listen(), SingleInstance::ListenResult::failed);
    EXPECT_TRUE(instance.errorString().contains(QStringLiteral("does not answer")))
        << instance.errorString().toStdString();
    // This is the difference from a crashed process's socket: that one has no listener and is
    // replaced, while here a listener exists and merely does not respond, so its socket must stay.
    EXPECT_EQ(modeOf(socketPath()).type, mode_t(S_IFSOCK));

    for (int client : queued)
        ::close(client);
    ::close(listener);
}

TEST_F(SingleInstanceTest, somethingElseAtTheSocketPathIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkdir(folder()));
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    QFile file(socketPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();

    SingleInstance instance;
    EXPECT_EQ(instance.listen(), SingleInstance::ListenResult::failed);
    EXPECT_EQ(modeOf(socketPath()).type, mode_t(S_IFREG));
    // The type alone would not show a file that had been emptied or written over.
    EXPECT_EQ(qb::testsupport::contentsOf(socketPath()), QByteArray("keep"));
}

TEST_F(SingleInstanceTest, aSecondProcessHandsOverPathsResolvedInItsOwnFolder)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy opened(&server, &SingleInstance::filesOpened);
    const QString work = dir_.filePath(QStringLiteral("work/sub"));
    ASSERT_TRUE(QDir().mkpath(work));

    // When a second launch is given relative and absolute paths
    QProcess second;
    // The second process gets a folder different from this one's, so paths resolved by the
    // receiver would come out wrong. The peer passes its arguments on as given; making them
    // absolute is left to sendFiles().
    second.setWorkingDirectory(work);
    second.start(QStringLiteral(QB_DESKTOP_TEST_PEER),
                 {QStringLiteral("send"), QStringLiteral("a.pdf"), QStringLiteral("../b c.png"),
                  QStringLiteral("/abs/./d.jpg")});

    // Then the running instance gets them absolute, against the second's folder
    ASSERT_TRUE(opened.wait(10000)) << second.readAllStandardError().constData();
    // From work/sub, "a.pdf" becomes work/sub/a.pdf and "../b c.png" becomes work/b c.png, while
    // the absolute path only loses its "." part.
    EXPECT_EQ(opened.at(0).at(0).toStringList(),
              QStringList({work + QStringLiteral("/a.pdf"), dir_.filePath(QStringLiteral("work/b c.png")),
                           QStringLiteral("/abs/d.jpg")}));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
}

TEST_F(SingleInstanceTest, aClientHandsOverToAnInstanceInAnotherProcess)
{
    QProcess running;
    running.start(QStringLiteral(QB_DESKTOP_TEST_PEER), {QStringLiteral("serve")});
    ASSERT_TRUE(running.waitForStarted(10000));
    // Output can arrive in pieces, so this reads on until a whole line is there. Once "ready" is
    // read, the peer is known to be listening.
    while (!running.canReadLine())
        ASSERT_TRUE(running.waitForReadyRead(10000)) << running.readAllStandardError().constData();
    ASSERT_EQ(running.readLine(), QByteArray("ready\n"));

    SingleInstance local;
    // The peer exits after its first message, so a probe that counted as one would end it here and
    // the sending below would fail.
    EXPECT_EQ(local.listen(), SingleInstance::ListenResult::anotherInstance);
    const QStringList paths = {QStringLiteral("/x/1.pdf"), QStringLiteral("/y/ü 2.eml")};
    // Called directly, without whileServing(), since the server runs its own event loop in the
    // other process.
    EXPECT_TRUE(SingleInstance::sendFiles(paths, 5000));

    ASSERT_TRUE(running.waitForFinished(10000));
    EXPECT_EQ(running.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(running.readAllStandardOutput()),
              QStringLiteral("/x/1.pdf\n/y/ü 2.eml\nend\n"));
}

TEST_F(SingleInstanceTest, sendingFailsWhenNoInstanceRuns)
{
    // No folder at all, then a folder without a socket
    EXPECT_FALSE(SingleInstance::sendFiles({QStringLiteral("/a.pdf")}, 1000));
    // The folder now exists with the accepted mode, so only the missing socket is left to make the
    // sending fail.
    ASSERT_TRUE(QDir().mkdir(folder()));
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    EXPECT_FALSE(SingleInstance::sendFiles({QStringLiteral("/a.pdf")}, 1000));
    // A client never makes the folder
    QDir(folder()).removeRecursively();
    EXPECT_FALSE(SingleInstance::sendFiles({}, 1000));
    EXPECT_FALSE(modeOf(folder()).exists);
}

TEST_F(SingleInstanceTest, pathsThatCannotTravelAreNotSent)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy opened(&server, &SingleInstance::filesOpened);
    QSignalSpy activated(&server, &SingleInstance::activateRequested);

    // Counting from 0 up to and including 1000 gives 1001 paths, the same number that the receiver
    // refuses as too many in the malformed message test.
    QStringList tooMany;
    for (int i = 0; i <= 1000; ++i)
        tooMany.append(QStringLiteral("/f%1.pdf").arg(i));
    // A slash and 4096 letters make 4097 bytes, one more than the 4096 a path may have.
    const QString tooLong = QStringLiteral("/") + QString(4096, QLatin1Char('a'));
    const QString withNul = QStringLiteral("/a") + QChar(0) + QStringLiteral("b");
    for (const QStringList& paths : {tooMany, QStringList{tooLong}, QStringList{withNul}}) {
        const std::optional<bool> sent = whileServing([&] { return SingleInstance::sendFiles(paths, 2000); });
        ASSERT_TRUE(sent.has_value());
        EXPECT_FALSE(*sent);
    }
    // Gives anything that did reach the server a last chance to be delivered, so the zero counts
    // below mean something.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(activated.size(), 0);
}

// Bytes written as they are to the socket, because sendFiles() refuses to send such paths itself.
struct MalformedCase {
    const char* name;
    QByteArray bytes;
};

TEST_F(SingleInstanceTest, aMalformedMessageIsRefusedAndTheConnectionClosed)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy opened(&server, &SingleInstance::filesOpened);
    QSignalSpy activated(&server, &SingleInstance::activateRequested);

    // The cases go past the limits by as little as possible where there is one: 1001 paths, or a
    // path of 4097 bytes. The path with a NUL is given its size, 4, as the text would otherwise
    // end after "/a". In the last case the first path is sound and the second claims 4294967295
    // bytes that never come.
    const std::vector<MalformedCase> cases = {
        {"another protocol", QByteArray("GET / HTTP/1.1\r\n\r\n")},
        {"wrong version", QByteArray("TWOF\x02", 5) + bigEndian(0)},
        {"too many paths", header(1001) + pathField("/a")},
        {"empty path", header(1) + bigEndian(0)},
        {"path longer than 4096 bytes", header(1) + pathField("/" + QByteArray(4096, 'a'))},
        {"relative path", header(1) + pathField("receipts/a.pdf")},
        {"NUL in a path", header(1) + pathField(QByteArray("/a\0b", 4))},
        {"invalid UTF-8", header(1) + pathField("/a\xff\xfe")},
        {"bytes after the message", header(0) + "x"},
        {"length beyond the paths", header(2) + pathField("/a") + bigEndian(0xFFFFFFFF)},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket socket;
        QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
        connectRaw(socket, c.bytes);
        // If the server has already closed the connection the signal is past, and waiting for
        // another would fail the test.
        if (socket.state() != QLocalSocket::UnconnectedState) {
            ASSERT_TRUE(disconnected.wait(5000));
        }
        // Bytes received before the close can still be read after it, so an answer sent just
        // before would be noticed.
        EXPECT_FALSE(socket.readAll().contains('\x06'));
    }
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(activated.size(), 0);
}

TEST_F(SingleInstanceTest, aSilentPeerIsDisconnectedAfterTheReadTimeout)
{
    SingleInstance server;
    // Set before any peer connects. 100 ms keeps the test short, and the 5000 ms waited for each
    // disconnection leave a slow machine ample room.
    server.setReadTimeout(100);
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);

    // A peer that starts a message and stops, and one that sends nothing
    for (const QByteArray& start : {QByteArray("TWO"), QByteArray()}) {
        QLocalSocket socket;
        QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
        connectRaw(socket, start);
        ASSERT_TRUE(disconnected.wait(5000));
    }

    // The server serves the next peer as before
    QSignalSpy activated(&server, &SingleInstance::activateRequested);
    const std::optional<bool> sent = whileServing([] { return SingleInstance::sendFiles({}, 5000); });
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
}

TEST_F(SingleInstanceTest, aPeerOfAnotherUserIsDisconnectedAtOnce)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);
    // One more than this process's own user id, so the connection from this very process counts as
    // a stranger's. It is set after listen() and still applies, as peers are checked when they
    // connect.
    SingleInstanceTestAccess::expectPeerUid(server, ::geteuid() + 1);
    QSignalSpy opened(&server, &SingleInstance::filesOpened);

    const std::optional<bool> sent =
        whileServing([] { return SingleInstance::sendFiles({QStringLiteral("/a.pdf")}, 5000); });

    ASSERT_TRUE(sent.has_value());
    EXPECT_FALSE(*sent);
    EXPECT_EQ(opened.size(), 0);
}

TEST_F(SingleInstanceTest, peersBeyondTheLimitAreTurnedAway)
{
    SingleInstance server;
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::listening);

    // Given as many silent peers as the instance serves at once
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    // Every one of them stays open without sending. The instance keeps its normal read timeout
    // here, so the silent peers must still be connected when they are checked further down.
    for (int i = 0; i < SingleInstance::maxConnections; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        connectRaw(*silent.back(), {});
    }
    // When one more connects, then it is disconnected while the others stay
    QLocalSocket extra;
    QSignalSpy disconnected(&extra, &QLocalSocket::disconnected);
    // A complete, valid message that would otherwise be accepted, so only the number of
    // connections can be the reason for turning it away.
    connectRaw(extra, header(0));
    ASSERT_TRUE(disconnected.wait(5000));
    EXPECT_FALSE(extra.readAll().contains('\x06'));
    for (const auto& socket : silent)
        EXPECT_EQ(socket->state(), QLocalSocket::ConnectedState);

    // and once they leave, a peer is served again
    silent.clear();
    QSignalSpy activated(&server, &SingleInstance::activateRequested);
    const std::optional<bool> sent = whileServing([] { return SingleInstance::sendFiles({}, 5000); });
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(*sent);
}

// Needs neither the fixture nor a running instance: absolutePaths() is given the folder to resolve
// against.
TEST(SingleInstancePaths, relativePathsAreResolvedAgainstTheGivenFolder)
{
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"a.pdf", "/w/d/a.pdf"},      {"./x/../b.pdf", "/w/d/b.pdf"},      {"../c.pdf", "/w/c.pdf"},
        {"/abs/e.pdf", "/abs/e.pdf"}, {"/abs//f/./g.pdf", "/abs/f/g.pdf"},
    };
    for (const auto& c : cases) {
        // "./x/../b.pdf" is joined to "/w/d", then "." and "x/.." drop out, which leaves
        // "/w/d/b.pdf". The test makes none of these folders, so the result must not depend on
        // their existing.
        EXPECT_EQ(SingleInstance::absolutePaths({QString::fromUtf8(c.given)}, QStringLiteral("/w/d")),
                  QStringList{QString::fromUtf8(c.expected)})
            << c.given;
    }
}

} // namespace
} // namespace qb::desktop
