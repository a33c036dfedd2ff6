// The in-memory order of the receipt list: a keyed ordering applied twice,
// first by the then-by's key and then by the sort's own key.

#include "ReceiptSort.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Transfer/PaymentCards.h"

#include "Platform/Foundation/Text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace qb::core {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;

namespace {

using Receipts = QList<std::shared_ptr<Receipt>>;

template <typename Key>
struct Keyed {
    qsizetype position;
    std::optional<Key> key;
    std::shared_ptr<Receipt> receipt;
};

// Orders `receipts` by `keyOf` (computed once per receipt) and `compare`
// (negative when its first key goes first in this pass). Receipts without a
// key go last in every direction; the input position settles every tie, so
// the result does not depend on the stability of the sort.
template <typename Key, typename KeyOf, typename Compare>
Receipts keyedOrder(const Receipts& receipts, KeyOf keyOf, Compare compare)
{
    std::vector<Keyed<Key>> elements;
    elements.reserve(static_cast<std::size_t>(receipts.size()));
    for (qsizetype i = 0; i < receipts.size(); ++i)
        elements.push_back({i, keyOf(*receipts[i]), receipts[i]});
    std::sort(elements.begin(), elements.end(), [&](const Keyed<Key>& a, const Keyed<Key>& b) {
        if (a.key.has_value() != b.key.has_value())
            return a.key.has_value();
        if (a.key) {
            const int c = compare(*a.key, *b.key);
            if (c != 0)
                return c < 0;
        }
        return a.position < b.position;
    });
    Receipts ordered;
    ordered.reserve(receipts.size());
    for (Keyed<Key>& element : elements)
        ordered.push_back(std::move(element.receipt));
    return ordered;
}

int directed(int comparison, bool ascending)
{
    return ascending ? comparison : -comparison;
}

int compareDates(Date a, Date b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A text key; an empty text is no key.
std::optional<QString> textKey(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

template <typename Related>
std::optional<QString> nameOf(const std::shared_ptr<Related>& related)
{
    if (!related)
        return std::nullopt;
    return textKey(related->name());
}

Receipts byText(const Receipts& receipts, std::optional<QString> (*keyOf)(const Receipt&), bool ascending)
{
    return keyedOrder<QString>(receipts, keyOf, [ascending](const QString& a, const QString& b) {
        return directed(foundation::text::localizedStandardCompare(a, b), ascending);
    });
}

Receipts byDate(const Receipts& receipts, std::optional<Date> (*keyOf)(const Receipt&), bool ascending)
{
    return keyedOrder<Date>(receipts, keyOf,
                            [ascending](Date a, Date b) { return directed(compareDates(a, b), ascending); });
}

Receipts byAmount(const Receipts& receipts, std::optional<Decimal> (*keyOf)(const Receipt&), bool ascending)
{
    return keyedOrder<Decimal>(receipts, keyOf, [ascending](const Decimal& a, const Decimal& b) {
        return directed(Decimal::compareTotal(a, b), ascending);
    });
}

Receipts byDay(const Receipts& receipts, const Calendar& calendar, bool ascending)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    return keyedOrder<Date>(
        receipts, [&](const Receipt& r) { return std::optional(gregorian.startOfDay(r.effectiveDate())); },
        [ascending](Date a, Date b) { return directed(compareDates(a, b), ascending); });
}

std::optional<QString> merchantKey(const Receipt& r)
{
    return textKey(r.merchantName());
}

std::optional<QString> categoryKey(const Receipt& r)
{
    return nameOf(r.category());
}

std::optional<Decimal> totalKey(const Receipt& r)
{
    return r.total();
}

// The first of the tag names in localized standard order.
std::optional<QString> tagsKey(const Receipt& r)
{
    std::optional<QString> first;
    for (const auto& tag : r.tags()) {
        const QString name = tag->name();
        if (!first || foundation::text::localizedStandardCompare(name, *first) < 0)
            first = name;
    }
    return first ? textKey(first) : std::nullopt;
}

// The file name of the attachment with the lowest sortOrder, then the
// earliest createdAt, then the first in the relationship.
std::optional<QString> fileNameKey(const Receipt& r)
{
    std::shared_ptr<ReceiptAttachment> first;
    for (const auto& attachment : r.attachments()) {
        if (!first || attachment->sortOrder() < first->sortOrder() ||
            (attachment->sortOrder() == first->sortOrder() && attachment->createdAt() < first->createdAt()))
            first = attachment;
    }
    return first ? textKey(first->originalFilename()) : std::nullopt;
}

std::optional<Decimal> taxKey(const Receipt& r)
{
    const Decimal tax = r.taxAmount();
    if (tax.isZero())
        return std::nullopt;
    return tax;
}

struct CardKey {
    int rank;
    QString label;
};

// Named cards, then other card payments by their digits, then cash, bank
// transfers and other payments, then unknown methods; under reversal the
// first and third groups trade places and labels run backwards.
CardKey cardKey(const Receipt& r, const QHash<QString, QString>& cardNames, bool reversed)
{
    const QString method = r.paymentMethodRaw();
    if (method == foundation::rawValue(PaymentMethod::card)) {
        const std::optional<QString> digits = PaymentCards::lastFour(r.cardLastFour());
        if (digits) {
            const auto name = cardNames.constFind(*digits);
            if (name != cardNames.constEnd())
                return {reversed ? 2 : 0, *name};
        }
        return {1, digits.value_or(QString())};
    }
    if (method == foundation::rawValue(PaymentMethod::cash) ||
        method == foundation::rawValue(PaymentMethod::bankTransfer) ||
        method == foundation::rawValue(PaymentMethod::other))
        return {reversed ? 0 : 2, method};
    return {3, QString()};
}

Receipts byCard(const Receipts& receipts, const QHash<QString, QString>& cardNames, bool reversed)
{
    return keyedOrder<CardKey>(
        receipts, [&](const Receipt& r) { return std::optional(cardKey(r, cardNames, reversed)); },
        [reversed](const CardKey& a, const CardKey& b) {
            if (a.rank != b.rank)
                return a.rank < b.rank ? -1 : 1;
            return directed(foundation::text::localizedStandardCompare(a.label, b.label), !reversed);
        });
}

Receipts thenByPass(const Receipts& receipts, ReceiptThenBy thenBy)
{
    switch (thenBy) {
    case ReceiptThenBy::dateNewest:
        return receipts;
    case ReceiptThenBy::dateOldest:
        return byDate(
            receipts, [](const Receipt& r) { return std::optional(r.effectiveDate()); }, true);
    case ReceiptThenBy::merchant:
        return byText(receipts, merchantKey, true);
    case ReceiptThenBy::amountHighest:
        return byAmount(receipts, totalKey, false);
    case ReceiptThenBy::amountLowest:
        return byAmount(receipts, totalKey, true);
    case ReceiptThenBy::category:
        return byText(receipts, categoryKey, true);
    }
    return receipts;
}

// `thenByApplied`: the store order alone is already the order of the store
// sorts, so they are ordered again only after a then-by pass.
Receipts sortPass(const Receipts& receipts, ReceiptSort sort, bool thenByApplied, bool reversed,
                  const QHash<QString, QString>& cardNames, const Calendar& calendar)
{
    const bool ascending = !reversed;
    switch (sort) {
    case ReceiptSort::dateNewest:
        return thenByApplied ? byDay(receipts, calendar, false) : receipts;
    case ReceiptSort::dateOldest:
        return thenByApplied ? byDay(receipts, calendar, true) : receipts;
    case ReceiptSort::merchant:
        return thenByApplied ? byText(receipts, merchantKey, true) : receipts;
    case ReceiptSort::merchantDescending:
        return thenByApplied ? byText(receipts, merchantKey, false) : receipts;
    case ReceiptSort::totalHighest:
        return thenByApplied ? byAmount(receipts, totalKey, false) : receipts;
    case ReceiptSort::totalLowest:
        return thenByApplied ? byAmount(receipts, totalKey, true) : receipts;
    case ReceiptSort::added:
    case ReceiptSort::addedOldest:
    case ReceiptSort::customField:
        return receipts;
    case ReceiptSort::returnBy:
        return byDate(
            receipts, [](const Receipt& r) { return r.returnBy(); }, ascending);
    case ReceiptSort::payBy:
        return byDate(
            receipts, [](const Receipt& r) { return r.payBy(); }, ascending);
    case ReceiptSort::warrantyUntil:
        return byDate(
            receipts, [](const Receipt& r) { return r.warrantyUntil(); }, ascending);
    case ReceiptSort::card:
        return byCard(receipts, cardNames, reversed);
    case ReceiptSort::notes:
        return byText(
            receipts, [](const Receipt& r) { return textKey(r.notes()); }, ascending);
    case ReceiptSort::category:
        return byText(receipts, categoryKey, ascending);
    case ReceiptSort::book:
        return byText(
            receipts, [](const Receipt& r) { return nameOf(r.book()); }, ascending);
    case ReceiptSort::documentType:
        return byText(
            receipts, [](const Receipt& r) { return nameOf(r.documentType()); }, ascending);
    case ReceiptSort::tax:
        return byAmount(receipts, taxKey, reversed);
    case ReceiptSort::tags:
        return byText(receipts, tagsKey, ascending);
    case ReceiptSort::fileName:
        return byText(receipts, fileNameKey, ascending);
    }
    return receipts;
}

} // namespace

Receipts orderInMemory(const Receipts& receipts, const QHash<QString, QString>& cardNames,
                       ReceiptThenBy thenBy, bool reversed, ReceiptSort sort, const Calendar& calendar)
{
    Q_ASSERT(std::none_of(receipts.begin(), receipts.end(), [](const auto& r) { return !r; }));
    const bool effectiveReversal = reversed && sortsInMemory(sort);
    const bool thenByApplies = isEffective(thenBy, sort);
    const Receipts afterThenBy = thenByApplies ? thenByPass(receipts, thenBy) : receipts;
    return sortPass(afterThenBy, sort, thenByApplies, effectiveReversal, cardNames, calendar);
}

} // namespace qb::core
