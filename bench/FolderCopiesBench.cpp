// The folder of copies over a library of 10,000 receipts with 1 GB of
// attachment files of the sizes scans and photos have: the first fill of an
// empty folder, against plainly copying the same files with `cp -a`; then a
// run with nothing changed. Both run as the application runs them, through
// the controller on a worker, while the GUI thread's event loop is timed:
// longest_block_ms is the longest it could not run.

#include "QBUI/Services/ReceiptFolderSync.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/LibraryStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "GuiBlock.h"
#include "LibraryFiles.h"
#include "LibraryFixture.h"
#include "RandomBytes.h"
#include "ReceiptTexts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using namespace qb::objectstore;
using qb::bench::randomBytes;

// Must be a whole multiple of kPerSave: the constructor's inner loop takes full batches, and its
// index would otherwise run past the end of the sizes. 10,000 by 500 makes 20 saves.
constexpr int kReceipts = 10'000;
constexpr int kPerSave = 500;
// 2^30 bytes over 10,000 files comes to about 107 KB a file on average.
constexpr qint64 kFileBytes = qint64(1) << 30;

// The directory is declared before the container, so it is destroyed after it: the library's
// reference to the open store goes first, then the files are deleted.
struct Library {
    QTemporaryDir dir;
    QString folder;
    std::shared_ptr<ModelContainer> container;

    Library()
    {
        folder = dir.filePath(QStringLiteral("Library"));
        auto opened = qb::core::LibraryStore::openContainer(folder, std::nullopt);
        if (!opened.ok())
            qFatal("%s", qPrintable(opened.error().description()));
        container = std::shared_ptr<ModelContainer>(std::move(*opened));
        // The fixed seed gives the same sizes, texts and bytes in each run. One generator serves
        // them in turn, so moving a call that draws from it changes the whole library after that
        // point.
        std::mt19937_64 rng(17);
        const std::vector<qsizetype> sizes = qb::bench::attachmentSizes(rng, kReceipts, kFileBytes);
        qb::bench::tillTexts();
        for (int saved = 0; saved < kReceipts; saved += kPerSave) {
            // A context for each batch lets its objects go after the save. At the average size a
            // batch holds about 54 MB of attachments, where one context for the whole library
            // would gather the full gigabyte.
            ModelContext context(*container);
            for (int i = saved; i < saved + kPerSave; ++i) {
                // 300 names over 10,000 receipts: each merchant has 33 or 34 of them.
                auto receipt = qb::bench::tillReceipt(rng, i, QStringLiteral("Merchant %1").arg(i % 300));
                context.insert(receipt);
                auto attachment = qb::core::ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"),
                                                                    QStringLiteral("scan %1.pdf").arg(i));
                attachment->setBlob(qb::core::AttachmentBlob::make(randomBytes(rng, sizes[std::size_t(i)])));
                receipt->setAttachments({attachment});
            }
            if (const StoreStatus status = context.save(); !status.ok())
                qFatal("%s", qPrintable(status.error().description()));
        }
        qb::bench::flushFileSystem(folder);
    }
};

// The iteration time is the fill's alone. The copy by cp and the unchanged run are timed beside it
// and reported as counters.
void BM_FolderOfCopiesFirstFillOf10kReceiptsWith1GBAgainstCp(benchmark::State& state)
{
    qb::bench::ensureApplication();
    Library library;
    const QString copies = library.dir.filePath(QStringLiteral("Copies"));
    const QString plain = library.dir.filePath(QStringLiteral("Plain"));
    const QString files = library.folder + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA");
    qb::foundation::Defaults defaults(library.dir.filePath(QStringLiteral("Settings.json")));
    auto environment = qb::ui::ReceiptFolderSync::Environment::standard();
    // The manifest lies in the temporary directory, which keeps the run away from the standard one
    // and gives a known path to delete before each fill.
    environment.manifestPath = library.dir.filePath(QStringLiteral("Support/ReceiptFolder.json"));
    qb::ui::ReceiptFolderSync sync(library.container, defaults, environment);

    double fillTotal = 0, cpTotal = 0, unchangedTotal = 0, longestBlock = 0;
    for (auto _ : state) {
        // Folder and manifest go together, so that the second iteration does not start from the
        // first one's record of files already copied.
        QDir(copies).removeRecursively();
        QFile::remove(environment.manifestPath);
        QDir().mkpath(copies);
        qb::bench::flushFileSystem(library.dir.path());

        // Counts the runs of this iteration: 1 ends the wait for the fill, 2 the wait for the
        // unchanged run. It is connected before the request, so a run that ends quickly is still
        // counted.
        int finished = 0;
        const auto connection =
            QObject::connect(&sync, &qb::ui::ReceiptFolderSync::runFinished, [&] { ++finished; });
        const auto fill = qb::bench::runUntil([&] { return finished == 1; }, [&] { sync.useFolder(copies); });
        // Each receipt has one attachment, so a full folder holds as many files as there are
        // receipts. The seconds in the message tell a fill that ran into runUntil's limit of a
        // minute from one that stopped early.
        if (sync.status().kind != qb::ui::ReceiptFolderSync::Status::Kind::done ||
            sync.status().files != kReceipts)
            state.SkipWithError(
                qPrintable(QStringLiteral("the folder was not filled: status %1, %2 files, %3 s")
                               .arg(int(sync.status().kind))
                               .arg(sync.status().files)
                               .arg(fill.seconds)));
        qb::bench::flushFileSystem(copies);
        const auto unchanged = qb::bench::runUntil([&] { return finished == 2; }, [&] { sync.updateNow(); });
        // The handler holds a reference to this iteration's counter, while sync outlives it: left
        // connected, a later run would write to a variable that is gone.
        QObject::disconnect(connection);

        QElapsedTimer timer;
        timer.start();
        QProcess cp;
        // The target must not exist yet: cp then makes it the copy itself, where an existing
        // folder would get the source as a subfolder. Hence its removal after each round.
        cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), files, plain});
        // -1 waits without a limit. This blocks the GUI thread, but outside runUntil, so it does
        // not count in longest_block_ms.
        if (!cp.waitForFinished(-1) || cp.exitCode() != 0)
            state.SkipWithError(cp.readAllStandardError().constData());
        const double cpSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        qb::bench::flushFileSystem(plain);
        QDir(plain).removeRecursively();

        state.SetIterationTime(fill.seconds);
        fillTotal += fill.seconds;
        cpTotal += cpSeconds;
        unchangedTotal += unchanged.seconds;
        longestBlock = std::max({longestBlock, fill.longestBlockMs, unchanged.longestBlockMs});
    }
    sync.stop();
    const double n = static_cast<double>(state.iterations());
    // Seconds are averages over the iterations, vs_cp is the ratio of the sums: fills of 6 and 8 s
    // against copies of 3 and 4 s give 14 / 7 = 2. The longest block stays a maximum, since an
    // average would hide a single bad one.
    state.counters["fill_s"] = fillTotal / n;
    state.counters["cp_s"] = cpTotal / n;
    state.counters["vs_cp"] = fillTotal / cpTotal;
    state.counters["unchanged_s"] = unchangedTotal / n;
    state.counters["longest_block_ms"] = longestBlock;
}
BENCHMARK(BM_FolderOfCopiesFirstFillOf10kReceiptsWith1GBAgainstCp)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

} // namespace
