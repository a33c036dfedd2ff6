#include "Worker.h"

#include <QLoggingCategory>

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

} // namespace qb::foundation
