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

// The rank of each row in one pass: a row goes before those of a higher
// rank, and the place in the order it is applied to settles equal ranks.
using Ranks = std::vector<qsizetype>;

// The ranks of `rows` by `keyOf` (computed once per row) and `compare`
// (negative when its first key goes first in this pass): rows whose keys
// compare equal share a rank, and rows without a key rank after every key
// in every direction.
template <typename Key, typename KeyOf, typename Compare>
Ranks keyedRanks(const Rows& rows, KeyOf keyOf, Compare compare)
{
    // Pairs a key with its row index so that the index survives the sort below; rows without a key
    // are set aside and never reach `compare`.
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(rows.size());
    std::vector<qsizetype> keyless;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::optional<Key> key = keyOf(rows[i]);
        if (key)
            keyed.emplace_back(std::move(*key), static_cast<qsizetype>(i));
        else
            keyless.push_back(static_cast<qsizetype>(i));
    }
    // std::sort may leave equal keys in any order, which does no harm because they receive the
    // same rank below. `compare` must be a consistent ordering: the sort relies on it, and the
    // neighbour test that follows only finds ties if equal keys end up side by side.
    std::sort(keyed.begin(), keyed.end(),
              [&](const auto& a, const auto& b) { return compare(a.first, b.first) < 0; });
    Ranks ranks(rows.size());
    qsizetype rank = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        // The rank grows only where the key changes. With ascending keys 5, none, 3, 5 the sorted
        // keys are 3, 5, 5, so the rows get the ranks 1, 2, 0, 1, the 2 being the keyless row.
        if (i > 0 && compare(keyed[i - 1].first, keyed[i].first) != 0)
            ++rank;
        ranks[static_cast<std::size_t>(keyed[i].second)] = rank;
    }
    // One past the highest rank in use, or 0 when no row has a key. Because direction lives
    // entirely in `compare`, reversing a sort cannot bring the keyless rows to the front.
    const qsizetype last = keyed.empty() ? 0 : rank + 1;
    for (const qsizetype row : keyless)
        ranks[static_cast<std::size_t>(row)] = last;
    return ranks;
}

// `order` by the rows' ranks, the place in `order` settling equal ones, so
// the result does not depend on the stability of the sort.
Order orderedByRanks(const Order& order, const Ranks& ranks)
{
    // Pairs of rank and place in `order`. `ranks` is indexed by row, not by place, hence the
    // lookup through order[i]. With order 2, 0, 1 and ranks 1, 0, 1 the pairs are (1,0), (1,1),
    // (0,2), and the result is 1, 2, 0.
    std::vector<std::pair<qsizetype, qsizetype>> elements;
    elements.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        elements.emplace_back(ranks[static_cast<std::size_t>(order[i])], static_cast<qsizetype>(i));
    // Pairs compare by rank first and then by place. Places are unique, so no two elements are
    // equal and the outcome is fully determined.
    std::sort(elements.begin(), elements.end());
    Order ordered;
    ordered.reserve(order.size());
    for (const auto& element : elements)
        ordered.push_back(order[static_cast<std::size_t>(element.second)]);
    return ordered;
}

// Turns a comparison round by negating it. Zero stays zero, so ties remain ties in both directions
// and keep the order of the earlier pass instead of being reversed with the keys.
int directed(int comparison, bool ascending)
{
    return ascending ? comparison : -comparison;
}

// Three-way comparison built on operator< alone: -1, 0 or 1, with 0 when neither value is less
// than the other.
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
    // The keys of the hash are distinct, so a text held by many rows is sorted once. The list is a
    // separate copy, which leaves the hash free to be written to in the loop below.
    QStringList texts = ranks.keys();
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
        return foundation::text::localizedStandardCompare(a, b) < 0;
    });
    int rank = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Different strings can still compare equal in the collation. They then share a rank, so
        // their rows tie and the previous order decides between them.
        if (i > 0 && foundation::text::localizedStandardCompare(texts[i - 1], texts[i]) != 0)
            ++rank;
        ranks[texts[i]] = rank;
    }
}

// The ranks of the different non-empty texts of the rows.
QHash<QString, int> localizedRanks(const Rows& rows, const QString& (*textOf)(const Fields&))
{
    // The 0 stored with each text is only a placeholder until rankLocalized overwrites it. Empty
    // texts are left out because byText treats them as a missing key.
    QHash<QString, int> ranks;
    for (const Fields& row : rows) {
        const QString& text = textOf(row);
        if (!text.isEmpty())
            ranks.insert(text, 0);
    }
    rankLocalized(ranks);
    return ranks;
}

