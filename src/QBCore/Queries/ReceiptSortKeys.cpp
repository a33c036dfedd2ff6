#include "ReceiptSortKeys.h"

#include "ReceiptSortFields.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>

namespace qb::core::ReceiptSortKeys {

using foundation::Date;
using foundation::Decimal;
using objectstore::AttributeValue;
using objectstore::FetchDescriptor;
using objectstore::FieldColumns;
using objectstore::FieldValues;
using objectstore::ModelContext;
using objectstore::PersistentIdentifier;
using objectstore::StoreResult;
using Fields = ReceiptSortFields;
using Column = std::vector<AttributeValue>;

namespace {

template <typename T>
std::optional<T> valueOf(const AttributeValue& value)
{
    if (const T* held = std::get_if<T>(&value))
        return *held;
    return std::nullopt;
}

// The names of every object of a related entity, by primary key: books,
// categories and document types are few.
template <typename Related>
StoreResult<QHash<qint64, QString>> namesByKey(ModelContext& context)
{
    auto fetched = context.fetch<Related>(FetchDescriptor::of<Related>());
    if (!fetched)
        return fetched.error();
    QHash<qint64, QString> names;
    for (const auto& related : *fetched)
        names.insert(related->persistentModelID().primaryKey, related->name());
    return names;
}

// Each receipt's first tag name in localized standard order, by the row of
// its primary key; empty for none.
StoreResult<std::vector<QString>> firstTagNames(ModelContext& context, const FetchDescriptor& matching,
                                                const QHash<qint64, std::size_t>& rowOfKey, std::size_t count)
{
    FetchDescriptor unsorted = matching;
    unsorted.sortBy.clear();
    auto pairs = context.fetchRelatedKeys(unsorted, QStringLiteral("tags"));
    if (!pairs)
        return pairs.error();
    auto tagNames = namesByKey<ReceiptTag>(context);
    if (!tagNames)
        return tagNames.error();
    // Kept apart from an empty first name, which is no key.
    std::vector<std::optional<QString>> first(count);
    for (const auto& [receipt, tag] : *pairs) {
        const auto row = rowOfKey.constFind(receipt);
        if (row == rowOfKey.cend())
            continue;
        const QString name = tagNames->value(tag);
        std::optional<QString>& held = first[*row];
        if (!held || foundation::text::localizedStandardCompare(name, *held) < 0)
            held = name;
    }
    std::vector<QString> names(count);
    for (std::size_t i = 0; i < count; ++i)
        names[i] = first[i].value_or(QString());
    return names;
}

// Each receipt's first attachment's file name (the lowest sortOrder, then
// the earliest createdAt, then the first made), by the row of its primary
// key; empty for none.
StoreResult<std::vector<QString>>
firstFileNames(ModelContext& context, const QHash<qint64, std::size_t>& rowOfKey, std::size_t count)
{
    FetchDescriptor attachments = FetchDescriptor::of<ReceiptAttachment>(
        objectstore::Expression::notNil(objectstore::Expression::root().member(QStringLiteral("receipt"))));
    auto files = context.fetchFieldValues(attachments,
                                          {QStringLiteral("receipt"), QStringLiteral("sortOrder"),
                                           QStringLiteral("createdAt"), QStringLiteral("originalFilename")});
    if (!files)
        return files.error();
    struct First {
        qint64 sortOrder = 0;
        Date createdAt;
        qint64 key = 0;
        QString name;
        bool held = false;
    };
    std::vector<First> first(count);
    for (const FieldValues& file : *files) {
        const auto receipt = valueOf<qint64>(file.values[0]);
        const auto row = receipt ? rowOfKey.constFind(*receipt) : rowOfKey.cend();
        if (row == rowOfKey.cend())
            continue;
        const qint64 sortOrder = valueOf<qint64>(file.values[1]).value_or(0);
        const Date createdAt = valueOf<Date>(file.values[2]).value_or(Date());
        First& held = first[*row];
        const bool earlier =
            !held.held || sortOrder < held.sortOrder ||
            (sortOrder == held.sortOrder && (createdAt < held.createdAt || (!(held.createdAt < createdAt) &&
                                                                            file.id.primaryKey < held.key)));
        if (earlier)
            held = {sortOrder, createdAt, file.id.primaryKey,
                    valueOf<QString>(file.values[3]).value_or(QString()), true};
    }
    std::vector<QString> names(count);
    for (std::size_t i = 0; i < count; ++i)
        names[i] = std::move(first[i].name);
    return names;
}

// The receipts of one sort without a then-by, put in groups that share the
// fields the sort reads: one row of fields per group is ranked, and every
// receipt takes its group's rank. The groups are never coarser than equal
// fields, so the ranks are those of the receipts' own rows.
class Groups {
public:
    explicit Groups(std::size_t count)
        : groupOf_(count)
    {}

