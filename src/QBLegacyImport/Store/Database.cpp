/*
 * Reads another program's SQLite file without writing to it. open() sets the connection up and
 * collects the table names; after that forEachRow() does the reading, and query(), columns(),
 * names(), rows() and joinPairs() build on it. The latter three treat a missing table as an empty
 * result, because stores of different versions do not hold the same tables.
 */
#include "Database.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

namespace qb::legacyimport {

namespace {

// Goes by the type of the stored value and not of the column, since SQLite lets each row differ.
// Text and blobs are copied, as SQLite's pointers last only until the next step.
SQLValue columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return SQLValue(static_cast<qint64>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return SQLValue(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        if (!text)
            return {};
        return SQLValue(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(statement, column);
        // SQLite returns a null pointer for a blob of length zero too, so that also becomes a null
        // value.
        if (!data)
            return {};
        return SQLValue(QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement, column)));
    }
    default:
        return {};
    }
}

} // namespace

Database::Database(sqlite3* db)
    : db_(db)
{}

Database::~Database()
{
    // SQLite refuses to close while a statement is open; forEachRow() finalizes its own before it
    // returns.
    sqlite3_close(db_);
}

DatabaseError Database::lastError() const
{
    return DatabaseError{QString::fromUtf8(sqlite3_errmsg(db_))};
}

// Doubles inner quotes and wraps the name, so a"b becomes "a""b" and cannot end the identifier
// early.
QString Database::quoted(const QString& identifier)
{
    QString text = identifier;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

DatabaseResult<std::unique_ptr<Database>> Database::open(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // Read-only mode also means that a missing file is an error and is not created. SQLite can
    // hand back a connection even when opening fails, so it is closed here; closing null does
    // nothing.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK || !db) {
        sqlite3_close(db);
        return DatabaseError{QStringLiteral("open"), DatabaseError::Stage::open};
    }
    // Owns the connection from here on, so the early return below closes it.
    std::unique_ptr<Database> database(new Database(db));
    // The file is another program's: nothing in its schema may run code.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // Runs after the settings above, as the first query makes SQLite load the schema. Only real
    // tables are listed, so a view does not pass for one.
    auto names = database->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    if (!names)
        return names.error();
    for (const Row& row : *names) {
        if (auto text = row.value(0).stringValue())
            database->tables_.insert(*text);
    }
    return database;
}

// The same list is refilled for each row, so `each` must copy what it wants to keep. An error can
// come after some rows were delivered.
DatabaseResult<bool> Database::forEachRow(const QString& statementText,
                                          const std::function<void(const Row&)>& each) const
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = statementText.toUtf8();
    // A text without any SQL prepares successfully but yields no statement; it is treated as a
    // failure too.
    if (sqlite3_prepare_v2(db_, text.constData(), -1, &statement, nullptr) != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        return lastError();
    }
    const int count = sqlite3_column_count(statement);
    Row row;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        row.clear();
        row.reserve(count);
        for (int column = 0; column < count; ++column)
            row.append(columnValue(statement, column));
        each(row);
    }
    if (step != SQLITE_DONE) {
        // The message is taken before finalize, because it belongs to the connection's latest
        // call. The stage lets RawLegacyCheck tell a failed read from a failed prepare.
        DatabaseError error = lastError();
        error.stage = DatabaseError::Stage::step;
        sqlite3_finalize(statement);
        return error;
    }
    sqlite3_finalize(statement);
    return true;
}

DatabaseResult<QList<Database::Row>> Database::query(const QString& statement) const
{
    QList<Row> rows;
    auto done = forEachRow(statement, [&](const Row& row) { rows.append(row); });
    if (!done)
        return done.error();
    return rows;
}

