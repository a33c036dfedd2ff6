// A context belongs to the thread that made it: its timers, its undo
// manager's timers and the notices of other contexts' saves run there, and
// using it from another thread is caught in debug builds.

#include "StoreFixture.h"

#include "Platform/Foundation/UndoManager.h"

#include <QThread>

#include <sqlite3.h>

#include <thread>

#include "CoreApplication.h"
#include "DecimalText.h"

using namespace qb::testsupport;
using qb::foundation::UndoManager;

namespace {

// A thread with an event loop that runs functions for the test, waiting
// for each to finish.
class Worker {
public:
    Worker()
    {
        coreApplication();
        thread_.start();
        anchor_.moveToThread(&thread_);
    }
    ~Worker()
    {
        run([this] { anchor_.moveToThread(QCoreApplication::instance()->thread()); });
        thread_.quit();
        thread_.wait();
    }
    template <typename F>
    void run(F&& f)
    {
        QMetaObject::invokeMethod(&anchor_, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    QThread* thread() { return &thread_; }

private:
    QThread thread_;
    QObject anchor_;
};

class Threads : public StoreFixture {};

TEST_F(Threads, autosaveAndUndoTimersOfAWorkerContextRunOnItsThread)
{
    Worker worker;
    std::unique_ptr<ModelContext> context;
    std::unique_ptr<UndoManager> undo;
    QThread* savedOn = nullptr;
    std::shared_ptr<Shelf> shelf;
    worker.run([&] {
        context = std::make_unique<ModelContext>(*container_);
        undo = std::make_unique<UndoManager>();
        context->setUndoManager(undo.get());
        context->setAutosaveEnabled(true);
        context->didSave.connect([&](const SaveInfo&) { savedOn = QThread::currentThread(); });
        shelf = Shelf::make(QStringLiteral("made on the worker"));
        context->insert(shelf);
        // The end of this event has not come yet.
        EXPECT_TRUE(context->hasChanges());
        EXPECT_EQ(undo->groupingLevel(), 1);
    });
    // The next event on the worker comes after the timers of the last one.
    worker.run([&] {
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(undo->groupingLevel(), 0);
        EXPECT_TRUE(undo->canUndo());
    });
    EXPECT_EQ(savedOn, worker.thread());
    EXPECT_EQ(shell(QStringLiteral("SELECT ZNAME FROM ZSHELF")), QStringLiteral("made on the worker"));
    worker.run([&] {
        shelf.reset();
        context.reset();
        undo.reset();
    });
}

TEST_F(Threads, aSaveIsHeardOnEachContextsOwnThread)
{
    auto shelf = Shelf::make(QStringLiteral("before"));
    ModelContext& main = container_->mainContext();
    main.setAutosaveEnabled(false);
    main.insert(shelf);
    ASSERT_TRUE(succeeded(main.save()));

    Worker worker;
    std::unique_ptr<ModelContext> context;
    std::shared_ptr<Shelf> other;
    QThread* heardOn = nullptr;
    QString heardName;
    worker.run([&] {
        context = std::make_unique<ModelContext>(*container_);
        other = context->model<Shelf>(shelf->persistentModelID());
        EXPECT_EQ(other->name(), QStringLiteral("before"));
        context->changes().didChange.connect([&](const ChangeHub::Change&) {
            heardOn = QThread::currentThread();
            heardName = other->name();
        });
    });
    shelf->setName(QStringLiteral("after"));
    ASSERT_TRUE(succeeded(main.save()));
    // The notice was queued before this call, so it has run when it runs.
    worker.run([&] { EXPECT_EQ(other->name(), QStringLiteral("after")); });
    EXPECT_EQ(heardOn, worker.thread());
    EXPECT_EQ(heardName, QStringLiteral("after"));
    worker.run([&] {
        other.reset();
        context.reset();
    });
}

TEST_F(Threads, theMainContextAutosavesByDefaultAndOthersDoNot)
{
    coreApplication();
    ModelContext& main = container_->mainContext();
    EXPECT_TRUE(main.autosaveEnabled());
    ModelContext background(*container_);
    EXPECT_FALSE(background.autosaveEnabled());

    main.insert(Shelf::make(QStringLiteral("autosaved")));
    background.insert(Shelf::make(QStringLiteral("waits")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(main.hasChanges());
    EXPECT_TRUE(background.hasChanges());
    EXPECT_EQ(shell(QStringLiteral("SELECT group_concat(ZNAME) FROM ZSHELF")), QStringLiteral("autosaved"));
}

TEST_F(Threads, queriesKeepNoProcessWideMemoryCountThatEveryThreadWaitsFor)
{
    // With SQLite's memory statistics on, every allocation of every
    // connection passes one mutex: a query on one thread waits on another's.
    coreApplication();
    ModelContext& main = container_->mainContext();
    main.insert(Shelf::make(QStringLiteral("counted")));
    ASSERT_TRUE(succeeded(main.save()));
    ModelContext other(*container_);
    ASSERT_TRUE(other.fetch<Shelf>(FetchDescriptor::of<Shelf>()).ok());
    sqlite3_int64 used = -1;
    sqlite3_int64 highest = -1;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highest, 0), SQLITE_OK);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(highest, 0);
}

TEST_F(Threads, usingAContextFromAnotherThreadIsCaught)
{
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS)
    GTEST_SKIP() << "assertions are off in this build; the sanitizer build runs this test";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ModelContext context(*container_);
            std::thread other([&] { (void)context.fetchCount(FetchDescriptor::of<Shelf>()); });
            other.join();
        },
        "used only on the thread that made the context");
#endif
}

} // namespace
