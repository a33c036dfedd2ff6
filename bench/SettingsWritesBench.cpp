// What settings cost the GUI thread in a library window over the library of
// 100,000 receipts, each measured with the longest stretch in which the
// GUI thread's event loop could not run (target 16 ms) and the time to the
// result:
//  - a drag of a column's edge in the receipt list, 30 steps of the mouse
//    (one every 5 ms), until the width it ends at is in the settings;
//  - a move of the window of a library file, 30 steps, until its frame is
//    in the settings;
//  - Copy Diagnostics, until the report is on the clipboard, over a library
//    folder of 30,000 files (what the attachments of a library of this size
//    put there);
//  - for reference, the same wait with nothing to do: the longest block the
//    machine itself causes (a loaded machine delays the ticks too).

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/Services/Diagnostics.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "Quillbin/Libraries/LibraryWindowFrame.h"

#include "QBCore/Settings/ColumnCustomization.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "GuiBlock.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace qb;
using bench::BenchLibrary;

namespace {

constexpr int steps = 30;
constexpr int stepMs = 5;

std::unique_ptr<ui::LibraryModel> makeModel(BenchLibrary& library)
{
    ui::LibraryModel::Timing timing;
    timing.searchIndicatorDelay = std::chrono::seconds(60);
    timing.billsDelay = std::chrono::seconds(60);
    timing.saveDelay = std::chrono::seconds(60);
    return std::make_unique<ui::LibraryModel>(library.container, false, QString(), *library.defaults, timing);
}

// The window has been open a moment: what it counted and read in the
// background at opening has come in.
void settleFor(int ms)
{
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Runs `step(1)` … `step(steps)`, one every stepMs on the event loop, then
// waits until `done()`; answers the measure and when the last step ran.
struct Dragged {
    bench::GuiMeasured measured;
    double stepsMs = 0;
};
Dragged drag(const std::function<void(int)>& step, const std::function<bool()>& done)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(stepMs);
    int taken = 0;
    QElapsedTimer clock;
    double stepsMs = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        step(++taken);
        if (taken == steps) {
            timer.stop();
            stepsMs = clock.nsecsElapsed() / 1e6;
        }
    });
    Dragged dragged;
    dragged.measured = bench::runUntil([&] { return taken == steps && done(); },
                                       [&] {
                                           clock.start();
                                           timer.start();
                                       });
    dragged.stepsMs = stepsMs;
    return dragged;
}

void report(benchmark::State& state, const std::vector<Dragged>& runs)
{
    double longest = 0;
    std::vector<double> totals;
    std::vector<double> stepTimes;
    for (const Dragged& run : runs) {
        longest = std::max(longest, run.measured.longestBlockMs);
        totals.push_back(run.measured.seconds * 1e3);
        stepTimes.push_back(run.stepsMs);
    }
    state.counters["longestBlockMs"] = longest;
    state.counters["stepsMs"] = bench::median(stepTimes);
    state.counters["toStoredMs"] = bench::median(totals);
}

