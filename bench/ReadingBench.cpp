// What reading a receipt costs: 50 receipt photos of 2,000 × 3,000 pixels and
// 50 text PDFs. Per file: the whole recognition road through a reader
// process, recognition alone, the grouping into rows and the rule reader,
// side by side with the `tesseract` command on the same pictures in the same
// run; and the text-layer road of the PDFs.

#include "Platform/Foundation/Date.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "QBExtraction/Reading/ReceiptRules.h"
#include "QBExtraction/Reading/TextReader.h"
#include "QBExtraction/Reading/TextRows.h"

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

struct Timings {
    std::vector<double> ms;
    void add(Clock::duration d) { ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    void report(benchmark::State& state) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        state.counters["ms_per_file"] = sorted.empty() ? 0 : sum / double(sorted.size());
        state.counters["median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        state.counters["worst_ms"] = sorted.empty() ? 0 : sorted.back();
    }
};

// Rows of every photo, recognised once, for the rows-and-rules benchmarks.
const QList<QList<TextRows::Piece>>& recognisedPieces()
{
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
            all.append(page);
        }
        return all;
    }();
    return pieces;
}

void BM_ReadingPhotoRoad(benchmark::State& state)
{
    const bench::ReceiptCorpus& files = bench::receiptCorpus();
    TextReader::prewarm();
    Timings timings;
    int unread = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : files.photoBytes) {
            const auto start = Clock::now();
            const auto result = TextReader::read(bytes, false);
            timings.add(Clock::now() - start);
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
            QProcess process;
            process.start(QStringLiteral("tesseract"), {path, QStringLiteral("stdout")});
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
    state.counters["us_per_file"] = benchmark::Counter(
        double(pages.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadingRows)->Unit(benchmark::kMicrosecond);

void BM_ReadingRules(benchmark::State& state)
{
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

} // namespace
