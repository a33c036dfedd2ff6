// What a person waits for when a backup is made: a library of 10,000
// receipts with 1 GB of attachment files, backed up (store copied through
// SQLite's online backup, files copied, everything verified and flushed to
// disk), against plainly copying the same library folder with `cp -a`.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Storage/LibraryBackup.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "RandomBytes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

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
// About 100 KB each, 1 GB in all.
constexpr qsizetype kMeanFileSize = 100 * 1024;

void flush(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// The library, made once and removed when the benchmark ends.
struct Library {
    QTemporaryDir dir;
    QString folder;
    qint64 fileBytes = 0;

    Library()
    {
        folder = dir.filePath(QStringLiteral("Library"));
        QDir().mkpath(folder);
        auto container =
            ModelContainer::open(folder + QStringLiteral("/Library.store"), qb::core::SchemaV4::schema())
                .value();
        std::mt19937_64 rng(11);
        for (int saved = 0; saved < kReceipts; saved += kPerSave) {
            ModelContext context(*container);
            for (int i = saved; i < saved + kPerSave; ++i) {
                auto receipt = Receipt::make(Decimal(static_cast<long long>(rng() % 100000)) / Decimal(100),
                                             QStringLiteral("USD"));
                receipt->setMerchantName(QStringLiteral("Merchant %1").arg(i % 300));
                receipt->setPurchaseDate(Date(600'000'000.0 + static_cast<double>(rng() % 200'000'000)));
                context.insert(receipt);
                const qsizetype size =
                    kMeanFileSize - 10 * 1024 + static_cast<qsizetype>(rng() % (20 * 1024));
                fileBytes += size;
                auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"),
                                                          QStringLiteral("scan %1.pdf").arg(i));
                attachment->setBlob(AttachmentBlob::make(randomBytes(rng, size)));
                receipt->setAttachments({attachment});
            }
            if (const StoreStatus status = context.save(); !status.ok())
                qFatal("%s", qPrintable(status.error().description()));
        }
        // Closed, its log folded into the store, and on disk: both ways of
        // copying start from the same, settled folder.
        container.reset();
        flush(folder);
    }

    static Library& shared()
    {
        static Library library;
        return library;
    }
};

void BM_CreateBackupOf10kReceiptsWith1GB(benchmark::State& state)
{
    Library& library = Library::shared();
    const QString backups = library.dir.filePath(QStringLiteral("Backups"));
    for (auto _ : state) {
        const auto backup =
            LibraryBackup::createBackup(library.folder, backups, LibraryBackup::Kind::manual, Date::now());
        state.PauseTiming();
        if (!backup.ok())
            state.SkipWithError(qPrintable(backup.error().description()));
        else if (backup->info.receiptCount != kReceipts || backup->info.attachmentFileCount != kReceipts)
            state.SkipWithError("the backup's counts are wrong");
        QDir(backups).removeRecursively();
        flush(library.dir.path());
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(library.fileBytes) / 1e6;
}
BENCHMARK(BM_CreateBackupOf10kReceiptsWith1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// `cp -a` of the library folder; with `flushed`, followed by a flush of the
// file system as the backup does before it names its folder.
void copyWithCp(benchmark::State& state, bool flushed)
{
    Library& library = Library::shared();
    const QString target = library.dir.filePath(QStringLiteral("Copy"));
    for (auto _ : state) {
        QProcess cp;
        cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), library.folder, target});
        if (!cp.waitForFinished(-1) || cp.exitCode() != 0)
            state.SkipWithError(cp.readAllStandardError().constData());
        if (flushed)
            flush(target);
        state.PauseTiming();
        QDir(target).removeRecursively();
        flush(library.dir.path());
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(library.fileBytes) / 1e6;
}
void BM_CopyLibraryFolderWithCp(benchmark::State& state)
{
    copyWithCp(state, false);
}
BENCHMARK(BM_CopyLibraryFolderWithCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyLibraryFolderWithCpThenFlush(benchmark::State& state)
{
    copyWithCp(state, true);
}
BENCHMARK(BM_CopyLibraryFolderWithCpThenFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
