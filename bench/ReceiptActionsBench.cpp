// What the window's receipt operations cost the GUI thread on a copy of the
// library of 100,000 receipts, each from the person's click until the result
// is saved and shown, with the longest stretch the GUI thread's event loop
// could not run:
//  - deleting a category of 20,000 receipts into another one, from the
//    delete-category dialog's button (and, apart, opening the dialog);
//  - Empty Recently Deleted over its 5,000 receipts: the command reading the
//    ids for the question, then the confirmed deletion until the last batch
//    is saved and the rows are loaded again;
//  - moving 500 receipts with a 50 KB file each into another, empty library.
//
// The shared library is left as it is: the benchmarks work on copies of a
// copy made once, with the category and the files added.

#include "QBUI/Sheets/DeleteCategoryDialog.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include "GuiBlock.h"
#include "LibraryFixture.h"
#include "RandomBytes.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

using namespace qb;
using bench::BenchLibrary;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;

namespace {

constexpr int kCategoryReceipts = 20'000;
constexpr int kMoved = 500;
constexpr int kMoveRounds = 3;
constexpr qsizetype kFileSize = 50 * 1024;

ui::LibraryModel::Timing benchTiming()
{
    ui::LibraryModel::Timing timing;
    timing.searchIndicatorDelay = std::chrono::seconds(60);
    timing.billsDelay = std::chrono::seconds(60);
    timing.saveDelay = std::chrono::seconds(60);
    return timing;
}

void failIf(bool failed, const char* what)
{
    if (failed)
        qFatal("%s", what);
}

// Runs the event loop until `done` or a minute has passed.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The shared library copied once (through SQLite, so that what its open
// connections hold is in the copy), then given a category "Groceries" of
// 20,000 live receipts, an empty category "Household", and a 50 KB file on
// each of 1,500 other live receipts, in rounds of 500 to be moved.
struct ActionsLibrary {
    QTemporaryDir dir;
    QUuid groceries;
    QUuid household;
    QList<QList<QUuid>> rounds;

    static ActionsLibrary& shared()
    {
        static ActionsLibrary library;
        return library;
    }

    QString masterPath() const { return dir.filePath(QStringLiteral("Master/Library.store")); }

    // A copy of the master in a folder of its own, as "Library.store" with
    // the files kept outside its rows (the 50 KB files are).
    QString copyInto(const QString& folder) const
    {
        const QString external = QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA");
        QDir().mkpath(QDir(folder).filePath(external));
        const QString path = QDir(folder).filePath(QStringLiteral("Library.store"));
        failIf(!QFile::copy(masterPath(), path), "copying the library");
        const QDir from(QFileInfo(masterPath()).dir().filePath(external));
        for (const QString& name : from.entryList(QDir::Files))
            failIf(!QFile::copy(from.filePath(name), QDir(folder).filePath(external + u'/' + name)),
                   "copying a file of the library");
        return path;
    }

private:
    ActionsLibrary()
    {
        BenchLibrary& shared = BenchLibrary::shared();
        QDir().mkpath(QFileInfo(masterPath()).path());
        {
            sqlite3* db = nullptr;
            failIf(sqlite3_open_v2(qPrintable(shared.storePath()), &db, SQLITE_OPEN_READONLY, nullptr) !=
                       SQLITE_OK,
                   "opening the shared library");
            const QByteArray into = QStringLiteral("VACUUM INTO '%1'").arg(masterPath()).toUtf8();
            failIf(sqlite3_exec(db, into.constData(), nullptr, nullptr, nullptr) != SQLITE_OK,
                   "copying the shared library");
            sqlite3_close(db);
        }
        auto container = ModelContainer::open(masterPath(), core::SchemaV4::schema()).value();
        {
            ModelContext context(*container);
            auto groceriesCategory = core::ReceiptCategory::make(
                QStringLiteral("Groceries"), QStringLiteral("cart"), QStringLiteral("#34C759"));
            auto householdCategory = core::ReceiptCategory::make(
                QStringLiteral("Household"), QStringLiteral("house"), QStringLiteral("#FF9500"));
            context.insert(groceriesCategory);
            context.insert(householdCategory);
            groceries = groceriesCategory->id();
            household = householdCategory->id();
            FetchDescriptor live = FetchDescriptor::of<core::Receipt>(
                Expression::isNil(Expression::root().member(QStringLiteral("deletedAt"))));
            live.fetchLimit = kCategoryReceipts + kMoved * kMoveRounds;
            auto receipts = context.fetch<core::Receipt>(live).value();
            failIf(receipts.size() < live.fetchLimit, "the library has too few live receipts");
            for (int i = 0; i < kCategoryReceipts; ++i)
                receipts[i]->setCategory(groceriesCategory);
            failIf(!context.save().ok(), "saving the category");
            std::mt19937_64 rng(11);
            for (int round = 0; round < kMoveRounds; ++round) {
                QList<QUuid> ids;
                for (int i = 0; i < kMoved; ++i) {
                    const auto& receipt = receipts[kCategoryReceipts + round * kMoved + i];
                    auto attachment = core::ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"),
                                                                    QStringLiteral("scan %1.pdf").arg(i));
                    context.insert(attachment);
                    auto blob = core::AttachmentBlob::make(bench::randomBytes(rng, kFileSize));
                    context.insert(blob);
                    attachment->setBlob(blob);
                    attachment->setReceipt(receipt);
                    ids.append(receipt->id());
                }
                failIf(!context.save().ok(), "saving the files");
                rounds.append(ids);
            }
        }
        container.reset();
        // Every write folded into the store file, so that a copy of the file alone is whole.
        sqlite3* db = nullptr;
        failIf(sqlite3_open(qPrintable(masterPath()), &db) != SQLITE_OK, "opening the copy");
        failIf(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;", nullptr,
                            nullptr, nullptr) != SQLITE_OK,
               "folding the copy's log");
        sqlite3_close(db);
    }
};

