// What the exports cost on the library of 100,000 receipts (2 KB of text
// each): the receipt workbook beside Python's openpyxl writing the same
// rows in write-only mode, the receipt CSV, 10,000 original files (1 GB) as
// one ZIP beside `zip -0 -r` of the same files, a PDF report of 1,000
// receipts with a picture each, written by the export sheet's run while the
// GUI thread's longest block is measured, and a report of one receipt whose
// attachment is a 20 MB PDF.

#include "QBUI/Export/ExportRun.h"
#include "QBUI/ReceiptList/LibraryPrinting.h"

#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/Originals/OriginalFiles.h"
#include "QBExport/Records/ExportReader.h"
#include "QBExport/Workbook/ReceiptWorkbook.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstring>
#include <random>

#include "GuiBlock.h"
#include "LibraryFixture.h"
#include "RandomBytes.h"

#include <benchmark/benchmark.h>

using namespace qb;
using bench::BenchLibrary;

namespace {

// The peak resident memory of the process so far, in megabytes.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Every receipt of the library (Needs Review included), read once outside
// any timing.
const exporting::ExportSet& librarySet()
{
    static const exporting::ExportSet set = [] {
        exporting::ExportReader reader(*BenchLibrary::shared().container);
        auto read = reader.readFilter(core::ReceiptFilter(), true);
        return read.ok() ? *read : exporting::ExportSet();
    }();
    return set;
}

const foundation::Calendar& gregorian()
{
    static const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    return calendar;
}

// openpyxl in write-only mode writing the rows of a CSV file (header
// first) into a workbook; the seconds of the writing alone.
std::optional<double> openpyxlSeconds(const QString& csv, const QString& out)
{
    static const char* script = R"(
import csv, sys, time
from openpyxl import Workbook
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
start = time.perf_counter()
book = Workbook(write_only=True)
sheet = book.create_sheet('Receipts')
for row in rows:
    sheet.append(row)
book.save(sys.argv[2])
print(time.perf_counter() - start)
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), csv, out});
    if (!python.waitForFinished(600'000) || python.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? std::optional(seconds) : std::nullopt;
}

void BM_WorkbookOfTheLibrary(benchmark::State& state)
{
    const exporting::ExportSet& set = librarySet();
    if (set.receipts.size() < 90'000) {
        state.SkipWithError("the library could not be read");
        return;
    }
    const double before = peakMegabytes();
    double seconds = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto data = exporting::ReceiptWorkbook::build(set, {false, gregorian()}).data();
        seconds = timer.nsecsElapsed() / 1e9;
        if (!data.ok()) {
            state.SkipWithError("the workbook could not be made");
            return;
        }
        bytes = data->size();
    }
    state.counters["seconds"] = seconds;
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["peak_MB_before"] = before;

    // The same receipts, as rows of text, written by openpyxl.
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    QFile file(csv);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(exporting::ReceiptCSV::makeText(set.receipts, set.customFields, gregorian(), false)) < 0) {
        state.SkipWithError("the rows for openpyxl could not be written");
        return;
    }
    file.close();
    if (const std::optional<double> python =
            openpyxlSeconds(csv, dir.filePath(QStringLiteral("rows.xlsx")))) {
        state.counters["openpyxl_seconds"] = *python;
        state.counters["times_faster"] = *python / seconds;
    }
}
BENCHMARK(BM_WorkbookOfTheLibrary)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CsvOfTheLibrary(benchmark::State& state)
{
    const exporting::ExportSet& set = librarySet();
    if (set.receipts.size() < 90'000) {
        state.SkipWithError("the library could not be read");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray text =
            exporting::ReceiptCSV::makeText(set.receipts, set.customFields, gregorian(), false);
        benchmark::DoNotOptimize(text.size());
        seconds = timer.nsecsElapsed() / 1e9;
    }
    state.counters["seconds"] = seconds;
}
BENCHMARK(BM_CsvOfTheLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 files of 100 KB that do not compress, planned as the export plans
// them and written from memory into one ZIP, against `zip -0 -r` of the same
// files in a folder.
void BM_TenThousandOriginalsIntoAZip(benchmark::State& state)
{
    constexpr int files = 10'000;
    constexpr int size = 100'000;
    QTemporaryDir dir;
    QList<QByteArray> contents;
    QList<exporting::OriginalFiles::Entry> entries;
    QHash<QUuid, qsizetype> byID;
    const QString folder = dir.filePath(QStringLiteral("files"));
    QDir().mkpath(folder);
    std::mt19937_64 rng(43);
    for (int i = 0; i < files; ++i) {
        const QUuid id = QUuid::createUuid();
        contents.append(bench::randomBytes(rng, size));
        byID.insert(id, i);
        entries.append({id, QStringLiteral("%1 scan.jpg").arg(i, 5, 10, QLatin1Char('0'))});
        QFile file(folder + u'/' + entries.last().name);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents.last()) != size) {
            state.SkipWithError("the files could not be written");
            return;
        }
    }
    const auto provider = [&](const exporting::OriginalFiles::Entry& entry)
        -> objectstore::StoreResult<std::optional<QByteArray>> {
        return std::optional(contents[byID[entry.attachmentID]]);
    };
    double ours = 0;
    for (auto _ : state) {
        const QString zip = dir.filePath(QStringLiteral("ours.zip"));
        QElapsedTimer timer;
        timer.start();
        const auto written = exporting::OriginalFiles::writeZip(entries, zip, provider, {}, {});
        ours = timer.nsecsElapsed() / 1e9;
        if (!written.ok() || written->files != files) {
            state.SkipWithError("the archive could not be written");
            return;
        }
        QFile::remove(zip);
    }
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    QElapsedTimer timer;
    timer.start();
    zip.start(QStringLiteral("zip"), {QStringLiteral("-0"), QStringLiteral("-r"), QStringLiteral("-q"),
                                      QStringLiteral("theirs.zip"), QStringLiteral("files")});
    if (zip.waitForFinished(600'000) && zip.exitCode() == 0) {
        const double theirs = timer.nsecsElapsed() / 1e9;
        state.counters["zip_seconds"] = theirs;
        state.counters["ratio"] = ours / theirs;
    }
    state.counters["seconds"] = ours;
}
BENCHMARK(BM_TenThousandOriginalsIntoAZip)->Unit(benchmark::kSecond)->Iterations(1);

