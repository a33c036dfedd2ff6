/*
 * Finds the translation of a text by going from the most specific table to the least. The first
 * lookup loads every table of the resource folder into one static hash, and later lookups only
 * read it. The locale's identifier is turned into a table name, which is tried whole and then by
 * its language part; when both miss, the key itself is the answer.
 */
#include "CoreStrings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

// Naming the resource's initialiser makes the linker bring the tables into
// every executable that looks a text up; it must be called outside any
// namespace.
static void initializeCoreStringResources()
{
    Q_INIT_RESOURCE(coreStrings);
}

namespace qb::core::CoreStrings {

namespace {

using Table = QHash<QString, QString>;

const QString& resourceFolder()
{
    static const QString folder = QStringLiteral(":/QBCore/Strings");
    return folder;
}

Table readTable(const QString& path)
{
    // A file that cannot be opened or parsed gives an empty table, so lookups in it miss and fall
    // through to the next step.
    Table table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Core string table %s cannot be read", qUtf8Printable(path));
        return table;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("Core string table %s is not a JSON object: %s", qUtf8Printable(path),
                 qUtf8Printable(error.errorString()));
        return table;
    }
    const QJsonObject entries = document.object();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        // A value that is not a JSON string reads as empty here and is dropped along with empty
        // translations.
        const QString translation = it.value().toString();
        if (!translation.isEmpty())
            table.insert(it.key(), translation);
    }
    return table;
}

// Every table by the locale name it serves, read on first use.
const QHash<QString, Table>& tables()
{
    static const QHash<QString, Table> all = [] {
        // Has to run before the folder is listed, which finds no files until the resource is
        // registered.
        initializeCoreStringResources();
        QHash<QString, Table> loaded;
        const QDir folder(resourceFolder());
        const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        // Chopping five characters removes ".json", so "es_MX.json" is filed under "es_MX".
        for (const QString& file : files)
            loaded.insert(file.chopped(5), readTable(folder.filePath(file)));
        return loaded;
    }();
    return all;
}

// "es-MX.UTF-8@currency=EUR" -> "es_MX": the names the tables are filed under.
QString tableName(const QString& identifier)
{
    QString name = identifier;
    const qsizetype keywords = name.indexOf(u'@');
    if (keywords >= 0)
        name.truncate(keywords);
    const qsizetype codeset = name.indexOf(u'.');
    if (codeset >= 0)
        name.truncate(codeset);
    name.replace(u'-', u'_');
    const qsizetype languageEnd = name.indexOf(u'_');
    const qsizetype languageLength = languageEnd < 0 ? name.size() : languageEnd;
    // Only the language part is lowercased: "ES-mx" becomes "es_mx", which misses a table named
    // "es_MX" and falls back to "es".
    return name.left(languageLength).toLower() + name.mid(languageLength);
}

const QString* lookUp(const QHash<QString, Table>& all, const QString& name, const QString& key)
{
    const auto table = all.constFind(name);
    if (table == all.constEnd())
        return nullptr;
    const auto entry = table->constFind(key);
    return entry == table->constEnd() ? nullptr : &*entry;
}

} // namespace

QString localized(const QString& key, const foundation::Locale& locale)
{
    const QHash<QString, Table>& all = tables();
    const QString full = tableName(locale.identifier());
    if (full.isEmpty())
        return key;
    if (const QString* found = lookUp(all, full, key))
        return *found;
    // Just the first part is tried next: "zh_Hans_CN" goes straight to "zh", without trying
    // "zh_Hans".
    const QString language = full.section(u'_', 0, 0);
    if (language != full) {
        if (const QString* found = lookUp(all, language, key))
            return *found;
    }
    return key;
}

} // namespace qb::core::CoreStrings
