#include "QBExtraction/Reading/ReaderPool.h"
#include "QBExtraction/Reading/ReaderService.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using qb::extraction::ReaderCallError;
using qb::extraction::ReaderPool;
using CallResult = qb::foundation::Result<QByteArray, ReaderCallError>;
using Clock = ReaderPool::Clock;
using namespace std::chrono_literals;

// Far enough never to pass in a test that is not about deadlines.
constexpr auto noHurry = 30s;
// What "promptly" allows on a loaded machine; a missed deadline or a lost
// cancel would take `noHurry`.
constexpr auto prompt = 3s;

QString testReader()
{
    return QStringLiteral(QB_TEST_READER);
}

// "reply: <bytes>", or the error's kind and message.
std::string outcome(const CallResult& result)
{
    if (result.ok()) {
        return "reply: " + result->toStdString();
    }
    switch (result.error().kind) {
    case ReaderCallError::Kind::timedOut:
        return "timedOut: " + result.error().message.toStdString();
    case ReaderCallError::Kind::cancelled:
        return "cancelled: " + result.error().message.toStdString();
    case ReaderCallError::Kind::failed:
        break;
    }
    return "failed: " + result.error().message.toStdString();
}

CallResult ask(ReaderPool& pool, const QByteArray& request)
{
    return pool.call(request, Clock::now() + noHurry);
}

pid_t askPid(ReaderPool& pool)
{
    const CallResult result = ask(pool, "pid");
    EXPECT_TRUE(result.ok()) << outcome(result);
    return result.ok() ? pid_t(result->toLongLong()) : -1;
}

pid_t pidOf(const std::optional<CallResult>& result)
{
    EXPECT_TRUE(result && result->ok()) << (result ? outcome(*result) : "no result");
    return result && result->ok() ? pid_t((*result)->toLongLong()) : -1;
}

// True once the process is reaped; a zombie still counts as there.
bool isGone(pid_t pid)
{
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// Named pipes through which a test meets its readers: a reader announces
// that it is inside a request ("arrive"), or waits there until the test
// lets it go ("await"). Every descriptor is close-on-exec, so no reader
// inherits an end and holds a pipe open.
class Meeting {
public:
    Meeting() { EXPECT_TRUE(dir_.isValid()); }

    QByteArray pipe(const char* name)
    {
        const QByteArray path = QFile::encodeName(dir_.filePath(QString::fromLatin1(name)));
        EXPECT_EQ(::mkfifo(path.constData(), 0600), 0) << path.constData();
        return path;
    }

    // The pids of the next `count` readers that arrive at `path`.
    static std::vector<pid_t> arrivals(const QByteArray& path, size_t count)
    {
        std::vector<pid_t> pids;
        QByteArray text;
        while (pids.size() < count) {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            EXPECT_GE(fd, 0);
            if (fd < 0) {
                return pids;
            }
            char buffer[64];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
                text.append(buffer, n);
            }
            ::close(fd);
            qsizetype end;
            while ((end = text.indexOf('\n')) >= 0) {
                pids.push_back(pid_t(text.left(end).toLongLong()));
                text.remove(0, end + 1);
            }
        }
        return pids;
    }

    // Lets the reader waiting on `path` answer.
    static void release(const QByteArray& path)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        ::close(fd);
    }

private:
    QTemporaryDir dir_;
};

TEST(ReaderPool, answersComeBackFromOneReusedProcess)
{
    ReaderPool pool(testReader(), 2);
    QByteArray binary("echo ");
    for (int byte = 0; byte < 256; ++byte) {
        binary.append(char(byte));
    }
    const struct {
        QByteArray request;
        QByteArray reply;
    } cases[] = {
        {"echo hello", "hello"},
        {"echo ", ""},
        {binary, binary.mid(5)},
    };
    const pid_t first = askPid(pool);
    for (const auto& c : cases) {
        const CallResult result = ask(pool, c.request);
        ASSERT_TRUE(result.ok()) << outcome(result);
        EXPECT_EQ(*result, c.reply);
    }
    // Calls from one thread in a row go to the same process.
    EXPECT_EQ(askPid(pool), first);
}

