#include "QBExtraction/Reading/ReaderPool.h"
#include "Platform/Foundation/Files.h"

#include "QBExtraction/Reading/ReaderRequests.h"
#include "QBExtraction/Reading/ReaderService.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qb::extraction {

namespace {

using Clock = ReaderPool::Clock;
using namespace std::chrono_literals;

// How often a caller with a cancel flag looks at it while it waits.
constexpr auto cancelInterval = 20ms;
// How long the pool's end waits for readers to end by themselves once their
// input is closed; an idle reader needs only to return from its loop.
constexpr auto endGrace = 250ms;

// The reader answers a warm-up by its own deadline; this lets it.
constexpr auto warmUpMargin = 2s;

struct Process {
    pid_t pid = -1;
    int input = -1;  // our end of the reader's standard input
    int output = -1; // our end of the reader's standard output
    bool warm = false;
    bool reused = false; // has answered before: must take a request in the grace
};

QString systemMessage(int error)
{
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

ReaderCallError failure(QString message)
{
    return ReaderCallError{ReaderCallError::Kind::failed, std::move(message)};
}

ReaderCallError cancellation()
{
    return ReaderCallError{ReaderCallError::Kind::cancelled, QStringLiteral("the reading was cancelled")};
}

void closeDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reaps the process, killing it first; its wait status, or -1 when someone
// else reaped it.
int endProcess(Process& process)
{
    closeDescriptor(process.input);
    closeDescriptor(process.output);
    int status = -1;
    if (process.pid > 0) {
        ::kill(process.pid, SIGKILL);
        while (::waitpid(process.pid, &status, 0) < 0) {
            if (errno != EINTR) {
                status = -1;
                break;
            }
        }
        process.pid = -1;
    }
    return status;
}

QString describeEnd(int status)
{
    if (status >= 0 && WIFSIGNALED(status)) {
        return QStringLiteral("the reader process ended unexpectedly (signal %1)").arg(WTERMSIG(status));
    }
    if (status >= 0 && WIFEXITED(status)) {
        return QStringLiteral("the reader process ended unexpectedly (exit status %1)")
            .arg(WEXITSTATUS(status));
    }
    return QStringLiteral("the reader process ended unexpectedly");
}

// A descriptor the child receives as 0 or 1 must not already be 0..2: dup2
// onto itself would leave it close-on-exec, and it could be overwritten by
// the other one's dup2.
int aboveStandardDescriptors(int fd)
{
    if (fd > 2) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

foundation::Result<Process, ReaderCallError> startProcess(const QString& path, int niceness)
{
    const auto cannotStart = [&path](int error) {
        return failure(QStringLiteral("the reader process could not be started: %1: %2")
                           .arg(path, systemMessage(error)));
    };
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        return cannotStart(errno);
    }
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(toChild[0]);
        ::close(toChild[1]);
        return cannotStart(error);
    }
    toChild[0] = aboveStandardDescriptors(toChild[0]);
    fromChild[1] = aboveStandardDescriptors(fromChild[1]);
    const auto closeAll = [&] {
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };
    if (toChild[0] < 0 || fromChild[1] < 0) {
        const int error = errno;
        closeAll();
        return cannotStart(error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The reader starts with no blocked and no ignored signals, whatever
    // the calling thread or the application has set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QByteArray program = QFile::encodeName(path);
    char* arguments[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        closeAll();
        return cannotStart(spawned);
    }

    // Lowered before it is sent anything: the threads a request starts
    // inherit its priority. Nice only rises, so a caller already lower
    // keeps its own; failing changes nothing but the share.
    if (niceness > 0) {
        errno = 0;
        const int current = ::getpriority(PRIO_PROCESS, id_t(pid));
        if (errno == 0 && current < niceness)
            (void)::setpriority(PRIO_PROCESS, id_t(pid), niceness);
        // And in the idle class: a window thread that wakes takes the core
        // from it at once, where a reader that is only niced keeps the core
        // for the rest of its slice (up to 20 ms measured on two cores).
        const sched_param unused{};
        (void)::sched_setscheduler(pid, SCHED_IDLE, &unused);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    Process process{pid, toChild[1], fromChild[0]};
    // Our ends never block: every wait goes through poll() against the
    // deadline.
    ::fcntl(process.input, F_SETFL, ::fcntl(process.input, F_GETFL) | O_NONBLOCK);
    ::fcntl(process.output, F_SETFL, ::fcntl(process.output, F_GETFL) | O_NONBLOCK);
    return process;
}

// An idle reader has nothing to say and is neither ended nor stopped.
// Output or a hang-up means it ended or misbehaves; its state is asked of
// the kernel too, since a pipe can outlive the reader in a process that
// inherited it. The wait leaves the state for endProcess to reap.
bool isWaitingIdle(const Process& process)
{
    pollfd watched{process.output, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watched, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready != 0) {
        return false;
    }
    siginfo_t info{};
    if (::waitid(P_PID, id_t(process.pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
        return false;
    }
    return info.si_pid == 0;
}

// Whether a job left the process too big to start the next one with the
// room of a fresh one: malloc keeps what a large file took, and the
// address-space limit counts it. Asked of /proc/<pid>/statm, which is
// cheap enough to read after every job.
bool isSpent(pid_t pid, const ReaderPool::Options& options)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) {
        return false;
    }
    text[n] = 0;
    long long pages = 0;
    long long residentPages = 0;
    if (std::sscanf(text, "%lld %lld", &pages, &residentPages) != 2) {
        return false;
    }
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    if (residentPages * pageSize > options.residentCap) {
        return true;
    }
    rlimit limit{};
    if (::prlimit(pid, RLIMIT_AS, nullptr, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        return qint64(limit.rlim_cur) - pages * pageSize < options.addressRoom;
    }
    return false;
}

// The next moment a waiting caller wakes: the deadline, or sooner to look
// at its cancel flag. Capped so that a far deadline cannot overflow.
Clock::time_point nextLook(Clock::time_point deadline, const std::atomic_bool* cancel)
{
    const auto now = Clock::now();
    return std::min(
        deadline, now + (cancel ? std::chrono::nanoseconds(cancelInterval) : std::chrono::nanoseconds(24h)));
}

enum class Step { done, timedOut, cancelled, ended, error };

Step waitFor(int fd, short events, Clock::time_point deadline, const std::atomic_bool* cancel)
{
    for (;;) {
        if (cancel && cancel->load()) {
            return Step::cancelled;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return Step::timedOut;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextLook(deadline, cancel) - now);
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, int(std::min<std::int64_t>(wait.count(), INT_MAX)));
        if (ready > 0) {
            return Step::done; // the read or write that follows tells what it was
        }
        if (ready < 0 && errno != EINTR) {
            return Step::error;
        }
    }
}

// Blocks SIGPIPE in this thread while it writes to a reader, and takes back
// the one a write to a reader that has ended raised, so that it is never
// delivered once the mask is restored.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
    }
    ~SigpipeBlock()
    {
        if (raised_ && !wasPending_) {
            const timespec noWait{0, 0};
            while (sigtimedwait(&pipeSignal_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

    void noteBrokenPipe() { raised_ = true; }

private:
    sigset_t pipeSignal_;
    sigset_t previous_;
    bool wasPending_ = false;
    bool raised_ = false;
};

Step send(int fd, const char* data, qint64 size, Clock::time_point deadline, const std::atomic_bool* cancel,
          int& error)
{
    SigpipeBlock block;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n >= 0) {
            done += n;
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EPIPE) {
            block.noteBrokenPipe();
            return Step::ended;
        }
        if (errno != EAGAIN) {
            error = errno;
            return Step::error;
        }
        const Step step = waitFor(fd, POLLOUT, deadline, cancel);
        if (step != Step::done) {
            error = errno;
            return step;
        }
    }
    return Step::done;
}

Step receive(int fd, char* data, qint64 size, Clock::time_point deadline, const std::atomic_bool* cancel,
             int& error)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) {
            return Step::ended;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            error = errno;
            return Step::error;
        }
        const Step step = waitFor(fd, POLLIN, deadline, cancel);
        if (step != Step::done) {
            error = errno;
            return step;
        }
    }
    return Step::done;
}

void encodeLength(std::uint64_t length, unsigned char (&header)[8])
{
    for (unsigned char& byte : header) {
        byte = static_cast<unsigned char>(length & 0xff);
        length >>= 8;
    }
}

std::uint64_t decodeLength(const unsigned char (&header)[8])
{
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) {
        length = (length << 8) | header[i];
    }
    return length;
}

