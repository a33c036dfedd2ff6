// What the receipt table's model costs on the library of 100,000 receipts:
//  - data() for every cell of the first 200 rows, with the roles a view
//    asks for when it paints a cell;
//  - a click on a column header until the table has taken the new rows and
//    the first 50 rows' cells are made again (what a repaint after a sort
//    change asks of the model), for a sort the store pages and for one
//    completed in memory over every matching receipt;
//  - the list scrolled from top to bottom, page after page.

#include "QBUI/ReceiptList/ColumnSorting.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Queries/ReceiptSort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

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
// The model reloads at the click; the table follows its rows at once (a
// reset, or an insertion when the new rows begin with the loaded ones, or
// nothing when the first page is the same), then 50 rows are painted.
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
        ui::ColumnSorting::headerClicked(*model, table.columns(), table.columnIndex(column),
                                         table.customFields());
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