// Sorts by text in two stages: the distinct texts are ranked by the collation once, then rows are
// compared by those integers. An empty text yields no key, so its row goes last whether ascending
// or descending.
Ranks byText(const Rows& rows, const QString& (*textOf)(const Fields&), bool ascending)
{
    const QHash<QString, int> ranks = localizedRanks(rows, textOf);
    return keyedRanks<int>(
        rows,
        [&](const Fields& f) -> std::optional<int> {
            const QString& text = textOf(f);
            if (text.isEmpty())
                return std::nullopt;
            // The lookup always finds an entry, since `ranks` was built from the same rows through
            // the same `textOf`.
            return ranks.value(text);
        },
        [ascending](int a, int b) { return directed(compareValues(a, b), ascending); });
}

// Compares exact moments, unlike byDay. A row whose `keyOf` gives no date goes last in both
// directions.
Ranks byDate(const Rows& rows, std::optional<Date> (*keyOf)(const Fields&), bool ascending)
{
    return keyedRanks<Date>(rows, keyOf,
                            [ascending](Date a, Date b) { return directed(compareValues(a, b), ascending); });
}

Ranks byAmount(const Rows& rows, std::optional<Decimal> (*keyOf)(const Fields&), bool ascending)
{
    return keyedRanks<Decimal>(rows, keyOf, [ascending](const Decimal& a, const Decimal& b) {
        return directed(Decimal::compareTotal(a, b), ascending);
    });
}

// Ranks by calendar day rather than by moment, so receipts dated 09:00 and 18:00 on one day tie
// and the then-by order already in place decides between them. With the full moment as key, the
// then-by would hardly ever show.
Ranks byDay(const Rows& rows, const Calendar& calendar, bool ascending)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    return keyedRanks<Date>(
        rows, [&](const Fields& f) { return std::optional(gregorian.startOfDay(f.effectiveDate)); },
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
    // A zero tax counts as no tax at all, which puts the row last in both directions; as a key it
    // would lead the lowest-first order. totalKey makes no such exception.
    if (f.taxAmount.isZero())
        return std::nullopt;
    return f.taxAmount;
}

// Sort key of the card pass: the group is compared first, and the label only within one group.
struct CardKey {
    int rank;
    QString label;
};

// Named cards, then other card payments by their digits, then cash, bank
// transfers and other payments, then unknown methods; under reversal the
// first and third groups trade places and labels run backwards.
CardKey cardKey(const Fields& f, const QHash<QString, QString>& cardNames, bool reversed)
{
    // Works on the raw string, so a method this code does not know is still handled and falls
    // through to the last group.
    const QString& method = f.paymentMethodRaw;
    if (method == foundation::rawValue(PaymentMethod::card)) {
        const std::optional<QString> digits = PaymentCards::lastFour(f.cardLastFour);
        if (digits) {
            const auto name = cardNames.constFind(*digits);
            // The group number already includes the reversal: named cards are 0 normally and 2
            // when reversed, while cash and its companions go from 2 to 0. The middle group is 1
            // either way.
            if (name != cardNames.constEnd())
                return {reversed ? 2 : 0, *name};
        }
        // A card payment without usable digits stays in this group with an empty label, so such
        // rows tie with one another.
        return {1, digits.value_or(QString())};
    }
    if (method == foundation::rawValue(PaymentMethod::cash) ||
        method == foundation::rawValue(PaymentMethod::bankTransfer) ||
        method == foundation::rawValue(PaymentMethod::other))
        return {reversed ? 0 : 2, method};
    // Group 3 in both directions keeps unknown methods at the end, and the shared empty label
    // makes them tie.
    return {3, QString()};
}

Ranks byCard(const Rows& rows, const QHash<QString, QString>& cardNames, bool reversed)
{
    // The labels (card names, digits, methods) are few: each is compared
    // by the collation once, by its rank.
    std::vector<CardKey> keys;
    // `keys` runs parallel to `rows`: keys[i] belongs to rows[i], which the lookup by address
    // below depends on.
    keys.reserve(rows.size());
    QHash<QString, int> ranks;
    for (const Fields& f : rows) {
        keys.push_back(cardKey(f, cardNames, reversed));
        ranks.insert(keys.back().label, 0);
    }
    // Labels of different groups are ranked together in one hash. This does not mix the groups,
    // because the comparison looks at labels only when the groups are equal.
    rankLocalized(ranks);
    using Ranked = std::pair<int, int>;
    return keyedRanks<Ranked>(
        rows,
        [&](const Fields& f) {
            // Recovers the row index from the address of `f`. This holds only while keyedRanks
            // hands its callback a reference to the element inside `rows`; passing a copy would
            // make the subtraction meaningless.
            const CardKey& key = keys[static_cast<std::size_t>(&f - rows.data())];
            return std::optional(Ranked{key.rank, ranks.value(key.label)});
        },
        [reversed](const Ranked& a, const Ranked& b) {
            // Groups are compared without regard to `reversed`, since cardKey has already swapped
            // them; turning them round here as well would undo the swap and bring unknown methods
            // to the front.
            if (a.first != b.first)
                return a.first < b.first ? -1 : 1;
            return directed(compareValues(a.second, b.second), !reversed);
        });
}

