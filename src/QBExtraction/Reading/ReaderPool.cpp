#include "QBExtraction/Reading/ReaderPool.h"

#include "QBExtraction/Reading/ReaderService.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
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

struct Process {
    pid_t pid = -1;
    int input = -1;  // our end of the reader's standard input
    int output = -1; // our end of the reader's standard output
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

foundation::Result<Process, ReaderCallError> startProcess(const QString& path)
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

    ::close(toChild[0]);
    ::close(fromChild[1]);
    Process process{pid, toChild[1], fromChild[0]};
    // Our ends never block: every wait goes through poll() against the
    // deadline.
    ::fcntl(process.input, F_SETFL, ::fcntl(process.input, F_GETFL) | O_NONBLOCK);
    ::fcntl(process.output, F_SETFL, ::fcntl(process.output, F_GETFL) | O_NONBLOCK);
    return process;
}

// An idle reader has nothing to say; output or a hang-up means it ended (or
// misbehaves) while it waited.
bool isQuiet(const Process& process)
{
    pollfd watched{process.output, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watched, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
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

// One request and its reply. On an error other than a time-out or a
// cancel the process has been ended here, so that the message can say how
// it ended; the caller ends it in every other case.
foundation::Result<QByteArray, ReaderCallError> exchange(Process& process, const QByteArray& request,
                                                         Clock::time_point deadline,
                                                         const std::atomic_bool* cancel)
{
    int error = 0;
    const auto stepError = [&](Step step) {
        switch (step) {
        case Step::timedOut:
            return ReaderCallError{ReaderCallError::Kind::timedOut,
                                   QStringLiteral("the reader process did not answer in time")};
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

    unsigned char header[8];
    encodeLength(std::uint64_t(request.size()), header);
    Step step =
        send(process.input, reinterpret_cast<const char*>(header), sizeof header, deadline, cancel, error);
    if (step == Step::done) {
        step = send(process.input, request.constData(), request.size(), deadline, cancel, error);
    }
    if (step == Step::done) {
        step =
            receive(process.output, reinterpret_cast<char*>(header), sizeof header, deadline, cancel, error);
    }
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
    const QString named = qEnvironmentVariable("TALLYWORTH_READER");
    if (!named.isEmpty()) {
        return named;
    }
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path reader =
        (error ? std::filesystem::path() : running.parent_path()) / "tallyworth-reader";
    return QFile::decodeName(QByteArray::fromStdString(reader.native()));
}

} // namespace

struct ReaderPool::Impl {
    const QString executablePath;
    const int maxProcesses;

    std::mutex mutex;
    std::condition_variable released;
    std::vector<Process> idle; // guarded by mutex; the last one is reused first
    int running = 0;           // guarded by mutex; idle and busy processes

    foundation::Result<Process, ReaderCallError> acquire(Clock::time_point deadline,
                                                         const std::atomic_bool* cancel);
    void giveBack(Process process);
    void discard(Process& process);
};

foundation::Result<Process, ReaderCallError> ReaderPool::Impl::acquire(Clock::time_point deadline,
                                                                       const std::atomic_bool* cancel)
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
            Process process = idle.back();
            idle.pop_back();
            if (isQuiet(process)) {
                return process;
            }
            // Ended while idle (killed from outside, out of memory): start
            // another in its place.
            --running;
            lock.unlock();
            endProcess(process);
            lock.lock();
            continue;
        }
        if (running < maxProcesses) {
            ++running;
            lock.unlock();
            auto started = startProcess(executablePath);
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
    }
    released.notify_one();
}

ReaderPool::ReaderPool(QString executablePath, int maxProcesses)
    : d_(std::make_unique<Impl>(std::move(executablePath), maxProcesses))
{
    Q_ASSERT(maxProcesses >= 1);
}

ReaderPool::~ReaderPool()
{
    std::vector<Process> processes;
    {
        std::lock_guard lock(d_->mutex);
        Q_ASSERT(d_->running == int(d_->idle.size()));
        processes.swap(d_->idle);
        d_->running = 0;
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

ReaderPool& ReaderPool::shared()
{
    static ReaderPool* const pool =
        new ReaderPool(sharedExecutablePath(), std::max(1, std::min(4, QThread::idealThreadCount())));
    return *pool;
}

foundation::Result<QByteArray, ReaderCallError>
ReaderPool::call(const QByteArray& request, Clock::time_point deadline, const std::atomic_bool* cancel)
{
    if (request.size() > maxReaderFrameBytes) {
        return failure(
            QStringLiteral("the request is too large for the reader process (%1 bytes)").arg(request.size()));
    }
    auto acquired = d_->acquire(deadline, cancel);
    if (!acquired) {
        return acquired.error();
    }
    Process process = *acquired;
    auto reply = exchange(process, request, deadline, cancel);
    if (reply) {
        d_->giveBack(process);
    } else {
        d_->discard(process);
    }
    return reply;
}

const QString& ReaderPool::executablePath() const
{
    return d_->executablePath;
}

} // namespace qb::extraction
