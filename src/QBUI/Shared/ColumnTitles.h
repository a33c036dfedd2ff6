#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qb::core {
class DocumentType;
class Receipt;
} // namespace qb::core

// The display names that replace the built-in titles of the receipt table's
// columns: a name the person gave a field counts only when every document
// type in view (and "no type", when a receipt in view has none) gives that
// field the same name. Pure functions over what they are given; GUI thread,
// since they read receipts of the main context.
namespace qb::ui::ColumnTitles {

// A map from field key to name of the entries "name." + key + "=" + name:
// the key up to the first "=", the name after it; entries without "=", with
// an empty key or an empty name are skipped; a later entry for a key
// replaces an earlier one.
QHash<QString, QString> namesFromEntries(const QStringList& entries);
// The text read as UTF-8 JSON of an object whose members are all texts;
// empty for absent text or anything else.
QHash<QString, QString> decodeStringMap(const QString& text);
// The entries of the first map whose key has the same name in every other
// map; empty for no maps.
QHash<QString, QString> shared(const QList<QHash<QString, QString>>& maps);

// The names the receipts' document types share, walking `rows` in order:
// each distinct type (and no type) is looked at once, a type through its
// field order's "name." entries, no type through `namesWithoutType` (the
// library's "fieldLayout.names" text). Empty for no rows.
QHash<QString, QString> sharedFieldNames(const QList<std::shared_ptr<core::Receipt>>& rows,
                                         const QString& namesWithoutType);

// The names of one distinct value: `type`'s, or for null the decoded
// `namesWithoutType`.
QHash<QString, QString> namesOf(const core::DocumentType* type, const QString& namesWithoutType);

// `sharedNames`' name for `key` as it stands, else `defaultTitle`.
QString columnTitle(const QHash<QString, QString>& sharedNames, const QString& key,
                    const QString& defaultTitle);

} // namespace qb::ui::ColumnTitles