int threadNice()
{
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}

// The nice value of a process, from /proc/<pid>/stat: the 19th field,
// counted past the parenthesised name that may hold spaces.
int processNice(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return INT_MIN;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields from the 3rd on: the nice value is the 19th.
    return fields.size() > 16 ? fields[16].toInt() : INT_MIN;
}

// A pool told to run its readers in the background starts each one at that
// nice value (never raising one that a lower caller started) and in the
// idle class; a pool not told so leaves them at the caller's.
TEST(ReaderPool, processesStartAtTheNiceValueThePoolWasGiven)
{
    int base = 0;
    std::thread([&] { base = threadNice(); }).join();
    const struct {
        int callerNice;
        int niceness;
        int expected;
    } cases[] = {
        {base, 0, base},
        {base, std::max(base, 10), std::max(base, 10)},
        {std::max(base, 15), 10, std::max(base, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "caller " << c.callerNice << ", niceness " << c.niceness);
        ReaderPool::Options options;
        options.maxProcesses = 1;
        options.niceness = c.niceness;
        ReaderPool pool(testReader(), options);
        pid_t reader = -1;
        int seen = INT_MIN;
        std::thread([&] {
            (void)::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), c.callerNice);
            reader = askPid(pool);
            seen = processNice(reader);
        }).join();
        ASSERT_GT(reader, 0);
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(::sched_getscheduler(reader), c.niceness > 0 ? SCHED_IDLE : SCHED_OTHER);
    }
}

TEST(ReaderPool, twoCallsAtOnceUseTwoProcesses)
{
    Meeting meeting;
    const QByteArray arrived = meeting.pipe("arrived");
    const QByteArray go = meeting.pipe("go");
    ReaderPool pool(testReader(), 2);

    std::optional<CallResult> first;
    std::thread caller([&] { first = ask(pool, "arrive " + arrived + " await " + go); });
    const std::vector<pid_t> busy = Meeting::arrivals(arrived, 1);
    ASSERT_EQ(busy.size(), 1u);

    // While the first call is inside its process, a second one gets another.
    const pid_t second = askPid(pool);
    EXPECT_NE(second, busy[0]);

    Meeting::release(go);
    caller.join();
    EXPECT_EQ(pidOf(first), busy[0]);
}

TEST(ReaderPool, callersBeyondTheLimitWaitForAFreeProcess)
{
    Meeting meeting;
    const QByteArray arrived = meeting.pipe("arrived");
    const QByteArray goA = meeting.pipe("goA");
    const QByteArray goB = meeting.pipe("goB");
    ReaderPool pool(testReader(), 2);

    std::optional<CallResult> a;
    std::optional<CallResult> b;
    std::optional<CallResult> c;
    std::thread callerA([&] { a = ask(pool, "arrive " + arrived + " await " + goA); });
    std::thread callerB([&] { b = ask(pool, "arrive " + arrived + " await " + goB); });
    const std::vector<pid_t> busy = Meeting::arrivals(arrived, 2);
    ASSERT_EQ(busy.size(), 2u);
    EXPECT_NE(busy[0], busy[1]);

    // Both processes are busy: the third caller waits for one of them
    // instead of starting a third.
    std::thread callerC([&] { c = ask(pool, "pid"); });
    Meeting::release(goA);
    callerA.join();
    callerC.join();
    const pid_t third = pidOf(c);
    EXPECT_TRUE(third == busy[0] || third == busy[1]) << third;

    Meeting::release(goB);
    callerB.join();
    EXPECT_TRUE(a && a->ok()) << (a ? outcome(*a) : "");
    EXPECT_TRUE(b && b->ok()) << (b ? outcome(*b) : "");
}

