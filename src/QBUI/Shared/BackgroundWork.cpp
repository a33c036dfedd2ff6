/*
 * Hands out one thread pool, built thread-safely on the first call.
 */
#include "BackgroundWork.h"

namespace qb::ui::BackgroundWork {

namespace {
Q_GLOBAL_STATIC(QThreadPool, applicationPool)
} // namespace

QThreadPool& pool()
{
    return *applicationPool();
}

} // namespace qb::ui::BackgroundWork