    // Puts `row` in the group `seen` holds for `key`, made with `fill` when
    // it is new.
    template <typename Map, typename Key, typename Fill>
    void put(std::size_t row, Map& seen, const Key& key, Fill fill)
    {
        auto found = seen.find(key);
        if (found == seen.end())
            found = seen.emplace(key, make(fill)).first;
        groupOf_[row] = found->second;
    }

    // Puts `row` in the group of the rows without a value.
    template <typename Fill>
    void putWithout(std::size_t row, Fill fill)
    {
        if (!without_)
            without_ = make(fill);
        groupOf_[row] = *without_;
    }

    const std::vector<Fields>& rows() const { return rows_; }
    std::uint32_t groupOf(std::size_t row) const { return groupOf_[row]; }

private:
    template <typename Fill>
    std::uint32_t make(Fill fill)
    {
        Fields fields;
        fill(fields);
        rows_.push_back(std::move(fields));
        return static_cast<std::uint32_t>(rows_.size() - 1);
    }

    std::vector<std::uint32_t> groupOf_;
    std::vector<Fields> rows_;
    std::optional<std::uint32_t> without_;
};

// Decimals the same in their canonical form (not-a-number like itself), so
// equal amounts share one group.
struct SameDecimal {
    bool operator()(const Decimal& a, const Decimal& b) const { return Decimal::compareTotal(a, b) == 0; }
};

// A payment method and its card's digits as written, or none.
using MethodAndDigits = std::pair<QString, std::optional<QString>>;

struct MethodAndDigitsHash {
    std::size_t operator()(const MethodAndDigits& pair) const
    {
        const std::size_t digits = pair.second ? qHash(*pair.second) * 31 + 1 : 0;
        return qHash(pair.first) ^ (digits + 0x9e3779b97f4a7c15ULL + (digits << 6));
    }
};

// Groups the rows by the texts `textOf` gives.
template <typename TextOf>
void groupByText(Groups& groups, std::size_t count, TextOf textOf, QString Fields::*field)
{
    std::unordered_map<QString, std::uint32_t> seen;
    for (std::size_t i = 0; i < count; ++i) {
        const QString& text = textOf(i);
        groups.put(i, seen, text, [&](Fields& f) { f.*field = text; });
    }
}

// Groups the rows by the related object the to-one key in `keys` names.
void groupByRelated(Groups& groups, const Column& keys, const QHash<qint64, QString>& names,
                    QString Fields::*field)
{
    std::unordered_map<qint64, std::uint32_t> seen;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (const auto key = valueOf<qint64>(keys[i]))
            groups.put(i, seen, *key, [&](Fields& f) { f.*field = names.value(*key); });
        else
            groups.putWithout(i, [](Fields&) {});
    }
}

// Groups the rows by the date in `dates`, the same to the bit.
void groupByDate(Groups& groups, const Column& dates, std::optional<Date> Fields::*field)
{
    std::unordered_map<std::uint64_t, std::uint32_t> seen;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        if (const auto date = valueOf<Date>(dates[i]))
            groups.put(i, seen, std::bit_cast<std::uint64_t>(date->timeIntervalSinceReferenceDate()),
                       [&](Fields& f) { f.*field = *date; });
        else
            groups.putWithout(i, [](Fields&) {});
    }
}