// The ranks of the then-by's pass; none when the store order already is it.
std::optional<Ranks> thenByRanks(const Rows& rows, ReceiptThenBy thenBy)
{
    // A pass added here needs its field in thenByFields too, otherwise the key is read from a row
    // in which it was never filled.
    switch (thenBy) {
    case ReceiptThenBy::dateNewest:
        return std::nullopt;
    case ReceiptThenBy::dateOldest:
        // Uses the full moment, so receipts of the same day are also put in order of time.
        return byDate(
            rows, [](const Fields& f) { return std::optional(f.effectiveDate); }, true);
    case ReceiptThenBy::merchant:
        return byText(rows, merchantText, true);
    case ReceiptThenBy::amountHighest:
        return byAmount(rows, totalKey, false);
    case ReceiptThenBy::amountLowest:
        return byAmount(rows, totalKey, true);
    case ReceiptThenBy::category:
        return byText(rows, categoryText, true);
    }
    return std::nullopt;
}

// The ranks of the sort's own pass; none when the order it is applied to
// stays. `thenByApplied`: the store order alone is already the order of the
// store sorts, so they are ordered again only after a then-by pass.
std::optional<Ranks> sortRanks(const Rows& rows, ReceiptSort sort, bool thenByApplied, bool reversed,
                               const QHash<QString, QString>& cardNames, const Calendar& calendar)
{
    // The store sorts below pass fixed directions and ignore `reversed`; only the sorts made in
    // memory follow it.
    const bool ascending = !reversed;
    switch (sort) {
    case ReceiptSort::dateNewest:
        return thenByApplied ? byDay(rows, calendar, false) : std::optional<Ranks>();
    case ReceiptSort::dateOldest:
        return thenByApplied ? byDay(rows, calendar, true) : std::optional<Ranks>();
    case ReceiptSort::merchant:
        return thenByApplied ? byText(rows, merchantText, true) : std::optional<Ranks>();
    case ReceiptSort::merchantDescending:
        return thenByApplied ? byText(rows, merchantText, false) : std::optional<Ranks>();
    case ReceiptSort::totalHighest:
        return thenByApplied ? byAmount(rows, totalKey, false) : std::optional<Ranks>();
    case ReceiptSort::totalLowest:
        return thenByApplied ? byAmount(rows, totalKey, true) : std::optional<Ranks>();
    case ReceiptSort::added:
    case ReceiptSort::addedOldest:
    case ReceiptSort::customField:
        // These sorts have no pass of their own, so whatever order they are applied to is kept.
        return std::nullopt;
    case ReceiptSort::returnBy:
        return byDate(
            rows, [](const Fields& f) { return f.returnBy; }, ascending);
    case ReceiptSort::payBy:
        return byDate(
            rows, [](const Fields& f) { return f.payBy; }, ascending);
    case ReceiptSort::warrantyUntil:
        return byDate(
            rows, [](const Fields& f) { return f.warrantyUntil; }, ascending);
    case ReceiptSort::card:
        return byCard(rows, cardNames, reversed);
    case ReceiptSort::notes:
        return byText(
            rows, [](const Fields& f) -> const QString& { return f.notes; }, ascending);
    case ReceiptSort::category:
        return byText(rows, categoryText, ascending);
    case ReceiptSort::book:
        return byText(
            rows, [](const Fields& f) -> const QString& { return f.bookName; }, ascending);
    case ReceiptSort::documentType:
        return byText(
            rows, [](const Fields& f) -> const QString& { return f.documentTypeName; }, ascending);
    case ReceiptSort::tax:
        // The direction is opposite to the other keys: unreversed puts the highest tax first,
        // reversed the lowest.
        return byAmount(rows, taxKey, reversed);
    case ReceiptSort::tags:
        return byText(
            rows, [](const Fields& f) -> const QString& { return f.firstTagName; }, ascending);
    case ReceiptSort::fileName:
        return byText(
            rows, [](const Fields& f) -> const QString& { return f.firstFileName; }, ascending);
    }
    return std::nullopt;
}

// Mirrors thenByRanks: 0 exactly where that function gives no ranks, otherwise the one field its
// key reads.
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

