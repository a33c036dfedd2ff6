// What reading a receipt costs: 50 receipt photos of 2,000 × 3,000 pixels and
// 50 text PDFs. Per file: the whole recognition road through a reader
// process, recognition alone, the grouping into rows and the rule reader,
// side by side with the `tesseract` command on the same pictures in the same
// run; and the text-layer road of the PDFs. Last, texts no receipt holds
// (one row of 110 KB, 10,000 rows, a text layer of 5 MB), which are read in
// well under a second all the same.

#include "Platform/Foundation/Date.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "QBExtraction/Reading/ReceiptRules.h"
#include "QBExtraction/Reading/TextReader.h"
#include "QBExtraction/Reading/TextReaderContents.h"
#include "QBExtraction/Reading/TextRows.h"
#include "TextLayerPdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include "ReceiptCorpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace qb;
using namespace qb::extraction;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the wall-clock time of each single file, because one benchmark iteration covers the whole
// corpus and its own time could not show a median or a worst file.
struct Timings {
    std::vector<double> ms;
    void add(Clock::duration d) { ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    void report(benchmark::State& state) const
    {
        // Sorted as a copy, which leaves `ms` in the order of the files and lets report() be
        // const.
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        // Without any timings the three figures are 0, which avoids a division by zero and a read
        // from an empty vector.
        state.counters["ms_per_file"] = sorted.empty() ? 0 : sum / double(sorted.size());
        // For an even count this is the upper of the two middle values: with 50 files it is
        // sorted[25], the 26th.
        state.counters["median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        state.counters["worst_ms"] = sorted.empty() ? 0 : sorted.back();
    }
};

// Rows of every photo, recognised once, for the rows-and-rules benchmarks.
const QList<QList<TextRows::Piece>>& recognisedPieces()
{
    // The recognition runs on the first call and is then kept. Both callers ask for the pieces
    // before their timed loops, so its cost stays out of their figures.
    static const QList<QList<TextRows::Piece>> pieces = [] {
        QList<QList<TextRows::Piece>> all;
        platform::recognition::TextRecognizer recognizer;
        for (const QString& path : bench::receiptCorpus().photos) {
            QImage image(path);
            auto document = recognizer.recognizeDocument(image);
            QList<TextRows::Piece> page;
            if (document.ok()) {
                for (const auto& line : document->lines)
                    page.append({line.text, line.topLeft, line.topRight, line.bottomLeft, line.bottomRight});
            }
            // A photo that could not be recognised still adds an empty page, so the number of
            // pages, by which the figures per file are divided, stays that of the photos.
            all.append(page);
        }
        return all;
    }();
    return pieces;
}

void BM_ReadingPhotoRoad(benchmark::State& state)
{
    const bench::ReceiptCorpus& files = bench::receiptCorpus();
    // Done before the first clock starts, so that the first photo does not carry the warming up.
    TextReader::prewarm();
    Timings timings;
    int unread = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : files.photoBytes) {
            const auto start = Clock::now();
            const auto result = TextReader::read(bytes, false);
            timings.add(Clock::now() - start);
            // A failed read is counted but its time stays in the figures, so read them together
            // with `unread`.
            unread += result.ok() ? 0 : 1;
        }
    }
    timings.report(state);
    state.counters["unread"] = unread;
}
BENCHMARK(BM_ReadingPhotoRoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadingTesseractCommand(benchmark::State& state)
{
    const bench::ReceiptCorpus& files = bench::receiptCorpus();
    Timings timings;
    for (auto _ : state) {
        for (const QString& path : files.photos) {
            const auto start = Clock::now();
            // A new process for each photo: its start and the command's own loading of the picture
            // are part of the time.
            QProcess process;
            process.start(QStringLiteral("tesseract"), {path, QStringLiteral("stdout")});
            // -1 waits without a limit; the default would give up after 30 seconds and cut off a
            // slow photo.
            process.waitForFinished(-1);
            timings.add(Clock::now() - start);
            if (process.exitCode() != 0)
                state.SkipWithError("the tesseract command failed");
        }
    }
    timings.report(state);
}
BENCHMARK(BM_ReadingTesseractCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadingRecognitionOnly(benchmark::State& state)
{
    const bench::ReceiptCorpus& files = bench::receiptCorpus();
    platform::recognition::TextRecognizer recognizer;
    // Decoded ahead of the loop, so the time covers recognition without reading the picture files.
    QList<QImage> images;
    for (const QString& path : files.photos)
        images.append(QImage(path));
    (void)recognizer.recognizeDocument(images.front()); // load the engine outside the timing
    Timings timings;
    for (auto _ : state) {
        for (const QImage& image : images) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(recognizer.recognizeDocument(image));
            timings.add(Clock::now() - start);
        }
    }
    timings.report(state);
}
BENCHMARK(BM_ReadingRecognitionOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadingRows(benchmark::State& state)
{
    const auto& pages = recognisedPieces();
    for (auto _ : state) {
        for (const auto& pieces : pages)
            benchmark::DoNotOptimize(TextRows::rows(pieces));
    }
    // The two flags together give time / (iterations × pages), in seconds. For example, 100
    // iterations over 50 pages in 0.5 s give 0.5 / 5,000 = 0.0001, which the console prints as
    // 100u.
    state.counters["us_per_file"] = benchmark::Counter(
        double(pages.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadingRows)->Unit(benchmark::kMicrosecond);

void BM_ReadingRules(benchmark::State& state)
{
    // The grouping is done here, once, so that the loop times the rules alone.
    QList<QStringList> rows;
    for (const auto& pieces : recognisedPieces())
        rows.append(TextRows::rows(pieces));
    const foundation::Date reference = foundation::Date::now();
    for (auto _ : state) {
        for (const QStringList& page : rows)
            benchmark::DoNotOptimize(ReceiptRules::read(page, core::RegionProfile::unitedStates, reference));
    }
    state.counters["per_file"] = benchmark::Counter(
        double(rows.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadingRules)->Unit(benchmark::kMillisecond);

void BM_ReadingTextPdfRoad(benchmark::State& state)
{
    const bench::ReceiptCorpus& files = bench::receiptCorpus();
    const bool warm = state.range(0) != 0;
    // Argument 1 warms up before any file is timed; argument 0 goes straight to reading.
    if (warm)
        TextReader::prewarm();
    Timings timings;
    int unread = 0;
    for (auto _ : state) {
        for (const QByteArray& pdf : files.pdfs) {
            const auto start = Clock::now();
            const auto result = TextReader::read(pdf, true);
            timings.add(Clock::now() - start);
            unread += result.ok() ? 0 : 1;
        }
    }
    timings.report(state);
    state.counters["unread"] = unread;
}
// Cold first (the text layer alone), then warm (page 1 recognised as well).
BENCHMARK(BM_ReadingTextPdfRoad)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Texts far beyond any receipt ----

void readRules(benchmark::State& state, const QStringList& rows)
{
    // Taken once, so that each iteration reads the rows against the same moment and the clock call
    // is not timed.
    const foundation::Date reference = foundation::Date::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReceiptRules::read(rows, core::RegionProfile::unitedStates, reference));
}

void BM_ReadingHugeRow(benchmark::State& state)
{
    // 11 characters repeated 10,000 times make one row of 110,000, with a keyword and an amount in
    // each repeat.
    readRules(state, {QStringLiteral("TOTAL 1.00 ").repeated(10'000)});
}
BENCHMARK(BM_ReadingHugeRow)->Unit(benchmark::kMillisecond);

void BM_ReadingTenThousandRows(benchmark::State& state)
{
    QStringList rows{QStringLiteral("CORNER GROCERY"), QStringLiteral("03/14/2025 10:22")};
    // The cents run from 10 to 99 and start again, so they keep two digits: row 0 ends in 1.10,
    // row 89 in 1.99 and row 90 in 1.10 again.
    for (int i = 0; i < 10'000; ++i)
        rows.append(QStringLiteral("ITEM %1 TAX 0.10 TOTAL 1.%2").arg(i).arg(i % 90 + 10));
    readRules(state, rows);
}
BENCHMARK(BM_ReadingTenThousandRows)->Unit(benchmark::kMillisecond);

// About 5 MB of text lines, written by hand: over many pages of 60 lines
// (range 0), or all on one page (range 1).
QByteArray fiveMegabyteTextLayer(bool onePage)
{
    const QByteArray line = "ITEM 0000 WIDGET GADGET GIZMO 12.34 TAX 0.99 TOTAL 13.33 ";
    // The line has 57 characters, so this gives 87,719 lines. At 60 to a page they fill 1,461
    // pages, and the 59 left over are dropped by the division below; on one page all of them are
    // kept.
    const int lineCount = int(5'000'000 / line.size());
    const int perPage = onePage ? lineCount : 60;
    // The parentheses matter: they make a list of `lineCount / perPage` entries that all equal
    // `perPage`, where braces would make a list of just those two numbers.
    return testsupport::textLayerPdf(QList<int>(lineCount / perPage, perPage), line);
}

// The text-layer road as the reader process takes it, then the rules.
void BM_ReadingFiveMegabyteTextLayer(benchmark::State& state)
{
    const QByteArray pdf = fiveMegabyteTextLayer(state.range(0) != 0);
    const foundation::Date reference = foundation::Date::now();
    qsizetype rowCount = 0;
    for (auto _ : state) {
        const std::optional<QStringList> rows = TextReaderContents::textLayerTest(pdf);
        // Without a result the rules are skipped and the count is 0, so a `rows` figure of 0 says
        // that the last iteration timed the failed attempt alone.
        rowCount = rows ? rows->size() : 0;
        if (rows)
            benchmark::DoNotOptimize(ReceiptRules::read(*rows, core::RegionProfile::unitedStates, reference));
    }
    state.counters["rows"] = double(rowCount);
}
BENCHMARK(BM_ReadingFiveMegabyteTextLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