// Argument: none. The list's Date column dragged 60 points wider (or back)
// in 30 steps with the mouse on its header's handle.
void BM_ColumnResizeDrag(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    auto model = makeModel(library);
    ui::ReceiptActions actions(*model);
    ui::LibraryWindow window(*model, actions, nullptr);
    window.resize(1240, 780);
    window.show();
    settleFor(2000);
    ui::ReceiptList* list = window.receiptList();
    QHeaderView* header = list->table()->horizontalHeader();
    const int date = list->tableModel().columnIndex(u"date");
    if (date < 0 || list->tableModel().rowCount() == 0) {
        state.SkipWithError("no Date column or no rows");
        return;
    }
    const auto storedWidth = [&] {
        const auto bytes = library.defaults->bytes(QStringLiteral("receiptColumns"));
        const auto layout = bytes ? core::ColumnCustomization::fromJson(*bytes) : std::nullopt;
        return layout ? layout->width(u"date").value_or(-1) : -1;
    };
    std::vector<Dragged> runs;
    int direction = 1;
    for (auto _ : state) {
        const int width = header->sectionSize(date);
        const int edge = header->sectionViewportPosition(date) + width - 1;
        const int y = header->height() / 2;
        QWidget* grip = header->viewport();
        const int target = width + direction * 2 * steps;
        QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
        Dragged run = drag(
            [&](int step) {
                QTest::mouseMove(grip, QPoint(edge + direction * 2 * step, y));
                if (step == steps)
                    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier,
                                        QPoint(edge + direction * 2 * step, y));
            },
            [&] { return storedWidth() == target; });
        state.SetIterationTime(run.measured.seconds);
        if (!run.measured.answered || header->sectionSize(date) != target) {
            state.SkipWithError("the drag did not end at its width in the settings");
            return;
        }
        runs.push_back(run);
        direction = -direction;
        library.defaults->flush(); // the next drag starts with nothing waiting (where there is a writer)
    }
    report(state, runs);
}
BENCHMARK(BM_ColumnResizeDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The window of a library file moved in 30 steps of 4 points.
void BM_LibraryWindowMove(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    auto model = makeModel(library);
    ui::ReceiptActions actions(*model);
    ui::LibraryWindow window(*model, actions, nullptr);
    const QUuid id = QUuid::createUuid();
    app::LibraryWindowFrame::keep(window, id, *library.defaults);
    window.resize(1240, 780);
    window.move(40, 40);
    window.show();
    settleFor(2000);
    const QString key = app::LibraryWindowFrame::key(id);
    std::vector<Dragged> runs;
    int direction = 1;
    for (auto _ : state) {
        const QPoint start = window.pos();
        QByteArray finalFrame;
        Dragged run = drag(
            [&](int step) {
                window.move(start + QPoint(direction * 4 * step, direction * step));
                if (step == steps) {
                    QCoreApplication::processEvents(); // the last move's event
                    finalFrame = window.saveGeometry().toBase64();
                }
            },
            [&] {
                return !finalFrame.isEmpty() &&
                       library.defaults->text(key).value_or(QString()).toLatin1() == finalFrame;
            });
        state.SetIterationTime(run.measured.seconds);
        if (!run.measured.answered) {
            state.SkipWithError("the window's frame did not reach the settings");
            return;
        }
        runs.push_back(run);
        direction = -direction;
        library.defaults->flush();
    }
    report(state, runs);
}
BENCHMARK(BM_LibraryWindowMove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 30 steps that do nothing, then the wait until 700 ms have passed: what
// the measure reads when the GUI thread has nothing to do.
void BM_IdleReference(benchmark::State& state)
{
    bench::ensureApplication();
    std::vector<Dragged> runs;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Dragged run = drag([](int) {}, [&] { return clock.elapsed() >= 700; });
        state.SetIterationTime(run.measured.seconds);
        runs.push_back(run);
    }
    report(state, runs);
}
BENCHMARK(BM_IdleReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A library folder of 30,000 files of 1 KB beside the store, as the
// attachments of a library of 100,000 receipts fill one; made once.
const QString& diagnosticsFolder()
{
    static QTemporaryDir dir;
    static const QString folder = [] {
        const QString data = dir.filePath(QStringLiteral("Library/.Library_SUPPORT/_EXTERNAL_DATA"));
        QDir().mkpath(data);
        const QByteArray bytes(1024, 'x');
        for (int i = 0; i < 30'000; ++i) {
            QFile file(data + QStringLiteral("/%1").arg(i, 8, 16, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        }
        return dir.filePath(QStringLiteral("Library"));
    }();
    return folder;
}

void BM_CopyDiagnostics(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    auto model = makeModel(library);
    settleFor(1000);
    ui::Diagnostics::Inputs inputs;
    inputs.model = model.get();
    inputs.libraryFolder = diagnosticsFolder();
    inputs.backups = ui::Diagnostics::BackupsSummary{};
    std::vector<double> longest;
    std::vector<double> request;
    for (auto _ : state) {
        QApplication::clipboard()->clear();
        const bench::GuiMeasured measured =
            bench::runUntil([] { return !QApplication::clipboard()->text().isEmpty(); },
                            [&] { ui::Diagnostics::copyToClipboard(inputs); });
        if (!measured.answered) {
            state.SkipWithError("no report on the clipboard");
            return;
        }
        state.SetIterationTime(measured.seconds);
        longest.push_back(measured.longestBlockMs);
        request.push_back(measured.requestMs);
    }
    state.counters["longestBlockMs"] = *std::max_element(longest.begin(), longest.end());
    state.counters["requestMs"] = bench::median(request);
}
BENCHMARK(BM_CopyDiagnostics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
