/*
 * Turns a custom field kind into its title, translated at each call.
 */
#include "FieldKindTitle.h"

#include <QCoreApplication>

namespace qb::ui {

QString fieldKindTitle(core::CustomFieldKind kind)
{
    using K = core::CustomFieldKind;
    switch (kind) {
    case K::text:
        return QCoreApplication::translate("FieldKindTitle", "Text");
    case K::number:
        return QCoreApplication::translate("FieldKindTitle", "Number");
    case K::money:
        return QCoreApplication::translate("FieldKindTitle", "Amount");
    case K::date:
        return QCoreApplication::translate("FieldKindTitle", "Date");
    case K::checkbox:
        return QCoreApplication::translate("FieldKindTitle", "Checkbox");
    case K::choice:
        return QCoreApplication::translate("FieldKindTitle", "Choice List");
    }
    // Reached only by a value outside the cases above; without a default label, compilers can warn
    // when a new kind has no title.
    return {};
}

} // namespace qb::ui
