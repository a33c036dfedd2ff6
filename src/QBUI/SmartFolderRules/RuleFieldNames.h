#pragma once

#include "QBUI/Inspector/FieldLayout.h"

#include "QBCore/Queries/SmartCondition.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qb::ui {

// How the field picker of a smart-folder rule names its entries, so that a
// field with own names for some document types, and custom fields sharing a
// name, can be told apart. Pure functions; any thread.
namespace RuleFieldNames {

// One custom field's naming facts: its identity key (folded name and kind),
// the names of the document types showing it, and its choices.
struct Field {
    QString key;
    QStringList types;
    QStringList choices;
    friend bool operator==(const Field&, const Field&) = default;
};

// The built-in fields as the picker lists them (toPay before total).
QList<core::SmartCondition::Field> pickerFields();

// The inspector field under whose key a built-in rule field's own names are
// looked up; none for fields the inspector has no row of.
std::optional<ReceiptField> inspectorKey(core::SmartCondition::Field field);

// `title`, the one own name every map gives `key` instead, or the title with
// the differing own names in parentheses, in map order.
QString displayName(const QString& title, const QString& key, const QList<QHash<QString, QString>>& maps);

// What tells the custom field at `position` from others of the same key: its
// types, else its first choices, else its place among them; none when no
// other field shares its key.
std::optional<QString> suffix(qsizetype position, const QList<Field>& fields);

} // namespace RuleFieldNames

} // namespace qb::ui
