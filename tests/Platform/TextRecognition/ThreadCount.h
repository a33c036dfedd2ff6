#pragma once

#include <QDir>

#include <chrono>
#include <thread>

// The threads of this process, as the kernel lists them.
inline qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The thread count once it is `expected`, or after five seconds. A thread
// that was joined has ended, but the kernel may list it a moment longer: its
// join returns as it exits, before its entry goes.
inline qsizetype threadCountSettledAt(qsizetype expected)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    qsizetype count = threadCount();
    while (count != expected && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadCount();
    }
    return count;
}

// The thread count once no thread has left the kernel's list for 50 ms: a
// count taken just after a join may still hold the joined thread, and a
// count before a recognition must not (or the count after it, without that
// thread, would seem to have lost one).
inline qsizetype threadCountAtRest()
{
    constexpr auto quiet = std::chrono::milliseconds(50);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    qsizetype count = threadCount();
    auto restSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - restSince < quiet &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const qsizetype now = threadCount();
        if (now != count) {
            count = now;
            restSince = std::chrono::steady_clock::now();
        }
    }
    return count;
}
