#pragma once

#include "Platform/Foundation/Worker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace qb::ui::BackgroundWork {

// The application's pool for work off the GUI thread, as many threads as
// the machine has cores. Not Qt's global pool: the GUI thread's painting
// hands parts of its image scaling and conversions to that one and waits
// for them, and waited behind whatever work of ours filled it.
QThreadPool& pool();

// Runs `work` on `pool` at `priority` and hands its result
// to `done` on the GUI thread, unless `receiver` has gone by then: the check
// is made on the GUI thread, where the receiver lives, so it cannot race
// with its deletion. `work` and its result must be safe to move across
// threads; both are destroyed on the GUI thread, so that what they hold (a
// store's container, whose last reference must go on the thread of its main
// context) is let go there. Work that throws (memory running out) is logged
// and gives no result: `done` is not called.
template <typename Work, typename Done>
void runInBackground(QThreadPool& pool, QObject* receiver, int priority, Work work, Done done)
{
    QPointer<QObject> guard(receiver);
    auto task = std::make_shared<Work>(std::move(work));
    pool.start(QRunnable::create([guard, task = std::move(task), done = std::move(done)]() mutable {
                   std::shared_ptr<decltype((*task)())> result;
                   const bool threw = foundation::runCatching("Background work", [&] {
                                          result = std::make_shared<decltype((*task)())>((*task)());
                                      }).has_value();
                   QObject* gui = QCoreApplication::instance();
                   if (!gui)
                       return;
                   // Moved, never copied, to the GUI thread: this thread keeps no
                   // reference to the work, its result or the answer.
                   QMetaObject::invokeMethod(
                       gui,
                       [guard, task = std::move(task), done = std::move(done), result = std::move(result),
                        threw]() mutable {
                           if (guard && !threw)
                               done(std::move(*result));
                       },
                       Qt::QueuedConnection);
               }),
               priority);
}

// As above, on pool().
template <typename Work, typename Done>
void runInBackground(QObject* receiver, int priority, Work work, Done done)
{
    runInBackground(pool(), receiver, priority, std::move(work), std::move(done));
}

} // namespace qb::ui::BackgroundWork
