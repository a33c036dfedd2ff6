// The Insights screen and the Recurring Bills month over the shared library
// of 100,000 receipts: from a change of the search (the keystroke) to the
// new report's charts drawn, with the longest the GUI thread could not run;
// the facts read and the report computed on their own; and one month of the
// bills checklist, read on the GUI thread.

#include "QBUI/InsightsView/InsightsView.h"
#include "QBUI/RecurringBillsView/RecurringBillsView.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Insights/InsightsReader.h"
#include "QBCore/Insights/InsightsReport.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/RecurringBills.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include "GuiBlock.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

namespace qb {
namespace {

using bench::BenchLibrary;

ui::LibraryModel::Timing quick()
{
    ui::LibraryModel::Timing timing;
    timing.saveDelay = std::chrono::milliseconds(0);
    timing.billsDelay = std::chrono::milliseconds(0);
    timing.searchDelay = std::chrono::milliseconds(0);
    return timing;
}

void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Each iteration types one more letter into the search: the read waits its
// 150 ms, then the facts of the matches are read and the report computed
// off the GUI thread, then the screen is built and drawn.
void BM_InsightsSearchToDrawnCharts(benchmark::State& state)
{
    bench::ensureApplication();
    BenchLibrary& library = BenchLibrary::shared();
    ui::LibraryModel model(library.container, false, QString(), *library.defaults, quick());
    // As the window has it while it shows Insights.
    model.setDestination(ui::Destination::insights);
    ui::InsightsView view(model, nullptr);
    view.resize(1100, 900);
    view.show();
    waitFor([&] { return !view.isWaiting() && !view.isBusy(); });
    // 0: a number typed after "market", narrowing the library to a few
    // receipts; 1: single letters that match nearly every receipt, so that
    // nearly every fact is read.
    const QStringList searches =
        state.range(0) == 0 ? QStringList{QStringLiteral("market 12345"), QStringLiteral("market 2345"),
                                          QStringLiteral("market 345")}
                            : QStringList{QStringLiteral("c"), QStringLiteral("e")};
    double longest = 0;
    double longestDraw = 0;
    double worst = 0;
    std::vector<double> times;
    qsizetype next = 0;
    qint64 counted = 0;
    for (auto _ : state) {
        int shown = 0;
        const auto connection = QObject::connect(&view, &ui::InsightsView::reportShown, [&] { ++shown; });
        QElapsedTimer clock;
        clock.start();
        const bench::GuiMeasured measured =
            bench::runUntil([&] { return shown > 0 && !view.isBusy(); },
                            [&] { model.setSearchText(searches[next++ % searches.size()]); });
        QObject::disconnect(connection);
        if (!measured.answered) {
            state.SkipWithError("no report within a minute");
            return;
        }
        // Drawn: every chart and table of the new report painted once.
        QElapsedTimer drawing;
        drawing.start();
        const QPixmap drawn = view.grab();
        const double drawMs = static_cast<double>(drawing.nsecsElapsed()) / 1e6;
        const double totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(totalMs / 1000);
        longest = std::max(longest, measured.longestBlockMs);
        longestDraw = std::max(longestDraw, drawMs);
        worst = std::max(worst, totalMs);
        times.push_back(totalMs);
        counted = view.report()->count();
        benchmark::DoNotOptimize(drawn);
    }
    // While waiting, reading and computing; then the one paint of the report.
    state.counters["guiLongestBlockMs"] = longest;
    state.counters["drawMs"] = longestDraw;
    state.counters["worstMs"] = worst;
    state.counters["medianMs"] = bench::median(times);
    state.counters["receiptsCounted"] = static_cast<double>(counted);
}
BENCHMARK(BM_InsightsSearchToDrawnCharts)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// The reader's facts of every live receipt, on a worker's own context.
void BM_InsightsReadEveryFact(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    qsizetype facts = 0;
    for (auto _ : state) {
        core::InsightsReader reader(library.container);
        auto snapshot = reader.snapshot(core::ReceiptFilter());
        if (!snapshot.ok()) {
            state.SkipWithError("the read failed");
            return;
        }
        facts = snapshot->facts.size();
    }
    state.counters["facts"] = static_cast<double>(facts);
}
BENCHMARK(BM_InsightsReadEveryFact)->Unit(benchmark::kMillisecond)->Iterations(5);

// One year's report over every fact, as a change of year or kind computes it.
void BM_InsightsReport(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    core::InsightsReader reader(library.container);
    auto snapshot = reader.snapshot(core::ReceiptFilter());
    if (!snapshot.ok()) {
        state.SkipWithError("the read failed");
        return;
    }
    const foundation::Calendar calendar = foundation::Calendar::current();
    const QList<int> years = core::InsightsReport::availableYears(calendar, snapshot->facts);
    core::InsightsReport::Options options;
    options.year = years.isEmpty() ? 2025 : years.first();
    options.today = foundation::Date::now();
    options.calendar = calendar;
    qint64 counted = 0;
    for (auto _ : state) {
        const core::InsightsReport report(snapshot->facts, snapshot->baseCurrencyCode, options, 10);
        counted = report.count();
        benchmark::DoNotOptimize(report);
    }
    state.counters["counted"] = static_cast<double>(counted);
}
BENCHMARK(BM_InsightsReport)->Unit(benchmark::kMillisecond)->Iterations(10);

// The month's checklist with eight recurring bills among the 100,000
// receipts, read and shown on the GUI thread as the screen does after
// every save.
void BM_RecurringBillsMonth(benchmark::State& state)
{
    bench::ensureApplication();
    BenchLibrary& library = BenchLibrary::shared();
    ui::LibraryModel model(library.container, false, QString(), *library.defaults, quick());
    ui::ReceiptActions actions(model);
    auto& context = model.mainContext();
    const foundation::Calendar calendar = foundation::Calendar::current();
    const int year = calendar.components(foundation::Date::now()).year;
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        for (int i = 0; i < 8; ++i) {
            auto merchant = core::Merchant::make(QStringLiteral("Bench Bill %1").arg(i));
            merchant->setRepeatMonths(i % 3 == 0 ? 3 : 1);
            merchant->setRepeatsFrom(*calendar.date(year - 1, 1, 1));
            merchant->setExpectedDay(5 + i);
            context.insert(merchant);
            for (int m = 1; m <= 12; m += 2) {
                auto receipt = core::Receipt::make(foundation::Decimal(40 + i), QStringLiteral("USD"));
                receipt->setMerchant(merchant);
                receipt->setMerchantName(merchant->name());
                receipt->setPurchaseDate(*calendar.date(year, m, 3));
                context.insert(receipt);
            }
        }
        if (!context.save().ok()) {
            state.SkipWithError("the bills could not be saved");
            return;
        }
    }
    model.reload();
    waitFor([&] { return !model.recurringMerchants().isEmpty(); });
    ui::RecurringBillsView view(model, actions, nullptr);
    view.resize(1100, 800);
    view.show();
    qsizetype lines = 0;
    for (auto _ : state) {
        view.load();
        lines = view.checklist() ? view.checklist()->lines.size() + view.checklist()->stillMissing.size() : 0;
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_RecurringBillsMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

// The checklist alone, without the screen's lines.
void BM_RecurringBillsChecklist(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    objectstore::ModelContext context(*library.container);
    const foundation::Calendar calendar = foundation::Calendar::current();
    const foundation::Date month = core::RecurringBills::startOfMonth(foundation::Date::now(), calendar);
    qsizetype lines = 0;
    for (auto _ : state) {
        auto checklist = core::RecurringBills::checklist(month, context, foundation::Date::now(), calendar);
        if (!checklist.ok()) {
            state.SkipWithError("the checklist failed");
            return;
        }
        lines = checklist->lines.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_RecurringBillsChecklist)->Unit(benchmark::kMillisecond)->Iterations(10);

// The reader's facts of a search alone: 0, a letter nearly every merchant's
// name holds; 1, a number found in the receipts' texts.
void BM_InsightsReadSearch(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    qsizetype facts = 0;
    const QString text = state.range(0) == 0 ? QStringLiteral("c") : QStringLiteral("market 345");
    for (auto _ : state) {
        core::InsightsReader reader(library.container);
        core::ReceiptFilter filter(core::ReceiptFilter::Scope::all(), text, {});
        filter.version = 2;
        auto snapshot = reader.snapshot(filter);
        if (!snapshot.ok()) {
            state.SkipWithError("the read failed");
            return;
        }
        facts = snapshot->facts.size();
    }
    state.counters["facts"] = static_cast<double>(facts);
}
BENCHMARK(BM_InsightsReadSearch)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace qb
