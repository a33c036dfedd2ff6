// What the library window's model costs on a library of 100,000 till
// receipts (about 2 KB of text each) in three currencies, with 20 books and
// 50 folders (ten of them smart), each figure beside the same query run
// through the reader alone on a bare context:
//  - the first 200 rows of a scope (the model's reload);
//  - a typed two-word search, from the search timer firing (no debounce)
//    until the rows change;
//  - the sidebar counts and the totals, from the request until the answer
//    is back on the GUI thread;
//  - the longest the GUI thread is blocked by a scope change, a sort
//    change, a search result being applied and a save-triggered reload;
//  - the process's memory with 10,000 rows loaded page by page.

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/LibraryReader.h"
#include "QBCore/Reader/ReceiptPaging.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUuid>

#include "GuiBlock.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <functional>
#include <optional>

using namespace qb;
using namespace std::chrono_literals;
using bench::BenchLibrary;
using core::ReceiptFilter;
using core::ReceiptSort;
using core::ReceiptThenBy;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using Scope = ReceiptFilter::Scope;
using Work = ui::LibraryCounts::Work;

namespace {

constexpr int kPage = core::ReceiptPaging::pageSize;

ui::LibraryModel::Timing immediateTiming()
{
    ui::LibraryModel::Timing timing;
    timing.searchDelay = 0ms;
    // Nothing of the busy flag or the bills recount while measuring.
    timing.searchIndicatorDelay = 60s;
    timing.billsDelay = 60s;
    timing.saveDelay = 60s;
    return timing;
}

std::unique_ptr<ui::LibraryModel> makeModel(BenchLibrary& library,
                                            std::shared_ptr<ModelContainer> container = nullptr)
{
    return std::make_unique<ui::LibraryModel>(container ? container : library.container, false, QString(),
                                              *library.defaults, immediateTiming());
}

// The scopes the list shows most, by benchmark argument.
struct NamedScope {
    const char* name;
    Scope scope;
};

NamedScope scopeAt(BenchLibrary& library, int64_t index)
{
    switch (index) {
    case 0:
        return {"All", Scope::all()};
    case 1:
        return {"book", Scope::book(library.bookIDs[3])};
    case 2:
        return {"folder", Scope::folder(library.folderIDs[5])};
    case 3:
        return {"smart folder", Scope::folder(library.smartFolderIDs[0])};
    default:
        return {"Needs Review", Scope::needsReview()};
    }
}

// What the model queries for a scope: a smart folder's stored filter.
ReceiptFilter filterFor(const Scope& scope, ModelContext& context)
{
    if (scope.kind() == Scope::Kind::folder) {
        auto folders = context.fetch<core::Folder>(
            objectstore::FetchDescriptor::of<core::Folder>(core::Folder::idPredicate(scope.id())));
        if (folders.ok() && !folders->isEmpty()) {
            if (auto stored = folders->first()->filter())
                return *stored;
        }
    }
    return ReceiptFilter(scope, QString(), {});
}

const char* searchAt(int64_t index)
{
    // Nearly every receipt's text has the first; the second names one receipt.
    return index == 0 ? "coffee beans" : "market 12345";
}

double msSince(const QElapsedTimer& clock, qint64 fromNs)
{
    return static_cast<double>(clock.nsecsElapsed() - fromNs) / 1e6;
}

using Measured = bench::GuiMeasured;

Measured runUntil(const bool& done, const std::function<void()>& request)
{
    return bench::runUntil([&done] { return done; }, request);
}

// Waits, outside any timing, for the background work a reload or a search
// started, so that it does not run into the next measurement.
class BackgroundSettle {
public:
    BackgroundSettle(ui::LibraryCounts& counts, bool totals, bool sidebar)
        : m_totals(!totals)
        , m_sidebar(!sidebar)
    {
        m_connection = QObject::connect(&counts, &ui::LibraryCounts::refreshed, [this](Work work) {
            m_totals = m_totals || work == Work::totals;
            m_sidebar = m_sidebar || work == Work::sidebarCounts;
        });
    }
    ~BackgroundSettle()
    {
        QElapsedTimer clock;
        clock.start();
        while (!(m_totals && m_sidebar) && clock.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        QObject::disconnect(m_connection);
    }

private:
    bool m_totals;
    bool m_sidebar;
    QMetaObject::Connection m_connection;
};

// A line of /proc/self/status in MB: VmRSS, or its parts RssAnon (the
// heap) and RssFile (the store's pages mapped by SQLite among them).
double residentMB(const char* key = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(qstrlen(key))).trimmed().split(' ').first().toDouble() /
                   1024.0;
    }
    return -1;
}

// == The first 200 rows of a scope ==

