// What a person waits for when moving a large batch to another library: 5,000
// receipts, each with a 50 KB file, copied into an empty library (vocabulary
// matched or made, every file's bytes copied) and the target saved.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Transfer/LibraryTransfer.h"

#include <QDir>
#include <QTemporaryDir>

#include "RandomBytes.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

using namespace qb::objectstore;
using qb::core::AttachmentBlob;
using qb::core::Book;
using qb::core::CustomField;
using qb::core::CustomFieldKind;
using qb::core::CustomFieldValue;
using qb::core::Receipt;
using qb::core::ReceiptAttachment;
using qb::core::ReceiptCategory;
using qb::core::ReceiptTag;
namespace LibraryTransfer = qb::core::LibraryTransfer;
using qb::foundation::Date;
using qb::foundation::Decimal;

namespace {

using qb::bench::randomBytes;

constexpr int kReceipts = 5'000;
// Must divide kReceipts evenly, because each pass of the filling loop adds a full batch: 5,000 by
// 500 makes ten saves, while 600 would make nine and leave 5,400 receipts, failing the checks
// against kReceipts.
constexpr int kPerSave = 500;
constexpr qsizetype kFileSize = 50 * 1024;

// The source library, made once.
struct Source {
    // Declared before the container, so it is destroyed after it: the store is let go before its
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;

    Source()
    {
        container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), qb::core::SchemaV4::schema())
                .value();
        // The fixed seed repeats the same sequence of draws on every run, so figures from
        // different runs compare like with like. Adding or reordering a draw changes the data
        // after it.
        std::mt19937_64 rng(7);
        ModelContext context(*container);
        QList<std::shared_ptr<ReceiptCategory>> categories;
        for (int i = 0; i < 20; ++i) {
            categories.append(ReceiptCategory::make(QStringLiteral("Category %1").arg(i),
                                                    QStringLiteral("tag"), QStringLiteral("#888888")));
            context.insert(categories.last());
        }
        QList<std::shared_ptr<Book>> books;
        for (int i = 0; i < 5; ++i) {
            books.append(Book::make(QStringLiteral("%1").arg(2020 + i), 2020 + i));
            context.insert(books.last());
        }
        QList<std::shared_ptr<ReceiptTag>> tags;
        for (int i = 0; i < 10; ++i) {
            tags.append(ReceiptTag::make(QStringLiteral("Tag %1").arg(i)));
            context.insert(tags.last());
        }
        auto project = CustomField::make(QStringLiteral("Project"), CustomFieldKind::choice);
        context.insert(project);

        // Saving per batch keeps the unsaved changes to 500 receipts and their files, about 26 MB,
        // instead of the whole library at once. The inner index runs on across batches, so legacy
        // ids and file names do not repeat.
        for (int saved = 0; saved < kReceipts; saved += kPerSave) {
            for (int i = saved; i < saved + kPerSave; ++i) {
                // Whole cents from 0 to 99,999 divided as decimals: a draw of 12345 gives exactly
                // 123.45.
                auto receipt = Receipt::make(Decimal(static_cast<long long>(rng() % 100000)) / Decimal(100),
                                             QStringLiteral("EUR"));
                receipt->setMerchantName(QStringLiteral("Merchant %1").arg(i % 300));
                receipt->setPurchaseDate(Date(600'000'000.0 + static_cast<double>(rng() % 200'000'000)));
                receipt->setLegacyID(QStringLiteral("legacy-%1").arg(i));
                context.insert(receipt);
                receipt->setCategory(categories[i % categories.size()]);
                receipt->setBook(books[i % books.size()]);
                // With ten tags the two picks always differ, as an offset of 3 never wraps back to
                // the same one: receipt 8 gets tags 8 and 1.
                receipt->setTags({tags[i % tags.size()], tags[(i + 3) % tags.size()]});
                auto value = CustomFieldValue::make();
                value->setText(QStringLiteral("P%1").arg(i % 40));
                context.insert(value);
                value->setField(project);
                value->setReceipt(receipt);
                auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"),
                                                          QStringLiteral("scan %1.pdf").arg(i));
                context.insert(attachment);
                // One blob of its own for every receipt, which is what lets the benchmark check
                // the copied files by comparing their count with kReceipts.
                auto blob = AttachmentBlob::make(randomBytes(rng, kFileSize));
                context.insert(blob);
                attachment->setBlob(blob);
                attachment->setReceipt(receipt);
            }
            // A failed save ends the process, so a partly filled source is never measured.
            if (const StoreStatus status = context.save(); !status.ok())
                qFatal("%s", qPrintable(status.error().description()));
        }
    }

    static Source& shared()
    {
        // Built on the first call and kept until the program exits. The benchmark makes that call
        // before its loop, so filling the source is not timed.
        static Source source;
        return source;
    }
};

// Reading the sources (with their files), the transfer and the target's save.
void BM_TransferOf5kReceiptsWithFiles(benchmark::State& state)
{
    Source& source = Source::shared();
    // Kept past each timed part, so that removing a target is not timed.
    std::unique_ptr<ModelContainer> target;
    std::unique_ptr<QTemporaryDir> targetDir;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous container has to go before its folder does, and assigning targetDir on the
        // next line removes that folder. On the first pass both are still null.
        target.reset();
        targetDir = std::make_unique<QTemporaryDir>();
        target = ModelContainer::open(targetDir->filePath(QStringLiteral("Library.store")),
                                      qb::core::SchemaV4::schema())
                     .value();
        state.ResumeTiming();
        {
            // Both contexts and the fetched receipts live in this block, so tearing them down
            // counts towards the measured time.
            ModelContext reader(*source.container);
            FetchDescriptor all = FetchDescriptor::of<Receipt>();
            // Asks for these relationships along with the receipts, rather than one receipt at a
            // time as the copy reaches them. The source puts no receipt in a folder, so that path
            // finds nothing here.
            all.relationshipKeyPathsForPrefetching = {QStringLiteral("attachments"),
                                                      QStringLiteral("customValues"), QStringLiteral("tags"),
                                                      QStringLiteral("folders")};
            auto receipts = reader.fetch<Receipt>(all);
            if (!receipts) {
                state.SkipWithError(qPrintable(receipts.error().description()));
                break;
            }
            ModelContext context(*target);
            auto report =
                LibraryTransfer::copyReceipts(*receipts, context, nullptr, std::nullopt, Date::now());
            if (!report || report->copied.size() != kReceipts) {
                state.SkipWithError("the transfer did not copy every receipt");
                break;
            }
            if (const StoreStatus status = context.save(); !status.ok()) {
                state.SkipWithError(qPrintable(status.error().description()));
                break;
            }
        }
        state.PauseTiming();
        {
            // A fresh context, made after the copying one is gone, counts what the target holds.
            // It compares the number of blobs only, not their sizes or bytes.
            ModelContext check(*target);
            const auto files = check.fetchCount(FetchDescriptor::of<AttachmentBlob>());
            if (!files || *files != kReceipts)
                state.SkipWithError("the target does not hold every file");
        }
        state.ResumeTiming();
    }
    // A fixed amount per transfer, not a rate: 5,000 files of 51,200 bytes give 256.
    state.counters["MB"] = static_cast<double>(kReceipts) * static_cast<double>(kFileSize) / 1e6;
}
// Wall-clock time includes waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_TransferOf5kReceiptsWithFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