// One request and its reply. The process must take the request by
// `takeBy`; `taken` says whether it did. On an error other than a time-out
// or a cancel the process has been ended here, so that the message can say
// how it ended; the caller ends it in every other case.
foundation::Result<QByteArray, ReaderCallError> exchange(Process& process, const QByteArray& request,
                                                         Clock::time_point deadline, Clock::time_point takeBy,
                                                         const std::atomic_bool* cancel, bool& taken)
{
    taken = false;
    int error = 0;
    const auto stepError = [&](Step step) {
        switch (step) {
        case Step::timedOut:
            return ReaderCallError{ReaderCallError::Kind::timedOut,
                                   taken || takeBy >= deadline
                                       ? QStringLiteral("the reader process did not answer in time")
                                       : QStringLiteral("the reader process did not take the request")};
        case Step::cancelled:
            return cancellation();
        case Step::ended:
            return failure(describeEnd(endProcess(process)));
        case Step::done:
        case Step::error:
            break;
        }
        endProcess(process);
        return failure(
            QStringLiteral("the reader process could not be reached: %1").arg(systemMessage(error)));
    };

    const Clock::time_point takeDeadline = std::min(deadline, takeBy);
    unsigned char header[8];
    encodeLength(std::uint64_t(request.size()), header);
    Step step = send(process.input, reinterpret_cast<const char*>(header), sizeof header, takeDeadline,
                     cancel, error);
    if (step == Step::done) {
        step = send(process.input, request.constData(), request.size(), takeDeadline, cancel, error);
    }
    if (step == Step::done) {
        step = receive(process.output, reinterpret_cast<char*>(header), sizeof header, takeDeadline, cancel,
                       error);
    }
    if (step != Step::done) {
        return stepError(step);
    }
    if (std::any_of(std::begin(header), std::end(header),
                    [](unsigned char byte) { return byte != readerTakenMark; })) {
        endProcess(process);
        return failure(QStringLiteral("the reader process sent a broken reply (no receipt of the request)"));
    }
    taken = true;
    step = receive(process.output, reinterpret_cast<char*>(header), sizeof header, deadline, cancel, error);
    if (step != Step::done) {
        return stepError(step);
    }
    const std::uint64_t length = decodeLength(header);
    if (length > std::uint64_t(maxReaderFrameBytes)) {
        endProcess(process);
        return failure(
            QStringLiteral("the reader process sent a broken reply (a frame of %1 bytes)").arg(length));
    }
    QByteArray reply(qsizetype(length), Qt::Uninitialized);
    step = receive(process.output, reply.data(), reply.size(), deadline, cancel, error);
    if (step != Step::done) {
        return stepError(step);
    }
    return reply;
}

