#include "Worker.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qb::foundation {

Q_LOGGING_CATEGORY(lcWorker, "qb.foundation.worker")

QString reportCaught(const char* where, const char* what) noexcept
{
    // Memory may be what ran out: the report is left out rather than thrown.
    try {
        const QString text = what ? QString::fromLocal8Bit(what) : QStringLiteral("an unknown exception");
        qCCritical(lcWorker).noquote() << where << "stopped on" << text;
        return text;
    } catch (...) {
        return {};
    }
}

void lowerCurrentThreadPriority() noexcept
{
    // Ten steps below the GUI thread: about a tenth of its share while both
    // want the processor. In a process lowered as a whole (a reader doing
    // background work) the thread still goes below the process's main
    // thread. Failing changes nothing but the share.
    constexpr int backgroundNice = 10;
    constexpr int belowMain = 5;
    constexpr int lowest = 19;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    // On Linux the process's id names its main thread.
    const int main = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (errno != 0)
        return;
    const int wanted = std::min(std::max(backgroundNice, main + belowMain), lowest);
    if (current < wanted)
        (void)::setpriority(PRIO_PROCESS, thread, wanted);
}

} // namespace qb::foundation