// The columns the fields of `reads` need, in the order they are read, and
// each one's place among them.
QStringList columnsRead(unsigned reads, QHash<QString, int>& column)
{
    QStringList names;
    const auto need = [&](const char* name) {
        const QString field = QString::fromLatin1(name);
        if (!column.contains(field)) {
            column.insert(field, static_cast<int>(names.size()));
            names << field;
        }
    };
    if (reads & Fields::merchantField)
        need("merchantName");
    if (reads & Fields::dateField) {
        need("purchaseDate");
        need("createdAt");
    }
    if (reads & Fields::returnByField)
        need("returnBy");
    if (reads & Fields::payByField)
        need("payBy");
    if (reads & Fields::warrantyField)
        need("warrantyUntil");
    if (reads & Fields::totalField)
        need("total");
    if (reads & Fields::taxField) {
        need("taxAmountEntered");
        need("taxRate");
        need("total");
        need("tipAmount");
    }
    if (reads & Fields::notesField)
        need("notes");
    if (reads & Fields::categoryField)
        need("category");
    if (reads & Fields::bookField)
        need("book");
    if (reads & Fields::documentTypeField)
        need("documentType");
    if (reads & Fields::cardField) {
        need("paymentMethodRaw");
        need("cardLastFour");
    }
    return names;
}

// What one order reads of the receipts `matching` selects: the fields of
// `reads` as columns read from the store, row by row in the store order, the
// names of the related objects, and each receipt's first tag and file name.
// Read in place (its columns refer to what it holds): made once, not moved.
class SortColumns {
public:
    explicit SortColumns(unsigned reads)
        : reads(reads)
    {}
    SortColumns(const SortColumns&) = delete;
    SortColumns& operator=(const SortColumns&) = delete;

    objectstore::StoreStatus read(ModelContext& context, const FetchDescriptor& matching)
    {
        QHash<QString, int> column;
        auto read = context.fetchFieldColumns(matching, columnsRead(reads, column));
        if (!read)
            return read.error();
        values = std::move(*read);
        lookUpColumns(column);
        if (auto related = readRelatedNames(context); !related.ok())
            return related;
        return readFirstNames(context, matching);
    }

    std::size_t count() const { return values.size(); }
    Decimal taxOf(std::size_t i) const
    {
        return Receipt::taxAmountOf(valueOf<Decimal>((*taxesEntered)[i]), valueOf<Decimal>((*taxRates)[i]),
                                    valueOf<Decimal>((*totals)[i]).value_or(Decimal()),
                                    valueOf<Decimal>((*tips)[i]));
    }
    // The receipt of row `i`.
    PersistentIdentifier identifier(std::size_t i) const
    {
        return {values.entityName, values.primaryKeys[i]};
    }

    const unsigned reads;
    FieldColumns values;
    // Each column, looked up once: a name per row and field costs more than
    // reading the values. A column not read is empty.
    const Column *merchants = nullptr, *purchased = nullptr, *added = nullptr, *returnBys = nullptr,
                 *payBys = nullptr, *warranties = nullptr, *totals = nullptr, *taxesEntered = nullptr,
                 *taxRates = nullptr, *tips = nullptr, *notes = nullptr, *methods = nullptr,
                 *lastFours = nullptr, *categories = nullptr, *books = nullptr, *documentTypes = nullptr;
    std::optional<QHash<qint64, QString>> categoryNames, bookNames, documentTypeNames;
    std::vector<QString> tagNames, fileNames;

private:
    void lookUpColumns(const QHash<QString, int>& column)
    {
        const auto columnOf = [&](const char* name) -> const Column* {
            static const Column none;
            const auto at = column.constFind(QString::fromLatin1(name));
            return at == column.cend() ? &none : &values.columns[static_cast<std::size_t>(*at)];
        };
        merchants = columnOf("merchantName");
        purchased = columnOf("purchaseDate");
        added = columnOf("createdAt");
        returnBys = columnOf("returnBy");
        payBys = columnOf("payBy");
        warranties = columnOf("warrantyUntil");
        totals = columnOf("total");
        taxesEntered = columnOf("taxAmountEntered");
        taxRates = columnOf("taxRate");
        tips = columnOf("tipAmount");
        notes = columnOf("notes");
        methods = columnOf("paymentMethodRaw");
        lastFours = columnOf("cardLastFour");
        categories = columnOf("category");
        books = columnOf("book");
        documentTypes = columnOf("documentType");
    }

    objectstore::StoreStatus readRelatedNames(ModelContext& context)
    {
        if (reads & Fields::categoryField) {
            auto found = namesByKey<ReceiptCategory>(context);
            if (!found)
                return found.error();
            categoryNames = std::move(*found);
        }
        if (reads & Fields::bookField) {
            auto found = namesByKey<Book>(context);
            if (!found)
                return found.error();
            bookNames = std::move(*found);
        }
        if (reads & Fields::documentTypeField) {
            auto found = namesByKey<DocumentType>(context);
            if (!found)
                return found.error();
            documentTypeNames = std::move(*found);
        }
        return {};
    }

