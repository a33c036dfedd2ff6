/*
 * Brings stored field visibility up to date in two steps, each guarded by its own key in the
 * defaults. The order matters: the second step writes the hidden list, and its presence would make
 * the first skip the older switches.
 */
#include "FieldLayoutMigration.h"

#include "FieldLayout.h"

#include "Platform/Foundation/Defaults/Defaults.h"

namespace qb::ui::FieldLayout {

void migrateDefaults(foundation::Defaults& defaults)
{
    if (!defaults.contains(hiddenKey)) {
        QStringList hidden;
        for (const ReceiptField field : allReceiptFields()) {
            const QString key = fieldKey(field);
            const QVariant shows = defaults.value(QStringLiteral("showsField.") + key);
            // A missing switch, or one that is not a bool, leaves the field shown.
            if (shows.isValid() && shows.typeId() == QMetaType::Bool && !shows.toBool())
                hidden.append(key);
        }
        defaults.setValue(hiddenKey, hidden.join(QLatin1Char(',')));
    }
    const QString arrived = QStringLiteral("fieldLayout.arrived.") + fieldKey(ReceiptField::payBy);
    if (defaults.boolean(arrived) != true) {
        QStringList hidden = splitCommaList(defaults.text(hiddenKey));
        // The first step may already have listed payBy; this keeps it from being added twice.
        if (!hidden.contains(fieldKey(ReceiptField::payBy)))
            hidden.append(fieldKey(ReceiptField::payBy));
        defaults.setValue(hiddenKey, hidden.join(QLatin1Char(',')));
        defaults.setValue(arrived, true);
    }
}

} // namespace qb::ui::FieldLayout
