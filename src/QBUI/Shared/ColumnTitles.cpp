/*
 * Works out which field names may replace the receipt table's column titles. sharedFieldNames()
 * collects one name map per distinct document type through namesOf(), and shared() reduces these
 * to the entries they agree on. columnTitle() then looks a key up in that result and uses the
 * default title when it is absent.
 */
#include "ColumnTitles.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Json.h"

#include <QSet>

namespace qb::ui::ColumnTitles {

QHash<QString, QString> namesFromEntries(const QStringList& entries)
{
    static const QString prefix = QStringLiteral("name.");
    QHash<QString, QString> names;
    for (const QString& entry : entries) {
        if (!entry.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(entry).mid(prefix.size());
        // "name.total=Sum" leaves "total=Sum" with the sign at 5, giving total the name Sum. In
        // "name.a=b=c" the first sign divides, so the name is "b=c". A sign at 0 or at the end
        // means an empty key or name.
        const qsizetype equals = rest.indexOf(u'=');
        if (equals <= 0 || equals == rest.size() - 1)
            continue;
        names.insert(rest.left(equals).toString(), rest.mid(equals + 1).toString());
    }
    return names;
}

QHash<QString, QString> decodeStringMap(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto parsed = foundation::json::parse(text.toUtf8());
    if (!parsed || parsed->type() != foundation::JsonValue::Type::object)
        return {};
    QHash<QString, QString> map;
    for (const auto& [key, value] : parsed->object()) {
        // One member that is no text discards the whole map, including the members already read.
        if (value.type() != foundation::JsonValue::Type::string)
            return {};
        map.insert(key, value.toString());
    }
    return map;
}

QHash<QString, QString> shared(const QList<QHash<QString, QString>>& maps)
{
    if (maps.isEmpty())
        return {};
    QHash<QString, QString> result = maps.first();
    // Entries are only ever removed, so the walk can stop once none are left. With {total: Sum,
    // date: Day} and {total: Sum}, only total remains.
    for (qsizetype i = 1; i < maps.size() && !result.isEmpty(); ++i) {
        const auto& other = maps[i];
        for (auto it = result.begin(); it != result.end();) {
            const auto found = other.constFind(it.key());
            // erase() returns the next entry, so the iterator advances by itself only when an
            // entry is kept.
            if (found == other.cend() || found.value() != it.value())
                it = result.erase(it);
            else
                ++it;
        }
    }
    return result;
}

QHash<QString, QString> namesOf(const core::DocumentType* type, const QString& namesWithoutType)
{
    return type ? namesFromEntries(type->fieldOrder()) : decodeStringMap(namesWithoutType);
}

QHash<QString, QString> sharedFieldNames(const QList<std::shared_ptr<core::Receipt>>& rows,
                                         const QString& namesWithoutType)
{
    // Objects of one context are unique, so the type's address identifies it.
    QSet<const core::DocumentType*> seen;
    // A type without names of its own still adds its empty map. That empties the shared result, as
    // the type keeps the default titles.
    QList<QHash<QString, QString>> maps;
    for (const auto& row : rows) {
        // Receipts without a type give null here, which the set holds like any other address, so
        // they count once together.
        const auto type = row->documentType();
        if (seen.contains(type.get()))
            continue;
        seen.insert(type.get());
        maps.append(namesOf(type.get(), namesWithoutType));
    }
    return shared(maps);
}

QString columnTitle(const QHash<QString, QString>& sharedNames, const QString& key,
                    const QString& defaultTitle)
{
    return sharedNames.value(key, defaultTitle);
}

} // namespace qb::ui::ColumnTitles
