#include "QBExtraction/Reading/ReaderService.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace qb::extraction {

namespace {

// Set by the serving loop around each handler call, read by the watch on
// standard input; whichever of the two acts second sees the other's flag.
std::atomic_bool handling{false};
std::atomic_bool inputClosed{false};

// Reads until `size` bytes or the end of input; the count read, or -1.
qint64 readFully(int fd, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return done;
}

bool writeFully(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n >= 0) {
            done += n;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The pool keeps its end of standard input open for as long as it wants
// answers; a hang-up while a request is handled means the application has
// gone (or given up), and a parser stuck in a loop would otherwise run on.
void watchInput(int input)
{
    pollfd watched{input, 0, 0}; // hang-ups are reported whatever is asked
    for (;;) {
        const int ready = ::poll(&watched, 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return;
        }
        if (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            inputClosed.store(true);
            if (handling.load()) {
                ::_exit(1);
            }
            return;
        }
    }
}

} // namespace

int serveReaderRequests(const std::function<QByteArray(const QByteArray& request)>& handler)
{
    const int input = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    const int output = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (input < 0 || output < 0) {
        return 1;
    }
    ::dup2(2, 1);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, 0);
        ::close(nothing);
    }
    ::signal(SIGPIPE, SIG_IGN);
    std::thread(watchInput, input).detach();

    for (;;) {
        unsigned char header[8];
        const qint64 headerRead = readFully(input, reinterpret_cast<char*>(header), sizeof header);
        if (headerRead == 0) {
            return 0;
        }
        if (headerRead != qint64(sizeof header)) {
            return 1;
        }
        std::uint64_t length = 0;
        for (int i = 7; i >= 0; --i) {
            length = (length << 8) | header[i];
        }
        if (length > std::uint64_t(maxReaderFrameBytes)) {
            return 1;
        }
        QByteArray request(qsizetype(length), Qt::Uninitialized);
        if (readFully(input, request.data(), request.size()) != request.size()) {
            return 1;
        }

        handling.store(true);
        // Asked here too, not only of the watch, which may not have looked
        // yet: a request that comes with a hang-up is not run.
        pollfd watched{input, 0, 0};
        if (inputClosed.load() || (::poll(&watched, 1, 0) > 0 && (watched.revents & POLLHUP))) {
            return 0; // the pool has gone: nobody reads the answer
        }
        unsigned char taken[8];
        std::fill(std::begin(taken), std::end(taken), readerTakenMark);
        if (!writeFully(output, reinterpret_cast<const char*>(taken), sizeof taken)) {
            return 1;
        }
        const QByteArray reply = handler(request);
        handling.store(false);

        // The pool refuses a longer reply anyway; end here instead of
        // writing hundreds of megabytes it will not read.
        if (reply.size() > maxReaderFrameBytes) {
            return 1;
        }
        std::uint64_t replyLength = std::uint64_t(reply.size());
        for (unsigned char& byte : header) {
            byte = static_cast<unsigned char>(replyLength & 0xff);
            replyLength >>= 8;
        }
        if (!writeFully(output, reinterpret_cast<const char*>(header), sizeof header) ||
            !writeFully(output, reply.constData(), reply.size())) {
            return 1;
        }
    }
}

} // namespace qb::extraction
