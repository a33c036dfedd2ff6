// What printing costs on the library of 100,000 receipts: 10,000 selected
// receipts printed to a PDF file through the print command, the print
// dialog accepted as soon as it shows. Measured: the longest the GUI
// thread's event loop could not run, and the time from the command until
// the printout is written.

#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
    for (auto _ : state) {
        QFile::remove(path);
        bool accepted = false;
        const bench::GuiMeasured measured = bench::runUntil(
            [&] {
                // Done at the tick after the one that accepted, so that the
                // drawing in between counts as a block.
                if (accepted)
                    return QFileInfo(path).size() > 0;
                for (auto* dialog : window.findChildren<QPrintDialog*>()) {
                    if (dialog->isVisible()) {
                        dialog->accept();
                        accepted = true;
                    }
                }
                return false;
            },
            [&] { ui::LibraryPrinting::print(*model, &window); });
        if (!measured.answered) {
            state.SkipWithError("the printout was not written in a minute");
            return;
        }
        state.SetIterationTime(measured.seconds);
        seconds.push_back(measured.seconds);
        if (measured.longestBlockMs > slowest.longestBlockMs)
            slowest = measured;
        QCoreApplication::processEvents();
    }
    printer.setOutputFileName(QString());
    state.counters["receipts"] = printed;
    state.counters["longestBlockMs"] = slowest.longestBlockMs;
    state.counters["requestMs"] = slowest.requestMs;
    state.counters["medianSeconds"] = bench::median(seconds);
    state.counters["pdfKB"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
}
BENCHMARK(BM_PrintTenThousandReceipts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