void BM_WindowFirstPage(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    const NamedScope named = scopeAt(library, state.range(0));
    auto model = makeModel(library);
    {
        BackgroundSettle settle(model->background(), true, true);
        model->setScope(named.scope);
    }
    for (auto _ : state) {
        BackgroundSettle settle(model->background(), true, true);
        QElapsedTimer clock;
        clock.start();
        model->reload();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    if (model->rows().size() != std::min<qint64>(kPage, model->matchingCount()) || model->rows().isEmpty())
        state.SkipWithError("the first page is not loaded");
    state.SetLabel(named.name);
    state.counters["matching"] = static_cast<double>(model->matchingCount());
    state.counters["rows"] = static_cast<double>(model->rows().size());
}
BENCHMARK(BM_WindowFirstPage)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// The count and the page alone, as the model asks for them.
void BM_ReaderFirstPage(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    const NamedScope named = scopeAt(library, state.range(0));
    ModelContext context(*library.container);
    const ReceiptFilter filter = filterFor(named.scope, context);
    qint64 matching = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto counted = core::ReceiptPaging::count(filter, context);
        const auto page = context.fetch<core::Receipt>(core::ReceiptPaging::fetchDescriptor(
            filter, ReceiptSort::dateNewest, ReceiptThenBy::dateNewest, false, 0, kPage));
        if (!counted.ok() || !page.ok()) {
            state.SkipWithError("the read failed");
            return;
        }
        matching = *counted;
        rows = page->size();
    }
    state.SetLabel(named.name);
    state.counters["matching"] = static_cast<double>(matching);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReaderFirstPage)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(10);

// == A typed two-word search ==

void BM_WindowSearchApplied(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    const QString words = QString::fromLatin1(searchAt(state.range(0)));
    auto model = makeModel(library);
    double longest = 0;
    for (auto _ : state) {
        {
            // Back to the unsearched list, outside the timing.
            BackgroundSettle settle(model->background(), true, false);
            bool cleared = model->searchText().isEmpty();
            const auto connection =
                QObject::connect(model.get(), &ui::LibraryModel::rowsChanged, [&] { cleared = true; });
            runUntil(cleared, [&] { model->setSearchText(QString()); });
            QObject::disconnect(connection);
        }
        BackgroundSettle settle(model->background(), true, false);
        bool applied = false;
        const auto connection =
            QObject::connect(model.get(), &ui::LibraryModel::rowsChanged, [&] { applied = true; });
        const Measured measured = runUntil(applied, [&] { model->setSearchText(words); });
        QObject::disconnect(connection);
        if (!measured.answered) {
            state.SkipWithError("no rows within a minute");
            return;
        }
        state.SetIterationTime(measured.seconds);
        longest = std::max(longest, measured.longestBlockMs);
    }
    state.SetLabel(words.toStdString());
    state.counters["matching"] = static_cast<double>(model->matchingCount());
    state.counters["rows"] = static_cast<double>(model->rows().size());
    state.counters["guiLongestBlockMs"] = longest;
}
BENCHMARK(BM_WindowSearchApplied)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// The background search's reads, then the rows of its ids on the same
// context, as the model takes them, then the count of every match.
void BM_ReaderSearch(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    const QString words = QString::fromLatin1(searchAt(state.range(0)));
    const ReceiptFilter filter(Scope::all(), words, {});
    ModelContext context(*library.container);
    qint64 matching = 0;
    double rowsMs = 0;
    for (auto _ : state) {
        const auto answer = ui::LibraryCounts::fetchSearch(filter, ReceiptSort::dateNewest,
                                                           ReceiptThenBy::dateNewest, false, kPage, context);
        if (!answer) {
            state.SkipWithError("the search failed");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const auto rows = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>(
            objectstore::Expression::listContains(
                objectstore::Expression::list(answer->ids),
                objectstore::Expression::root().member(QStringLiteral("id"))),
            core::sortDescriptors(ReceiptSort::dateNewest)));
        rowsMs = std::max(rowsMs, clock.nsecsElapsed() / 1e6);
        if (!rows.ok() || rows->size() != answer->ids.size()) {
            state.SkipWithError("the rows of the ids did not come");
            return;
        }
        const auto counted = core::ReceiptPaging::count(filter, context);
        if (!counted.ok()) {
            state.SkipWithError("the count failed");
            return;
        }
        matching = *counted;
    }
    state.SetLabel(words.toStdString());
    state.counters["matching"] = static_cast<double>(matching);
    state.counters["rowsOfIdsMaxMs"] = rowsMs;
}
BENCHMARK(BM_ReaderSearch)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(10);

// == Sidebar counts and totals ==

