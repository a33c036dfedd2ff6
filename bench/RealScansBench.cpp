// What recognising a real receipt scan costs, per scan: our recognition
// (decoding as the reader decodes, recognition, rows) against the
// `tesseract FILE - --psm 6` command on the same files, median and slowest.
// Then the whole set dropped on a library at once, until every receipt is
// read, against the command over the same files with as many processes at
// once as the application's reader processes, with the machine's cores and
// load and the longest the GUI thread could not run meanwhile.
// The scans are the sample in tests/QBExtraction/data/receipt-scans, or the
// set that QB_RECEIPT_SCANS names (a folder of img/, key/ and box/).

#include "GuiBlock.h"
#include "LibraryFixture.h"
#include "ScanMeasurement.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBExtraction/Reading/ReaderPool.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace qb;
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

void machineCounters(benchmark::State& state)
{
    double load[1] = {0};
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["loadAverage"] = getloadavg(load, 1) == 1 ? load[0] : -1;
    state.counters["readerProcesses"] = extraction::ReaderPool::sharedProcessCount();
}

// Counts of the library's receipts: all, and those still waiting or being read.
struct ReadingCounts {
    qint64 all = -1;
    qint64 unread = -1;
    qint64 done = -1;
};

ReadingCounts countReadings(objectstore::ModelContext& context)
{
    using objectstore::Expression;
    const auto state = Expression::root().member(QStringLiteral("extractionStateRaw"));
    ReadingCounts counts;
    auto all = context.fetchCount(objectstore::FetchDescriptor::of<core::Receipt>());
    auto unread = context.fetchCount(objectstore::FetchDescriptor::of<core::Receipt>(Expression::listContains(
        Expression::list(QStringList{QStringLiteral("pending"), QStringLiteral("reading")}), state)));
    auto done = context.fetchCount(objectstore::FetchDescriptor::of<core::Receipt>(Expression::compare(
        Expression::Comparison::equal, state, Expression::constant(QStringLiteral("done")))));
    counts.all = all.ok() ? *all : -1;
    counts.unread = unread.ok() ? *unread : -1;
    counts.done = done.ok() ? *done : -1;
    return counts;
}

QList<QUrl> scanUrls()
{
    QList<QUrl> urls;
    for (const scans::Scan& scan : realScans())
        urls << QUrl::fromLocalFile(scan.imagePath);
    return urls;
}

// A new library in a folder of its own, with its window model and its
// capture coordinator (none when the library could not be made).
struct DropLibrary {
    QTemporaryDir dir;
    foundation::Defaults defaults{dir.filePath(QStringLiteral("Settings.json"))};
    std::unique_ptr<ui::LibraryModel> model;
    std::unique_ptr<ui::CaptureCoordinator> capture;

    DropLibrary()
    {
        auto opened =
            core::LibraryStore::openContainer(dir.filePath(QStringLiteral("Library")), std::nullopt);
        if (!opened.ok())
            return;
        std::shared_ptr<objectstore::ModelContainer> container(std::move(*opened));
        model = std::make_unique<ui::LibraryModel>(container, false, QString(), defaults,
                                                   ui::LibraryModel::Timing{});
        capture = std::make_unique<ui::CaptureCoordinator>(*model);
    }
};

void BM_RealScansDroppedUntilRead(benchmark::State& state)
{
    if (realScans().isEmpty()) {
        state.SkipWithError("no receipt scans found");
        return;
    }
    bench::useReaders();
    machineCounters(state);
    const QList<QUrl> urls = scanUrls();
    const qint64 expected = urls.size();
    for (auto _ : state) {
        DropLibrary library;
        if (!library.capture) {
            state.SkipWithError("the library could not be made");
            return;
        }
        ui::LibraryModel& model = *library.model;
        ui::CaptureCoordinator& capture = *library.capture;
        capture.setUsesAppleIntelligence(false);
        QMimeData drop;
        drop.setUrls(urls);
        ReadingCounts counts;
        int turns = 0;
        const bench::GuiMeasured measured = bench::runUntil(
            [&] {
                // Counting costs a little; ask every 100 ticks.
                if (++turns % 100 != 0 || capture.isAttaching() || capture.queuedCount() > 0)
                    return false;
                counts = countReadings(model.mainContext());
                return counts.all == expected && counts.unread == 0;
            },
            [&] { ui::ReceiptDrop::acceptDrop(drop, &capture); }, std::chrono::minutes(30));
        state.SetIterationTime(measured.seconds);
        state.counters["guiLongestBlockMs"] = measured.longestBlockMs;
        state.counters["blocksOver16ms"] = measured.blocksOver16Ms;
        state.counters["read"] = double(counts.done);
        state.counters["scans"] = double(expected);
        if (!measured.answered)
            state.SkipWithError("the scans were not all read within 30 minutes");
    }
}
BENCHMARK(BM_RealScansDroppedUntilRead)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

