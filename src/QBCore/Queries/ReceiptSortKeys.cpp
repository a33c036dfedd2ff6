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

namespace qb::core::ReceiptSortKeys {

using foundation::Date;
using foundation::Decimal;
using objectstore::AttributeValue;
using objectstore::FetchDescriptor;
using objectstore::FieldValues;
using objectstore::ModelContext;
using objectstore::PersistentIdentifier;
using objectstore::StoreResult;
using Fields = ReceiptSortFields;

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

// Reads the related object's name named by the to-one key at `column`.
template <typename Related>
std::optional<objectstore::StoreError> fillNames(ModelContext& context,
                                                 const std::vector<FieldValues>& values, int column,
                                                 std::vector<Fields>& rows, QString Fields::*name)
{
    auto names = namesByKey<Related>(context);
    if (!names)
        return names.error();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (const auto key = valueOf<qint64>(values[i].values[static_cast<std::size_t>(column)]))
            rows[i].*name = names->value(*key);
    }
    return std::nullopt;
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
    const unsigned reads = Fields::readBy(sort, thenBy);
    // The columns each field needs, in the order they are read.
    QStringList names;
    QHash<QString, int> column;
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

    auto values = context.fetchFieldValues(matching, names);
    if (!values)
        return values.error();
    // Each column's place, looked up once: a name per row and field costs
    // more than reading the values.
    const auto place = [&](const char* name) {
        return static_cast<std::size_t>(column.value(QString::fromLatin1(name), 0));
    };
    const std::size_t merchantAt = place("merchantName"), purchaseAt = place("purchaseDate"),
                      addedAt = place("createdAt"), returnByAt = place("returnBy"), payByAt = place("payBy"),
                      warrantyAt = place("warrantyUntil"), totalAt = place("total"),
                      taxEnteredAt = place("taxAmountEntered"), taxRateAt = place("taxRate"),
                      tipAt = place("tipAmount"), notesAt = place("notes"),
                      methodAt = place("paymentMethodRaw"), lastFourAt = place("cardLastFour");
    std::vector<Fields> rows(values->size());
    for (std::size_t i = 0; i < values->size(); ++i) {
        const FieldValues& v = (*values)[i];
        Fields& f = rows[i];
        if (reads & Fields::merchantField)
            f.merchantName = valueOf<QString>(v.values[merchantAt]).value_or(QString());
        if (reads & Fields::dateField) {
            const auto purchased = valueOf<Date>(v.values[purchaseAt]);
            f.effectiveDate = purchased ? *purchased : valueOf<Date>(v.values[addedAt]).value_or(Date());
        }
        if (reads & Fields::returnByField)
            f.returnBy = valueOf<Date>(v.values[returnByAt]);
        if (reads & Fields::payByField)
            f.payBy = valueOf<Date>(v.values[payByAt]);
        if (reads & Fields::warrantyField)
            f.warrantyUntil = valueOf<Date>(v.values[warrantyAt]);
        if (reads & Fields::totalField)
            f.total = valueOf<Decimal>(v.values[totalAt]).value_or(Decimal());
        if (reads & Fields::taxField) {
            f.taxAmount = Receipt::taxAmountOf(
                valueOf<Decimal>(v.values[taxEnteredAt]), valueOf<Decimal>(v.values[taxRateAt]),
                valueOf<Decimal>(v.values[totalAt]).value_or(Decimal()), valueOf<Decimal>(v.values[tipAt]));
        }
        if (reads & Fields::notesField)
            f.notes = valueOf<QString>(v.values[notesAt]).value_or(QString());
        if (reads & Fields::cardField) {
            f.paymentMethodRaw = valueOf<QString>(v.values[methodAt]).value_or(QString());
            f.cardLastFour = valueOf<QString>(v.values[lastFourAt]);
        }
    }
    if (reads & Fields::categoryField) {
        if (auto failed = fillNames<ReceiptCategory>(
                context, *values, column.value(QStringLiteral("category")), rows, &Fields::categoryName))
            return *failed;
    }
    if (reads & Fields::bookField) {
        if (auto failed = fillNames<Book>(context, *values, column.value(QStringLiteral("book")), rows,
                                          &Fields::bookName))
            return *failed;
    }
    if (reads & Fields::documentTypeField) {
        if (auto failed =
                fillNames<DocumentType>(context, *values, column.value(QStringLiteral("documentType")), rows,
                                        &Fields::documentTypeName))
            return *failed;
    }
    if (reads & (Fields::tagsField | Fields::fileNameField)) {
        QHash<qint64, std::size_t> rowOfKey;
        rowOfKey.reserve(static_cast<qsizetype>(values->size()));
        for (std::size_t i = 0; i < values->size(); ++i)
            rowOfKey.insert((*values)[i].id.primaryKey, i);
        if (reads & Fields::tagsField) {
            FetchDescriptor unsorted = matching;
            unsorted.sortBy.clear();
            auto pairs = context.fetchRelatedKeys(unsorted, QStringLiteral("tags"));
            if (!pairs)
                return pairs.error();
            auto tagNames = namesByKey<ReceiptTag>(context);
            if (!tagNames)
                return tagNames.error();
            // The first name in localized standard order; kept apart from an
            // empty first name, which is no key.
            std::vector<std::optional<QString>> first(values->size());
            for (const auto& [receipt, tag] : *pairs) {
                const auto row = rowOfKey.constFind(receipt);
                if (row == rowOfKey.cend())
                    continue;
                const QString name = tagNames->value(tag);
                std::optional<QString>& held = first[*row];
                if (!held || foundation::text::localizedStandardCompare(name, *held) < 0)
                    held = name;
            }
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i].firstTagName = first[i].value_or(QString());
        }
        if (reads & Fields::fileNameField) {
            FetchDescriptor attachments =
                FetchDescriptor::of<ReceiptAttachment>(objectstore::Expression::notNil(
                    objectstore::Expression::root().member(QStringLiteral("receipt"))));
            auto files = context.fetchFieldValues(
                attachments, {QStringLiteral("receipt"), QStringLiteral("sortOrder"),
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
            std::vector<First> first(values->size());
            for (const FieldValues& file : *files) {
                const auto receipt = valueOf<qint64>(file.values[0]);
                const auto row = receipt ? rowOfKey.constFind(*receipt) : rowOfKey.cend();
                if (row == rowOfKey.cend())
                    continue;
                const qint64 sortOrder = valueOf<qint64>(file.values[1]).value_or(0);
                const Date createdAt = valueOf<Date>(file.values[2]).value_or(Date());
                First& held = first[*row];
                // Lowest sortOrder, then earliest createdAt, then the first made.
                const bool earlier = !held.held || sortOrder < held.sortOrder ||
                                     (sortOrder == held.sortOrder &&
                                      (createdAt < held.createdAt ||
                                       (!(held.createdAt < createdAt) && file.id.primaryKey < held.key)));
                if (earlier)
                    held = {sortOrder, createdAt, file.id.primaryKey,
                            valueOf<QString>(file.values[3]).value_or(QString()), true};
            }
            for (std::size_t i = 0; i < rows.size(); ++i)
                rows[i].firstFileName = first[i].name;
        }
    }

    std::vector<PersistentIdentifier> ordered;
    ordered.reserve(values->size());
    for (const qsizetype position : orderInMemory(rows, cardNames, thenBy, reversed, sort, calendar))
        ordered.push_back((*values)[static_cast<std::size_t>(position)].id);
    return ordered;
}

} // namespace qb::core::ReceiptSortKeys
