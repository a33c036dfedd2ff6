// What reading one receipt file costs end to end: the whole pipeline
// (`ReceiptExtractor::read` without a model: text, rules, merge) on 50
// receipt photos of 2,000 × 3,000 pixels and 50 text PDFs, each file timed
// next to `TextReader::read` alone on the same bytes, so the difference is
// what the pipeline adds to the text reader.

#include "QBExtraction/Reading/ReceiptExtractor.h"
#include "QBExtraction/Reading/TextReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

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
    void report(benchmark::State& state, const std::string& prefix) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        state.counters[prefix + "_median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        state.counters[prefix + "_worst_ms"] = sorted.empty() ? 0 : sorted.back();
    }
};

// Each file through the text reader alone, then through the pipeline; the
// two alternate so both see the same warm reader processes.
void comparePipeline(benchmark::State& state, const QList<QByteArray>& files, bool isPDF)
{
    TextReader::prewarm();
    const ReceiptExtractor extractor(core::RegionProfile::unitedStates, nullptr);
    Timings textOnly;
    Timings pipeline;
    int unread = 0;
    int withTotal = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : files) {
            auto start = Clock::now();
            const auto text = TextReader::read(bytes, isPDF);
            textOnly.add(Clock::now() - start);
            start = Clock::now();
            const auto read = extractor.read(bytes, isPDF);
            pipeline.add(Clock::now() - start);
            unread += (text.ok() ? 0 : 1) + (read.ok() ? 0 : 1);
            if (read.ok() && read->valueForField(core::ExtractedReceipt::Field::total))
                ++withTotal;
        }
    }
    textOnly.report(state, "text");
    pipeline.report(state, "pipeline");
    state.counters["unread"] = unread;
    state.counters["with_total"] = withTotal;
}

void BM_PipelinePhotos(benchmark::State& state)
{
    comparePipeline(state, bench::receiptCorpus().photoBytes, false);
}
BENCHMARK(BM_PipelinePhotos)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PipelineTextPdfs(benchmark::State& state)
{
    comparePipeline(state, bench::receiptCorpus().pdfs, true);
}
BENCHMARK(BM_PipelineTextPdfs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