void windowBackground(benchmark::State& state, Work work)
{
    BenchLibrary& library = BenchLibrary::shared();
    auto model = makeModel(library);
    {
        BackgroundSettle settle(model->background(), true, true);
        model->reload();
    }
    double longest = 0;
    for (auto _ : state) {
        bool answered = false;
        const auto connection = QObject::connect(&model->background(), &ui::LibraryCounts::refreshed,
                                                 [&](Work done) { answered = answered || done == work; });
        const Measured measured = runUntil(answered, [&] {
            if (work == Work::sidebarCounts)
                model->background().refreshSidebarCounts();
            else
                model->background().refreshTotals(model->resolvedFilter());
        });
        QObject::disconnect(connection);
        if (!measured.answered) {
            state.SkipWithError("no answer within a minute");
            return;
        }
        state.SetIterationTime(measured.seconds);
        longest = std::max(longest, measured.longestBlockMs);
    }
    state.counters["guiLongestBlockMs"] = longest;
    if (work == Work::sidebarCounts)
        state.counters["entries"] = static_cast<double>(model->sidebarCounts().size());
    else
        state.counters["books"] = static_cast<double>(model->bookProgress().size());
}

void BM_WindowSidebarCounts(benchmark::State& state)
{
    windowBackground(state, Work::sidebarCounts);
}
BENCHMARK(BM_WindowSidebarCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_WindowTotals(benchmark::State& state)
{
    windowBackground(state, Work::totals);
}
BENCHMARK(BM_WindowTotals)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ReaderSidebarCounts(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    ModelContext context(*library.container);
    qsizetype entries = 0;
    for (auto _ : state)
        entries = ui::LibraryCounts::fetchSidebarCounts(context).size();
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ReaderSidebarCounts)->Unit(benchmark::kMillisecond)->Iterations(10);

// The totals and every book's progress through LibraryReader, each timed.
void BM_ReaderTotals(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    ModelContext context(*library.container);
    const foundation::Calendar calendar = foundation::Calendar::current();
    const ReceiptFilter filter;
    double totalsMs = 0;
    double progressMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto totals = core::LibraryReader::totals(filter, context, calendar);
        const qint64 half = clock.nsecsElapsed();
        const auto progress = core::LibraryReader::bookProgress(context, calendar);
        totalsMs = std::max(totalsMs, half / 1e6);
        progressMs = std::max(progressMs, msSince(clock, half));
        if (!totals.ok() || !progress.ok()) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    state.counters["totalsMaxMs"] = totalsMs;
    state.counters["bookProgressMaxMs"] = progressMs;
}
BENCHMARK(BM_ReaderTotals)->Unit(benchmark::kMillisecond)->Iterations(10);

// == The GUI thread's longest block ==

enum class Action { scopeChange, sortChange, searchApplied, saveReload };

const char* actionName(Action action)
{
    switch (action) {
    case Action::scopeChange:
        return "scope change";
    case Action::sortChange:
        return "sort change";
    case Action::searchApplied:
        return "search applied";
    case Action::saveReload:
        return "save-triggered reload";
    }
    return "";
}

// Each iteration does the action once (scopes and sorts in turn) and waits
// for what it started in the background; the time is the longest the GUI
// thread was blocked in it.
void BM_WindowGuiLongestBlock(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    const auto action = static_cast<Action>(state.range(0));
    auto model = makeModel(library);
    const Scope scopes[] = {Scope::book(library.bookIDs[3]), Scope::folder(library.folderIDs[5]),
                            Scope::needsReview(), Scope::folder(library.smartFolderIDs[0]), Scope::all()};
    const ReceiptSort sorts[] = {ReceiptSort::merchant, ReceiptSort::totalHighest, ReceiptSort::dateOldest,
                                 ReceiptSort::dateNewest};
    int turn = 0;
    double longest = 0;
    double callLongest = 0;
    for (auto _ : state) {
        const int at = turn++;
        Measured measured;
        if (action == Action::searchApplied) {
            {
                BackgroundSettle settle(model->background(), true, false);
                bool cleared = model->searchText().isEmpty();
                const auto connection =
                    QObject::connect(model.get(), &ui::LibraryModel::rowsChanged, [&] { cleared = true; });
                runUntil(cleared, [&] { model->setSearchText(QString()); });
                QObject::disconnect(connection);
            }
            BackgroundSettle settle(model->background(), true, false);
            bool applied = false;
            const auto connection =
                QObject::connect(model.get(), &ui::LibraryModel::rowsChanged, [&] { applied = true; });
            measured =
                runUntil(applied, [&] { model->setSearchText(QString::fromLatin1(searchAt(at % 2))); });
            QObject::disconnect(connection);
        } else {
            BackgroundSettle settle(model->background(), true, true);
            bool reloaded = false;
            const auto connection =
                QObject::connect(model.get(), &ui::LibraryModel::reloaded, [&] { reloaded = true; });
            measured = runUntil(reloaded, [&] {
                switch (action) {
                case Action::scopeChange:
                    model->setScope(scopes[at % std::size(scopes)]);
                    break;
                case Action::sortChange:
                    model->setSort(sorts[at % std::size(sorts)]);
                    break;
                default: {
                    // An edit of a listed receipt, saved: the save itself is
                    // the model's call too, the reload comes queued after it.
                    const auto& row = model->rows()[at % model->rows().size()];
                    // Notes it never had, or there is nothing to save.
                    row->setNotes(QStringLiteral("Edited %1 %2").arg(at).arg(QUuid::createUuid().toString()));
                    (void)model->saveNow();
                    break;
                }
                }
            });
            QObject::disconnect(connection);
        }
        if (!measured.answered) {
            state.SkipWithError("the action did not finish within a minute");
            return;
        }
        state.SetIterationTime(measured.longestBlockMs / 1e3);
        longest = std::max(longest, measured.longestBlockMs);
        callLongest = std::max(callLongest, measured.requestMs);
    }
    state.SetLabel(actionName(action));
    state.counters["longestBlockMs"] = longest;
    state.counters["requestCallMaxMs"] = callLongest;
}
BENCHMARK(BM_WindowGuiLongestBlock)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(12);

// The same idle loop with nothing asked: how long the GUI thread's loop goes
// unserved on this machine anyway.
void BM_GuiIdleBaseline(benchmark::State& state)
{
    BenchLibrary::shared();
    double longest = 0;
    for (auto _ : state) {
        bool done = false;
        QTimer::singleShot(300, [&] { done = true; });
        const Measured measured = runUntil(done, [] {});
        state.SetIterationTime(measured.longestBlockMs / 1e3);
        longest = std::max(longest, measured.longestBlockMs);
    }
    state.counters["longestBlockMs"] = longest;
}
BENCHMARK(BM_GuiIdleBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// == Memory with 10,000 rows loaded ==

// A container of its own on the library, so that no other benchmark's
// objects sit in its main context. The time is the 50 page loads together.
void BM_WindowMemoryTenThousandRows(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = residentMB();
        std::shared_ptr<ModelContainer> container =
            ModelContainer::open(library.storePath(), core::SchemaV4::schema()).value();
        auto model = makeModel(library, container);
        {
            // Whatever the construction started in the background.
            BackgroundSettle settle(model->background(), true, true);
        }
        state.ResumeTiming();
        double longestPageMs = 0;
        while (model->rows().size() < 10'000 && model->rows().size() < model->matchingCount()) {
            QElapsedTimer clock;
            clock.start();
            model->loadMoreIfNeeded(model->rows().last());
            longestPageMs = std::max(longestPageMs, clock.nsecsElapsed() / 1e6);
        }
        state.PauseTiming();
        const double after = residentMB();
        if (model->rows().size() != 10'000)
            state.SkipWithError("10,000 rows did not load");
        state.counters["rssMB"] = after;
        state.counters["rssBeforeModelMB"] = before;
        state.counters["rssModelDeltaMB"] = after - before;
        state.counters["rssAnonMB"] = residentMB("RssAnon:");
        state.counters["rssFileMB"] = residentMB("RssFile:");
        state.counters["longestPageLoadMs"] = longestPageMs;
        state.counters["matching"] = static_cast<double>(model->matchingCount());
        model.reset();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowMemoryTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same 10,000 rows fetched page by page on a bare context.
void BM_ReaderMemoryTenThousandRows(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = residentMB();
        std::shared_ptr<ModelContainer> container =
            ModelContainer::open(library.storePath(), core::SchemaV4::schema()).value();
        auto context = std::make_unique<ModelContext>(*container);
        const ReceiptFilter filter;
        QList<std::shared_ptr<core::Receipt>> rows;
        state.ResumeTiming();
        double longestPageMs = 0;
        while (rows.size() < 10'000) {
            QElapsedTimer clock;
            clock.start();
            const auto page = context->fetch<core::Receipt>(core::ReceiptPaging::fetchDescriptor(
                filter, ReceiptSort::dateNewest, ReceiptThenBy::dateNewest, false,
                static_cast<int>(rows.size()), kPage));
            longestPageMs = std::max(longestPageMs, clock.nsecsElapsed() / 1e6);
            if (!page.ok() || page->isEmpty())
                break;
            rows += *page;
        }
        state.PauseTiming();
        const double after = residentMB();
        if (rows.size() != 10'000)
            state.SkipWithError("10,000 rows did not load");
        state.counters["rssMB"] = after;
        state.counters["rssBeforeMB"] = before;
        state.counters["rssDeltaMB"] = after - before;
        state.counters["rssAnonMB"] = residentMB("RssAnon:");
        state.counters["rssFileMB"] = residentMB("RssFile:");
        state.counters["longestPageLoadMs"] = longestPageMs;
        rows.clear();
        context.reset();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReaderMemoryTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
