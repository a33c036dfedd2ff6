#pragma once

#include "StoreError.h"

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

struct sqlite3;
struct sqlite3_stmt;

namespace qb::objectstore {

// A thin owner of one SQLite connection and its prepared statements. Every
// failure is turned into a StoreError carrying SQLite's message, in one
// place. Not thread-safe: one connection per context, used on its thread.
class SqliteDatabase {
public:
    class Statement;

    enum class Mode {
        readOnly,    // changes nothing in the file or its folder, as
                     // openReadOnlyConnection() opens it
        readWrite,   // an existing database, switched to WAL
        create,      // as readWrite, making the file when missing
        createPlain, // making the file, with a rollback journal (no WAL):
                     // a store being made whole under another name
    };
    // Opens the database at `path` with a busy time-out, secured as
    // secureConnection() says, and registers the project's SQL functions and
    // collations. Something other than a regular file at `path` (a link, a
    // pipe, a folder) is refused as `incompatible` and never opened.
    static StoreResult<std::unique_ptr<SqliteDatabase>> open(const QString& path, Mode mode);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // What one statement may hold, as this SQLite was built: bound
    // parameters and bytes of SQL text.
    struct Limits {
        int parameters = 32766;
        qint64 sqlLength = 1'000'000'000;
    };
    static const Limits& limits();

    // `name` as an SQL identifier in double quotes, its own double quotes
    // doubled: for a name read from a file, which is then only ever a name.
    static QString quoted(const QString& name);

    sqlite3* handle() const { return db_; }
    const QString& path() const { return path_; }

    // Runs one statement, stepping past any rows it gives.
    StoreStatus execute(const QString& sql);
    // Prepares exactly one statement: text holding none, or more than one
    // (anything but white space, comments and semicolons after the first),
    // is refused as `invalidRequest` and nothing of it runs.
    StoreResult<Statement> prepare(const QString& sql);
    // The same statement prepared once and kept for the connection's life,
    // handed out reset and borrowed: for the statements run again and again
    // (row loads, saves). Past a bound the cache stops growing and a
    // statement of its own is returned instead.
    StoreResult<Statement> cached(const QString& sql);
    // The error for the last failed call on this connection.
    StoreError lastError(const QString& what = {}) const;
    // A number that changes whenever another connection commits to the
    // database (this connection's own commits leave it alone).
    qint64 dataVersion();
    // How many saves have changed the store's records, kept in the file's
    // header (its user version): commits that change only derived tables,
    // the search index's, leave it. -1 when it cannot be read.
    qint64 recordsVersion();
    // Writes the count a save commits with, inside its transaction: the one
    // after `previous`, wrapping within the header's 31 bits. Answers it.
    StoreResult<qint64> setRecordsVersionAfter(qint64 previous);
    // Called after each commit of this connection with the number of pages
    // in the write-ahead log, in place of SQLite's own checkpoint at commit
    // (the caller then sees to checkpoints).
    void onCommit(std::function<void(int pages)> callback);
    // Ends the statement running now, and every later one, with an
    // "interrupted" error: for a connection whose work is no longer wanted.
    // The only call that is safe from any thread (while the connection is
    // open); it cannot be taken back.
    void interrupt();
    // Until cleared (nullopt), a statement still running at `deadline` ends
    // with an "interrupted" error, as do later ones: for work that must not
    // hold its thread past a bound. On the connection's thread only.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    // Whether a deadline is set and has passed.
    bool pastDeadline() const;

    class Statement {
    public:
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&& other) noexcept;
        ~Statement();

        // Binding is 1-based, as in SQLite.
        void bindNull(int index);
        void bindInt64(int index, qint64 value);
        void bindDouble(int index, double value);
        void bindText(int index, const QString& value);
        void bindTextUtf8(int index, const QByteArray& utf8);
        void bindBlob(int index, const QByteArray& value);
        // Binds a set of keys for the SQL function qb_in_keys(key, ?), which
        // tells whether `key` is in it. Requires: `keys` outlives the
        // statement's run.
        void bindKeys(int index, const std::unordered_set<qint64>& keys);

        // Advances: true with a row, false when done; an error ends it too
        // and is kept in error().
        bool step();
        const std::optional<StoreError>& error() const { return error_; }
        void reset();
        // The same prepared statement, reset, as a handle that does not own
        // it: for reusing one statement many times. Requires: this outlives
        // the handle.
        Statement borrow();

        enum class ValueType { null, integer, real, text, blob };
        ValueType type(int column) const;
        bool isNull(int column) const;
        qint64 int64(int column) const;
        double real(int column) const;
        QString text(int column) const;
        // The column's bytes as stored (text as UTF-8).
        QByteArray blob(int column) const;
        // The same bytes without a copy, valid until the next step or reset.
        std::string_view bytes(int column) const;

    private:
        friend class SqliteDatabase;
        Statement(SqliteDatabase* db, sqlite3_stmt* statement);
        void release();
        SqliteDatabase* db_;
        sqlite3_stmt* statement_;
        std::optional<StoreError> error_;
        bool owned_ = true;
    };

private:
    SqliteDatabase(sqlite3* db, QString path);
    sqlite3* db_;
    QString path_;
    // Finalized in the destructor, before the connection closes.
    std::unordered_map<QString, Statement> cache_;
    std::function<void(int)> onCommit_;
    // SQLite's progress handler, asked every thousand steps of a statement:
    // nonzero ends it.
    static int progress(void* self);
    // Asked by the progress handler while statements run.
    std::atomic<bool> interrupted_{false};
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// Readies the open connection `db` for a store file that may come from
// anyone (a library package is a folder a person can be handed): SQLite's
// defensive mode (no writes to the schema or the file behind its back), the
// file's own schema untrusted (its triggers, views and indexes call no
// function with side effects), no extensions, and an authorizer that
// refuses ATTACH (but of a private temporary database, as VACUUM makes) and
// DETACH, so that no statement reaches another database file. Answers SQLite's result code. Every connection
// on a store file is made through this.
int secureConnection(sqlite3* db);

// Opens SQLite's own connection `*db` to read the store file at `path`
// (with `flags` added, such as SQLITE_OPEN_NOMUTEX) without changing it or
// its folder, while other connections and programs may write it: every
// change they commit is seen, through SQLite's locks and the file's
// write-ahead log, and a half-written one never is. Only a regular file is
// opened (a link is not followed, a pipe never waited on), and only through
// SQLite, so that this process's locks on the file hold while another
// connection of it has the store open.
//
// A store in write-ahead-log mode with no "-wal" beside it (a closed
// library) is opened read-write and set to query only: a read-only
// connection would have to make the log and its index and could not remove
// them, while this one removes them on closing unless another connection
// still uses them. On a file system mounted read-only, where no one can
// write and no log can be made, such a store is read as immutable.
//
// The connection is secured as secureConnection() says. Answers SQLite's
// result code; `*db` is then null, or a handle (also on failure, holding its
// message) that the caller closes.
int openReadOnlyConnection(const QString& path, int flags, sqlite3** db);

} // namespace qb::objectstore
