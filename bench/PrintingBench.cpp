// What printing costs on the library of 100,000 receipts: 10,000 selected
// receipts printed to a PDF file through the print command, the print
// dialog accepted as soon as it shows. Measured: the longest the GUI
// thread's event loop could not run, and the time from the command until
// the print job has finished with the printout written.

#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/ReceiptList/PrintJob.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include "GuiBlock.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

using namespace qb;
using namespace std::chrono_literals;
using bench::BenchLibrary;

namespace {

constexpr int printed = 10'000;

std::unique_ptr<ui::LibraryModel> makeModel(BenchLibrary& library)
{
    ui::LibraryModel::Timing timing;
    timing.searchIndicatorDelay = 60s;
    timing.billsDelay = 60s;
    timing.saveDelay = 60s;
    return std::make_unique<ui::LibraryModel>(library.container, false, QString(), *library.defaults, timing);
}

// The first receipts of the library that are not deleted, read outside any
// timing on a context of their own.
QSet<QUuid> receiptIDs(BenchLibrary& library, int count)
{
    objectstore::ModelContext context(*library.container);
    auto descriptor = objectstore::FetchDescriptor::of<core::Receipt>();
    descriptor.propertiesToFetch = QStringList{QStringLiteral("id"), QStringLiteral("deletedAt")};
    auto fetched = context.fetch<core::Receipt>(descriptor);
    QSet<QUuid> ids;
    if (!fetched.ok())
        return ids;
    for (const auto& receipt : *fetched) {
        if (!receipt->deletedAt())
            ids.insert(receipt->id());
        if (ids.size() == count)
            break;
    }
    return ids;
}

void BM_PrintTenThousandReceipts(benchmark::State& state)
{
    BenchLibrary& library = BenchLibrary::shared();
    auto model = makeModel(library);
    const QSet<QUuid> ids = receiptIDs(library, printed);
    if (ids.size() != printed) {
        state.SkipWithError("the library has too few receipts");
        return;
    }
    // The window has been open a moment: what it counted at opening is in.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    model->setSelection(ids);

    QWidget window;
    window.show();
    const QString path = library.dir.filePath(QStringLiteral("printout.pdf"));
    QPrinter& printer = ui::LibraryPrinting::sharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));

    bench::GuiMeasured slowest;
    std::vector<double> seconds;
    std::vector<double> preparing; // until the print dialog shows
    std::vector<double> guiCpu;    // the GUI thread's own time over the print
    std::vector<double> blocks;
    std::vector<double> busy;
    for (auto _ : state) {
        QFile::remove(path);
        std::optional<ui::PrintJob::Outcome> outcome;
        QElapsedTimer clock;
        double untilDialog = 0;
        const double cpuBefore = bench::threadMilliseconds();
        // The most the GUI thread itself ran between two turns of its loop
        // (a longer block is time the machine gave to other threads).
        double lastCpu = cpuBefore;
        double busiest = 0;
        const bench::GuiMeasured measured = bench::runUntil(
            [&] {
                const double cpu = bench::threadMilliseconds();
                busiest = std::max(busiest, cpu - lastCpu);
                for (auto* dialog : window.findChildren<QPrintDialog*>()) {
                    if (dialog->isVisible()) {
                        untilDialog = clock.nsecsElapsed() / 1e9;
                        dialog->accept();
                    }
                }
                lastCpu = bench::threadMilliseconds();
                return outcome.has_value();
            },
            [&] {
                clock.start();
                if (ui::PrintJob* job = ui::LibraryPrinting::print(*model, &window))
                    QObject::connect(job, &ui::PrintJob::finished,
                                     [&outcome](ui::PrintJob::Outcome ended) { outcome = ended; });
            });
        if (!measured.answered || outcome != ui::PrintJob::Outcome::printed || !QFileInfo(path).size()) {
            state.SkipWithError("the printout was not written in a minute");
            return;
        }
        guiCpu.push_back(bench::threadMilliseconds() - cpuBefore);
        blocks.push_back(measured.longestBlockMs);
        busy.push_back(busiest);
        state.SetIterationTime(measured.seconds);
        seconds.push_back(measured.seconds);
        preparing.push_back(untilDialog);
        if (measured.longestBlockMs > slowest.longestBlockMs)
            slowest = measured;
        QCoreApplication::processEvents();
    }
    printer.setOutputFileName(QString());
    state.counters["receipts"] = printed;
    state.counters["longestBlockMs"] = slowest.longestBlockMs;
    state.counters["medianLongestBlockMs"] = bench::median(blocks);
    state.counters["requestMs"] = slowest.requestMs;
    state.counters["medianGuiCpuMs"] = bench::median(guiCpu);
    state.counters["medianBusiestTurnCpuMs"] = bench::median(busy);
    state.counters["busiestTurnCpuMs"] = *std::max_element(busy.begin(), busy.end());
    state.counters["medianSeconds"] = bench::median(seconds);
    state.counters["medianUntilDialogSeconds"] = bench::median(preparing);
    state.counters["pdfKB"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
}
BENCHMARK(BM_PrintTenThousandReceipts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The floor under the figures above: the print dialog alone, made, shown,
// accepted and deleted over the window, with nothing printed.
void BM_PrintDialogAlone(benchmark::State& state)
{
    bench::ensureApplication();
    QWidget window;
    window.show();
    QPrinter& printer = ui::LibraryPrinting::sharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir::temp().filePath(QStringLiteral("unused.pdf")));
    std::vector<double> blocks;
    for (auto _ : state) {
        QPointer<QPrintDialog> dialog;
        int step = 0;
        bool looping = false;
        const bench::GuiMeasured measured = bench::runUntil(
            [&] {
                // Accepted from within the event loop, as a click would be,
                // so that the loop deletes the closed dialog.
                const bool inLoop = std::exchange(looping, true);
                if (inLoop && step == 0 && dialog && dialog->isVisible()) {
                    dialog->accept();
                    step = 1;
                }
                // Done once the closed dialog has been deleted.
                return step == 1 && !dialog;
            },
            [&] {
                dialog = new QPrintDialog(&printer, &window);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setWindowModality(Qt::WindowModal);
                dialog->open();
            });
        if (!measured.answered) {
            state.SkipWithError("the dialog did not close");
            return;
        }
        blocks.push_back(measured.longestBlockMs);
        state.SetIterationTime(measured.seconds);
    }
    printer.setOutputFileName(QString());
    state.counters["medianLongestBlockMs"] = bench::median(blocks);
    state.counters["longestBlockMs"] = *std::max_element(blocks.begin(), blocks.end());
}
BENCHMARK(BM_PrintDialogAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
