#include "InsightsReader.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QHash>

#include <utility>

namespace qb::core {

using objectstore::FetchDescriptor;
using objectstore::StoreResult;

namespace {

// The receipt's fields a fact copies, read as values: a library of a
// hundred thousand receipts makes no object of any of them.
const QStringList factFields{QStringLiteral("id"),           QStringLiteral("purchaseDate"),
                             QStringLiteral("createdAt"),    QStringLiteral("total"),
                             QStringLiteral("currencyCode"), QStringLiteral("paymentMethodRaw"),
                             QStringLiteral("isBusiness"),   QStringLiteral("reviewStateRaw"),
                             QStringLiteral("merchantName"), QStringLiteral("category"),
                             QStringLiteral("book")};

// What ReceiptFact::of makes of a receipt with these stored values, its
// category and book found by their keys among `categories` and `books`.
// Each value is read from its column in its own type.
ReceiptFact factOf(const objectstore::FieldRow& row,
                   const QHash<qint64, ReceiptFact::CategoryInfo>& categories,
                   const QHash<qint64, ReceiptFact::BookInfo>& books)
{
    ReceiptFact fact;
    if (auto id = row.uuid(0))
        fact.id = *id;
    const std::optional<foundation::Date> purchased = row.date(1);
    if (purchased)
        fact.date = *purchased;
    else if (const auto created = row.date(2))
        fact.date = *created;
    fact.isDated = purchased.has_value();
    if (auto total = row.decimal(3))
        fact.total = *total;
    std::optional<QString> code = row.text(4);
    fact.currencyCode = code ? std::move(*code) : QStringLiteral("USD");
    if (const auto method = row.text(5))
        fact.paymentMethod = foundation::fromRaw<PaymentMethod>(*method).value_or(PaymentMethod::unknown);
    if (const auto business = row.boolean(6))
        fact.isBusiness = *business;
    if (const auto review = row.integer(7))
        fact.needsReview = *review == foundation::rawValue(ReviewState::needsReview);
    fact.merchantName = row.text(8);
    if (const auto category = row.relatedKey(9)) {
        if (const auto found = categories.constFind(*category); found != categories.constEnd())
            fact.category = *found;
    }
    if (const auto book = row.relatedKey(10)) {
        if (const auto found = books.constFind(*book); found != books.constEnd())
            fact.book = *found;
    }
    return fact;
}

} // namespace

InsightsReader::InsightsReader(std::shared_ptr<objectstore::ModelContainer> container)
    : container_(std::move(container))
    , context_(std::make_unique<objectstore::ModelContext>(*container_))
{
    context_->setAutosaveEnabled(false);
}

InsightsReader::~InsightsReader() = default;

void InsightsReader::interrupt()
{
    context_->interrupt();
}

StoreResult<InsightsSnapshot> InsightsReader::snapshot(const ReceiptFilter& filter)
{
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    // Categories and books are few: every one is read first, once, so that
    // each receipt's fact is whole as its row is read.
    QHash<qint64, ReceiptFact::CategoryInfo> categories;
    auto allCategories = context_->fetch<ReceiptCategory>(FetchDescriptor::of<ReceiptCategory>());
    if (!allCategories.ok())
        return allCategories.error();
    for (const auto& category : *allCategories)
        categories.insert(category->persistentModelID().primaryKey,
                          ReceiptFact::CategoryInfo{category->id(), category->name(), category->symbolName(),
                                                    category->colorHex(), category->taxLine(),
                                                    category->deductiblePercent()});
    QHash<qint64, ReceiptFact::BookInfo> books;
    auto allBooks = context_->fetch<Book>(FetchDescriptor::of<Book>());
    if (!allBooks.ok())
        return allBooks.error();
    for (const auto& book : *allBooks)
        books.insert(book->persistentModelID().primaryKey, ReceiptFact::BookInfo{book->id(), book->name()});

    // Each receipt's values become its fact as they are read (through the
    // index that carries them).
    InsightsSnapshot snapshot;
    FetchDescriptor descriptor = FetchDescriptor::of<Receipt>(ReceiptPredicates::predicate(filter, calendar));
    descriptor.readsCarriedFields = true;
    // Room for every receipt the library holds, counted cheaply without the
    // filter's test (a search would cost its own time again): a long read
    // then never grows its list; the room a short one leaves is given back.
    if (auto count = context_->fetchCount(FetchDescriptor::of<Receipt>()); count.ok())
        snapshot.facts.reserve(static_cast<qsizetype>(*count));
    const objectstore::StoreStatus read =
        context_->visitFieldRows(descriptor, factFields, [&](const objectstore::FieldRow& row) {
            snapshot.facts.append(factOf(row, categories, books));
        });
    if (!read.ok())
        return read.error();
    if (snapshot.facts.size() < snapshot.facts.capacity() / 2)
        snapshot.facts.squeeze();

    auto settings = LibrarySettings::current(*context_, RegionProfile::unitedStates);
    if (!settings.ok())
        return settings.error();
    snapshot.baseCurrencyCode = (*settings)->baseCurrencyCode();
    // A settings row made for a library without one stays unsaved.
    context_->rollback();
    return snapshot;
}

} // namespace qb::core
