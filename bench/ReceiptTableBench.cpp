// What the receipt table's model costs on the library of 100,000 receipts:
//  - data() for every cell of the first 200 rows, with the roles a view
//    asks for when it paints a cell;
//  - a click on a column header until the table has taken the new rows and
//    the first 50 rows' cells are made again (what a repaint after a sort
//    change asks of the model), for a sort the store pages and for one
//    completed in memory over every matching receipt;
//  - the list scrolled from top to bottom, page after page;
//  - every header click of the list, Select All, and a reload after the
//    list was scrolled to its end, each with the GUI thread's longest block;
//  - the order of each sort worked out in memory, as the page lane finds it
//    for a header click, on its own, and the lane's whole answer (the
//    custom column's order included).

#include "QBUI/ReceiptList/ColumnSorting.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/WindowModel/LibraryCounts.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptSort.h"
#include "QBCore/Queries/ReceiptSortKeys.h"
#include "QBCore/Reader/ReceiptPaging.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include "GuiBlock.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

using namespace qb;
using bench::BenchLibrary;

namespace {

std::unique_ptr<ui::LibraryModel> makeModel(BenchLibrary& library)
{
    ui::LibraryModel::Timing timing;
    timing.searchIndicatorDelay = std::chrono::seconds(60);
    timing.billsDelay = std::chrono::seconds(60);
    timing.saveDelay = std::chrono::seconds(60);
    auto model =
        std::make_unique<ui::LibraryModel>(library.container, false, QString(), *library.defaults, timing);
    QCoreApplication::processEvents();
    return model;
}

// The roles QStyledItemDelegate reads to paint one cell.
constexpr int paintedRoles[] = {Qt::DisplayRole,       Qt::DecorationRole, Qt::FontRole,
                                Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::BackgroundRole,
                                Qt::CheckStateRole};

qsizetype paintRows(const ui::ReceiptTableModel& table, int rows)
{
    qsizetype characters = 0;
    const int last = std::min(rows, table.rowCount());
    for (int row = 0; row < last; ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            const QModelIndex index = table.index(row, column);
            for (int role : paintedRoles) {
                const QVariant value = table.data(index, role);
                if (role == Qt::DisplayRole)
                    characters += value.toString().size();
            }
        }
    }
    return characters;
}

