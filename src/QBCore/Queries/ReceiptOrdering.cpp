// The in-memory order of the receipt list: a keyed ordering applied twice,
// first by the then-by's key and then by the sort's own key, over the few
// fields of each receipt that the keys read.

#include "ReceiptSort.h"
#include "ReceiptSortFields.h"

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
using Fields = ReceiptSortFields;
using Rows = std::vector<ReceiptSortFields>;
// An order of rows: their positions, first first.
using Order = std::vector<qsizetype>;

namespace {

template <typename Key>
struct Keyed {
    qsizetype place;
    std::optional<Key> key;
    qsizetype row;
};

// `order` ordered by `keyOf` (computed once per row) and `compare`
// (negative when its first key goes first in this pass). Rows without a key
// go last in every direction; the place in `order` settles every tie, so the
// result does not depend on the stability of the sort.
template <typename Key, typename KeyOf, typename Compare>
Order keyedOrder(const Rows& rows, const Order& order, KeyOf keyOf, Compare compare)
{
    std::vector<Keyed<Key>> elements;
    elements.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        elements.push_back(
            {static_cast<qsizetype>(i), keyOf(rows[static_cast<std::size_t>(order[i])]), order[i]});
    std::sort(elements.begin(), elements.end(), [&](const Keyed<Key>& a, const Keyed<Key>& b) {
        if (a.key.has_value() != b.key.has_value())
            return a.key.has_value();
        if (a.key) {
            const int c = compare(*a.key, *b.key);
            if (c != 0)
                return c < 0;
        }
        return a.place < b.place;
    });
    Order ordered;
    ordered.reserve(order.size());
    for (const Keyed<Key>& element : elements)
        ordered.push_back(element.row);
    return ordered;
}

int directed(int comparison, bool ascending)
{
    return ascending ? comparison : -comparison;
}

template <typename T>
int compareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The rank of each text of `ranks` (its keys) in localized standard order,
// written into it; texts that compare equal share one. Few texts are told
// apart by the collation this way however many rows hold them.
void rankLocalized(QHash<QString, int>& ranks)
{
    QStringList texts = ranks.keys();
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
        return foundation::text::localizedStandardCompare(a, b) < 0;
    });
    int rank = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0 && foundation::text::localizedStandardCompare(texts[i - 1], texts[i]) != 0)
            ++rank;
        ranks[texts[i]] = rank;
    }
}

// The ranks of the different non-empty texts of the rows.
QHash<QString, int> localizedRanks(const Rows& rows, const QString& (*textOf)(const Fields&))
{
    QHash<QString, int> ranks;
    for (const Fields& row : rows) {
        const QString& text = textOf(row);
        if (!text.isEmpty())
            ranks.insert(text, 0);
    }
    rankLocalized(ranks);
    return ranks;
}

Order byText(const Rows& rows, const Order& order, const QString& (*textOf)(const Fields&), bool ascending)
{
    const QHash<QString, int> ranks = localizedRanks(rows, textOf);
    return keyedOrder<int>(
        rows, order,
        [&](const Fields& f) -> std::optional<int> {
            const QString& text = textOf(f);
            if (text.isEmpty())
                return std::nullopt;
            return ranks.value(text);
        },
        [ascending](int a, int b) { return directed(compareValues(a, b), ascending); });
}

Order byDate(const Rows& rows, const Order& order, std::optional<Date> (*keyOf)(const Fields&),
             bool ascending)
{
    return keyedOrder<Date>(rows, order, keyOf,
                            [ascending](Date a, Date b) { return directed(compareValues(a, b), ascending); });
}

Order byAmount(const Rows& rows, const Order& order, std::optional<Decimal> (*keyOf)(const Fields&),
               bool ascending)
{
    return keyedOrder<Decimal>(rows, order, keyOf, [ascending](const Decimal& a, const Decimal& b) {
        return directed(Decimal::compareTotal(a, b), ascending);
    });
}

