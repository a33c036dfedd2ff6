// What a person waits for when a backup is made: a library of 10,000
// receipts (about 2 KB of recognised text each, a small thumbnail in the row)
// with 1 GB of attachment files of the sizes scans and photos have, backed
// up (store copied through SQLite's online backup, files copied, everything
// verified and flushed to disk), against plainly copying the same library
// folder with `cp -a`, and with `cp -a` followed by `sync`. The counters give
// the three times in seconds and the backup's time as a multiple of each.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Storage/LibraryBackup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "LibraryFiles.h"
#include "RandomBytes.h"
#include "ReceiptTexts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

using namespace qb::objectstore;
using qb::core::AttachmentBlob;
using qb::core::Receipt;
using qb::core::ReceiptAttachment;
namespace LibraryBackup = qb::core::LibraryBackup;
using qb::foundation::Date;
using qb::foundation::Decimal;

namespace {

using qb::bench::randomBytes;

constexpr int kReceipts = 10'000;
constexpr int kPerSave = 500;
constexpr qint64 kFileBytes = qint64(1) << 30;

// The library, made once and removed when the benchmark ends.
struct Library {
    QTemporaryDir dir;
    QString folder;
    qint64 fileBytes = 0;
    qsizetype largestFile = 0;

    Library()
    {
        folder = dir.filePath(QStringLiteral("Library"));
        QDir().mkpath(folder);
        auto container =
            ModelContainer::open(folder + QStringLiteral("/Library.store"), qb::core::SchemaV4::schema())
                .value();
        std::mt19937_64 rng(11);
        const std::vector<qsizetype> sizes = qb::bench::attachmentSizes(rng, kReceipts, kFileBytes);
        qb::bench::tillTexts(); // made before the timing
        for (int saved = 0; saved < kReceipts; saved += kPerSave) {
            ModelContext context(*container);
            for (int i = saved; i < saved + kPerSave; ++i) {
                auto receipt = qb::bench::tillReceipt(rng, i, QStringLiteral("Merchant %1").arg(i % 300));
                context.insert(receipt);
                const qsizetype size = sizes[static_cast<std::size_t>(i)];
                fileBytes += size;
                largestFile = std::max(largestFile, size);
                auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"),
                                                          QStringLiteral("scan %1.pdf").arg(i));
                attachment->setThumbnail(randomBytes(rng, 6 * 1024));
                attachment->setBlob(AttachmentBlob::make(randomBytes(rng, size)));
                receipt->setAttachments({attachment});
            }
            if (const StoreStatus status = context.save(); !status.ok())
                qFatal("%s", qPrintable(status.error().description()));
        }
        // Closed, its log folded into the store, and on disk: every way of
        // copying starts from the same, settled folder.
        container.reset();
        qb::bench::flushFileSystem(folder);
    }

    static Library& shared()
    {
        static Library library;
        return library;
    }
};

// Runs `copy`, then removes what it made and settles the disk, outside the
// time taken; answers the seconds `copy` took.
template <typename Copy>
double timed(const QString& made, const QString& parent, Copy&& copy)
{
    QElapsedTimer timer;
    timer.start();
    copy();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    QDir(made).removeRecursively();
    qb::bench::flushFileSystem(parent);
    return seconds;
}

void BM_BackupOf10kReceiptsWith1GBAgainstCp(benchmark::State& state)
{
    Library& library = Library::shared();
    const QString backups = library.dir.filePath(QStringLiteral("Backups"));
    const QString copy = library.dir.filePath(QStringLiteral("Copy"));
    const auto cp = [&](bool thenSync) {
        QProcess process;
        process.start(QStringLiteral("cp"), {QStringLiteral("-a"), library.folder, copy});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            state.SkipWithError(process.readAllStandardError().constData());
        if (thenSync)
            qb::bench::flushFileSystem(copy);
    };
    double backupTotal = 0;
    double cpTotal = 0;
    double cpSyncTotal = 0;
    for (auto _ : state) {
        const double backup = timed(backups, library.dir.path(), [&] {
            const auto made = LibraryBackup::createBackup(library.folder, backups,
                                                          LibraryBackup::Kind::manual, Date::now());
            if (!made.ok())
                state.SkipWithError(qPrintable(made.error().description()));
            else if (made->info.receiptCount != kReceipts || made->info.attachmentFileCount != kReceipts)
                state.SkipWithError("the backup's counts are wrong");
        });
        const double plain = timed(copy, library.dir.path(), [&] { cp(false); });
        const double synced = timed(copy, library.dir.path(), [&] { cp(true); });
        state.SetIterationTime(backup);
        backupTotal += backup;
        cpTotal += plain;
        cpSyncTotal += synced;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(library.fileBytes) / 1e6;
    state.counters["largest_MB"] = static_cast<double>(library.largestFile) / 1e6;
    state.counters["backup_s"] = backupTotal / n;
    state.counters["cp_s"] = cpTotal / n;
    state.counters["cp_sync_s"] = cpSyncTotal / n;
    state.counters["vs_cp"] = backupTotal / cpTotal;
    state.counters["vs_cp_sync"] = backupTotal / cpSyncTotal;
}
BENCHMARK(BM_BackupOf10kReceiptsWith1GBAgainstCp)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
