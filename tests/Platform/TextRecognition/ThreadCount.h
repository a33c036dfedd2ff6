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
