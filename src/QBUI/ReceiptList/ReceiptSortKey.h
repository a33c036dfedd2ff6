#pragma once

#include "QBCore/Queries/ReceiptSort.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qb::ui {

// What a column header stands for when it is clicked: a receipt attribute
// and a direction. The table never orders rows itself; the key only tells
// the sort binding (ColumnSorting) which of the model's sorts to apply.
//
// Two tag attributes exist only to name a column: columnTag ("column:" and
// a column key, for Tags and File Name) and fieldTag ("field:" and a custom
// field's identifier in upper-case text). Two keys are the same when
// attribute, argument and direction are.
//
// A plain value, copyable on purpose; any thread.
struct ReceiptSortKey {
    enum class Attribute {
        purchaseDate,
        merchantName,
        total,
        createdAt,
        returnBy,
        payBy,
        cardLastFour,
        notes,
        categoryName,
        bookName,
        documentTypeName,
        warrantyUntil,
        taxAmount,
        columnTag,
        fieldTag,
    };

    Attribute attribute = Attribute::purchaseDate;
    // The column key of a columnTag, the upper-case field identifier of a
    // fieldTag; empty for every other attribute.
    QString argument;
    bool forward = true;

    static ReceiptSortKey of(Attribute attribute, bool forward) { return {attribute, QString(), forward}; }
    static ReceiptSortKey columnTag(const QString& key, bool forward);
    static ReceiptSortKey fieldTag(const QUuid& field, bool forward);

    bool sameAttribute(const ReceiptSortKey& other) const
    {
        return attribute == other.attribute && argument == other.argument;
    }
    ReceiptSortKey reversed() const { return {attribute, argument, !forward}; }
    // The value a tag attribute gives every receipt ("column:tags",
    // "field:0A1B…"); empty for the other attributes.
    QString tagText() const;

    friend bool operator==(const ReceiptSortKey&, const ReceiptSortKey&) = default;
};

// The key that stands for `sort` in the header; none for customField, which
// is named by its field's tag instead.
std::optional<ReceiptSortKey> sortKey(core::ReceiptSort sort);

} // namespace qb::ui