Order byDay(const Rows& rows, const Order& order, const Calendar& calendar, bool ascending)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    return keyedOrder<Date>(
        rows, order, [&](const Fields& f) { return std::optional(gregorian.startOfDay(f.effectiveDate)); },
        [ascending](Date a, Date b) { return directed(compareValues(a, b), ascending); });
}

const QString& merchantText(const Fields& f)
{
    return f.merchantName;
}

const QString& categoryText(const Fields& f)
{
    return f.categoryName;
}

std::optional<Decimal> totalKey(const Fields& f)
{
    return f.total;
}

std::optional<Decimal> taxKey(const Fields& f)
{
    if (f.taxAmount.isZero())
        return std::nullopt;
    return f.taxAmount;
}

struct CardKey {
    int rank;
    QString label;
};

// Named cards, then other card payments by their digits, then cash, bank
// transfers and other payments, then unknown methods; under reversal the
// first and third groups trade places and labels run backwards.
CardKey cardKey(const Fields& f, const QHash<QString, QString>& cardNames, bool reversed)
{
    const QString& method = f.paymentMethodRaw;
    if (method == foundation::rawValue(PaymentMethod::card)) {
        const std::optional<QString> digits = PaymentCards::lastFour(f.cardLastFour);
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

Order byCard(const Rows& rows, const Order& order, const QHash<QString, QString>& cardNames, bool reversed)
{
    // The labels (card names, digits, methods) are few: each is compared
    // by the collation once, by its rank.
    std::vector<CardKey> keys;
    keys.reserve(rows.size());
    QHash<QString, int> ranks;
    for (const Fields& f : rows) {
        keys.push_back(cardKey(f, cardNames, reversed));
        ranks.insert(keys.back().label, 0);
    }
    rankLocalized(ranks);
    using Ranked = std::pair<int, int>;
    return keyedOrder<Ranked>(
        rows, order,
        [&](const Fields& f) {
            const CardKey& key = keys[static_cast<std::size_t>(&f - rows.data())];
            return std::optional(Ranked{key.rank, ranks.value(key.label)});
        },
        [reversed](const Ranked& a, const Ranked& b) {
            if (a.first != b.first)
                return a.first < b.first ? -1 : 1;
            return directed(compareValues(a.second, b.second), !reversed);
        });
}

Order thenByPass(const Rows& rows, const Order& order, ReceiptThenBy thenBy)
{
    switch (thenBy) {
    case ReceiptThenBy::dateNewest:
        return order;
    case ReceiptThenBy::dateOldest:
        return byDate(
            rows, order, [](const Fields& f) { return std::optional(f.effectiveDate); }, true);
    case ReceiptThenBy::merchant:
        return byText(rows, order, merchantText, true);
    case ReceiptThenBy::amountHighest:
        return byAmount(rows, order, totalKey, false);
    case ReceiptThenBy::amountLowest:
        return byAmount(rows, order, totalKey, true);
    case ReceiptThenBy::category:
        return byText(rows, order, categoryText, true);
    }
    return order;
}

// `thenByApplied`: the store order alone is already the order of the store
// sorts, so they are ordered again only after a then-by pass.
Order sortPass(const Rows& rows, const Order& order, ReceiptSort sort, bool thenByApplied, bool reversed,
               const QHash<QString, QString>& cardNames, const Calendar& calendar)
{
    const bool ascending = !reversed;
    switch (sort) {
    case ReceiptSort::dateNewest:
        return thenByApplied ? byDay(rows, order, calendar, false) : order;
    case ReceiptSort::dateOldest:
        return thenByApplied ? byDay(rows, order, calendar, true) : order;
    case ReceiptSort::merchant:
        return thenByApplied ? byText(rows, order, merchantText, true) : order;
    case ReceiptSort::merchantDescending:
        return thenByApplied ? byText(rows, order, merchantText, false) : order;
    case ReceiptSort::totalHighest:
        return thenByApplied ? byAmount(rows, order, totalKey, false) : order;
    case ReceiptSort::totalLowest:
        return thenByApplied ? byAmount(rows, order, totalKey, true) : order;
    case ReceiptSort::added:
    case ReceiptSort::addedOldest:
    case ReceiptSort::customField:
        return order;
    case ReceiptSort::returnBy:
        return byDate(
            rows, order, [](const Fields& f) { return f.returnBy; }, ascending);
    case ReceiptSort::payBy:
        return byDate(
            rows, order, [](const Fields& f) { return f.payBy; }, ascending);
    case ReceiptSort::warrantyUntil:
        return byDate(
            rows, order, [](const Fields& f) { return f.warrantyUntil; }, ascending);
    case ReceiptSort::card:
        return byCard(rows, order, cardNames, reversed);
    case ReceiptSort::notes:
        return byText(
            rows, order, [](const Fields& f) -> const QString& { return f.notes; }, ascending);
    case ReceiptSort::category:
        return byText(rows, order, categoryText, ascending);
    case ReceiptSort::book:
        return byText(
            rows, order, [](const Fields& f) -> const QString& { return f.bookName; }, ascending);
    case ReceiptSort::documentType:
        return byText(
            rows, order, [](const Fields& f) -> const QString& { return f.documentTypeName; }, ascending);
    case ReceiptSort::tax:
        return byAmount(rows, order, taxKey, reversed);
    case ReceiptSort::tags:
        return byText(
            rows, order, [](const Fields& f) -> const QString& { return f.firstTagName; }, ascending);
    case ReceiptSort::fileName:
        return byText(
            rows, order, [](const Fields& f) -> const QString& { return f.firstFileName; }, ascending);
    }
    return order;
}

unsigned thenByFields(ReceiptThenBy thenBy)
{
    switch (thenBy) {
    case ReceiptThenBy::dateNewest:
        return 0;
    case ReceiptThenBy::dateOldest:
        return Fields::dateField;
    case ReceiptThenBy::merchant:
        return Fields::merchantField;
    case ReceiptThenBy::amountHighest:
    case ReceiptThenBy::amountLowest:
        return Fields::totalField;
    case ReceiptThenBy::category:
        return Fields::categoryField;
    }
    return 0;
}

unsigned sortFields(ReceiptSort sort, bool thenByApplied)
{
    switch (sort) {
    case ReceiptSort::dateNewest:
    case ReceiptSort::dateOldest:
        return thenByApplied ? unsigned{Fields::dateField} : 0u;
    case ReceiptSort::merchant:
    case ReceiptSort::merchantDescending:
        return thenByApplied ? unsigned{Fields::merchantField} : 0u;
    case ReceiptSort::totalHighest:
    case ReceiptSort::totalLowest:
        return thenByApplied ? unsigned{Fields::totalField} : 0u;
    case ReceiptSort::added:
    case ReceiptSort::addedOldest:
    case ReceiptSort::customField:
        return 0;
    case ReceiptSort::returnBy:
        return Fields::returnByField;
    case ReceiptSort::payBy:
        return Fields::payByField;
    case ReceiptSort::warrantyUntil:
        return Fields::warrantyField;
    case ReceiptSort::card:
        return Fields::cardField;
    case ReceiptSort::notes:
        return Fields::notesField;
    case ReceiptSort::category:
        return Fields::categoryField;
    case ReceiptSort::book:
        return Fields::bookField;
    case ReceiptSort::documentType:
        return Fields::documentTypeField;
    case ReceiptSort::tax:
        return Fields::taxField;
    case ReceiptSort::tags:
        return Fields::tagsField;
    case ReceiptSort::fileName:
        return Fields::fileNameField;
    }
    return 0;
}

template <typename Related>
QString nameOf(const std::shared_ptr<Related>& related)
{
    return related ? related->name() : QString();
}

} // namespace

unsigned ReceiptSortFields::readBy(ReceiptSort sort, ReceiptThenBy thenBy)
{
    const bool thenByApplies = isEffective(thenBy, sort);
    return (thenByApplies ? thenByFields(thenBy) : 0) | sortFields(sort, thenByApplies);
}

ReceiptSortFields ReceiptSortFields::of(const Receipt& r, unsigned fields)
{
    ReceiptSortFields f;
    if (fields & merchantField)
        f.merchantName = r.merchantName().value_or(QString());
    if (fields & dateField)
        f.effectiveDate = r.effectiveDate();
    if (fields & returnByField)
        f.returnBy = r.returnBy();
    if (fields & payByField)
        f.payBy = r.payBy();
    if (fields & warrantyField)
        f.warrantyUntil = r.warrantyUntil();
    if (fields & totalField)
        f.total = r.total();
    if (fields & taxField)
        f.taxAmount = r.taxAmount();
    if (fields & notesField)
        f.notes = r.notes().value_or(QString());
    if (fields & categoryField)
        f.categoryName = nameOf(r.category());
    if (fields & bookField)
        f.bookName = nameOf(r.book());
    if (fields & documentTypeField)
        f.documentTypeName = nameOf(r.documentType());
    if (fields & cardField) {
        f.paymentMethodRaw = r.paymentMethodRaw();
        f.cardLastFour = r.cardLastFour();
    }
    if (fields & tagsField) {
        std::optional<QString> first;
        for (const auto& tag : r.tags()) {
            const QString name = tag->name();
            if (!first || foundation::text::localizedStandardCompare(name, *first) < 0)
                first = name;
        }
        f.firstTagName = first.value_or(QString());
    }
    if (fields & fileNameField) {
        std::shared_ptr<ReceiptAttachment> first;
        for (const auto& attachment : r.attachments()) {
            if (!first || attachment->sortOrder() < first->sortOrder() ||
                (attachment->sortOrder() == first->sortOrder() &&
                 attachment->createdAt() < first->createdAt()))
                first = attachment;
        }
        f.firstFileName = first ? first->originalFilename().value_or(QString()) : QString();
    }
    return f;
}

std::vector<qsizetype> orderInMemory(const Rows& rows, const QHash<QString, QString>& cardNames,
                                     ReceiptThenBy thenBy, bool reversed, ReceiptSort sort,
                                     const Calendar& calendar)
{
    Order order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order[i] = static_cast<qsizetype>(i);
    const bool effectiveReversal = reversed && sortsInMemory(sort);
    const bool thenByApplies = isEffective(thenBy, sort);
    if (thenByApplies)
        order = thenByPass(rows, order, thenBy);
    return sortPass(rows, order, sort, thenByApplies, effectiveReversal, cardNames, calendar);
}

QList<std::shared_ptr<Receipt>> orderInMemory(const QList<std::shared_ptr<Receipt>>& receipts,
                                              const QHash<QString, QString>& cardNames, ReceiptThenBy thenBy,
                                              bool reversed, ReceiptSort sort, const Calendar& calendar)
{
    Q_ASSERT(std::none_of(receipts.begin(), receipts.end(), [](const auto& r) { return !r; }));
    const unsigned fields = ReceiptSortFields::readBy(sort, thenBy);
    if (fields == 0)
        return receipts;
    Rows rows;
    rows.reserve(static_cast<std::size_t>(receipts.size()));
    for (const auto& receipt : receipts)
        rows.push_back(ReceiptSortFields::of(*receipt, fields));
    QList<std::shared_ptr<Receipt>> ordered;
    ordered.reserve(receipts.size());
    for (const qsizetype position : orderInMemory(rows, cardNames, thenBy, reversed, sort, calendar))
        ordered.push_back(receipts[position]);
    return ordered;
}

} // namespace qb::core