TEST(ReaderPool, manyThreadsShareTheFewProcessesAllowed)
{
    ReaderPool pool(testReader(), 2);
    constexpr int threads = 8;
    constexpr int callsEach = 10;
    std::vector<std::vector<pid_t>> pids(threads);
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&pool, &pids, t] {
            for (int i = 0; i < callsEach; ++i) {
                pids[t].push_back(askPid(pool));
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    std::set<pid_t> distinct;
    for (const auto& own : pids) {
        ASSERT_EQ(own.size(), size_t(callsEach));
        distinct.insert(own.begin(), own.end());
    }
    EXPECT_FALSE(distinct.count(-1)); // every call succeeded
    EXPECT_LE(distinct.size(), 2u);
}

TEST(ReaderPool, aWaitingCallerGivesUpAtItsDeadline)
{
    Meeting meeting;
    const QByteArray arrived = meeting.pipe("arrived");
    const QByteArray go = meeting.pipe("go");
    ReaderPool pool(testReader(), 1);
    std::optional<CallResult> busy;
    std::thread caller([&] { busy = ask(pool, "arrive " + arrived + " await " + go); });
    const std::vector<pid_t> only = Meeting::arrivals(arrived, 1);
    ASSERT_EQ(only.size(), 1u);

    const auto start = Clock::now();
    const CallResult waited = pool.call("pid", start + 200ms);
    EXPECT_EQ(outcome(waited), "timedOut: no reader process became free in time");
    EXPECT_LT(Clock::now() - start, prompt);

    // The busy process was not disturbed.
    Meeting::release(go);
    caller.join();
    EXPECT_EQ(pidOf(busy), only[0]);
    EXPECT_EQ(askPid(pool), only[0]);
}

TEST(ReaderPool, aHangEndsAtTheDeadlineAndTheNextCallGetsAFreshProcess)
{
    ReaderPool pool(testReader(), 1);
    const pid_t hung = askPid(pool);

    const auto start = Clock::now();
    const CallResult result = pool.call("hang", start + 200ms);
    EXPECT_EQ(outcome(result), "timedOut: the reader process did not answer in time");
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_LT(Clock::now() - start, prompt);
    EXPECT_TRUE(isGone(hung));

    const pid_t fresh = askPid(pool);
    EXPECT_NE(fresh, hung);
    EXPECT_NE(fresh, -1);
}

TEST(ReaderPool, aCancelFromAnotherThreadEndsTheCallPromptly)
{
    Meeting meeting;
    const QByteArray arrived = meeting.pipe("arrived");
    ReaderPool pool(testReader(), 1);
    std::atomic_bool cancel{false};
    std::optional<CallResult> result;
    std::thread caller(
        [&] { result = pool.call("arrive " + arrived + " hang", Clock::now() + noHurry, &cancel); });
    const std::vector<pid_t> hung = Meeting::arrivals(arrived, 1);
    ASSERT_EQ(hung.size(), 1u);

    const auto cancelledAt = Clock::now();
    cancel = true;
    caller.join();
    EXPECT_LT(Clock::now() - cancelledAt, prompt);
    ASSERT_TRUE(result);
    EXPECT_EQ(outcome(*result), "cancelled: the reading was cancelled");
    EXPECT_TRUE(isGone(hung[0]));

    // A call made with the flag already set does not start anything.
    EXPECT_EQ(outcome(pool.call("pid", Clock::now() + noHurry, &cancel)),
              "cancelled: the reading was cancelled");
    cancel = false;
    EXPECT_NE(askPid(pool), hung[0]);
}

TEST(ReaderPool, aProcessThatDiesOrAnswersNonsenseFailsAndIsReplaced)
{
    const struct {
        QByteArray request;
        std::string outcome;
    } cases[] = {
        {"crash", "failed: the reader process ended unexpectedly (signal 6)"},
        {"exit 3", "failed: the reader process ended unexpectedly (exit status 3)"},
        // The frame is cut short when the process exits.
        {"truncated", "failed: the reader process ended unexpectedly (exit status 0)"},
        // Noticed from the header alone, not at the deadline.
        {"oversized", "failed: the reader process sent a broken reply (a frame of 1099511627776 bytes)"},
    };
    ReaderPool pool(testReader(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const pid_t before = askPid(pool);
        const auto start = Clock::now();
        EXPECT_EQ(outcome(ask(pool, c.request)), c.outcome);
        EXPECT_LT(Clock::now() - start, prompt);
        EXPECT_TRUE(isGone(before));
        const pid_t after = askPid(pool);
        EXPECT_NE(after, before);
        EXPECT_NE(after, -1);
    }
}

TEST(ReaderPool, aReaderThatCannotStartFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QString path;
        int error;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing/tallyworth-reader")), ENOENT},
        {dir.path(), EACCES}, // a directory, which not even root can run
    };
    for (const auto& c : cases) {
        ReaderPool pool(c.path, 1);
        const CallResult result = ask(pool, "pid");
        EXPECT_EQ(outcome(result),
                  "failed: the reader process could not be started: " + c.path.toStdString() + ": " +
                      std::error_code(c.error, std::generic_category()).message());
        // The failed start does not use up the pool's one place.
        EXPECT_EQ(outcome(ask(pool, "pid")), outcome(result));
    }
}

TEST(ReaderPool, writingToAReaderThatHasEndedRaisesNoSignal)
{
    // A reader that ends before reading: the request, larger than a pipe
    // holds, meets a closed pipe. SIGPIPE would end this test program.
    ReaderPool pool(QStringLiteral("/bin/true"), 1);
    const CallResult result = ask(pool, QByteArray(4 << 20, 'x'));
    EXPECT_EQ(outcome(result), "failed: the reader process ended unexpectedly (exit status 0)");

    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
}

TEST(ReaderPool, largeRequestsAndRepliesArriveIntact)
{
    ReaderPool pool(testReader(), 1);
    QByteArray payload(20 << 20, Qt::Uninitialized);
    std::uint32_t state = 12345;
    for (char& byte : payload) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    const CallResult result = ask(pool, "echo " + payload);
    ASSERT_TRUE(result.ok()) << outcome(result).substr(0, 200);
    EXPECT_EQ(result->size(), payload.size());
    EXPECT_TRUE(*result == payload);
}

TEST(ReaderPool, whatAReaderPrintsDoesNotDisturbItsAnswers)
{
    ReaderPool pool(testReader(), 1);
    const CallResult noisy = ask(pool, "noisy");
    ASSERT_TRUE(noisy.ok()) << outcome(noisy);
    // The same process answers the next request cleanly.
    EXPECT_EQ(askPid(pool), pid_t(noisy->toLongLong()));
}

TEST(ReaderPool, anIdleProcessThatDiedIsReplaced)
{
    ReaderPool pool(testReader(), 1);
    const pid_t idle = askPid(pool);
    ASSERT_EQ(::kill(idle, SIGKILL), 0);
    // Wait for it to be dead without reaping it: that stays the pool's job.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(idle), &info, WEXITED | WNOWAIT), 0);

    const pid_t fresh = askPid(pool);
    EXPECT_NE(fresh, idle);
    EXPECT_NE(fresh, -1);
    EXPECT_TRUE(isGone(idle));
}

// The lines of a file the readers marked ("mark"): one pid a request run.
std::vector<pid_t> marks(const QString& path)
{
    QFile file(path);
    std::vector<pid_t> pids;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                pids.push_back(pid_t(line.toLongLong()));
            }
        }
    }
    return pids;
}

