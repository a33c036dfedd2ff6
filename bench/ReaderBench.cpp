// What the library reader costs on a library of 100,000 receipts in three
// currencies and twenty books, with 200 recurring bills: the totals under
// the receipt list, the progress of every book, the month's bill checklist,
// and purging 10,000 receipts that have been in Recently Deleted too long,
// each with a file of its own.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/LibraryReader.h"
#include "QBCore/Reader/RecentlyDeleted.h"
#include "QBCore/Reader/RecurringBills.h"

#include <QTemporaryDir>

#include "ReceiptTexts.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace qb::objectstore;
using namespace qb::core;
using qb::foundation::Calendar;
using qb::foundation::Date;
using qb::foundation::Decimal;

namespace {

// The smaller counts pick from the front of the larger ones: receipts 0 to 9,999 are the expired
// ones, and merchants 0 to 199 the bills. kBills must stay below kMerchants, since the receipt
// loop divides by their difference to choose an everyday merchant.
constexpr int kReceipts = 100'000;
constexpr int kExpired = 10'000;
constexpr int kBills = 200;
constexpr int kMerchants = 2000;

// Now, for every benchmark: the library's dates lie around it.
Date now()
{
    // A fixed day instead of the clock keeps the stored dates, the month asked for and the purge
    // in step, whatever day the benchmarks run.
    static const Date fixed = Calendar::current().date(2026, 12, 16).value();
    return fixed;
}

// The store that the benchmarks below share, filled by the constructor in one go. The directory is
// declared before the container so that it is destroyed after it: the store is closed before its
// files are removed.
struct Library {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;

    Library()
    {
        const QStringList& texts = qb::bench::tillTexts();
        container =
            ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), SchemaV4::schema()).value();
        ModelContext context(*container);
        // The fixed seed gives the same sequence of draws on every run. One more draw in the loop
        // below would shift all the later ones and so change the data behind the figures.
        std::mt19937 rng(11);
        const Calendar calendar = Calendar::current();

        auto settings = LibrarySettings::make(RegionProfile::generic);
        settings->setBaseCurrencyCode(QStringLiteral("EUR"));
        context.insert(settings);

        std::vector<std::shared_ptr<Book>> books;
        for (int i = 0; i < 20; ++i) {
            auto book = Book::make(QStringLiteral("Book %1").arg(i), 2023 + i % 4);
            book->setTargetAmount(Decimal(5000 + 500 * i));
            if (i % 2)
                book->setTargetRuleRaw(QStringLiteral("electronicPaymentsOnly"));
            context.insert(book);
            books.push_back(book);
        }

        // Recurring bills, monthly, quarterly and yearly, and the many
        // merchants of everyday shopping.
        std::vector<std::shared_ptr<Merchant>> merchants;
        for (int i = 0; i < kMerchants; ++i) {
            auto merchant = Merchant::make(QStringLiteral("Merchant %1").arg(i));
            if (i < kBills) {
                // Ten is tested before four, so merchant 20 is yearly, not quarterly. The 200
                // bills come out as 20 yearly, 40 quarterly and 140 monthly.
                merchant->setRepeatMonths(i % 10 == 0 ? 12 : i % 4 == 0 ? 3 : 1);
                merchant->setRepeatsFrom(calendar.date(2022, 1 + i % 12, 1));
                if (i % 3 == 0)
                    merchant->setExpectedDay(5 + i % 20);
            }
            context.insert(merchant);
            merchants.push_back(merchant);
        }

