#include "Worker.h"

#include <QLoggingCategory>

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
    // want the processor. Failing changes nothing but the share.
    constexpr int backgroundNice = 10;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current < backgroundNice)
        (void)::setpriority(PRIO_PROCESS, thread, backgroundNice);
}

} // namespace qb::foundation