// One window on a fresh copy: its store, model and what it started reading.
struct Window {
    QTemporaryDir dir;
    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<ui::LibraryModel> model;
    std::unique_ptr<ui::ReceiptActions> actions;

    explicit Window(const ActionsLibrary& library)
    {
        const QString path = library.copyInto(dir.filePath(QStringLiteral("Library")));
        container = ModelContainer::open(path, core::SchemaV4::schema()).value();
        model = std::make_unique<ui::LibraryModel>(container, false, QString(),
                                                   *BenchLibrary::shared().defaults, benchTiming());
        actions = std::make_unique<ui::ReceiptActions>(*model);
        settle();
    }

    // Lets what the last change started in the background end, outside any timing.
    void settle()
    {
        waitFor([this] { return !model->isSearching() && !model->hasScheduledSearch(); });
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Counted in a context of its own: what is saved.
    qint64 count(const objectstore::EntityDescription& entity, const Expression& predicate)
    {
        ModelContext context(*container);
        FetchDescriptor descriptor;
        descriptor.entity = &entity;
        descriptor.predicate = predicate;
        const auto counted = context.fetchCount(descriptor);
        return counted ? *counted : -1;
    }
};

void BM_DeleteCategoryOf20kReceipts(benchmark::State& state)
{
    ActionsLibrary& library = ActionsLibrary::shared();
    double longest = 0;
    double opening = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window window(library);
        QElapsedTimer openClock;
        openClock.start();
        auto dialog = std::make_unique<ui::DeleteCategoryDialog>(*window.actions,
                                                                 QList<QUuid>{library.groceries}, nullptr);
        opening = std::max(opening, openClock.nsecsElapsed() / 1e6);
        if (dialog->receiptCount() != kCategoryReceipts) {
            state.SkipWithError("the dialog counts another number of receipts");
            return;
        }
        dialog->setDestinationID(library.household);
        // Shown once the window reloads after the deletion let its reloads
        // go again. Checked without reading the store: a count here would be
        // the benchmark's own work on the GUI thread, counted as the window's.
        bool shown = false;
        const auto connection = QObject::connect(window.model.get(), &ui::LibraryModel::reloaded,
                                                 [&] { shown = shown || !window.model->holdsReload(); });
        state.ResumeTiming();
        const bench::GuiMeasured measured =
            bench::runUntil([&] { return shown; }, [&] { dialog->deleteCategories(); });
        state.PauseTiming();
        QObject::disconnect(connection);
        if (!measured.answered) {
            state.SkipWithError("the deletion did not finish within a minute");
            return;
        }
        const auto gone = core::ReceiptCategory::idPredicate(library.groceries);
        if (window.count(core::ReceiptCategory::schemaMetadata(), gone) != 0) {
            state.SkipWithError("the category is still there");
            return;
        }
        const auto moved =
            core::ReceiptPredicates::scopePredicate(core::ReceiptFilter::Scope::category(library.household));
        if (window.count(core::Receipt::schemaMetadata(), moved) != kCategoryReceipts) {
            state.SkipWithError("not every receipt was moved");
            return;
        }
        state.SetIterationTime(measured.seconds);
        longest = std::max(longest, measured.longestBlockMs);
        total = std::max(total, measured.seconds * 1e3);
        dialog.reset();
        state.ResumeTiming();
    }
    state.counters["longestBlockMs"] = longest;
    state.counters["toResultMs"] = total;
    state.counters["dialogOpenMs"] = opening;
}
BENCHMARK(BM_DeleteCategoryOf20kReceipts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_EmptyRecentlyDeleted(benchmark::State& state)
{
    ActionsLibrary& library = ActionsLibrary::shared();
    const Expression inRecentlyDeleted =
        Expression::notNil(Expression::root().member(QStringLiteral("deletedAt")));
    double asking = 0;
    double askingBlock = 0;
    double longest = 0;
    double total = 0;
    qint64 receipts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window window(library);
        receipts = window.count(core::Receipt::schemaMetadata(), inRecentlyDeleted);
        if (receipts < 1000) {
            state.SkipWithError("Recently Deleted holds too few receipts");
            return;
        }
        state.ResumeTiming();
        // The command: the question waits for the ids.
        const bench::GuiMeasured asked =
            bench::runUntil([&] { return window.model->deletingForever().has_value(); },
                            [&] { window.actions->emptyRecentlyDeleted(); });
        state.PauseTiming();
        if (!asked.answered || window.model->deletingForever()->size() != receipts) {
            state.SkipWithError("the question does not name every receipt in Recently Deleted");
            return;
        }
        const QSet<QUuid> ids = *window.model->deletingForever();
        // Done once the progress has been shown and has gone again, and the
        // rows are loaded after it.
        bool progressShown = false;
        bool ended = false;
        const auto progress =
            QObject::connect(window.model.get(), &ui::LibraryModel::workProgressChanged, [&] {
                progressShown = progressShown || window.model->workProgress().has_value();
            });
        const auto reloaded = QObject::connect(window.model.get(), &ui::LibraryModel::reloaded, [&] {
            ended = ended || (progressShown && !window.model->workProgress());
        });
        state.ResumeTiming();
        // The question's destructive button, as DeleteForeverDialog has it.
        const bench::GuiMeasured deleted = bench::runUntil([&] { return ended; },
                                                           [&] {
                                                               window.model->setDeletingForever(std::nullopt);
                                                               window.actions->deleteForever(ids);
                                                           });
        state.PauseTiming();
        QObject::disconnect(progress);
        QObject::disconnect(reloaded);
        if (!deleted.answered) {
            state.SkipWithError("the deletion did not finish within a minute");
            return;
        }
        if (window.count(core::Receipt::schemaMetadata(), inRecentlyDeleted) != 0) {
            state.SkipWithError("receipts are left in Recently Deleted");
            return;
        }
        state.SetIterationTime(asked.seconds + deleted.seconds);
        asking = std::max(asking, asked.seconds * 1e3);
        askingBlock = std::max(askingBlock, asked.longestBlockMs);
        longest = std::max(longest, deleted.longestBlockMs);
        total = std::max(total, (asked.seconds + deleted.seconds) * 1e3);
        state.ResumeTiming();
    }
    state.counters["receipts"] = static_cast<double>(receipts);
    state.counters["askMs"] = asking;
    state.counters["askBlockMs"] = askingBlock;
    state.counters["longestBlockMs"] = longest;
    state.counters["toResultMs"] = total;
}
BENCHMARK(BM_EmptyRecentlyDeleted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_MoveOf500ReceiptsWithFiles(benchmark::State& state)
{
    ActionsLibrary& library = ActionsLibrary::shared();
    Window source(library);
    double longest = 0;
    double total = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (round == kMoveRounds) {
            state.SkipWithError("no receipts left to move");
            return;
        }
        const QList<QUuid>& ids = library.rounds[round++];
        QTemporaryDir targetDir;
        auto opened =
            core::LibraryStore::openContainer(targetDir.filePath(QStringLiteral("Target")), std::nullopt);
        if (!opened.ok()) {
            state.SkipWithError("the target library could not be made");
            return;
        }
        std::shared_ptr<ModelContainer> targetContainer(std::move(*opened));
        auto target = std::make_unique<ui::LibraryModel>(targetContainer, false, QString(),
                                                         *BenchLibrary::shared().defaults, benchTiming());
        QCoreApplication::processEvents();
        source.model->setSelection(QSet<QUuid>(ids.begin(), ids.end()));
        state.ResumeTiming();
        // Done once the copies are shown selected in the target and the
        // transfer has told its end.
        bool ended = false;
        const bench::GuiMeasured measured =
            bench::runUntil([&] { return ended && target->selection().size() == kMoved; },
                            [&] {
                                source.actions->transferReceipts(ids, *target, true, nullptr, std::nullopt,
                                                                 [&ended](const auto&) { ended = true; });
                            });
        state.PauseTiming();
        if (!measured.answered) {
            state.SkipWithError("the move did not finish within a minute");
            return;
        }
        const auto liveMoved = Expression::both(
            Expression::listContains(Expression::list(ids), Expression::root().member(QStringLiteral("id"))),
            Expression::isNil(Expression::root().member(QStringLiteral("deletedAt"))));
        if (source.count(core::Receipt::schemaMetadata(), liveMoved) != 0) {
            state.SkipWithError("the originals are not in Recently Deleted");
            return;
        }
        state.SetIterationTime(measured.seconds);
        longest = std::max(longest, measured.longestBlockMs);
        total = std::max(total, measured.seconds * 1e3);
        source.settle();
        target.reset();
        targetContainer.reset();
        state.ResumeTiming();
    }
    state.counters["longestBlockMs"] = longest;
    state.counters["toResultMs"] = total;
}
BENCHMARK(BM_MoveOf500ReceiptsWithFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kMoveRounds);

} // namespace