        const QString currencies[] = {QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP")};
        const QString methods[] = {QStringLiteral("card"), QStringLiteral("cash"),
                                   QStringLiteral("bankTransfer"), QStringLiteral("unknown")};
        const QByteArray file(40 * 1024, 'x'); // kept in a file beside the store
        for (int i = 0; i < kReceipts; ++i) {
            auto receipt = Receipt::make(Decimal(static_cast<long long>(rng() % 100000)) / Decimal(100),
                                         currencies[rng() % 3]);
            // Five years back from now.
            receipt->setPurchaseDate(now().addingSeconds(-static_cast<double>(rng() % 158'000'000)));
            // The same texts come round again every `texts.size()` receipts; the index at the end
            // sets the repeats apart.
            receipt->setRecognizedText(texts[i % texts.size()] + QString::number(i));
            receipt->setPaymentMethodRaw(methods[rng() % 4]);
            context.insert(receipt);
            // One receipt in ten is a bill.
            const auto& merchant =
                i % 10 == 0 ? merchants[rng() % kBills] : merchants[kBills + rng() % (kMerchants - kBills)];
            // The name is set on each receipt, but the link to the merchant on about nine in ten,
            // so the readers also meet receipts that have a name and no merchant.
            receipt->setMerchantName(merchant->name());
            if (rng() % 10 != 0)
                receipt->setMerchant(merchant);
            if (rng() % 3 == 0)
                receipt->setBook(books[rng() % books.size()]);
            // These are the only receipts given a deletion date, 40 days before now(). The purge
            // benchmark compares its result with exactly this number.
            if (i < kExpired) {
                receipt->setDeletedAt(now().addingSeconds(-40 * 86400.0));
                auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"),
                                                          QStringLiteral("receipt %1.pdf").arg(i));
                context.insert(attachment);
                // The index makes the bytes of each file different, so no two attachments have
                // equal contents.
                attachment->setBlob(AttachmentBlob::make(file + QByteArray::number(i)));
                attachment->setReceipt(receipt);
            }
        }
        // Everything is saved at once here. If that fails the process ends, as figures from a
        // partly filled library would mean nothing.
        if (const StoreStatus saved = context.save(); !saved.ok())
            qFatal("%s", qPrintable(saved.error().description()));
        // Indexing still under way would otherwise compete with the first timed loop.
        container->waitForSearchIndexes();
    }

    static Library& shared()
    {
        // Built by the first benchmark that asks, ahead of its timed loop, and kept until the
        // process ends. A benchmark function may be entered several times while its iteration
        // count is being found, and this spares it a rebuild each time.
        static Library library;
        return library;
    }
};

void BM_TotalsByCurrency(benchmark::State& state)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    for (auto _ : state) {
        auto totals = LibraryReader::totals(ReceiptFilter(), context, Calendar::current());
        if (!totals || totals->byCurrency.size() != 3)
            state.SkipWithError("no totals in three currencies");
        state.counters["receipts"] = static_cast<double>(totals->count);
    }
}
BENCHMARK(BM_TotalsByCurrency)->Unit(benchmark::kMillisecond);

void BM_BookProgressOfAllBooks(benchmark::State& state)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    for (auto _ : state) {
        auto progress = LibraryReader::bookProgress(context, Calendar::current());
        if (!progress || progress->size() != 20)
            state.SkipWithError("not every book has its progress");
    }
}
BENCHMARK(BM_BookProgressOfAllBooks)->Unit(benchmark::kMillisecond);

void BM_BillChecklistOfTheMonth(benchmark::State& state)
{
    Library& library = Library::shared();
    ModelContext context(*library.container);
    for (auto _ : state) {
        auto checklist = RecurringBills::checklist(now(), context, now(), Calendar::current());
        // With 140 merchants repeating monthly since 2022, an empty list points to wrong data or a
        // failed reading, not to a quiet month.
        if (!checklist || checklist->lines.isEmpty())
            state.SkipWithError("no bills this month");
        state.counters["lines"] = static_cast<double>(checklist->lines.size());
        state.counters["missing"] = static_cast<double>(checklist->missingCount());
    }
}
BENCHMARK(BM_BillChecklistOfTheMonth)->Unit(benchmark::kMillisecond);

// Last in this file, and once: it deletes what it measures.
void BM_PurgeTenThousandExpiredReceipts(benchmark::State& state)
{
    Library& library = Library::shared();
    for (auto _ : state) {
        // Made inside the loop, so setting up and destroying the context is part of the time,
        // unlike in the benchmarks above.
        ModelContext context(*library.container);
        auto purged = RecentlyDeleted::purgeExpired(context, now(), nullptr);
        if (!purged || *purged != kExpired)
            state.SkipWithError("the expired receipts were not all purged");
    }
}
// A second iteration would find nothing left to purge and fail the check for 10,000.
BENCHMARK(BM_PurgeTenThousandExpiredReceipts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
