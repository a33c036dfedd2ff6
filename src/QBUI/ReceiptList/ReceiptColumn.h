#pragma once

#include "ReceiptSortKey.h"

#include <QHash>
#include <QList>
#include <QString>
#include <qnamespace.h>

#include <memory>
#include <optional>

namespace qb::core {
class CustomField;
} // namespace qb::core

namespace qb::ui {

// One column of the receipt table: the identifier its stored layout is kept
// under, its title, widths, alignment, whether it shows until the person
// hides it, and the key a click on its header hands to the sort binding.
// catalogue() gives the table's columns in table order.
//
// A plain value, copyable on purpose. GUI thread (titles are translated and
// custom columns hold their field).
struct ReceiptColumn {
    enum class Kind {
        merchant,
        date,
        category,
        book,
        warrantyUntil,
        paidWith,
        tax,
        notes,
        tags,
        fileName,
        documentType,
        custom,
        returnBy,
        payBy,
        dateAdded,
        total,
    };

    Kind kind = Kind::merchant;
    // The identifier in the stored layout ("merchant", "payment",
    // "custom-" + the field's upper-case identifier).
    QString identifier;
    // Translated, or a custom field's name as it stands.
    QString defaultTitle;
    // The key a display name shared by the document types in view replaces
    // the default title under ("paidWith", "custom." + identifier); none for
    // columns that always keep their default title.
    std::optional<QString> titleKey;
    int minimumWidth = 0;
    int idealWidth = 0;
    Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter;
    bool shownByDefault = true;
    // Merchant stays visible whatever a layout says.
    bool canHide = true;
    ReceiptSortKey sortKey;
    // The custom field of a custom column; null otherwise.
    std::shared_ptr<core::CustomField> field;

    // The table's columns, in order: one per custom field of `customFields`
    // (already the list's: not archived, in list order), and Return By only
    // while `returnsScope`.
    static QList<ReceiptColumn> catalogue(const QList<std::shared_ptr<core::CustomField>>& customFields,
                                          bool returnsScope);

    // The header's title: a shared display name under the title key when
    // there is one (shown as it stands), else the default title.
    QString title(const QHash<QString, QString>& sharedNames) const;
};

} // namespace qb::ui