    objectstore::StoreStatus readFirstNames(ModelContext& context, const FetchDescriptor& matching)
    {
        if (!(reads & (Fields::tagsField | Fields::fileNameField)))
            return {};
        QHash<qint64, std::size_t> rowOfKey;
        rowOfKey.reserve(static_cast<qsizetype>(count()));
        for (std::size_t i = 0; i < count(); ++i)
            rowOfKey.insert(values.primaryKeys[i], i);
        if (reads & Fields::tagsField) {
            auto found = firstTagNames(context, matching, rowOfKey, count());
            if (!found)
                return found.error();
            tagNames = std::move(*found);
        }
        if (reads & Fields::fileNameField) {
            auto found = firstFileNames(context, rowOfKey, count());
            if (!found)
                return found.error();
            fileNames = std::move(*found);
        }
        return {};
    }
};

// Puts every row in the group of its value of the sort's own field; false
// for the sorts the store orders alone.
bool groupBySort(Groups& groups, const SortColumns& read, ReceiptSort sort)
{
    const std::size_t count = read.count();
    switch (sort) {
    case ReceiptSort::returnBy:
        groupByDate(groups, *read.returnBys, &Fields::returnBy);
        return true;
    case ReceiptSort::payBy:
        groupByDate(groups, *read.payBys, &Fields::payBy);
        return true;
    case ReceiptSort::warrantyUntil:
        groupByDate(groups, *read.warranties, &Fields::warrantyUntil);
        return true;
    case ReceiptSort::notes:
        groupByText(
            groups, count,
            [&](std::size_t i) -> const QString& {
                static const QString none;
                const QString* text = std::get_if<QString>(&(*read.notes)[i]);
                return text ? *text : none;
            },
            &Fields::notes);
        return true;
    case ReceiptSort::category:
        groupByRelated(groups, *read.categories, *read.categoryNames, &Fields::categoryName);
        return true;
    case ReceiptSort::book:
        groupByRelated(groups, *read.books, *read.bookNames, &Fields::bookName);
        return true;
    case ReceiptSort::documentType:
        groupByRelated(groups, *read.documentTypes, *read.documentTypeNames, &Fields::documentTypeName);
        return true;
    case ReceiptSort::tags:
        groupByText(
            groups, count, [&](std::size_t i) -> const QString& { return read.tagNames[i]; },
            &Fields::firstTagName);
        return true;
    case ReceiptSort::fileName:
        groupByText(
            groups, count, [&](std::size_t i) -> const QString& { return read.fileNames[i]; },
            &Fields::firstFileName);
        return true;
    case ReceiptSort::tax: {
        std::unordered_map<Decimal, std::uint32_t, std::hash<Decimal>, SameDecimal> seen;
        for (std::size_t i = 0; i < count; ++i) {
            const Decimal tax = read.taxOf(i);
            groups.put(i, seen, tax, [&](Fields& f) { f.taxAmount = tax; });
        }
        return true;
    }
    case ReceiptSort::card: {
        // A method and the digits as written, or none: few pairs, told
        // apart by their hash without making a text of each.
        std::unordered_map<MethodAndDigits, std::uint32_t, MethodAndDigitsHash> seen;
        for (std::size_t i = 0; i < count; ++i) {
            const QString method = valueOf<QString>((*read.methods)[i]).value_or(QString());
            const std::optional<QString> lastFour = valueOf<QString>((*read.lastFours)[i]);
            groups.put(i, seen, std::pair(method, lastFour), [&](Fields& f) {
                f.paymentMethodRaw = method;
                f.cardLastFour = lastFour;
            });
        }
        return true;
    }
    default:
        return false;
    }
}