// A picture of a paper slip, different for each receipt.
QByteArray slip(int i)
{
    QImage image(900, 1400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(40);
    painter.setFont(font);
    for (int line = 0; line < 20; ++line)
        painter.drawText(60, 100 + line * 60,
                         QStringLiteral("Item %1-%2   %3.%4").arg(i).arg(line).arg(line + 1).arg(i % 100));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// A new library in `dir` for a report to be made of; none when it cannot
// be opened.
std::shared_ptr<objectstore::ModelContainer> reportLibrary(const QTemporaryDir& dir)
{
    auto opened = core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
    if (!opened)
        return nullptr;
    return std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
}

// A PDF report of the whole library with one receipt a page.
ui::ExportRun::Snapshot reportSnapshot(const std::shared_ptr<objectstore::ModelContainer>& container,
                                       const QString& destination)
{
    ui::ExportRun::Snapshot snapshot;
    snapshot.container = container;
    snapshot.kind = ui::ExportKind::pdf;
    snapshot.includesWaiting = true;
    snapshot.destination = destination;
    snapshot.report.title = QStringLiteral("Receipt Report");
    snapshot.report.images = exporting::PDFReport::Images::onePerPage;
    return snapshot;
}

// The export sheet's run of `snapshot` on a worker, the GUI thread's blocks
// measured; none when the report was not written.
std::optional<bench::GuiMeasured> writtenReport(const ui::ExportRun::Snapshot& snapshot)
{
    ui::ExportRun run(snapshot, nullptr);
    std::optional<ui::ExportRun::Outcome> outcome;
    QObject::connect(&run, &ui::ExportRun::finished,
                     [&outcome](const ui::ExportRun::Outcome& ended) { outcome = ended; });
    const bench::GuiMeasured measured =
        bench::runUntil([&] { return outcome.has_value(); }, [&] { run.start(); });
    if (!outcome || outcome->kind != ui::ExportRun::Outcome::Kind::written)
        return std::nullopt;
    return measured;
}

// 1,000 receipts with a photo each, exported as a PDF report with one
// receipt a page through the sheet's run on a worker.
void BM_PdfReportOfAThousandReceiptsWithPictures(benchmark::State& state)
{
    bench::ensureApplication();
    QTemporaryDir dir;
    const std::shared_ptr<objectstore::ModelContainer> container = reportLibrary(dir);
    if (!container) {
        state.SkipWithError("no library");
        return;
    }
    auto& context = container->mainContext();
    for (int i = 0; i < 1000; ++i) {
        auto receipt = core::Receipt::make(foundation::Decimal(10 + i % 90), QStringLiteral("USD"));
        receipt->setMerchantName(QStringLiteral("Shop %1").arg(i % 37));
        receipt->setPurchaseDate(foundation::Date::fromUnixSeconds(1'700'000'000 + i * 86'400LL));
        context.insert(receipt);
        if (!capture::AttachmentActions::attachData(slip(i), QStringLiteral("slip.jpg"), *receipt).ok()) {
            state.SkipWithError("the pictures could not be attached");
            return;
        }
    }
    if (!context.save().ok()) {
        state.SkipWithError("the library could not be saved");
        return;
    }
    const ui::ExportRun::Snapshot snapshot =
        reportSnapshot(container, dir.filePath(QStringLiteral("report.pdf")));
    for (auto _ : state) {
        const std::optional<bench::GuiMeasured> measured = writtenReport(snapshot);
        if (!measured) {
            state.SkipWithError("the report was not written");
            return;
        }
        state.counters["seconds"] = measured->seconds;
        state.counters["gui_block_ms"] = measured->longestBlockMs;
        state.counters["MB"] = double(QFileInfo(snapshot.destination).size()) / 1e6;
    }
}
BENCHMARK(BM_PdfReportOfAThousandReceiptsWithPictures)->Unit(benchmark::kSecond)->Iterations(1);

// A scanned-and-searchable invoice of about 20 MB: `pages` pages, each a
// photo-like picture of noise (which does not compress) under lines of
// text that stays text.
QByteArray largeInvoice(int pages)
{
    std::mt19937_64 rng(20);
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        QImage noise(1100, 1100, QImage::Format_RGB32);
        const QByteArray bytes = bench::randomBytes(rng, noise.sizeInBytes());
        std::memcpy(noise.bits(), bytes.constData(), size_t(bytes.size()));
        painter.drawImage(QRect(60, 900, 800, 800), noise);
        QFont font = painter.font();
        font.setPointSize(11);
        painter.setFont(font);
        for (int line = 0; line < 30; ++line)
            painter.drawText(60, 80 + line * 26,
                             QStringLiteral("Invoice line %1 of page %2: item %3, 12.%4 EUR")
                                 .arg(line + 1)
                                 .arg(page + 1)
                                 .arg(page * 100 + line)
                                 .arg(line % 100, 2, 10, QLatin1Char('0')));
    }
    painter.end();
    return pdf;
}

// A PDF report, one receipt a page, of a receipt whose attachment is a
// 20 MB PDF: its pages go into the report as pages. Time, the peak memory
// the run adds and the report's size are counted.
void BM_PdfReportOfATwentyMegabytePdfAttachment(benchmark::State& state)
{
    bench::ensureApplication();
    QTemporaryDir dir;
    const std::shared_ptr<objectstore::ModelContainer> container = reportLibrary(dir);
    if (!container) {
        state.SkipWithError("no library");
        return;
    }
    const QByteArray invoice = largeInvoice(14);
    auto receipt = core::Receipt::make(foundation::Decimal(1234), QStringLiteral("EUR"));
    receipt->setMerchantName(QStringLiteral("Printing Works"));
    container->mainContext().insert(receipt);
    if (!capture::AttachmentActions::attachData(invoice, QStringLiteral("invoice.pdf"), *receipt).ok() ||
        !container->mainContext().save().ok()) {
        state.SkipWithError("the invoice could not be attached");
        return;
    }
    const ui::ExportRun::Snapshot snapshot =
        reportSnapshot(container, dir.filePath(QStringLiteral("report.pdf")));
    for (auto _ : state) {
        const double before = peakMegabytes();
        const std::optional<bench::GuiMeasured> measured = writtenReport(snapshot);
        if (!measured) {
            state.SkipWithError("the report was not written");
            return;
        }
        state.counters["seconds"] = measured->seconds;
        state.counters["gui_block_ms"] = measured->longestBlockMs;
        state.counters["attachment_MB"] = double(invoice.size()) / 1e6;
        state.counters["report_MB"] = double(QFileInfo(snapshot.destination).size()) / 1e6;
        state.counters["peak_MB_before"] = before;
        state.counters["peak_MB"] = peakMegabytes();
    }
}
BENCHMARK(BM_PdfReportOfATwentyMegabytePdfAttachment)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
