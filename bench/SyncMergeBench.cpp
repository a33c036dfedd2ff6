// What the duplicate-merge pass costs after sync on a library of 100,000
// receipts with recognised texts, half of them imported from another
// library, into which 1,000 duplicate groups were injected: imported
// receipts brought in twice, receipts sharing an id, and tags, merchants,
// categories and folders made on two Macs. Each run works on a fresh
// context over the saved store and is thrown away unsaved.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Transfer/SyncMerge.h"

#include <QTemporaryDir>

#include "ReceiptTexts.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace qb::objectstore;
using namespace qb::core;
using qb::foundation::Date;
using qb::foundation::Decimal;

namespace {

constexpr int kReceipts = 100'000;
constexpr int kImportedGroups = 700; // receipts imported twice
constexpr int kSharedIDGroups = 100; // receipts sharing one id
constexpr int kTagGroups = 100;
constexpr int kMerchantGroups = 50;
constexpr int kCategoryGroups = 25;
constexpr int kFolderGroups = 25;
constexpr qint64 kDuplicates =
    kImportedGroups + kSharedIDGroups + kTagGroups + kMerchantGroups + kCategoryGroups + kFolderGroups;

struct Library {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;

    Library()
    {
        const QStringList& texts = qb::bench::tillTexts();
        container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), SchemaV4::schema()).value();
        ModelContext context(*container);
        std::mt19937 rng(21);
        const Date base(790'000'000.0);
        context.insert(LibrarySettings::make(RegionProfile::unitedStates));

        QList<std::shared_ptr<ReceiptCategory>> categories;
        for (int i = 0; i < 40 + kCategoryGroups; ++i) {
            // The last ones repeat the names of the first: made on another Mac.
            const int name = i < 40 ? i : i - 40;
            auto category = ReceiptCategory::make(QStringLiteral("Category %1").arg(name),
                                                  QStringLiteral("tag"), QStringLiteral("#8E8E93"));
            context.insert(category);
            categories.append(category);
        }
        QList<std::shared_ptr<ReceiptTag>> tags;
        for (int i = 0; i < 300 + kTagGroups; ++i) {
            auto tag = ReceiptTag::make(QStringLiteral("Tag %1").arg(i < 300 ? i : i - 300));
            context.insert(tag);
            tags.append(tag);
        }
        QList<std::shared_ptr<Merchant>> merchants;
        for (int i = 0; i < 2000 + kMerchantGroups; ++i) {
            auto merchant = Merchant::make(QStringLiteral("Merchant %1").arg(i < 2000 ? i : i - 2000));
            context.insert(merchant);
            merchants.append(merchant);
        }
        QList<std::shared_ptr<Folder>> folders;
        for (int i = 0; i < 100 + kFolderGroups; ++i) {
            auto folder = Folder::make(QStringLiteral("Folder %1").arg(i));
            folder->setSourceID(QStringLiteral("folder-%1").arg(i < 100 ? i : i - 100));
            context.insert(folder);
            folders.append(folder);
        }
        QList<std::shared_ptr<Book>> books;
        for (int i = 0; i < 10; ++i) {
            auto book = Book::make(QStringLiteral("Book %1").arg(i), 2020 + i);
            context.insert(book);
            books.append(book);
        }

        // Plain receipts first, then the injected copies, so the receipt
        // count is exactly kReceipts.
        const int plain = kReceipts - kImportedGroups - kSharedIDGroups;
        QList<std::shared_ptr<Receipt>> receipts;
        receipts.reserve(kReceipts);
        auto makeReceipt = [&](int i) {
            auto receipt =
                Receipt::make(Decimal(static_cast<int>(rng() % 50000)) / Decimal(100), QStringLiteral("USD"));
            receipt->setMerchantName(QStringLiteral("Merchant %1").arg(i % 2000));
            receipt->setPurchaseDate(base.addingSeconds(static_cast<double>(i) * 600.0));
            receipt->setRecognizedText(texts[i % texts.size()]);
            context.insert(receipt);
            receipt->setCategory(categories[i % categories.size()]);
            receipt->setMerchant(merchants[i % merchants.size()]);
            receipt->setBook(books[i % books.size()]);
            receipt->setTags({tags[i % tags.size()]});
            if (i % 7 == 0)
                receipt->setFolders({folders[i % folders.size()]});
            if (i % 2 == 0) {
                receipt->setLegacyID(QStringLiteral("legacy-%1").arg(i));
                receipt->setImportedAt(base);
            }
            return receipt;
        };
        for (int i = 0; i < plain; ++i)
            receipts.append(makeReceipt(i));
        for (int g = 0; g < kImportedGroups; ++g) {
            // A copy of an imported receipt, brought in again a day later.
            const auto& original = receipts[2 * g];
            auto copy = Receipt::make(original->total(), QStringLiteral("USD"));
            context.insert(copy);
            copy->setLegacyID(original->legacyID());
            copy->setPurchaseDate(original->purchaseDate());
            copy->setImportedAt(base.addingSeconds(86400.0));
            copy->setRecognizedText(texts[g % texts.size()]);
            copy->setTags({tags[g % tags.size()]});
        }
        for (int g = 0; g < kSharedIDGroups; ++g) {
            // The same receipt mirrored twice under one id, the later import
            // the copy.
            auto copy = makeReceipt(plain + g);
            copy->setId(receipts[2000 + 2 * g]->id());
            copy->setImportedAt(base.addingSeconds(3600.0));
        }
        if (const StoreStatus saved = context.save(); !saved.ok())
            qFatal("%s", qPrintable(saved.error().description()));
        container->waitForSearchIndexes();
    }

    static Library& shared()
    {
        static Library library;
        return library;
    }
};

void BM_MergeDuplicatesAfterSync(benchmark::State& state)
{
    Library& library = Library::shared();
    for (auto _ : state) {
        ModelContext context(*library.container);
        auto removed = SyncMerge::mergeDuplicates(context);
        if (!removed || *removed != kDuplicates)
            state.SkipWithError("the pass did not remove the injected duplicates");
        state.counters["removed"] = removed ? static_cast<double>(*removed) : 0.0;
        state.PauseTiming();
        context.rollback();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeDuplicatesAfterSync)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
