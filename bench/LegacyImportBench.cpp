// What bringing over a predecessor library of 20,000 receipts with 2 GB of
// pictures costs, as the application runs it (pictures described by the
// reader processes): receipts a second, the process's peak memory and the
// longest stretch the GUI thread could not run while the import worked on
// its own thread; beside it, `cp -a` of the same pictures, and the same
// copy made durable as the import's files are (`cp -a`, then the file
// system flushed; `cp -a` alone returns while its data is still in memory
// only). Run alone
// (--benchmark_filter=LegacyImport) for a peak that is the import's own.

#include "Quillbin/Startup/LegacyImportRun.h"

#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "LegacyStoreFixture.h"
#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

using namespace qb;

namespace {

constexpr int kReceipts = 20'000;
constexpr qsizetype kPictureBytes = 104'858; // 20,000 of them: 2.1 GB

// A photo-like JPEG, padded after its end marker to the picture size; each
// copy differs in its last bytes, so every picture has its own hash.
QByteArray basePicture()
{
    QImage image(360, 480, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + rng.bounded(40)) % 256, (y + rng.bounded(40)) % 256, rng.bounded(256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 70);
    return bytes.left(kPictureBytes);
}

struct SourceLibrary {
    QTemporaryDir dir;
    QString folder;

    SourceLibrary()
    {
        folder = dir.filePath(QStringLiteral("Quillbin"));
        legacyimport::testing::LegacyStoreFixture store(folder, 4);
        const QByteArray base = basePicture();
        store.exec("BEGIN");
        for (int book = 0; book < 10; ++book)
            store.insert(QStringLiteral("Accounts"),
                         {{"NAME", QStringLiteral("Book %1").arg(book)}, {"ETOS", 2020 + book}});
        for (int category = 0; category < 12; ++category)
            store.insert(QStringLiteral("katigoria"),
                         {{"NAME", QStringLiteral("Category %1").arg(category)}});
        for (int i = 0; i < kReceipts; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
            store.insert(QStringLiteral("Apodikseis"),
                         {{"EPONIMIA", QStringLiteral("Merchant %1").arg(i % 300)},
                          {"POSO", (i % 9000) / 100.0 + 0.99},
                          {"HMNIAPARAST", 700'000'000.0 + i * 3600.0},
                          {"IMAGENAME", name},
                          {"ACCOUNT", 1 + i % 10},
                          {"KATIGORIA", 1 + i % 12}});
            QByteArray picture = base;
            picture.resize(kPictureBytes - 8, '\0');
            picture.append(QByteArray::number(i).rightJustified(8, '0'));
            store.addImage(name, picture);
        }
        store.exec("COMMIT");
    }
};

void BM_LegacyImport20kWithPictures(benchmark::State& state)
{
    bench::useReaders();
    static SourceLibrary source;
    const app::LegacyImportRunner runner = app::standardLegacyImportRunner();
    double seconds = 0;
    double longestBlock = 0;
    double peak = 0;
    double copySeconds = 0;
    double durableCopySeconds = 0;
    qint64 imported = 0;
    for (auto _ : state) {
        QTemporaryDir target;
        auto opened = objectstore::ModelContainer::open(target.filePath(QStringLiteral("Library.store")),
                                                        core::SchemaV4::schema());
        if (!opened) {
            state.SkipWithError("the library could not be made");
            return;
        }
        std::shared_ptr<objectstore::ModelContainer> container = std::move(opened).value();
        bench::resetPeak();
        std::atomic_bool cancel = false;
        std::atomic_bool done = false;
        app::LegacyImportResult result = app::LegacyImportFailure{};
        QElapsedTimer clock;
        clock.start();
        std::thread worker([&] {
            result = app::runLegacyImport(
                runner, legacyimport::LegacySource{source.folder}, false,
                legacyimport::LegacyImporter::Mode::firstRun, container,
                [](legacyimport::LegacyImporter::Phase, qint64, qint64) {}, cancel,
                target.filePath(QStringLiteral("Support")));
            done = true;
        });
        // The GUI thread's loop runs all the while; the longest gap between
        // its turns is the longest it was blocked.
        QElapsedTimer tick;
        tick.start();
        double longest = 0;
        while (!done) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            longest = std::max(longest, tick.nsecsElapsed() / 1e6);
            tick.restart();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            tick.restart();
        }
        worker.join();
        seconds = clock.nsecsElapsed() / 1e9;
        peak = bench::peakMegabytes();
        longestBlock = longest;
        if (!result) {
            state.SkipWithError(result.error().description.toStdString().c_str());
            return;
        }
        imported = result->receiptsImported;
        if (!result->allBooksMatch() || result->attachmentsImported != kReceipts)
            state.SkipWithError("the import did not match");

        QElapsedTimer copy;
        copy.start();
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), source.folder + QStringLiteral("/images"),
                           target.filePath(QStringLiteral("copied"))});
        copySeconds = copy.nsecsElapsed() / 1e9;
        // Flushed first, so that the second copy's flush waits for its own
        // data only.
        QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), target.path()});
        copy.restart();
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), source.folder + QStringLiteral("/images"),
                           target.filePath(QStringLiteral("copied again"))});
        QProcess::execute(QStringLiteral("sync"),
                          {QStringLiteral("-f"), target.filePath(QStringLiteral("copied again"))});
        durableCopySeconds = copy.nsecsElapsed() / 1e9;
    }
    state.counters["receipts_per_s"] = imported / seconds;
    state.counters["seconds"] = seconds;
    state.counters["peak_MB"] = peak;
    state.counters["gui_longest_block_ms"] = longestBlock;
    state.counters["cp_a_seconds"] = copySeconds;
    state.counters["vs_cp_a"] = seconds / copySeconds;
    state.counters["cp_a_sync_seconds"] = durableCopySeconds;
    state.counters["vs_cp_a_sync"] = seconds / durableCopySeconds;
}

BENCHMARK(BM_LegacyImport20kWithPictures)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