TEST(ReaderPool, anIdleProcessThatStoppedOrDiedCostsTheNextCallNeitherItsTimeNorItsResult)
{
    enum class Fate { stopped, killed, killedWhileAChildHoldsItsPipes };
    const struct {
        const char* name;
        Fate fate;
    } cases[] = {
        {"stopped", Fate::stopped},
        {"killed", Fate::killed},
        // No hang-up shows on the pipes: only the kernel knows it ended.
        {"killed, a child holding its pipes", Fate::killedWhileAChildHoldsItsPipes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray runs = QFile::encodeName(dir.filePath(QStringLiteral("runs")));
        ReaderPool pool(testReader(), 1);
        pid_t idle = -1;
        pid_t holder = -1;
        if (c.fate == Fate::killedWhileAChildHoldsItsPipes) {
            const CallResult forked = ask(pool, "fork");
            ASSERT_TRUE(forked.ok()) << outcome(forked);
            idle = pid_t(forked->split(' ').value(0).toLongLong());
            holder = pid_t(forked->split(' ').value(1).toLongLong());
            ASSERT_GT(holder, 0);
        } else {
            idle = askPid(pool);
        }
        siginfo_t info{};
        if (c.fate == Fate::stopped) {
            ASSERT_EQ(::kill(idle, SIGSTOP), 0);
            ASSERT_EQ(::waitid(P_PID, id_t(idle), &info, WSTOPPED | WNOWAIT), 0);
        } else {
            ASSERT_EQ(::kill(idle, SIGKILL), 0);
            ASSERT_EQ(::waitid(P_PID, id_t(idle), &info, WEXITED | WNOWAIT), 0);
        }

        const auto start = Clock::now();
        const CallResult result = ask(pool, "mark " + runs + " pid");
        EXPECT_LT(Clock::now() - start, prompt);
        ASSERT_TRUE(result.ok()) << outcome(result);
        const pid_t fresh = pid_t(result->toLongLong());
        EXPECT_NE(fresh, idle);
        EXPECT_EQ(marks(dir.filePath(QStringLiteral("runs"))), std::vector<pid_t>{fresh});
        EXPECT_TRUE(isGone(idle));
        if (holder > 0) {
            ::kill(holder, SIGKILL);
        }
    }
}

TEST(ReaderPool, aRequestNotTakenGoesOnceToAFreshProcessOneTakenNever)
{
    QTemporaryDir dir;
    const QString runs = dir.filePath(QStringLiteral("runs"));
    ReaderPool::Options options;
    options.maxProcesses = 1;
    options.takeGrace = 100ms;
    ReaderPool pool(testReader(), options);

    // Alive, quiet and not stopped, but it reads nothing more: the request
    // is not taken within the grace and runs on a fresh process instead.
    const CallResult deaf = ask(pool, "deaf");
    ASSERT_TRUE(deaf.ok()) << outcome(deaf);
    const auto start = Clock::now();
    const CallResult retried = ask(pool, "mark " + QFile::encodeName(runs) + " pid");
    EXPECT_LT(Clock::now() - start, prompt);
    ASSERT_TRUE(retried.ok()) << outcome(retried);
    EXPECT_NE(*retried, *deaf);
    EXPECT_EQ(marks(runs), std::vector<pid_t>{pid_t(retried->toLongLong())});
    EXPECT_TRUE(isGone(pid_t(deaf->toLongLong())));

    // Taken, then the process died: the request may be why, so it is not
    // sent again.
    QFile::remove(runs);
    EXPECT_EQ(outcome(ask(pool, "mark " + QFile::encodeName(runs) + " crash")),
              "failed: the reader process ended unexpectedly (signal 6)");
    EXPECT_EQ(marks(runs).size(), 1u);

    // A call whose own deadline passes before its request is taken is not
    // retried past it.
    const CallResult deafAgain = ask(pool, "deaf");
    ASSERT_TRUE(deafAgain.ok()) << outcome(deafAgain);
    EXPECT_EQ(outcome(pool.call("pid", Clock::now() + 50ms)),
              "timedOut: the reader process did not answer in time");
}

TEST(ReaderPool, aProcessThatAJobLeftLargeIsEndedAfterIt)
{
    ReaderPool::Options options;
    options.maxProcesses = 1;
    options.residentCap = qint64(160) << 20;
    options.addressRoom = qint64(256) << 20;
    ReaderPool pool(testReader(), options);
    const struct {
        QByteArray request;
        bool ended;
    } cases[] = {
        {"pid", false},
        {"touch 8", false},
        {"touch 200", true}, // resident memory over the cap
        {"room 64", true},   // too little address space left under its limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const pid_t before = askPid(pool);
        const CallResult result = ask(pool, c.request);
        ASSERT_TRUE(result.ok()) << outcome(result);
        EXPECT_EQ(pid_t(result->toLongLong()), before);
        EXPECT_EQ(isGone(before), c.ended);
        EXPECT_EQ(askPid(pool) != before, c.ended);
    }
}

// A pool whose warm-up takes `warmUpMs` in the reader.
ReaderPool::Options warmingOptions(int maxProcesses, int warmUpMs)
{
    ReaderPool::Options options;
    options.maxProcesses = maxProcesses;
    options.warmUpRequest = [warmUpMs](std::chrono::milliseconds) {
        return "warm " + QByteArray::number(warmUpMs);
    };
    return options;
}

TEST(ReaderPool, aCallThatNeedsAWarmProcessWarmsItBeforeItsTimeOutStarts)
{
    // The warm-up takes longer than the call's time-out: it must not count.
    ReaderPool pool(testReader(), warmingOptions(1, 300));
    const pid_t cold = askPid(pool);
    EXPECT_EQ(pool.warmCount(), 0);
    const CallResult result = pool.callWarm("state", 150ms);
    ASSERT_TRUE(result.ok()) << outcome(result);
    EXPECT_EQ(*result, QByteArray::number(cold) + " warm");
    EXPECT_EQ(pool.warmCount(), 1);

    // Warm now, it is not warmed again: this warm-up would pass the time-out.
    const auto start = Clock::now();
    EXPECT_EQ(outcome(pool.callWarm("state", 200ms)), outcome(result));
    EXPECT_LT(Clock::now() - start, 200ms);
}

TEST(ReaderPool, warmWorkGoesToTheWarmProcessAndOtherWorkToACold)
{
    Meeting meeting;
    const QByteArray arrived = meeting.pipe("arrived");
    const QByteArray go = meeting.pipe("go");
    ReaderPool pool(testReader(), warmingOptions(2, 0));
    // Two idle processes, both cold.
    std::optional<CallResult> held;
    std::thread caller([&] { held = ask(pool, "arrive " + arrived + " await " + go); });
    ASSERT_EQ(Meeting::arrivals(arrived, 1).size(), 1u);
    const pid_t other = askPid(pool);
    Meeting::release(go);
    caller.join();
    ASSERT_EQ(pool.processCount(), 2);

    ASSERT_TRUE(pool.warmOne(Clock::now() + noHurry));
    ASSERT_TRUE(pool.warmOne(Clock::now() + noHurry)); // one is warm already
    EXPECT_EQ(pool.warmCount(), 1);
    const CallResult warm = pool.callWarm("state", noHurry);
    ASSERT_TRUE(warm.ok()) << outcome(warm);
    ASSERT_TRUE(warm->endsWith(" warm")) << outcome(warm);
    const pid_t warmPid = pid_t(warm->split(' ').value(0).toLongLong());
    EXPECT_TRUE(warmPid == other || warmPid == pidOf(held)) << warmPid;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(outcome(pool.callWarm("state", noHurry)), outcome(warm));
        const CallResult cold = ask(pool, "state");
        EXPECT_TRUE(cold.ok() && cold->endsWith(" cold")) << outcome(cold);
    }
    EXPECT_EQ(pool.warmCount(), 1);
}