// Mirrors sortRanks in the same way, including its dependence on `thenByApplied`. The two switches
// must change together, because the list overload of orderInMemory returns its input untouched
// when no field is needed.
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
    // A missing relation becomes an empty name, which byText places last.
    return related ? related->name() : QString();
}

} // namespace

// Joins the field bits of both passes. A result of 0 means that neither pass would move a row.
unsigned ReceiptSortFields::readBy(ReceiptSort sort, ReceiptThenBy thenBy)
{
    const bool thenByApplies = isEffective(thenBy, sort);
    return (thenByApplies ? thenByFields(thenBy) : 0) | sortFields(sort, thenByApplies);
}

// Copies only the fields whose bits are set; the others keep their defaults, so the result is fit
// only for the sort and then-by that `fields` was computed for.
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
        // Finds the tag name that comes first in the collation, whatever order the tags arrive in.
        // Without tags the name stays empty and the row goes last.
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
            // Lowest sort order wins, then the earlier creation date; on a full tie the attachment
            // met first stays.
            if (!first || attachment->sortOrder() < first->sortOrder() ||
                (attachment->sortOrder() == first->sortOrder() &&
                 attachment->createdAt() < first->createdAt()))
                first = attachment;
        }
        // Only the chosen attachment counts: if it has no filename the key is empty, even when
        // another attachment has one.
        f.firstFileName = first ? first->originalFilename().value_or(QString()) : QString();
    }
    return f;
}

std::vector<qsizetype> orderInMemory(const Rows& rows, const QHash<QString, QString>& cardNames,
                                     ReceiptThenBy thenBy, bool reversed, ReceiptSort sort,
                                     const Calendar& calendar)
{
    // Starts from the identity, so `rows` must arrive in store order: a pass that gives no ranks
    // relies on that order being right already.
    Order order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order[i] = static_cast<qsizetype>(i);
    // Reversal is dropped for sorts that are not made in memory, leaving their direction to the
    // order the rows arrive in.
    const bool effectiveReversal = reversed && sortsInMemory(sort);
    const bool thenByApplies = isEffective(thenBy, sort);
    // The less significant key goes first, because the second pass keeps this order among its
    // ties. Take A (Food, 5), B (Travel, 9) and C (Food, 7), sorted by category and then by
    // highest amount: this pass gives B, C, A and the next one C, A, B.
    if (thenByApplies) {
        if (const auto ranks = thenByRanks(rows, thenBy))
            order = orderedByRanks(order, *ranks);
    }
    if (const auto ranks = sortRanks(rows, sort, thenByApplies, effectiveReversal, cardNames, calendar))
        order = orderedByRanks(order, *ranks);
    return order;
}

std::vector<qsizetype> ranksInMemory(const Rows& rows, const QHash<QString, QString>& cardNames,
                                     bool reversed, ReceiptSort sort, const Calendar& calendar)
{
    // Passing false for `thenByApplied` means the store sorts give no ranks here. The result is
    // indexed by row and says nothing about ties, which are left to the caller.
    if (auto ranks = sortRanks(rows, sort, false, reversed && sortsInMemory(sort), cardNames, calendar))
        return std::move(*ranks);
    // Equal ranks throughout leave any order they are applied to unchanged.
    return std::vector<qsizetype>(rows.size(), 0);
}

QList<std::shared_ptr<Receipt>> orderInMemory(const QList<std::shared_ptr<Receipt>>& receipts,
                                              const QHash<QString, QString>& cardNames, ReceiptThenBy thenBy,
                                              bool reversed, ReceiptSort sort, const Calendar& calendar)
{
    // The receipts are dereferenced below without a further check, so null entries are not
    // allowed.
    Q_ASSERT(std::none_of(receipts.begin(), receipts.end(), [](const auto& r) { return !r; }));
    const unsigned fields = ReceiptSortFields::readBy(sort, thenBy);
    // With no field to read, neither pass has anything to do, and the list is returned without
    // building rows.
    if (fields == 0)
        return receipts;
    Rows rows;
    rows.reserve(static_cast<std::size_t>(receipts.size()));
    for (const auto& receipt : receipts)
        rows.push_back(ReceiptSortFields::of(*receipt, fields));
    QList<std::shared_ptr<Receipt>> ordered;
    ordered.reserve(receipts.size());
    // rows[i] was built from receipts[i], so a position in the computed order is also an index
    // into `receipts`.
    for (const qsizetype position : orderInMemory(rows, cardNames, thenBy, reversed, sort, calendar))
        ordered.push_back(receipts[position]);
    return ordered;
}

} // namespace qb::core
