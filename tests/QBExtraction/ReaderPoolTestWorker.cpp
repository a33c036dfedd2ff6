// A reader process for the pool's tests: each request names what to do.
//
//   echo <bytes>             answers <bytes>
//   pid                      answers its process id
//   sleep <ms>               answers its process id after <ms> milliseconds
//   crash                    aborts
//   exit <status>            exits with <status> without answering
//   hang                     never answers
//   oversized                sends a frame header over the limit, then hangs
//   truncated                sends a frame cut short, then exits with 0
//   noisy                    prints to standard output, then answers its pid
//   linger                   answers its pid; once its input closes, stays
//   arrive <fifo> <request>  writes its pid and a line feed to <fifo>, then
//                            does <request>
//   await <fifo>             reads <fifo> until the writer closes it, then
//                            answers its pid
//   mark <file> <request>    appends its pid and a line feed to <file>, then
//                            does <request>
//   deaf                     answers its pid, then reads no further request
//   fork                     starts a child that holds the pipes open and
//                            lives on; answers "<pid> <child's pid>"
//   warm <ms>                after <ms> milliseconds counts as warm (the
//                            pool's warm-up in the tests); answers its pid
//   state                    answers "<pid> warm" or "<pid> cold"
//   touch <MiB>              takes and keeps <MiB> of resident memory;
//                            answers its pid
//   room <MiB>               limits its address space to what it holds now
//                            and <MiB> more; answers its pid
// Any request holding "abort-in-reader" (such as a file sent by the text
// reader) aborts.

#include "QBExtraction/Reading/ReaderService.h"

#include <QFile>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int rawReplies = -1; // the protocol's output, for the broken frames
bool lingers = false;
bool warm = false;
std::vector<char*> kept; // memory taken on purpose

[[noreturn]] void hangForever()
{
    for (;;) {
        ::pause();
    }
}

void writeRaw(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(rawReplies, data, size);
        if (n <= 0) {
            return;
        }
        data += n;
        size -= size_t(n);
    }
}

void writeHeader(std::uint64_t length)
{
    char header[8];
    for (char& byte : header) {
        byte = char(length & 0xff);
        length >>= 8;
    }
    writeRaw(header, sizeof header);
}

QByteArray pidText()
{
    return QByteArray::number(qint64(::getpid()));
}

QByteArray handle(const QByteArray& request)
{
    const qsizetype space = request.indexOf(' ');
    const QByteArray command = space < 0 ? request : request.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : request.mid(space + 1);

    if (request.contains("abort-in-reader")) {
        std::abort();
    }
    if (command == "echo") {
        return rest;
    }
    if (command == "pid") {
        return pidText();
    }
    if (command == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(rest.toInt()));
        return pidText();
    }
    if (command == "crash") {
        std::abort();
    }
    if (command == "exit") {
        ::_exit(rest.toInt());
    }
    if (command == "hang") {
        hangForever();
    }
    if (command == "oversized") {
        writeHeader(std::uint64_t(1) << 40);
        hangForever();
    }
    if (command == "truncated") {
        writeHeader(100);
        writeRaw("short", 5);
        ::_exit(0);
    }
    if (command == "noisy") {
        std::printf("printed\n");
        std::fflush(stdout);
        std::cout << "streamed" << std::endl;
        [[maybe_unused]] const ssize_t written = ::write(1, "written\n", 8);
        return pidText();
    }
    if (command == "linger") {
        lingers = true;
        return pidText();
    }
    if (command == "arrive") {
        const qsizetype split = rest.indexOf(' ');
        const QByteArray fifo = rest.left(split);
        const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
        const QByteArray line = pidText() + '\n';
        [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
        return handle(rest.mid(split + 1));
    }
    if (command == "await") {
        const int fd = ::open(rest.constData(), O_RDONLY | O_CLOEXEC);
        char scratch[64];
        while (::read(fd, scratch, sizeof scratch) > 0) {
        }
        ::close(fd);
        return pidText();
    }
    if (command == "mark") {
        const qsizetype split = rest.indexOf(' ');
        const int fd = ::open(rest.left(split).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const QByteArray line = pidText() + '\n';
        [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
        return handle(rest.mid(split + 1));
    }
    if (command == "deaf") {
        const QByteArray reply = pidText();
        writeHeader(std::uint64_t(reply.size()));
        writeRaw(reply.constData(), size_t(reply.size()));
        hangForever();
    }
    if (command == "fork") {
        const pid_t child = ::fork();
        if (child == 0) {
            hangForever();
        }
        return pidText() + ' ' + QByteArray::number(qint64(child));
    }
    if (command == "warm") {
        std::this_thread::sleep_for(std::chrono::milliseconds(rest.toInt()));
        warm = true;
        return pidText();
    }
    if (command == "state") {
        return pidText() + (warm ? " warm" : " cold");
    }
    if (command == "touch") {
        const size_t size = size_t(rest.toInt()) << 20;
        char* memory = static_cast<char*>(std::malloc(size));
        for (size_t at = 0; at < size; at += 4096) {
            memory[at] = 1;
        }
        kept.push_back(memory);
        return pidText();
    }
    if (command == "room") {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:")) {
                const rlim_t held = rlim_t(line.mid(7).trimmed().chopped(2).trimmed().toLongLong()) << 10;
                const rlimit limit{held + (rlim_t(rest.toInt()) << 20), RLIM_INFINITY};
                ::setrlimit(RLIMIT_AS, &limit);
            }
        }
        return pidText();
    }
    return QByteArray("unknown request: ") + request;
}

} // namespace

int main()
{
    // Crashes on purpose leave no core files behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    rawReplies = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    const int status = qb::extraction::serveReaderRequests(handle);
    if (lingers) {
        hangForever();
    }
    return status;
}
