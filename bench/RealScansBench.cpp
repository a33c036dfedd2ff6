// What recognising a real receipt scan costs, per scan: our recognition
// (decoding as the reader decodes, recognition, rows) against the
// `tesseract FILE - --psm 6` command on the same files, median and slowest.
// The scans are the sample in tests/QBExtraction/data/receipt-scans, or the
// set that QB_RECEIPT_SCANS names (a folder of img/, key/ and box/).

#include "ScanMeasurement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace qb::tools;

namespace {

const QList<scans::Scan>& realScans()
{
    static const QList<scans::Scan> loaded = [] {
        const QString folder = qEnvironmentVariableIsSet("QB_RECEIPT_SCANS")
                                   ? qEnvironmentVariable("QB_RECEIPT_SCANS")
                                   : QStringLiteral(QB_SOURCE_DIR "/tests/QBExtraction/data/receipt-scans");
        const auto set = scans::loadReceiptSet(folder);
        return set.ok() ? *set : QList<scans::Scan>();
    }();
    return loaded;
}

void report(benchmark::State& state, std::vector<double> seconds, int failed)
{
    std::sort(seconds.begin(), seconds.end());
    state.counters["scans"] = double(seconds.size());
    state.counters["failed"] = failed;
    state.counters["median_ms"] = seconds.empty() ? 0 : 1000 * seconds[seconds.size() / 2];
    state.counters["worst_ms"] = seconds.empty() ? 0 : 1000 * seconds.back();
}

void BM_RealScansRecognition(benchmark::State& state)
{
    if (realScans().isEmpty()) {
        state.SkipWithError("no receipt scans found");
        return;
    }
    scans::OurReader reader;
    std::vector<double> seconds;
    int failed = 0;
    for (auto _ : state) {
        for (const scans::Scan& scan : realScans()) {
            const scans::Reading reading = reader.read(scan, std::chrono::seconds(60));
            if (reading.error.isEmpty())
                seconds.push_back(reading.seconds);
            else
                ++failed;
        }
    }
    report(state, std::move(seconds), failed);
}
BENCHMARK(BM_RealScansRecognition)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RealScansTesseractCommand(benchmark::State& state)
{
    if (realScans().isEmpty()) {
        state.SkipWithError("no receipt scans found");
        return;
    }
    std::vector<double> seconds;
    int failed = 0;
    for (auto _ : state) {
        for (const scans::Scan& scan : realScans()) {
            const scans::Reading reading =
                scans::readWithCommand(scan.imagePath, {}, std::chrono::seconds(60));
            if (reading.error.isEmpty())
                seconds.push_back(reading.seconds);
            else
                ++failed;
        }
    }
    report(state, std::move(seconds), failed);
}
BENCHMARK(BM_RealScansTesseractCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
