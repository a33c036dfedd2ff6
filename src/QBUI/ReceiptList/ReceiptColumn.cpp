/*
 * Builds the receipt table's columns as plain values and works out their header titles.
 * catalogue() passes the text, widths, visibility and sort key of each column through the column()
 * helper and appends the results in table order, with the custom fields between Type and the
 * closing date and total columns. Two identifiers travel with a column: one names it in the stored
 * layout, the other, where present, looks up a shared display name. title() does that lookup when
 * the header is drawn up, so the catalogue itself does not depend on the shared names.
 */
#include "ReceiptColumn.h"

#include "QBUI/Shared/ColumnTitles.h"

#include "QBCore/Model/CustomField.h"

#include "Platform/Foundation/Uuid.h"

#include <QCoreApplication>

namespace qb::ui {

namespace {

// The list's built-in titles are translated in the context "ReceiptList",
// written out at each call so that lupdate files them there: in-cell editing
// tells columns apart by these very titles (ListColumn::builtInTitle), in
// any language.

using A = ReceiptSortKey::Attribute;
using Kind = ReceiptColumn::Kind;

// Leaves canHide and field at their defaults; a caller that needs other values sets them on the
// returned copy before appending it.
ReceiptColumn column(Kind kind, const char* identifier, QString title, std::optional<QString> titleKey,
                     int minimum, int ideal, bool shown, ReceiptSortKey key)
{
    ReceiptColumn made;
    made.kind = kind;
    made.identifier = QString::fromLatin1(identifier);
    made.defaultTitle = std::move(title);
    made.titleKey = std::move(titleKey);
    made.minimumWidth = minimum;
    made.idealWidth = ideal;
    made.shownByDefault = shown;
    made.sortKey = std::move(key);
    // Decided by kind, so a custom column stays leading even when its field holds money.
    if (kind == Kind::tax || kind == Kind::total)
        made.alignment = Qt::AlignTrailing | Qt::AlignVCenter;
    return made;
}

// The result turns into the optional titleKey where one is expected; columns without a shared name
// pass std::nullopt instead.
QString key(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

QList<ReceiptColumn> ReceiptColumn::catalogue(const QList<std::shared_ptr<core::CustomField>>& customFields,
                                              bool returnsScope)
{
    // Names for the bare booleans in the calls below. Date, Tax, Date Added and Total are given
    // reverse as their sort direction, the others forward.
    constexpr bool shown = true;
    constexpr bool hidden = false;
    constexpr bool forward = true;
    constexpr bool reverse = false;
    QList<ReceiptColumn> columns;
    // Room for the 11 built-in columns before the custom ones and the 4 after them, Return By
    // included. With 3 custom fields that is 18 places, of which 17 are filled when Return By is
    // left out.
    columns.reserve(15 + customFields.size());

    ReceiptColumn merchant =
        column(Kind::merchant, "merchant", QCoreApplication::translate("ReceiptList", "Merchant"),
               key("merchant"), 140, 240, shown, ReceiptSortKey::of(A::merchantName, forward));
    // Must be set before the append, which copies the column.
    merchant.canHide = false;
    columns.append(merchant);
    columns.append(column(Kind::date, "date", QCoreApplication::translate("ReceiptList", "Date"), key("date"),
                          80, 100, shown, ReceiptSortKey::of(A::purchaseDate, reverse)));
    columns.append(column(Kind::category, "category", QCoreApplication::translate("ReceiptList", "Category"),
                          key("category"), 100, 160, shown, ReceiptSortKey::of(A::categoryName, forward)));
    columns.append(column(Kind::book, "book", QCoreApplication::translate("ReceiptList", "Book"), key("book"),
                          80, 130, hidden, ReceiptSortKey::of(A::bookName, forward)));
    columns.append(column(Kind::warrantyUntil, "warrantyUntil",
                          QCoreApplication::translate("ReceiptList", "Warranty Until"), std::nullopt, 90, 110,
                          hidden, ReceiptSortKey::of(A::warrantyUntil, forward)));
    // The layout identifier "payment" and the title key "paidWith" differ. Changing the first
    // would lose the column's place in layouts already stored, changing the second its shared
    // name.
    columns.append(column(Kind::paidWith, "payment", QCoreApplication::translate("ReceiptList", "Paid With"),
                          key("paidWith"), 70, 120, shown, ReceiptSortKey::of(A::cardLastFour, forward)));
    columns.append(column(Kind::tax, "tax", QCoreApplication::translate("ReceiptList", "Tax"), key("tax"), 60,
                          80, hidden, ReceiptSortKey::of(A::taxAmount, reverse)));
    columns.append(column(Kind::notes, "notes", QCoreApplication::translate("ReceiptList", "Notes"),
                          key("notes"), 80, 180, hidden, ReceiptSortKey::of(A::notes, forward)));
    // Tags and File Name sort by a tag carrying a name, where the other built-in columns sort by a
    // receipt attribute.
    columns.append(column(Kind::tags, "tags", QCoreApplication::translate("ReceiptList", "Tags"), key("tags"),
                          70, 130, hidden, ReceiptSortKey::columnTag(key("tags"), forward)));
    columns.append(column(Kind::fileName, "fileName", QCoreApplication::translate("ReceiptList", "File Name"),
                          std::nullopt, 90, 170, hidden,
                          ReceiptSortKey::columnTag(key("fileName"), forward)));
    columns.append(column(Kind::documentType, "documentType",
                          QCoreApplication::translate("ReceiptList", "Type"), key("documentType"), 70, 120,
                          hidden, ReceiptSortKey::of(A::documentTypeName, forward)));
    for (const auto& field : customFields) {
        const QString id = foundation::uuid::toString(field->id());
        // The helper takes a Latin-1 literal, so the identifier goes in empty and is filled in
        // below. The title key joins the field's id with a dot, the layout identifier with a
        // hyphen; both forms are used as lookup keys and must stay as they are.
        ReceiptColumn custom = column(Kind::custom, "", field->name(), QStringLiteral("custom.") + id, 70,
                                      120, hidden, ReceiptSortKey::fieldTag(field->id(), forward));
        custom.identifier = QStringLiteral("custom-") + id;
        custom.field = field;
        columns.append(custom);
    }
    // Shown by default, unlike its neighbours Pay By and Date Added, because the column exists
    // just in the scope that asks for it.
    if (returnsScope) {
        columns.append(column(Kind::returnBy, "returnBy",
                              QCoreApplication::translate("ReceiptList", "Return By"), std::nullopt, 90, 120,
                              shown, ReceiptSortKey::of(A::returnBy, forward)));
    }
    columns.append(column(Kind::payBy, "payBy", QCoreApplication::translate("ReceiptList", "Pay By"),
                          std::nullopt, 90, 140, hidden, ReceiptSortKey::of(A::payBy, forward)));
    columns.append(column(Kind::dateAdded, "dateAdded",
                          QCoreApplication::translate("ReceiptList", "Date Added"), std::nullopt, 110, 150,
                          hidden, ReceiptSortKey::of(A::createdAt, reverse)));
    columns.append(column(Kind::total, "total", QCoreApplication::translate("ReceiptList", "Total"),
                          key("total"), 80, 100, shown, ReceiptSortKey::of(A::total, reverse)));
    return columns;
}

QString ReceiptColumn::title(const QHash<QString, QString>& sharedNames) const
{
    // Without a key the shared names are not consulted, even if one of them happens to match the
    // column's title.
    if (!titleKey)
        return defaultTitle;
    return ColumnTitles::columnTitle(sharedNames, *titleKey, defaultTitle);
}

} // namespace qb::ui