QString sharedExecutablePath()
{
    return foundation::files::helperExecutable("TALLYWORTH_READER", "tallyworth-reader");
}

} // namespace

struct ReaderPool::Impl {
    Impl(QString path, Options options)
        : executablePath(std::move(path))
        , options(std::move(options))
    {}

    const QString executablePath;
    const Options options;

    mutable std::mutex mutex;
    std::condition_variable released;
    std::vector<Process> idle; // guarded by mutex; the last one is reused first
    int running = 0;           // guarded by mutex; idle and busy processes
    int warm = 0;              // guarded by mutex; idle and busy warm processes

    using CallResult = foundation::Result<QByteArray, ReaderCallError>;

    foundation::Result<Process, ReaderCallError> acquire(Clock::time_point deadline,
                                                         const std::atomic_bool* cancel, bool wantWarm);
    void giveBack(Process process);
    void discard(Process& process);
    bool replace(Process& process, ReaderCallError& error);
    bool warmUp(Process& process, Clock::time_point until, const std::atomic_bool* cancel,
                ReaderCallError& error);
    Clock::time_point takeBy(const Process& process, qint64 requestSize, Clock::time_point due) const;
    CallResult serve(Process process, const QByteArray* request, std::optional<Clock::time_point> deadline,
                     std::chrono::milliseconds timeout, const std::atomic_bool* cancel, bool wantWarm);
};

foundation::Result<Process, ReaderCallError>
ReaderPool::Impl::acquire(Clock::time_point deadline, const std::atomic_bool* cancel, bool wantWarm)
{
    std::unique_lock lock(mutex);
    for (;;) {
        if (cancel && cancel->load()) {
            return cancellation();
        }
        if (Clock::now() >= deadline) {
            return ReaderCallError{ReaderCallError::Kind::timedOut,
                                   QStringLiteral("no reader process became free in time")};
        }
        if (!idle.empty()) {
            // Warm processes are kept for the calls that need them.
            auto chosen = std::find_if(idle.rbegin(), idle.rend(),
                                       [&](const Process& process) { return process.warm == wantWarm; });
            if (chosen == idle.rend()) {
                chosen = idle.rbegin();
            }
            Process process = *chosen;
            idle.erase(std::next(chosen).base());
            if (isWaitingIdle(process)) {
                return process;
            }
            // Ended or stopped while idle (killed from outside, out of
            // memory): start another in its place.
            --running;
            warm -= process.warm ? 1 : 0;
            lock.unlock();
            endProcess(process);
            lock.lock();
            continue;
        }
        if (running < options.maxProcesses) {
            ++running;
            lock.unlock();
            auto started = startProcess(executablePath, options.niceness);
            if (!started) {
                lock.lock();
                --running;
                released.notify_one();
            }
            return started;
        }
        released.wait_until(lock, nextLook(deadline, cancel));
    }
}