// The order of a sort without a then-by. One pass over the sort's own
// fields, which most receipts share with many others: their groups are
// ranked, and the receipts are ordered by their group's rank, then the store
// order. The store sorts keep the store's order.
std::vector<PersistentIdentifier> orderByGroups(const SortColumns& read,
                                                const QHash<QString, QString>& cardNames, bool reversed,
                                                ReceiptSort sort, const foundation::Calendar& calendar)
{
    const std::size_t count = read.count();
    std::vector<PersistentIdentifier> ordered;
    ordered.reserve(count);
    Q_ASSERT(count <= std::numeric_limits<std::uint32_t>::max());
    Groups groups(count);
    if (!groupBySort(groups, read, sort)) {
        for (std::size_t i = 0; i < count; ++i)
            ordered.push_back(read.identifier(i));
        return ordered;
    }
    const std::vector<qsizetype> ranks = ranksInMemory(groups.rows(), cardNames, reversed, sort, calendar);
    // The rank above the place in the store order, in one number each.
    std::vector<std::uint64_t> keyed(count);
    for (std::size_t i = 0; i < count; ++i)
        keyed[i] = (static_cast<std::uint64_t>(ranks[groups.groupOf(i)]) << 32) | i;
    std::sort(keyed.begin(), keyed.end());
    for (const std::uint64_t key : keyed)
        ordered.push_back(read.identifier(key & 0xffffffffu));
    return ordered;
}

// Each receipt's fields the order reads, row by row.
std::vector<Fields> fieldRows(const SortColumns& read)
{
    const unsigned reads = read.reads;
    std::vector<Fields> rows(read.count());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Fields& f = rows[i];
        if (reads & Fields::merchantField)
            f.merchantName = valueOf<QString>((*read.merchants)[i]).value_or(QString());
        if (reads & Fields::dateField) {
            const auto date = valueOf<Date>((*read.purchased)[i]);
            f.effectiveDate = date ? *date : valueOf<Date>((*read.added)[i]).value_or(Date());
        }
        if (reads & Fields::returnByField)
            f.returnBy = valueOf<Date>((*read.returnBys)[i]);
        if (reads & Fields::payByField)
            f.payBy = valueOf<Date>((*read.payBys)[i]);
        if (reads & Fields::warrantyField)
            f.warrantyUntil = valueOf<Date>((*read.warranties)[i]);
        if (reads & Fields::totalField)
            f.total = valueOf<Decimal>((*read.totals)[i]).value_or(Decimal());
        if (reads & Fields::taxField)
            f.taxAmount = read.taxOf(i);
        if (reads & Fields::notesField)
            f.notes = valueOf<QString>((*read.notes)[i]).value_or(QString());
        if (reads & Fields::cardField) {
            f.paymentMethodRaw = valueOf<QString>((*read.methods)[i]).value_or(QString());
            f.cardLastFour = valueOf<QString>((*read.lastFours)[i]);
        }
        const auto nameOf = [&](const Column& keys, const QHash<qint64, QString>& related) {
            const auto key = valueOf<qint64>(keys[i]);
            return key ? related.value(*key) : QString();
        };
        if (reads & Fields::categoryField)
            f.categoryName = nameOf(*read.categories, *read.categoryNames);
        if (reads & Fields::bookField)
            f.bookName = nameOf(*read.books, *read.bookNames);
        if (reads & Fields::documentTypeField)
            f.documentTypeName = nameOf(*read.documentTypes, *read.documentTypeNames);
        if (reads & Fields::tagsField)
            f.firstTagName = read.tagNames[i];
        if (reads & Fields::fileNameField)
            f.firstFileName = read.fileNames[i];
    }
    return rows;
}

} // namespace

bool ordersList(ReceiptSort sort, ReceiptThenBy thenBy, bool reversed)
{
    return !isPaged(sort, thenBy, reversed) && sort != ReceiptSort::customField;
}

StoreResult<std::vector<PersistentIdentifier>>
orderedIdentifiers(ModelContext& context, const FetchDescriptor& matching,
                   const QHash<QString, QString>& cardNames, ReceiptThenBy thenBy, bool reversed,
                   ReceiptSort sort, const foundation::Calendar& calendar)
{
    SortColumns read(Fields::readBy(sort, thenBy));
    if (auto status = read.read(context, matching); !status.ok())
        return status.error();
    if (!isEffective(thenBy, sort))
        return orderByGroups(read, cardNames, reversed, sort, calendar);
    std::vector<PersistentIdentifier> ordered;
    ordered.reserve(read.count());
    for (const qsizetype position :
         orderInMemory(fieldRows(read), cardNames, thenBy, reversed, sort, calendar))
        ordered.push_back(read.identifier(static_cast<std::size_t>(position)));
    return ordered;
}

} // namespace qb::core::ReceiptSortKeys
