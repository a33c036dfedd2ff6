/*
 * Builds a SQLite store and an images folder on disk, then lets a test fill them row by row.
 * entities() is the single description of the schema: the constructor creates the tables from it
 * and insert() checks column names against it, so both follow the version given at construction.
 * The fixture's SQL goes through exec() for fixed text and run() for bound values, and both throw
 * on failure. The connection stays open for the fixture's life, and db() lends it to tests.
 */
#pragma once

// A predecessor library folder made from scratch in the shape Core Data gives
// its SQLite stores: Z_PRIMARYKEY, Z_METADATA, Z_MODELCACHE, one Z-table per
// entity with Z_PK, Z_ENT, Z_OPT and a Z-column per attribute and to-one
// relationship, dates as seconds after 2001-01-01. Each of the four model
// versions adds columns to the one before.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qb::legacyimport::testing {

class LegacyStoreFixture {
public:
    struct Column {
        const char* name;
        const char* type;
    };
    // Entity name, its number, and its columns for version `version`.
    struct Entity {
        // Matched exactly by insert(), but upper-cased for the table: "katigoria" is stored in
        // ZKATIGORIA.
        QString name;
        // Written to Z_ENT in each inserted row and in the entity's Z_PRIMARYKEY row, so the two
        // agree.
        int number;
        std::vector<Column> columns;
    };

    // Starts from the first shape and adds columns in steps, so a higher version keeps what the
    // lower ones have: Apodikseis has 8 columns in version 1, 10 in version 2 and 11 from version
    // 3 on. A number below 1 gives the first shape, one above 4 the fourth.
    static std::vector<Entity> entities(int version)
    {
        Entity accounts{QStringLiteral("Accounts"),
                        1,
                        {{"ZNAME", "VARCHAR"}, {"ZETOS", "INTEGER"}, {"ZSTOXOS", "FLOAT"}}};
        Entity kinds{QStringLiteral("katigoria"), 2, {{"ZNAME", "VARCHAR"}}};
        Entity presets{
            QStringLiteral("protipa"),
            3,
            {{"ZEPONIMIA", "VARCHAR"}, {"ZAFM", "VARCHAR"}, {"ZPOSO", "DECIMAL"}, {"ZKATIGORIA", "INTEGER"}}};
        Entity receipts{QStringLiteral("Apodikseis"),
                        4,
                        {{"ZEPONIMIA", "VARCHAR"},
                         {"ZAFM", "VARCHAR"},
                         {"ZARITHMOS", "VARCHAR"},
                         {"ZHMNIAPARAST", "TIMESTAMP"},
                         {"ZPOSO", "DECIMAL"},
                         {"ZIMAGENAME", "VARCHAR"},
                         {"ZACCOUNT", "INTEGER"},
                         {"ZKATIGORIA", "INTEGER"}}};
        if (version >= 2) {
            accounts.columns.insert(accounts.columns.end(),
                                    {{"ZONOMA", "VARCHAR"}, {"ZEPONIMO", "VARCHAR"}, {"ZSXOLIO", "VARCHAR"}});
            presets.columns.push_back({"ZPERIGRAFI", "VARCHAR"});
            receipts.columns.insert(receipts.columns.end(),
                                    {{"ZPERIGRAFI", "VARCHAR"}, {"ZHMINIAKATAX", "TIMESTAMP"}});
        }
        if (version >= 3) {
            accounts.columns.push_back({"ZELEGXOSAFM", "INTEGER"});
            presets.columns.push_back({"ZVATPERCENT", "DECIMAL"});
            receipts.columns.push_back({"ZVATPERCENT", "DECIMAL"});
        }
        if (version >= 4)
            accounts.columns.insert(accounts.columns.end(),
                                    {{"ZAUTOCOMPLETE", "INTEGER"}, {"ZDEFAULTKATIGORIA", "INTEGER"}});
        return {accounts, kinds, presets, receipts};
    }