void ReaderPool::Impl::giveBack(Process process)
{
    process.reused = true;
    {
        std::lock_guard lock(mutex);
        idle.push_back(process);
    }
    released.notify_one();
}

void ReaderPool::Impl::discard(Process& process)
{
    endProcess(process);
    {
        std::lock_guard lock(mutex);
        --running;
        warm -= process.warm ? 1 : 0;
    }
    process.warm = false;
    released.notify_one();
}

// Ends the process and starts a fresh one in its place, keeping its place
// in the count. False, with the place given up, when none starts.
bool ReaderPool::Impl::replace(Process& process, ReaderCallError& error)
{
    endProcess(process);
    if (process.warm) {
        std::lock_guard lock(mutex);
        --warm;
        process.warm = false;
    }
    auto started = startProcess(executablePath, options.niceness);
    if (!started) {
        discard(process);
        error = started.error();
        return false;
    }
    process = *started;
    return true;
}

// When a process must have taken a request: a fresh one has until the
// reply is due, since it may still be starting; one that answered before
// has the grace, and time to read a large request.
Clock::time_point ReaderPool::Impl::takeBy(const Process& process, qint64 requestSize,
                                           Clock::time_point due) const
{
    if (!process.reused) {
        return due;
    }
    return Clock::now() + options.takeGrace + std::chrono::milliseconds(requestSize >> 16);
}

// Sends the warm-up, to end by `until`; on an answer, whatever it says, the
// process is warm. On false the process has been ended.
bool ReaderPool::Impl::warmUp(Process& process, Clock::time_point until, const std::atomic_bool* cancel,
                              ReaderCallError& error)
{
    bool retried = false;
    for (;;) {
        const auto timeLeft =
            std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
        const QByteArray request = options.warmUpRequest(timeLeft);
        const auto deadline = until + warmUpMargin;
        bool taken = false;
        auto answer =
            exchange(process, request, deadline, takeBy(process, request.size(), deadline), cancel, taken);
        if (answer) {
            process.warm = true;
            process.reused = true;
            std::lock_guard lock(mutex);
            ++warm;
            return true;
        }
        error = answer.error();
        if (!taken && !retried && error.kind != ReaderCallError::Kind::cancelled) {
            retried = true;
            if (!replace(process, error)) {
                return false;
            }
            continue;
        }
        discard(process);
        return false;
    }
}

// Runs `request` (none: the warm-up alone) on `process`, which it gives
// back or ends. The reply is due by `deadline`, or else `timeout` after the
// process is ready.
ReaderPool::Impl::CallResult ReaderPool::Impl::serve(Process process, const QByteArray* request,
                                                     std::optional<Clock::time_point> deadline,
                                                     std::chrono::milliseconds timeout,
                                                     const std::atomic_bool* cancel, bool wantWarm)
{
    bool retried = false;
    for (;;) {
        if (wantWarm && !process.warm && options.warmUpRequest) {
            ReaderCallError error;
            const auto until = request ? Clock::now() + options.warmUpCap : *deadline;
            if (!warmUp(process, until, cancel, error)) {
                if (error.kind == ReaderCallError::Kind::cancelled || !request) {
                    return error;
                }
                // Recognition will load in the read itself, as it must.
                wantWarm = false;
                auto started = acquire(Clock::now() + timeout, cancel, false);
                if (!started) {
                    return started.error();
                }
                process = *started;
                continue;
            }
        }
        if (!request) {
            giveBack(process);
            return QByteArray();
        }
        const auto now = Clock::now();
        const auto due = deadline ? *deadline : now + timeout;
        bool taken = false;
        auto reply = exchange(process, *request, due, takeBy(process, request->size(), due), cancel, taken);
        if (reply) {
            if (isSpent(process.pid, options)) {
                discard(process);
            } else {
                giveBack(process);
            }
            return reply;
        }
        // Never taken, so never run: once more on a fresh process, unless
        // the caller has given up.
        const bool callerGaveUp =
            reply.error().kind == ReaderCallError::Kind::cancelled || Clock::now() >= due;
        if (!taken && !retried && !callerGaveUp) {
            retried = true;
            ReaderCallError error;
            if (!replace(process, error)) {
                return error;
            }
            continue;
        }
        discard(process);
        return reply;
    }
}