TEST(ReaderPool, aWarmUpThatFailsLeavesTheCallToACleanProcess)
{
    ReaderPool::Options options;
    options.maxProcesses = 1;
    options.warmUpRequest = [](std::chrono::milliseconds) { return QByteArray("crash"); };
    ReaderPool pool(testReader(), options);
    const CallResult result = pool.callWarm("state", noHurry);
    ASSERT_TRUE(result.ok()) << outcome(result);
    EXPECT_TRUE(result->endsWith(" cold")) << outcome(result);
    EXPECT_EQ(pool.warmCount(), 0);
    EXPECT_FALSE(pool.warmOne(Clock::now() + noHurry));
}

TEST(ReaderPool, destroyingThePoolLeavesNoChildren)
{
    Meeting meeting;
    const QByteArray arrived = meeting.pipe("arrived");
    const QByteArray go = meeting.pipe("go");
    auto pool = std::make_unique<ReaderPool>(testReader(), 2);

    // Two idle processes, and one that stays after its input closes.
    std::optional<CallResult> first;
    std::thread caller([&] { first = ask(*pool, "arrive " + arrived + " await " + go); });
    ASSERT_EQ(Meeting::arrivals(arrived, 1).size(), 1u);
    const CallResult lingering = ask(*pool, "linger");
    ASSERT_TRUE(lingering.ok()) << outcome(lingering);
    Meeting::release(go);
    caller.join();
    const std::vector<pid_t> pids{pidOf(first), pid_t(lingering->toLongLong())};

    const auto start = Clock::now();
    pool.reset();
    EXPECT_LT(Clock::now() - start, prompt);
    for (const pid_t pid : pids) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << pid;
        EXPECT_EQ(errno, ECHILD);
        EXPECT_TRUE(isGone(pid)) << pid;
    }
}