    LegacyStoreFixture(const QString& folder, int version,
                       const QString& storeUUID = QStringLiteral("5A1E0C2B-STORE"))
        : folder_(folder)
        , version_(version)
    {
        QDir().mkpath(folder);
        QDir().mkpath(folder + QStringLiteral("/images"));
        const QString path = folder + QStringLiteral("/QuillbinData");
        // A store left here by an earlier fixture would already have these tables, and the first
        // CREATE TABLE would throw. Pictures already in the images folder stay.
        QFile::remove(path);
        if (sqlite3_open(QFile::encodeName(path).constData(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot make the fixture store");
        exec("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX "
             "INTEGER)");
        exec("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)");
        exec("CREATE TABLE Z_MODELCACHE (Z_CONTENT BLOB)");
        run("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, x'62706c697374')",
            {storeUUID});
        for (const Entity& entity : entities(version)) {
            QString sql =
                QStringLiteral("CREATE TABLE Z%1 (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER")
                    .arg(entity.name.toUpper());
            for (const Column& column : entity.columns)
                sql += QStringLiteral(", %1 %2").arg(QLatin1String(column.name), QLatin1String(column.type));
            exec((sql + u')').toUtf8());
            // Z_MAX starts at 0 and insert() leaves it there; the keys that rows really got are in
            // Z_PK.
            run("INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, 0, 0)",
                {entity.number, entity.name});
        }
    }
    // A statement that a test prepares through db() must be finalized before this, as
    // sqlite3_close refuses to close a connection that still has one.
    ~LegacyStoreFixture() { sqlite3_close(db_); }

    QString folder() const { return folder_; }
    sqlite3* db() const { return db_; }

    // One row of the entity; values by column name (without the Z), e.g.
    // {"NAME", "Fuel"}. Columns the version lacks are dropped. Gives Z_PK.
    qint64 insert(const QString& entity, const std::vector<std::pair<const char*, QVariant>>& values)
    {
        // The entity name must match in case too: "accounts" would find no shape, leaving the
        // number 0 and no known columns, though its upper-case form names a real table.
        int number = 0;
        QStringList known;
        for (const Entity& shape : entities(version_)) {
            if (shape.name == entity) {
                number = shape.number;
                for (const Column& column : shape.columns)
                    known.append(QLatin1String(column.name));
            }
        }
        // The two lists grow together, so each placeholder gets the value of its column. For
        // Accounts with {"NAME", "Fuel"} the columns are Z_ENT, Z_OPT, ZNAME and the values 1, 1,
        // "Fuel".
        QStringList columns = {QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        std::vector<QVariant> bound = {number, 1};
        for (const auto& [name, value] : values) {
            const QString column = u'Z' + QLatin1String(name);
            // This lets a test pass the same values for every version. A misspelt name is dropped
            // just as quietly.
            if (!known.contains(column))
                continue;
            columns.append(column);
            bound.push_back(value);
        }
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        run(QStringLiteral("INSERT INTO Z%1 (%2) VALUES (%3)")
                .arg(entity.toUpper(), columns.join(u','), marks.join(u','))
                .toUtf8(),
            bound);
        // Z_PK is an INTEGER PRIMARY KEY, which SQLite makes the rowid itself, so this is the new
        // row's key and can serve as the value of a relationship column such as ACCOUNT in a later
        // row.
        return sqlite3_last_insert_rowid(db_);
    }

    // Writes the file only; a receipt refers to it only if its row is given the same name in
    // IMAGENAME.
    void addImage(const QString& name, const QByteArray& bytes) const
    {
        QFile file(folder_ + QStringLiteral("/images/") + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a fixture picture");
    }

    void exec(const QByteArray& sql) const
    {
        if (sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

    // Runs a single statement, binding values to its placeholders by position. It must return no
    // rows, since a step that yields one does not end in SQLITE_DONE and throws.
    void run(const QByteArray& sql, const std::vector<QVariant>& values) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (size_t i = 0; i < values.size(); ++i) {
            const QVariant& value = values[i];
            // SQLite numbers placeholders from 1, the vector from 0.
            const int index = static_cast<int>(i) + 1;
            switch (value.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                sqlite3_bind_null(statement, index);
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Double:
                sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLite has to copy the bytes, because this local array is gone before the
                // statement is stepped.
                sqlite3_bind_blob(statement, index, bytes.constData(), static_cast<int>(bytes.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            // Strings and all remaining types are bound as text. A date for a TIMESTAMP column
            // therefore has to be passed as a number of seconds, such as 86400.0 for 2 January
            // 2001 at midnight UTC, not as a QDateTime. Text that reads as a number becomes one in
            // a DECIMAL column: "12.50" is stored as 12.5.
            default: {
                const QByteArray text = value.toString().toUtf8();
                sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            }
        }
        const int step = sqlite3_step(statement);
        // Finalized before the check so that a failed statement is released too; the connection
        // still holds the error text for the exception.
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

private:
    QString folder_;
    // Kept so that insert() looks up the same columns the tables were created with.
    int version_;
    sqlite3* db_ = nullptr;
};

} // namespace qb::legacyimport::testing
