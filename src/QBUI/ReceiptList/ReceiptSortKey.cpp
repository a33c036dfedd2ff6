/*
 * Translates between the sorts of the core library and the keys that stand for them in the table
 * header. sortKey() goes from a sort to an attribute and a direction, using the two tag factories
 * where a column has no attribute of its own. tagText() turns a tag key into one string that names
 * its column.
 */
#include "ReceiptSortKey.h"

#include "Platform/Foundation/Uuid.h"

namespace qb::ui {

ReceiptSortKey ReceiptSortKey::columnTag(const QString& key, bool forward)
{
    return {Attribute::columnTag, key, forward};
}

// Keys compare their arguments as text, so making field keys here gives one field one spelling and
// lets sameAttribute() match them.
ReceiptSortKey ReceiptSortKey::fieldTag(const QUuid& field, bool forward)
{
    return {Attribute::fieldTag, foundation::uuid::toString(field), forward};
}

// The prefix keeps the two kinds of tag apart: a column key and a field identifier with the same
// text still give different strings.
QString ReceiptSortKey::tagText() const
{
    switch (attribute) {
    case Attribute::columnTag:
        return QStringLiteral("column:") + argument;
    case Attribute::fieldTag:
        return QStringLiteral("field:") + argument;
    default:
        return QString();
    }
}

std::optional<ReceiptSortKey> sortKey(core::ReceiptSort sort)
{
    using A = ReceiptSortKey::Attribute;
    using core::ReceiptSort;
    constexpr bool forward = true;
    constexpr bool reverse = false;
    switch (sort) {
    case ReceiptSort::dateNewest:
        return ReceiptSortKey::of(A::purchaseDate, reverse);
    case ReceiptSort::dateOldest:
        return ReceiptSortKey::of(A::purchaseDate, forward);
    case ReceiptSort::merchant:
        return ReceiptSortKey::of(A::merchantName, forward);
    case ReceiptSort::merchantDescending:
        return ReceiptSortKey::of(A::merchantName, reverse);
    case ReceiptSort::totalHighest:
        return ReceiptSortKey::of(A::total, reverse);
    case ReceiptSort::totalLowest:
        return ReceiptSortKey::of(A::total, forward);
    // The plain name means newest first here, unlike returnBy or payBy, whose plain names run
    // forward.
    case ReceiptSort::added:
        return ReceiptSortKey::of(A::createdAt, reverse);
    case ReceiptSort::addedOldest:
        return ReceiptSortKey::of(A::createdAt, forward);
    case ReceiptSort::returnBy:
        return ReceiptSortKey::of(A::returnBy, forward);
    case ReceiptSort::payBy:
        return ReceiptSortKey::of(A::payBy, forward);
    case ReceiptSort::card:
        return ReceiptSortKey::of(A::cardLastFour, forward);
    case ReceiptSort::notes:
        return ReceiptSortKey::of(A::notes, forward);
    case ReceiptSort::category:
        return ReceiptSortKey::of(A::categoryName, forward);
    case ReceiptSort::book:
        return ReceiptSortKey::of(A::bookName, forward);
    case ReceiptSort::documentType:
        return ReceiptSortKey::of(A::documentTypeName, forward);
    // The enum value does not say which custom field is meant, so no key can be made from it
    // alone; fieldTag() needs the field's identifier.
    case ReceiptSort::customField:
        return std::nullopt;
    case ReceiptSort::warrantyUntil:
        return ReceiptSortKey::of(A::warrantyUntil, forward);
    case ReceiptSort::tax:
        return ReceiptSortKey::of(A::taxAmount, reverse);
    case ReceiptSort::tags:
        return ReceiptSortKey::columnTag(QStringLiteral("tags"), forward);
    case ReceiptSort::fileName:
        return ReceiptSortKey::columnTag(QStringLiteral("fileName"), forward);
    }
    // The switch has no default, so a compiler can warn about a sort without a case; a value
    // outside the enum ends here.
    return std::nullopt;
}

} // namespace qb::ui