// A reader run by hand, without the pool.
struct ReaderByHand {
    pid_t pid = -1;
    int input = -1;
    int output = -1;

    ReaderByHand()
    {
        int toChild[2];
        int fromChild[2];
        EXPECT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        QByteArray program(QB_TEST_READER);
        char* arguments[] = {program.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input = toChild[1];
        output = fromChild[0];
    }
    ~ReaderByHand()
    {
        if (input >= 0) {
            ::close(input);
        }
        ::close(output);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    void send(const QByteArray& bytes)
    {
        ASSERT_EQ(::write(input, bytes.constData(), bytes.size()), bytes.size());
    }
    // The next `size` bytes of output, or fewer when it ends or is slow.
    QByteArray receive(qsizetype size)
    {
        QByteArray bytes;
        while (bytes.size() < size) {
            pollfd watched{output, POLLIN, 0};
            if (::poll(&watched, 1, int(std::chrono::milliseconds(prompt).count())) <= 0) {
                break;
            }
            char buffer[256];
            const ssize_t n = ::read(output, buffer, size_t(std::min<qsizetype>(size - bytes.size(), 256)));
            if (n <= 0) {
                break;
            }
            bytes.append(buffer, n);
        }
        return bytes;
    }
    void closeInput()
    {
        ::close(input);
        input = -1;
    }
    // The exit status once the process has ended (its output closes then),
    // or -1 when it is still running after `prompt`.
    int exitStatus()
    {
        const auto deadline = Clock::now() + prompt;
        char scratch[4096];
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd watched{output, POLLIN, 0};
            if (left <= 0 || ::poll(&watched, 1, int(left)) <= 0) {
                return -1;
            }
            if (::read(output, scratch, sizeof scratch) == 0) {
                break;
            }
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

QByteArray frameHeader(std::uint64_t length)
{
    QByteArray header;
    for (int i = 0; i < 8; ++i) {
        header.append(char(length & 0xff));
        length >>= 8;
    }
    return header;
}

TEST(ReaderService, endsWithZeroAtTheEndOfInputAndOneOnABrokenFrame)
{
    const struct {
        const char* name;
        QByteArray input;
        QByteArray answer; // awaited before the input closes
        int status;
    } cases[] = {
        {"nothing", QByteArray(), QByteArray(), 0},
        // Taken, then answered: "echo " returns the rest.
        {"one whole request", frameHeader(8) + "echo abc", QByteArray(8, char(0xff)) + frameHeader(3) + "abc",
         0},
        {"a header cut short", QByteArray("\x03\0\0", 3), QByteArray(), 1},
        {"a body cut short", frameHeader(100) + "short", QByteArray(), 1},
        {"a length over the limit", frameHeader(std::uint64_t(qb::extraction::maxReaderFrameBytes) + 1),
         QByteArray(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderByHand reader;
        reader.send(c.input);
        // An input that closes while a request is handled ends the reader
        // with 1; this is about the end of input between requests.
        EXPECT_EQ(reader.receive(c.answer.size()), c.answer);
        reader.closeInput();
        EXPECT_EQ(reader.exitStatus(), c.status);
    }
}

TEST(ReaderService, aReaderEndsWhenItsApplicationGoesAwayInTheMiddleOfARequest)
{
    Meeting meeting;
    const QByteArray arrived = meeting.pipe("arrived");
    ReaderByHand reader;
    const QByteArray request = "arrive " + arrived + " hang";
    reader.send(frameHeader(std::uint64_t(request.size())) + request);
    ASSERT_EQ(Meeting::arrivals(arrived, 1).size(), 1u);

    reader.closeInput();
    EXPECT_EQ(reader.exitStatus(), 1);
}

} // namespace