namespace {

ReaderPool::Options withProcesses(int maxProcesses)
{
    ReaderPool::Options options;
    options.maxProcesses = maxProcesses;
    return options;
}

} // namespace

ReaderPool::ReaderPool(QString executablePath, int maxProcesses)
    : ReaderPool(std::move(executablePath), withProcesses(maxProcesses))
{}

ReaderPool::ReaderPool(QString executablePath, Options options)
    : d_(std::make_unique<Impl>(std::move(executablePath), std::move(options)))
{
    Q_ASSERT(d_->options.maxProcesses >= 1);
}

ReaderPool::~ReaderPool()
{
    std::vector<Process> processes;
    {
        std::lock_guard lock(d_->mutex);
        Q_ASSERT(d_->running == int(d_->idle.size()));
        processes.swap(d_->idle);
        d_->running = 0;
        d_->warm = 0;
    }
    // Closed input ends a reader's loop; close them all first so that they
    // end side by side.
    for (Process& process : processes) {
        closeDescriptor(process.input);
    }
    const auto deadline = Clock::now() + endGrace;
    for (Process& process : processes) {
        // The reader's output closes when it ends.
        char scratch[4096];
        int error = 0;
        while (Clock::now() < deadline &&
               receive(process.output, scratch, sizeof scratch, deadline, nullptr, error) == Step::done) {
        }
        int status = 0;
        if (::waitpid(process.pid, &status, WNOHANG) == process.pid) {
            process.pid = -1;
        }
        endProcess(process);
    }
}

namespace {

std::atomic_int sharedNiceness = 0;

} // namespace

void ReaderPool::lowerSharedPriority(int niceness)
{
    sharedNiceness.store(niceness);
}

ReaderPool& ReaderPool::shared()
{
    static ReaderPool* const pool = [] {
        Options options = withProcesses(sharedProcessCount());
        options.niceness = sharedNiceness.load();
        options.warmUpRequest = &ReaderRequests::warmUp;
        return new ReaderPool(sharedExecutablePath(), std::move(options));
    }();
    return *pool;
}

int ReaderPool::sharedProcessCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, maxSharedProcesses);
}

foundation::Result<QByteArray, ReaderCallError>
ReaderPool::call(const QByteArray& request, Clock::time_point deadline, const std::atomic_bool* cancel)
{
    if (request.size() > maxReaderFrameBytes) {
        return failure(
            QStringLiteral("the request is too large for the reader process (%1 bytes)").arg(request.size()));
    }
    auto acquired = d_->acquire(deadline, cancel, false);
    if (!acquired) {
        return acquired.error();
    }
    return d_->serve(*acquired, &request, deadline, {}, cancel, false);
}

foundation::Result<QByteArray, ReaderCallError> ReaderPool::callWarm(const QByteArray& request,
                                                                     std::chrono::milliseconds timeout,
                                                                     const std::atomic_bool* cancel)
{
    if (request.size() > maxReaderFrameBytes) {
        return failure(
            QStringLiteral("the request is too large for the reader process (%1 bytes)").arg(request.size()));
    }
    auto acquired = d_->acquire(Clock::now() + timeout, cancel, true);
    if (!acquired) {
        return acquired.error();
    }
    return d_->serve(*acquired, &request, std::nullopt, timeout, cancel, true);
}

bool ReaderPool::warmOne(Clock::time_point deadline)
{
    if (!d_->options.warmUpRequest) {
        return false;
    }
    auto acquired = d_->acquire(deadline, nullptr, true);
    if (!acquired) {
        return false;
    }
    return d_->serve(*acquired, nullptr, deadline, {}, nullptr, true).ok();
}

int ReaderPool::processCount() const
{
    std::lock_guard lock(d_->mutex);
    return d_->running;
}

int ReaderPool::warmCount() const
{
    std::lock_guard lock(d_->mutex);
    return d_->warm;
}

const QString& ReaderPool::executablePath() const
{
    return d_->executablePath;
}

} // namespace qb::extraction
