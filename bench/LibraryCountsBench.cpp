// What the numbers beside a library window's lists cost on a library of
// 100,000 till receipts (about 2 KB of text each) in three currencies, with
// 20 books and 50 folders (ten of them smart): the sidebar counts and the
// totals with every book's progress, from the request on the GUI thread to
// the answer back there, and the GUI thread's longest block meanwhile.

#include "QBUI/WindowModel/LibraryCounts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "GuiBlock.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>

using namespace qb;
using core::ReceiptFilter;
using Scope = ReceiptFilter::Scope;
using Work = ui::LibraryCounts::Work;

namespace {

constexpr int kBooks = bench::BenchLibrary::books;
constexpr int kFolders = bench::BenchLibrary::folders;

using Library = bench::BenchLibrary;

using Measured = bench::GuiMeasured;

// Runs the GUI thread's event loop until `counts` answers `work`, through
// bench::runUntil, which finds the longest time the loop could not run.
// With `idleMs`, nothing is awaited: the loop just runs that long.
Measured untilAnswered(ui::LibraryCounts& counts, Work work, const std::function<void()>& request,
                       std::optional<int> idleMs = std::nullopt)
{
    bool answered = false;
    const auto connection = QObject::connect(&counts, &ui::LibraryCounts::refreshed, [&](Work done) {
        answered = answered || (!idleMs && done == work);
    });
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, [&] { answered = true; });
    Measured measured = bench::runUntil([&] { return answered; },
                                        [&] {
                                            if (idleMs)
                                                idle.start(*idleMs);
                                            request();
                                        });
    QObject::disconnect(connection);
    return measured;
}

void report(benchmark::State& state, const Measured& measured, double& longest)
{
    if (!measured.answered) {
        state.SkipWithError("no answer within a minute");
        return;
    }
    state.SetIterationTime(measured.seconds);
    longest = std::max(longest, measured.longestBlockMs);
    state.counters["guiLongestBlockMs"] = longest;
}

void BM_SidebarCountsOffTheGuiThread(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state) {
        report(state, untilAnswered(counts, Work::sidebarCounts, [&] { counts.refreshSidebarCounts(); }),
               longest);
    }
    if (counts.sidebarCounts().size() != kBooks + kFolders)
        state.SkipWithError("not every book and folder was counted");
}
BENCHMARK(BM_SidebarCountsOffTheGuiThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_TotalsAndBookProgressOffTheGuiThread(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state) {
        report(state, untilAnswered(counts, Work::totals, [&] { counts.refreshTotals(ReceiptFilter()); }),
               longest);
    }
    if (counts.totals().byCurrency.size() != 3 || counts.bookProgress().size() != kBooks)
        state.SkipWithError("totals or progress incomplete");
    state.counters["receipts"] = static_cast<double>(counts.totals().count);
}
BENCHMARK(BM_TotalsAndBookProgressOffTheGuiThread)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// Both at once, as after every reload of the window.
void BM_CountsAndTotalsTogether(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state) {
        bool totalsDone = false;
        const auto connection = QObject::connect(&counts, &ui::LibraryCounts::refreshed, [&](Work work) {
            totalsDone = totalsDone || work == Work::totals;
        });
        Measured measured = untilAnswered(counts, Work::sidebarCounts, [&] {
            counts.refreshSidebarCounts();
            counts.refreshTotals(ReceiptFilter(Scope::book(library.bookIDs.front()), QString(), {}));
        });
        while (measured.answered && !totalsDone)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(connection);
        report(state, measured, longest);
    }
}
BENCHMARK(BM_CountsAndTotalsTogether)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The same ticking with nothing requested, for 300 ms: how long the GUI
// thread's loop goes unserved on this machine anyway.
void BM_GuiThreadIdleBaseline(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state)
        report(state,
               untilAnswered(
                   counts, Work::missingBills, [] {}, 300),
               longest);
}
BENCHMARK(BM_GuiThreadIdleBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A recount outdated by a newer one 20 ms after it started, timed from the
// newer request: the older one is interrupted in the store, so the answer
// comes about as soon as a single recount's would, not after both.
void BM_OutdatedRecountThenNewer(benchmark::State& state)
{
    Library& library = Library::shared();
    ui::LibraryCounts counts(library.container, *library.defaults);
    double longest = 0;
    for (auto _ : state) {
        counts.refreshSidebarCounts();
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
        report(state, untilAnswered(counts, Work::sidebarCounts, [&] { counts.refreshSidebarCounts(); }),
               longest);
    }
}
BENCHMARK(BM_OutdatedRecountThenNewer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
