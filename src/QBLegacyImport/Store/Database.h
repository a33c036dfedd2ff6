#pragma once

#include "SQLValue.h"

#include "Platform/Foundation/Result.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct sqlite3;

namespace qb::legacyimport {

// Why a statement over another program's store failed: "open", or SQLite's
// own message for the connection.
struct DatabaseError {
    enum class Stage { open, prepare, step };

    QString message;
    Stage stage = Stage::prepare;

    friend bool operator==(const DatabaseError&, const DatabaseError&) = default;
};

template <typename T>
using DatabaseResult = foundation::Result<T, DatabaseError>;

// One read-only connection to a copy of another program's SQLite store, with
// the few queries that reading a Core Data store needs. The file comes from
// outside: the connection is defensive, trusts no schema, loads no
// extension, runs no trigger or view, and every identifier is quoted; no
// statement is ever built from a cell's value. One per read.
class Database {
public:
    using Row = QList<SQLValue>;
    using NamedRow = QHash<QString, SQLValue>;

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens `path` read-only (never creating it) and reads its table names.
    static DatabaseResult<std::unique_ptr<Database>> open(const QString& path);

    // The names of the store's real tables (no views), compared exactly.
    const QSet<QString>& tables() const { return tables_; }
    bool hasTable(const QString& name) const { return tables_.contains(name); }

    // Every result row of one statement that binds nothing.
    DatabaseResult<QList<Row>> query(const QString& statement) const;
    // The rows one at a time, for tables too large to hold twice.
    DatabaseResult<bool> forEachRow(const QString& statement,
                                    const std::function<void(const Row&)>& row) const;
    // The table's column names in its column order.
    DatabaseResult<QStringList> columns(const QString& table) const;
    // Z_PK to trimmed ZNAME; empty when there is no such table.
    DatabaseResult<QHash<qint64, QString>> names(const QString& table) const;
    // The requested columns that the table has, by name; ordered by
    // `orderColumn` when the table has it. No rows for a missing table.
    DatabaseResult<QList<NamedRow>> rows(const QString& table, const QStringList& columns,
                                         const std::optional<QString>& orderColumn = std::nullopt) const;
    // Pairs of primary keys (entity a's side first) of the first join table,
    // by name, whose two columns carry the entity numbers a and b.
    DatabaseResult<QList<std::pair<qint64, qint64>>> joinPairs(std::optional<qint64> a,
                                                               std::optional<qint64> b) const;

    // The entity number of a join-table column ("Z_12TAGS" gives 12).
    static std::optional<qint64> entityNumber(const QString& column);
    // An identifier written as SQL: in double quotes, inner ones doubled.
    static QString quoted(const QString& identifier);

private:
    explicit Database(sqlite3* db);
    DatabaseError lastError() const;

    sqlite3* db_ = nullptr;
    QSet<QString> tables_;
};

} // namespace qb::legacyimport