DatabaseResult<QStringList> Database::columns(const QString& table) const
{
    // In the result of table_info the column's name is at position 1. An unknown table gives no
    // rows, and so an empty list without an error.
    auto info = query(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    if (!info)
        return info.error();
    QStringList names;
    for (const Row& row : *info) {
        if (auto name = row.value(1).stringValue())
            names.append(*name);
    }
    return names;
}

DatabaseResult<QHash<qint64, QString>> Database::names(const QString& table) const
{
    QHash<qint64, QString> names;
    if (!hasTable(table))
        return names;
    auto rows = query(QStringLiteral("SELECT Z_PK, ZNAME FROM %1").arg(quoted(table)));
    if (!rows)
        return rows.error();
    for (const Row& row : *rows) {
        const auto key = row.value(0).intValue();
        if (!key)
            continue;
        // A row with a null name keeps its entry with an empty text, so its key can still be
        // found.
        names.insert(*key, row.value(1).stringValue().value_or(QString()).trimmed());
    }
    return names;
}

DatabaseResult<QList<Database::NamedRow>> Database::rows(const QString& table, const QStringList& wanted,
                                                         const std::optional<QString>& orderColumn) const
{
    QList<NamedRow> result;
    if (!hasTable(table))
        return result;
    auto present = columns(table);
    if (!present)
        return present.error();
    QStringList kept;
    for (const QString& column : wanted) {
        // Columns the table lacks are dropped, since SQLite may take an unknown name in double
        // quotes for a string and return that text in every row. Repeated names are asked for
        // once.
        if (present->contains(column) && !kept.contains(column))
            kept.append(column);
    }
    // A select without columns is no valid SQL, so the result is empty even when the table has
    // rows.
    if (kept.isEmpty())
        return result;
    QStringList quotedColumns;
    for (const QString& column : kept)
        quotedColumns.append(quoted(column));
    QString statement =
        QStringLiteral("SELECT %1 FROM %2").arg(quotedColumns.join(QStringLiteral(", ")), quoted(table));
    // The order column need not be among the wanted ones; without it the row order is unspecified.
    if (orderColumn && present->contains(*orderColumn))
        statement += QStringLiteral(" ORDER BY ") + quoted(*orderColumn);
    auto done = forEachRow(statement, [&](const Row& row) {
        NamedRow named;
        for (qsizetype i = 0; i < kept.size(); ++i)
            named.insert(kept[i], row.value(i));
        result.append(std::move(named));
    });
    if (!done)
        return done.error();
    return result;
}

// Reads the number in a join column's name: "Z_3BOOKS" gives 3, while "Z_PK" and "ZNAME" give
// none, as digits and then a capital must follow "Z_".
std::optional<qint64> Database::entityNumber(const QString& column)
{
    static const QRegularExpression pattern(QStringLiteral("^Z_(\\d+)[A-Z]"));
    const auto match = pattern.match(column);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// Finds the join table between two entities by its column names, because the table's own name is
// not known in advance. Each pair holds the key for `a` first, whatever the column order. No
// fitting table gives an empty list.
DatabaseResult<QList<std::pair<qint64, qint64>>> Database::joinPairs(std::optional<qint64> a,
                                                                     std::optional<qint64> b) const
{
    QList<std::pair<qint64, qint64>> pairs;
    if (!a || !b)
        return pairs;
    QStringList names(tables_.begin(), tables_.end());
    // Sorted so that the same table is chosen each time if more than one fits.
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String("Z_")) || name == QLatin1String("Z_PRIMARYKEY") ||
            name == QLatin1String("Z_METADATA") || name == QLatin1String("Z_MODELCACHE"))
            continue;
        auto columns = this->columns(name);
        if (!columns)
            return columns.error();
        if (columns->size() != 2)
            continue;
        const auto first = entityNumber(columns->at(0));
        const auto second = entityNumber(columns->at(1));
        if (!first || !second)
            continue;
        QString aColumn;
        QString bColumn;
        // With a = 2 and b = 5, columns numbered 2 and 5 are taken as they stand and columns
        // numbered 5 and 2 are swapped. If a equals b, the table's own order holds.
        if (*first == *a && *second == *b) {
            aColumn = columns->at(0);
            bColumn = columns->at(1);
        } else if (*first == *b && *second == *a) {
            aColumn = columns->at(1);
            bColumn = columns->at(0);
        } else {
            continue;
        }
        auto done = forEachRow(
            QStringLiteral("SELECT %1, %2 FROM %3").arg(quoted(aColumn), quoted(bColumn), quoted(name)),
            [&](const Row& row) {
                const auto left = row.value(0).intValue();
                const auto right = row.value(1).intValue();
                // A row with a missing key on either side links nothing and is left out.
                if (left && right)
                    pairs.append({*left, *right});
            });
        if (!done)
            return done.error();
        // The first fitting table ends the search, even when it holds no pairs.
        return pairs;
    }
    return pairs;
}

} // namespace qb::legacyimport