void BM_TableCellsOf200Rows(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    auto model = makeModel(library);
    ui::ReceiptTableModel table(*model);
    if (table.rowCount() < 200) {
        state.SkipWithError("the first page is not loaded");
        return;
    }
    qsizetype characters = 0;
    for (auto _ : state)
        characters = paintRows(table, 200);
    // Each column's share, outside the timing: where the time goes.
    for (int column = 0; column < table.columnCount(); ++column) {
        QElapsedTimer clock;
        clock.start();
        for (int row = 0; row < 200; ++row) {
            for (int role : paintedRoles)
                (void)table.data(table.index(row, column), role);
        }
        state.counters["ms." + table.columns()[column].identifier.toStdString()] = clock.nsecsElapsed() / 1e6;
    }
    state.counters["cells"] = 200.0 * table.columnCount();
    state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(BM_TableCellsOf200Rows)->Unit(benchmark::kMillisecond)->Iterations(20);

// Argument 0: Merchant and Total clicked in turn (paged store sorts);
// 1: Category clicked (sorted in memory over every receipt), then Date.
// The model reloads at the click (its new order may come from the
// background); the table follows its rows (a reset, or an insertion when
// the new rows begin with the loaded ones, or nothing when the first page is
// the same), then 50 rows are painted.
void BM_TableSortChangeRepaint(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    auto model = makeModel(library);
    ui::ReceiptTableModel table(*model);
    const bool inMemory = state.range(0) == 1;
    const QStringList clicks = inMemory ? QStringList{QStringLiteral("category"), QStringLiteral("date")}
                                        : QStringList{QStringLiteral("merchant"), QStringLiteral("total")};
    int resets = 0;
    QObject::connect(&table, &QAbstractItemModel::modelReset, [&] { ++resets; });
    double sortMs = 0;
    double slowestMs = 0;
    int clicked = 0;
    // The window has been open a moment before a header is clicked: what it
    // counted in the background at opening has come in.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto _ : state) {
        const QString column = clicks[clicked++ % clicks.size()];
        const core::ReceiptSort before = model->sort();
        QElapsedTimer clock;
        clock.start();
        bool reloaded = false;
        const auto connection =
            QObject::connect(model.get(), &ui::LibraryModel::reloaded, [&] { reloaded = true; });
        ui::ColumnSorting::headerClicked(*model, table.columns(), table.columnIndex(column),
                                         table.customFields());
        // Until the new rows are there (an order found in the background
        // comes a little later).
        while (!reloaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QObject::disconnect(connection);
        QCoreApplication::processEvents();
        const double sorted = clock.nsecsElapsed() / 1e6;
        paintRows(table, 50);
        const double total = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(total / 1e3);
        sortMs = std::max(sortMs, sorted);
        slowestMs = std::max(slowestMs, total);
        if (model->sort() == before) {
            state.SkipWithError("the click did not change the sort");
            return;
        }
    }
    state.SetLabel(inMemory ? "category / date" : "merchant / total");
    state.counters["rows"] = static_cast<double>(table.rowCount());
    state.counters["resets"] = resets;
    state.counters["slowestSortMs"] = sortMs;
    state.counters["slowestMs"] = slowestMs;
}
BENCHMARK(BM_TableSortChangeRepaint)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace

namespace {

// The real list, offscreen, scrolled from the top to the last receipt of
// 100,000 a page height at a time, painting each time: how long each page
// of rows took to load (from the scroll that showed the last loaded row's
// merchant to the rows being there), and the longest turn of the GUI thread
// (a scroll step with its painting and loading).
void BM_ListScrollTopToBottom(benchmark::State& state)
{
    bench::ensureApplication();
    BenchLibrary& library = BenchLibrary::shared();
    for (auto _ : state) {
        auto model = makeModel(library);
        ui::ReceiptActions actions(*model);
        ui::ReceiptList list(*model, actions, nullptr);
        list.resize(1000, 700);
        list.show();
        QCoreApplication::processEvents();
        QTableView* table = list.table();
        QScrollBar* bar = table->verticalScrollBar();
        double slowestTurn = 0;
        double slowestPage = 0;
        std::vector<double> turns;
        int pages = 0;
        QElapsedTimer clock;
        clock.start();
        int rowsBefore = list.tableModel().rowCount();
        QElapsedTimer pageClock;
        bool pageAsked = false;
        while (list.tableModel().rowCount() < model->matchingCount() || bar->value() < bar->maximum()) {
            QElapsedTimer turn;
            turn.start();
            if (!pageAsked && bar->value() + bar->pageStep() >= bar->maximum()) {
                pageClock.start();
                pageAsked = true;
            }
            bar->setValue(bar->value() + bar->pageStep());
            table->viewport()->repaint();
            QCoreApplication::processEvents();
            turns.push_back(turn.nsecsElapsed() / 1e6);
            slowestTurn = std::max(slowestTurn, turns.back());
            const int rows = list.tableModel().rowCount();
            if (rows > rowsBefore) {
                if (pageAsked)
                    slowestPage = std::max(slowestPage, pageClock.nsecsElapsed() / 1e6);
                pageAsked = false;
                rowsBefore = rows;
                ++pages;
            }
            if (clock.elapsed() > 600'000) {
                state.SkipWithError("the list did not reach its end in 10 minutes");
                return;
            }
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["rows"] = list.tableModel().rowCount();
        state.counters["pagesLoaded"] = pages;
        state.counters["slowestPageMs"] = slowestPage;
        state.counters["slowestTurnMs"] = slowestTurn;
        std::vector<double> sorted = turns;
        std::sort(sorted.begin(), sorted.end());
        state.counters["medianTurnMs"] = sorted[sorted.size() / 2];
        state.counters["turnsOver16Ms"] =
            static_cast<double>(std::count_if(turns.begin(), turns.end(), [](double t) { return t > 16; }));
        if (qEnvironmentVariableIsSet("QB_BENCH_VERBOSE")) {
            for (std::size_t i = 0; i < turns.size(); ++i) {
                if (turns[i] > 16)
                    std::fprintf(stderr, "turn %zu of %zu: %.1f ms\n", i, turns.size(), turns[i]);
            }
        }
    }
}
BENCHMARK(BM_ListScrollTopToBottom)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

namespace {

// The real list, offscreen, over the library of 100,000 receipts, for the
// measurements of what a person does in it: a header click, Select All, a
// reload after scrolling to the end. Each is timed from the request to the
// new rows (or selection) being shown, with the longest stretch in which
// the GUI thread's event loop could not run (bench/GuiBlock.h).
struct ShownList {
    std::unique_ptr<ui::LibraryModel> model;
    std::unique_ptr<ui::ReceiptActions> actions;
    std::unique_ptr<ui::ReceiptList> list;

    explicit ShownList(BenchLibrary& library)
        : model(makeModel(library))
        , actions(std::make_unique<ui::ReceiptActions>(*model))
    {
        list = std::make_unique<ui::ReceiptList>(*model, *actions, nullptr);
        list->resize(1000, 700);
        list->show();
        // The window has been open a moment before anything is asked: what
        // it counted in the background at opening has come in.
        settle(1500);
    }

    // Runs the event loop until `done()` or `ms` have passed.
    static void waitFor(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer waiting;
        waiting.start();
        while (!done() && waiting.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    static void settle(int ms)
    {
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    ui::ReceiptTableModel& table() const { return list->tableModel(); }

    // Runs `request`, then the event loop until the model has reloaded and
    // the table has painted its rows once more.
    bench::GuiMeasured untilReloaded(const std::function<void()>& request)
    {
        bool reloaded = false;
        bool painted = false;
        const auto connection = QObject::connect(model.get(), &ui::LibraryModel::reloaded, [&] {
            reloaded = true;
            QTimer::singleShot(0, [&] {
                list->table()->viewport()->repaint();
                painted = true;
            });
        });
        const bench::GuiMeasured measured = bench::runUntil([&] { return reloaded && painted; }, request);
        QObject::disconnect(connection);
        // A late paint must not touch the flags once they are gone.
        QCoreApplication::processEvents();
        return measured;
    }
};

void reportMeasured(benchmark::State& state, const bench::GuiMeasured& measured, double& longest,
                    double& slowest)
{
    if (!measured.answered) {
        state.SkipWithError("no answer within a minute");
        return;
    }
    state.SetIterationTime(measured.seconds);
    longest = std::max(longest, measured.longestBlockMs);
    slowest = std::max(slowest, measured.seconds * 1e3);
    state.counters["guiLongestBlockMs"] = longest;
    state.counters["slowestToRowsMs"] = slowest;
}

// One header click: the column, in the Returns list or not, and whether it
// is the column's second click in a row (the other direction).
struct HeaderClick {
    const char* name;
    const char* column;
    bool returns;
    bool second;
};

// Every sort of the list's columns in both directions: the sorts the store
// pages, and those ordered in memory (their second click reverses them).
constexpr HeaderClick headerClicks[] = {
    {"date/oldest", "date", false, false},
    {"date/newest", "date", false, true},
    {"merchant/az", "merchant", false, false},
    {"merchant/za", "merchant", false, true},
    {"total/highest", "total", false, false},
    {"total/lowest", "total", false, true},
    {"dateAdded/newest", "dateAdded", false, false},
    {"dateAdded/oldest", "dateAdded", false, true},
    {"category/forward", "category", false, false},
    {"category/reversed", "category", false, true},
    {"book/forward", "book", false, false},
    {"book/reversed", "book", false, true},
    {"warrantyUntil/forward", "warrantyUntil", false, false},
    {"warrantyUntil/reversed", "warrantyUntil", false, true},
    {"payment/forward", "payment", false, false},
    {"payment/reversed", "payment", false, true},
    {"tax/forward", "tax", false, false},
    {"tax/reversed", "tax", false, true},
    {"notes/forward", "notes", false, false},
    {"notes/reversed", "notes", false, true},
    {"tags/forward", "tags", false, false},
    {"tags/reversed", "tags", false, true},
    {"fileName/forward", "fileName", false, false},
    {"fileName/reversed", "fileName", false, true},
    {"documentType/forward", "documentType", false, false},
    {"documentType/reversed", "documentType", false, true},
    {"payBy/forward", "payBy", false, false},
    {"payBy/reversed", "payBy", false, true},
    {"returnBy/reversed", "returnBy", true, false},
    {"returnBy/forward", "returnBy", true, true},
    {"custom/ascending", "custom", false, false},
    {"custom/descending", "custom", false, true},
};

// A custom field with a number for every fourth receipt, made once in the
// shared library for the custom column's clicks (the other benchmarks of
// the process then show one more hidden column).
void ensureCustomField(BenchLibrary& library)
{
    static bool made = false;
    if (made)
        return;
    made = true;
    objectstore::ModelContext context(*library.container);
    auto field = core::CustomField::make(QStringLiteral("Project number"), core::CustomFieldKind::number);
    context.insert(field);
    auto receipts = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
    if (!receipts.ok())
        qFatal("the receipts could not be read");
    for (qsizetype i = 0; i < receipts->size(); i += 4) {
        auto value = core::CustomFieldValue::make();
        value->setField(field);
        value->setReceipt((*receipts)[i]);
        value->setNumber(foundation::Decimal(static_cast<long long>((i * 7919) % 1000)));
        context.insert(value);
    }
    if (const auto saved = context.save(); !saved.ok())
        qFatal("%s", qPrintable(saved.error().description()));
}

// Every fifth receipt waiting to be returned, most of them by a last day,
// made once in the shared library for the Returns list's clicks (which are
// empty otherwise; the other benchmarks of the process then see them too).
void ensureReturns(BenchLibrary& library)
{
    static bool made = false;
    if (made)
        return;
    made = true;
    objectstore::ModelContext context(*library.container);
    auto receipts = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
    if (!receipts.ok())
        qFatal("the receipts could not be read");
    const foundation::Date first = foundation::Date::now();
    for (qsizetype i = 0; i < receipts->size(); i += 5) {
        const auto& receipt = (*receipts)[i];
        receipt->setReturnState(i % 3 == 0 ? core::ReturnState::deciding : core::ReturnState::toReturn);
        if (i % 7 != 0)
            receipt->setReturnBy(first.addingSeconds(86400.0 * static_cast<double>((i * 31) % 90)));
    }
    if (const auto saved = context.save(); !saved.ok())
        qFatal("%s", qPrintable(saved.error().description()));
    library.container->waitForSearchIndexes();
}

int columnOf(const ui::ReceiptTableModel& table, const char* column)
{
    const QString wanted = QString::fromLatin1(column);
    for (qsizetype i = 0; i < table.columns().size(); ++i) {
        const QString& identifier = table.columns()[i].identifier;
        if (identifier == wanted || (wanted == u"custom" && identifier.startsWith(u"custom-")))
            return static_cast<int>(i);
    }
    return -1;
}

void BM_HeaderClick(benchmark::State& state, HeaderClick click)
{
    BenchLibrary& library = BenchLibrary::shared();
    if (QByteArrayView(click.column) == "custom")
        ensureCustomField(library);
    if (click.returns)
        ensureReturns(library);
    ShownList shown(library);
    auto& model = *shown.model;
    if (click.returns)
        model.setScope(core::ReceiptFilter::Scope::returns());
    double longest = 0;
    double slowest = 0;
    double mostCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // From the list's usual order (Returns: its own), the column is
        // clicked once more for its other direction.
        const auto start = click.returns ? core::ReceiptSort::returnBy : core::ReceiptSort::dateNewest;
        if (model.sort() != start || model.sortReversed())
            shown.untilReloaded([&] { model.applyColumnSort(start, false); });
        const int section = columnOf(shown.table(), click.column);
        if (section < 0) {
            state.SkipWithError("no such column");
            return;
        }
        const auto clickHeader = [&] {
            ui::ColumnSorting::headerClicked(model, shown.table().columns(), section,
                                             shown.table().customFields());
        };
        if (click.second)
            shown.untilReloaded(clickHeader);
        ShownList::settle(300);
        state.ResumeTiming();
        const auto sortBefore = std::tuple(model.sort(), model.sortReversed(), model.sortAscending());
        const double cpuBefore = bench::threadMilliseconds();
        reportMeasured(state, shown.untilReloaded(clickHeader), longest, slowest);
        // What the GUI thread itself spent, apart from waiting (and from
        // the time other processes took the processor from it).
        mostCpu = std::max(mostCpu, bench::threadMilliseconds() - cpuBefore);
        state.counters["guiCpuMs"] = mostCpu;
        if (std::tuple(model.sort(), model.sortReversed(), model.sortAscending()) == sortBefore) {
            state.SkipWithError("the click did not change the sort");
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(shown.table().rowCount());
    state.counters["matching"] = static_cast<double>(model.matchingCount());
}

[[maybe_unused]] const bool headerClicksRegistered = [] {
    for (const HeaderClick& click : headerClicks) {
        benchmark::RegisterBenchmark((std::string("BM_HeaderClick/") + click.name).c_str(), BM_HeaderClick,
                                     click)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    }
    return true;
}();

// The page lane's part of a header click on a sort ordered in memory: the
// identifiers of every live receipt in the sort's order, from the few
// fields the order reads (ReceiptSortKeys), in a context of its own as the
// lane has. Argument: the sort's raw number; 1 after it reverses it.
void BM_OrderOfAHeaderClick(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    const auto sort = static_cast<core::ReceiptSort>(state.range(0));
    const bool reversed = state.range(1) == 1;
    objectstore::ModelContext context(*library.container);
    const core::ReceiptFilter all(core::ReceiptFilter::Scope::all(), QString(), {});
    const auto matching =
        core::ReceiptPaging::fetchDescriptor(all, sort, core::ReceiptThenBy::dateNewest, reversed, 0, 0);
    std::size_t ordered = 0;
    for (auto _ : state) {
        const auto ids = core::ReceiptSortKeys::orderedIdentifiers(
            context, matching, {}, core::ReceiptThenBy::dateNewest, reversed, sort);
        if (!ids.ok()) {
            state.SkipWithError("the order could not be read");
            return;
        }
        ordered = ids->size();
    }
    state.SetLabel(foundation::rawValue(sort).toStdString() + (reversed ? "/reversed" : ""));
    state.counters["ordered"] = static_cast<double>(ordered);
}
BENCHMARK(BM_OrderOfAHeaderClick)
    ->ArgsProduct(
        {{static_cast<long>(core::ReceiptSort::payBy), static_cast<long>(core::ReceiptSort::card),
          static_cast<long>(core::ReceiptSort::notes), static_cast<long>(core::ReceiptSort::category),
          static_cast<long>(core::ReceiptSort::book), static_cast<long>(core::ReceiptSort::documentType),
          static_cast<long>(core::ReceiptSort::warrantyUntil), static_cast<long>(core::ReceiptSort::tax),
          static_cast<long>(core::ReceiptSort::tags), static_cast<long>(core::ReceiptSort::fileName)},
         {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The page lane's whole answer to a header click on a sort ordered in
// memory (LibraryCounts::fetchOrder), the custom field's included: every
// match's key in list order, in a context of its own as the lane has.
// Argument: the sort's raw number; 1 after it for the other direction.
void BM_PageLaneOrder(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    ui::LibraryCounts::OrderRequest request;
    request.filter = core::ReceiptFilter(core::ReceiptFilter::Scope::all(), QString(), {});
    request.sort = static_cast<core::ReceiptSort>(state.range(0));
    request.reversed = state.range(1) == 1;
    if (request.sort == core::ReceiptSort::customField) {
        ensureCustomField(library);
        objectstore::ModelContext reading(*library.container);
        const auto fields =
            reading.fetch<core::CustomField>(objectstore::FetchDescriptor::of<core::CustomField>());
        if (!fields.ok() || fields->isEmpty()) {
            state.SkipWithError("no custom field");
            return;
        }
        request.sortField = fields->first()->id();
        request.reversed = false;
        request.sortAscending = state.range(1) == 0;
    }
    objectstore::ModelContext context(*library.container);
    qsizetype ordered = 0;
    for (auto _ : state) {
        const auto answer = ui::LibraryCounts::fetchOrder(request, context);
        if (!answer || !answer->complete) {
            state.SkipWithError("the order could not be read");
            return;
        }
        ordered = answer->keys.size();
    }
    state.SetLabel(foundation::rawValue(request.sort).toStdString() + (state.range(1) == 1 ? "/other" : ""));
    state.counters["ordered"] = static_cast<double>(ordered);
}
BENCHMARK(BM_PageLaneOrder)
    ->ArgsProduct(
        {{static_cast<long>(core::ReceiptSort::payBy), static_cast<long>(core::ReceiptSort::card),
          static_cast<long>(core::ReceiptSort::notes), static_cast<long>(core::ReceiptSort::category),
          static_cast<long>(core::ReceiptSort::book), static_cast<long>(core::ReceiptSort::documentType),
          static_cast<long>(core::ReceiptSort::warrantyUntil), static_cast<long>(core::ReceiptSort::tax),
          static_cast<long>(core::ReceiptSort::tags), static_cast<long>(core::ReceiptSort::fileName),
          static_cast<long>(core::ReceiptSort::customField)},
         {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Select All over every receipt of a scope with only its first page loaded,
// as the Edit menu asks for it: until every match is selected and the
// table shows the selection of its rows. Argument 0: all receipts (about
// 95,000 live ones); 1: one book (about 3,000).
void BM_SelectAll(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    for (auto _ : state) {
        state.PauseTiming();
        ShownList shown(library);
        auto& model = *shown.model;
        if (state.range(0) == 1)
            shown.untilReloaded(
                [&] { model.setScope(core::ReceiptFilter::Scope::book(library.bookIDs[2])); });
        // The count of the whole scope is known before the person selects.
        ShownList::waitFor([&] { return model.matchingCount() > model.rows().size(); }, 60'000);
        ShownList::settle(300);
        state.ResumeTiming();
        const QItemSelectionModel* selection = shown.list->table()->selectionModel();
        const auto everySelected = [&] {
            return model.selection().size() == model.matchingCount() &&
                   selection->selectedRows().size() == shown.table().rowCount();
        };
        double longest = 0;
        double slowest = 0;
        const double cpuBefore = bench::threadMilliseconds();
        reportMeasured(state, bench::runUntil(everySelected, [&] { model.selectAll(); }), longest, slowest);
        state.counters["guiCpuMs"] = bench::threadMilliseconds() - cpuBefore;
        state.counters["selected"] = static_cast<double>(model.selection().size());
        state.counters["rows"] = static_cast<double>(shown.table().rowCount());
    }
}
BENCHMARK(BM_SelectAll)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The list scrolled to its end (every page of the live receipts loaded,
// outside the timing), then an edit of a row on screen saved: from the save
// to the reloaded rows painted.
void BM_ReloadAfterScrollingToTheEnd(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    ShownList shown(library);
    auto& model = *shown.model;
    ShownList::waitFor([&] { return model.matchingCount() > model.rows().size(); }, 60'000);
    QTableView* table = shown.list->table();
    int turn = 0;
    double longest = 0;
    double slowest = 0;
    double mostCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        while (shown.table().rowCount() < model.matchingCount()) {
            const int before = shown.table().rowCount();
            table->scrollToBottom();
            table->viewport()->repaint();
            QCoreApplication::processEvents();
            if (shown.table().rowCount() == before)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
        table->scrollToBottom();
        ShownList::settle(500);
        const int lastShown = table->rowAt(table->viewport()->height() - 1);
        const auto receipt =
            shown.table().receiptAt(lastShown >= 0 ? lastShown : shown.table().rowCount() - 1);
        int rowChanges = 0;
        const auto counting = QObject::connect(&model, &ui::LibraryModel::rowsChanged, [&] { ++rowChanges; });
        state.ResumeTiming();
        const double cpuBefore = bench::threadMilliseconds();
        reportMeasured(state, shown.untilReloaded([&] {
            receipt->setNotes(QStringLiteral("Edited %1 %2").arg(turn++).arg(QUuid::createUuid().toString()));
            (void)model.saveNow();
        }),
                       longest, slowest);
        mostCpu = std::max(mostCpu, bench::threadMilliseconds() - cpuBefore);
        state.counters["guiCpuMs"] = mostCpu;
        QObject::disconnect(counting);
        // 0: the reload took the loaded rows as they were.
        state.counters["rowChanges"] = rowChanges;
        state.counters["rowsAfter"] = static_cast<double>(shown.table().rowCount());
        state.counters["scrolledTo"] = table->verticalScrollBar()->value();
    }
}
BENCHMARK(BM_ReloadAfterScrollingToTheEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