// The hand-over alone: the whole set dropped on a library that does not
// read, until every receipt is saved with its file, with the longest the
// GUI thread could not run and how often the list was loaded meanwhile.
void BM_RealScansHandedOver(benchmark::State& state)
{
    if (realScans().isEmpty()) {
        state.SkipWithError("no receipt scans found");
        return;
    }
    const QList<QUrl> urls = scanUrls();
    const qint64 expected = urls.size();
    bench::useReaders();
    machineCounters(state);
    for (auto _ : state) {
        DropLibrary library;
        if (!library.capture) {
            state.SkipWithError("the library could not be made");
            return;
        }
        ui::LibraryModel& model = *library.model;
        ui::CaptureCoordinator& capture = *library.capture;
        capture.setReadsAutomatically(false);
        int reloads = 0;
        QObject::connect(&model, &ui::LibraryModel::reloaded, [&] { ++reloads; });
        QMimeData drop;
        drop.setUrls(urls);
        qint64 all = 0;
        int turns = 0;
        const bench::GuiMeasured measured = bench::runUntil(
            [&] {
                // Counting costs a little; ask every 100 ticks.
                if (++turns % 100 != 0 || capture.isAttaching())
                    return false;
                auto counted =
                    model.mainContext().fetchCount(objectstore::FetchDescriptor::of<core::Receipt>());
                all = counted.ok() ? *counted : -1;
                return all == expected;
            },
            [&] { ui::ReceiptDrop::acceptDrop(drop, &capture); }, std::chrono::minutes(5));
        state.SetIterationTime(measured.seconds);
        state.counters["guiLongestBlockMs"] = measured.longestBlockMs;
        state.counters["blocksOver16ms"] = measured.blocksOver16Ms;
        state.counters["reloads"] = reloads;
        state.counters["receipts"] = double(all);
        if (!measured.answered)
            state.SkipWithError("the scans were not all taken in within 5 minutes");
    }
}
BENCHMARK(BM_RealScansHandedOver)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The command over the same files, as many at once as the application has
// reader processes, each taking the next file as it finishes one. It
// recognises on one thread, as each engine of our reader processes does,
// and would wait as they do (passively): with its default team of threads
// the command took 44 s of the set rather than 20 s (15 cores, load 20),
// which made the comparison easy rather than fair.
void BM_RealScansTesseractCommandSideBySide(benchmark::State& state)
{
    if (realScans().isEmpty()) {
        state.SkipWithError("no receipt scans found");
        return;
    }
    if (qEnvironmentVariableIsEmpty("OMP_WAIT_POLICY"))
        qputenv("OMP_WAIT_POLICY", "PASSIVE");
    if (qEnvironmentVariableIsEmpty("OMP_THREAD_LIMIT"))
        qputenv("OMP_THREAD_LIMIT", "1");
    machineCounters(state);
    const int processes = extraction::ReaderPool::sharedProcessCount();
    std::atomic<int> failed = 0;
    for (auto _ : state) {
        std::atomic<qsizetype> next = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < processes; ++i) {
            threads.emplace_back([&] {
                for (qsizetype index = next++; index < realScans().size(); index = next++) {
                    const scans::Reading reading =
                        scans::readWithCommand(realScans()[index].imagePath, {}, std::chrono::minutes(10));
                    failed += reading.error.isEmpty() ? 0 : 1;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    state.counters["failed"] = failed.load();
    state.counters["scans"] = double(realScans().size());
}
BENCHMARK(BM_RealScansTesseractCommandSideBySide)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
