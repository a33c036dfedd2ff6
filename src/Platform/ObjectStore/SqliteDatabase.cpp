#include "SqliteDatabase.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QUrl>
#include <limits>

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>

#include <sys/statvfs.h>

namespace qb::objectstore {

namespace {

using foundation::Decimal;

constexpr int kBusyTimeoutMs = 10'000;

// A corrupt or truncated file is a damaged store, not a refusal.
StoreError::Kind kindFor(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? StoreError::Kind::damaged
                                                                 : StoreError::Kind::sqlite;
}

std::optional<Decimal> decimalArgument(sqlite3_value* value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int length = sqlite3_value_bytes(value);
    return Decimal::fromString(std::string_view(text ? text : "", static_cast<std::size_t>(length)));
}

// qb_deccmp(a, b): -1, 0 or 1 comparing two decimal texts by value; NULL
// when either is NULL or not a decimal.
void decimalCompare(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const std::optional<Decimal> a = decimalArgument(arguments[0]);
    const std::optional<Decimal> b = decimalArgument(arguments[1]);
    if (!a || !b) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, Decimal::compareTotal(*a, *b));
}

// qb_decsum(x): the exact sum of decimal texts, as canonical decimal text;
// NULLs are left out and a group of none sums to "0". A text that is no
// decimal, or a sum past the decimal range, fails the statement rather than
// give a wrong amount.
static_assert(std::is_trivially_destructible_v<Decimal>, "made in SQLite's memory and never destroyed");

struct DecimalSum {
    bool started;
    bool failed;
    Decimal sum;
};

DecimalSum* decimalSumState(sqlite3_context* context, bool create)
{
    // SQLite's memory is aligned for 8 bytes only, the decimal's 128-bit
    // mantissa wants 16: ask for more and align within it.
    constexpr std::size_t size = sizeof(DecimalSum) + alignof(DecimalSum);
    void* memory = sqlite3_aggregate_context(context, create ? static_cast<int>(size) : 0);
    if (!memory)
        return nullptr;
    std::size_t space = size;
    auto* state =
        static_cast<DecimalSum*>(std::align(alignof(DecimalSum), sizeof(DecimalSum), memory, space));
    if (!state->started) {
        // SQLite hands out zeroed memory; the decimal is made in place once.
        new (&state->sum) Decimal();
        state->started = true;
    }
    return state;
}

void decimalSumStep(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL)
        return;
    DecimalSum* state = decimalSumState(context, true);
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (state->failed)
        return;
    const std::optional<Decimal> value = decimalArgument(arguments[0]);
    if (!value || value->isNaN()) {
        state->failed = true;
        return;
    }
    state->sum += *value;
    if (state->sum.isNaN())
        state->failed = true;
}

void decimalSumFinal(sqlite3_context* context)
{
    const DecimalSum* state = decimalSumState(context, false);
    if (state && state->failed) {
        sqlite3_result_error(context, "qb_decsum: a value is no decimal, or the sum is out of range", -1);
        return;
    }
    const std::string text = state ? state->sum.toStdString() : std::string("0");
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Collation QB_DECIMAL: decimal texts by value (text that is no decimal
// sorts first, by its bytes).
int decimalCollation(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    const auto da =
        Decimal::fromString(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)));
    const auto db =
        Decimal::fromString(std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)));
    if (da && db)
        return Decimal::compareTotal(*da, *db);
    if (da || db)
        return da ? 1 : -1;
    const int common = std::memcmp(a, b, static_cast<std::size_t>(std::min(lengthA, lengthB)));
    return common != 0 ? common : lengthA - lengthB;
}

// Collation QB_LOCALIZED: the localized standard comparison.
int localizedCollation(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    return foundation::text::localizedStandardCompare(
        foundation::text::fromUtf8(std::string_view(static_cast<const char*>(a), std::size_t(lengthA))),
        foundation::text::fromUtf8(std::string_view(static_cast<const char*>(b), std::size_t(lengthB))));
}

// qb_contains(haystack, needle, ...): the localized standard containment of
// every needle; 0 when any argument is NULL. Each needle is folded once per
// statement; several needles share one read of the haystack, which SQLite
// copies out of its page for every column it hands to a function.
//
// SQLite keeps what a call folded (its auxiliary data) but looks it up
// entry by entry: in a statement of thousands of calls the lookup costs more
// than the folding. Past a few dozen entries kept by SQLite, needles are
// kept here instead, per connection, by their text.
class FoldedNeedles {
public:
    // The folded needle of a call's argument. Requires: the argument is
    // text, and the reference is used before the next call.
    const QString& folded(sqlite3_context* context, int argument, sqlite3_value* value)
    {
        if (keptBySqlite_ < kMostKeptBySqlite) {
            if (const auto* kept = static_cast<const Kept*>(sqlite3_get_auxdata(context, argument)))
                return kept->folded;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const std::string_view utf8(text, std::size_t(sqlite3_value_bytes(value)));
        if (keptBySqlite_ < kMostKeptBySqlite) {
            ++keptBySqlite_;
            sqlite3_set_auxdata(context, argument, new Kept{fold(utf8), this}, [](void* p) {
                auto* kept = static_cast<Kept*>(p);
                --kept->owner->keptBySqlite_;
                delete kept;
            });
            // SQLite may drop it at once.
            if (const auto* kept = static_cast<const Kept*>(sqlite3_get_auxdata(context, argument)))
                return kept->folded;
        }
        auto found = byText_.constFind(QByteArray::fromRawData(utf8.data(), qsizetype(utf8.size())));
        if (found == byText_.constEnd()) {
            if (byText_.size() >= kMost)
                byText_.clear();
            found = byText_.insert(QByteArray(utf8.data(), qsizetype(utf8.size())), fold(utf8));
        }
        return *found;
    }

private:
    struct Kept {
        QString folded;
        FoldedNeedles* owner;
    };
    static constexpr int kMostKeptBySqlite = 32;
    // Needles kept here, at most; emptied when full.
    static constexpr qsizetype kMost = 16384;

    static QString fold(std::string_view utf8)
    {
        return foundation::text::foldForContains(foundation::text::fromUtf8(utf8));
    }

    int keptBySqlite_ = 0;
    QHash<QByteArray, QString> byText_;
};

void containsFunction(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    if (count < 2) {
        sqlite3_result_int(context, 0);
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(arguments[i]) == SQLITE_NULL) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    // As a blob the stored text is read in place; as text SQLite would copy
    // it to end it with a zero.
    const void* hay = sqlite3_value_type(arguments[0]) == SQLITE_TEXT ? sqlite3_value_blob(arguments[0])
                                                                      : sqlite3_value_text(arguments[0]);
    const std::string_view haystack(static_cast<const char*>(hay),
                                    std::size_t(sqlite3_value_bytes(arguments[0])));
    auto* needles = static_cast<FoldedNeedles*>(sqlite3_user_data(context));
    for (int i = 1; i < count; ++i) {
        if (!foundation::text::localizedStandardContainsFolded(haystack,
                                                               needles->folded(context, i, arguments[i]))) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    sqlite3_result_int(context, 1);
}

// The pointer type of a key set bound with Statement::bindKeys().
constexpr const char* kKeySetType = "qb_keys";

// qb_in_keys(key, keys): 1 when the integer `key` is in the key set bound as
// `keys`, else 0 (also for a NULL key or no bound set).
void inKeysFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* keys =
        static_cast<const std::unordered_set<qint64>*>(sqlite3_value_pointer(arguments[1], kKeySetType));
    const bool found = keys && sqlite3_value_type(arguments[0]) == SQLITE_INTEGER &&
                       keys->count(sqlite3_value_int64(arguments[0])) > 0;
    sqlite3_result_int(context, found ? 1 : 0);
}

// Whether the open connection `db` is on a store in write-ahead-log mode
// (read version 2 in its header) with no "-wal" beside `path`. The header
// is read through SQLite's own descriptor: closing another descriptor of
// the file would drop every lock this process holds on it, SQLite's too.
bool isLogModeWithoutLog(sqlite3* db, const QString& path)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    std::array<unsigned char, 100> header{};
    // A short read fills the rest with zeros, which is no header.
    (void)file->pMethods->xRead(file, header.data(), int(header.size()), 0);
    constexpr std::size_t kReadVersion = 19;
    return std::memcmp(header.data(), "SQLite format 3", 16) == 0 && header[kReadVersion] == 2 &&
           foundation::files::kindAt(path + QStringLiteral("-wal")) == foundation::files::Kind::none;
}

// No statement may reach a database file other than the one opened. A
// database of the empty name is a private temporary one, no file of anyone's:
// VACUUM attaches one to rebuild the store in.
int refuseAttaching(void*, int action, const char* file, const char*, const char*, const char*)
{
    if (action == SQLITE_ATTACH)
        return file && *file == '\0' ? SQLITE_OK : SQLITE_DENY;
    return action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

// Whether SQL text from `at` to `end` holds no statement: only white
// space, comments and semicolons, as SQLite's tokenizer reads them.
bool holdsNoStatement(const char* at, const char* end)
{
    while (at < end) {
        const char c = *at;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ';') {
            ++at;
        } else if (c == '-' && end - at >= 2 && at[1] == '-') {
            while (at < end && *at != '\n')
                ++at;
        } else if (c == '/' && end - at >= 2 && at[1] == '*') {
            at += 2;
            while (at < end && !(*at == '*' && end - at >= 2 && at[1] == '/'))
                ++at;
            at = end - at >= 2 ? at + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

// SQLite's memory statistics take one process-wide mutex around every
// allocation, and this build of it has no per-connection lookaside: every
// statement prepared on one thread then waits for the queries of every
// other (the window's fetches behind a worker's counts). Nothing here reads
// those statistics. Set while the library loads, before any thread uses
// SQLite; a process that started SQLite before this keeps its setting.
[[maybe_unused]] const bool memoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

} // namespace

int secureConnection(sqlite3* db)
{
    if (!db)
        return SQLITE_MISUSE;
    int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_set_authorizer(db, refuseAttaching, nullptr);
    return rc;
}

int openReadOnlyConnection(const QString& path, int flags, sqlite3** db)
{
    *db = nullptr;
    // SQLite would open a pipe and wait on it for ever.
    if (foundation::files::kindAt(path) != foundation::files::Kind::regular)
        return SQLITE_CANTOPEN;
    flags |= SQLITE_OPEN_NOFOLLOW;
    const QByteArray name = QFile::encodeName(path);
    const auto secured = [db](int rc) { return rc == SQLITE_OK ? secureConnection(*db) : rc; };
    int rc = secured(sqlite3_open_v2(name.constData(), db, flags | SQLITE_OPEN_READONLY, nullptr));
    if (rc != SQLITE_OK || !isLogModeWithoutLog(*db, path))
        return rc;
    sqlite3_close_v2(*db);
    *db = nullptr;
    struct statvfs fileSystem {};
    if (::statvfs(name.constData(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0) {
        const QByteArray uri =
            QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
        return secured(
            sqlite3_open_v2(uri.constData(), db, flags | SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr));
    }
    rc = secured(sqlite3_open_v2(name.constData(), db, flags | SQLITE_OPEN_READWRITE, nullptr));
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(*db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    return rc;
}

const SqliteDatabase::Limits& SqliteDatabase::limits()
{
    // Nothing here lowers a connection's limits, so the build's are the
    // ones every connection has; a build states those it changed.
    static const Limits limits = [] {
        Limits found;
        for (int i = 0; const char* option = sqlite3_compileoption_get(i); ++i) {
            const std::string_view text(option);
            const auto valueAfter = [&](std::string_view name) -> std::optional<qint64> {
                if (!text.starts_with(name))
                    return std::nullopt;
                bool ok = false;
                const std::string_view digits = text.substr(name.size());
                const qint64 value = QByteArray(digits.data(), qsizetype(digits.size())).toLongLong(&ok);
                return ok && value > 0 ? std::optional<qint64>(value) : std::nullopt;
            };
            if (const auto value = valueAfter("MAX_VARIABLE_NUMBER="))
                found.parameters = static_cast<int>(std::min<qint64>(*value, INT_MAX));
            else if (const auto length = valueAfter("MAX_SQL_LENGTH="))
                found.sqlLength = *length;
        }
        return found;
    }();
    return limits;
}

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const QString& path, Mode mode)
{
    // SQLite would open a pipe and wait on it for ever.
    if (foundation::files::kindAt(path) == foundation::files::Kind::other)
        return StoreError{StoreError::Kind::incompatible, path,
                          QStringLiteral("The store is not a regular file.")};
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    if (mode == Mode::readOnly) {
        rc = openReadOnlyConnection(path, SQLITE_OPEN_NOMUTEX, &db);
    } else {
        const int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_READWRITE |
                          (mode == Mode::create || mode == Mode::createPlain ? SQLITE_OPEN_CREATE : 0);
        rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
        if (rc == SQLITE_OK)
            rc = secureConnection(db);
    }
    if (rc != SQLITE_OK) {
        StoreError error{kindFor(rc), path, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
        sqlite3_close(db);
        return error;
    }
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(db, path));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "qb_deccmp", 2, deterministic, nullptr, decimalCompare, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "qb_decsum", 1, deterministic, nullptr, nullptr, decimalSumStep,
                               decimalSumFinal, nullptr);
    // Folding depends on nothing but its input; the collation below follows
    // the person's locale and is registered as such.
    sqlite3_create_function_v2(db, "qb_contains", -1, deterministic, new FoldedNeedles, containsFunction,
                               nullptr, nullptr, [](void* p) { delete static_cast<FoldedNeedles*>(p); });
    sqlite3_create_function_v2(db, "qb_in_keys", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, inKeysFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_progress_handler(db, 1000, &SqliteDatabase::progress, database.get());
    sqlite3_create_collation_v2(db, "QB_DECIMAL", SQLITE_UTF8, nullptr, decimalCollation, nullptr);
    sqlite3_create_collation_v2(db, "QB_LOCALIZED", SQLITE_UTF8, nullptr, localizedCollation, nullptr);
    if (mode == Mode::readOnly)
        return database;
    if (mode == Mode::createPlain)
        return database;
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=OFF",
          // A larger page cache keeps the pages of big saves and scans in memory.
          "PRAGMA cache_size=-32768", "PRAGMA temp_store=MEMORY", "PRAGMA mmap_size=0"}) {
        if (const StoreStatus status = database->execute(QString::fromLatin1(pragma)); !status.ok())
            return status.error();
    }
    return database;
}

QString SqliteDatabase::quoted(const QString& name)
{
    QString text = name;
    return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

SqliteDatabase::SqliteDatabase(sqlite3* db, QString path)
    : db_(db)
    , path_(std::move(path))
{}

SqliteDatabase::~SqliteDatabase()
{
    cache_.clear();
    sqlite3_close_v2(db_);
}

StoreError SqliteDatabase::lastError(const QString& what) const
{
    return {kindFor(sqlite3_extended_errcode(db_)), what.isEmpty() ? path_ : what,
            QString::fromUtf8(sqlite3_errmsg(db_))};
}

StoreStatus SqliteDatabase::execute(const QString& sql)
{
    auto statement = prepare(sql);
    if (!statement)
        return statement.error();
    while (statement->step()) {
    }
    if (statement->error())
        return *statement->error();
    return {};
}

void SqliteDatabase::onCommit(std::function<void(int)> callback)
{
    onCommit_ = std::move(callback);
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<SqliteDatabase*>(self)->onCommit_(pages);
            return SQLITE_OK;
        },
        this);
}

void SqliteDatabase::interrupt()
{
    interrupted_.store(true, std::memory_order_relaxed);
    sqlite3_interrupt(db_);
}

int SqliteDatabase::progress(void* self)
{
    const auto* db = static_cast<const SqliteDatabase*>(self);
    return db->interrupted_.load(std::memory_order_relaxed) || db->pastDeadline() ? 1 : 0;
}

void SqliteDatabase::setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    deadline_ = deadline;
}

bool SqliteDatabase::pastDeadline() const
{
    return deadline_ && std::chrono::steady_clock::now() >= *deadline_;
}

qint64 SqliteDatabase::dataVersion()
{
    auto statement = cached(QStringLiteral("PRAGMA data_version"));
    if (!statement || !statement->step())
        return -1;
    return statement->int64(0);
}

qint64 SqliteDatabase::recordsVersion()
{
    auto statement = cached(QStringLiteral("PRAGMA user_version"));
    if (!statement || !statement->step())
        return -1;
    return statement->int64(0);
}

StoreResult<qint64> SqliteDatabase::setRecordsVersionAfter(qint64 previous)
{
    constexpr qint64 highest = std::numeric_limits<qint32>::max();
    const qint64 next = previous >= 0 && previous < highest ? previous + 1 : 1;
    if (const StoreStatus written = execute(QStringLiteral("PRAGMA user_version = %1").arg(next));
        !written.ok())
        return written.error();
    return next;
}

// Every statement the store prepares, for finding slow queries:
// QT_LOGGING_RULES="qb.objectstore.sql.debug=true".
Q_LOGGING_CATEGORY(lcSql, "qb.objectstore.sql", QtWarningMsg)

StoreResult<SqliteDatabase::Statement> SqliteDatabase::prepare(const QString& sql)
{
    qCDebug(lcSql).noquote() << sql;
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &statement, &tail) !=
        SQLITE_OK)
        return lastError();
    if (!statement)
        return StoreError{StoreError::Kind::invalidRequest, path_,
                          QStringLiteral("The SQL text holds no statement.")};
    // Text built at run time may carry names read from a file: a second
    // statement in it is refused, never run.
    if (!holdsNoStatement(tail, utf8.constData() + utf8.size())) {
        sqlite3_finalize(statement);
        return StoreError{StoreError::Kind::invalidRequest, path_,
                          QStringLiteral("The SQL text holds more than one statement.")};
    }
    return Statement(this, statement);
}

StoreResult<SqliteDatabase::Statement> SqliteDatabase::cached(const QString& sql)
{
    // Enough for every statement the store repeats; the rest are one-offs.
    constexpr std::size_t kLimit = 512;
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        auto statement = prepare(sql);
        if (!statement || cache_.size() >= kLimit)
            return statement;
        it = cache_.emplace(sql, std::move(statement).value()).first;
    }
    return it->second.borrow();
}

SqliteDatabase::Statement::Statement(SqliteDatabase* db, sqlite3_stmt* statement)
    : db_(db)
    , statement_(statement)
{}

SqliteDatabase::Statement::Statement(Statement&& other) noexcept
    : db_(other.db_)
    , statement_(std::exchange(other.statement_, nullptr))
    , error_(std::move(other.error_))
    , owned_(other.owned_)
{}

SqliteDatabase::Statement& SqliteDatabase::Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        release();
        db_ = other.db_;
        statement_ = std::exchange(other.statement_, nullptr);
        error_ = std::move(other.error_);
        owned_ = other.owned_;
    }
    return *this;
}

SqliteDatabase::Statement::~Statement()
{
    release();
}

void SqliteDatabase::Statement::release()
{
    // A borrowed statement left mid-way would keep its read transaction (and
    // so an old snapshot of the store) open: it is reset instead.
    if (owned_)
        sqlite3_finalize(statement_);
    else if (statement_)
        sqlite3_reset(statement_);
}

SqliteDatabase::Statement SqliteDatabase::Statement::borrow()
{
    reset();
    Statement handle(db_, statement_);
    handle.owned_ = false;
    return handle;
}

void SqliteDatabase::Statement::bindNull(int index)
{
    sqlite3_bind_null(statement_, index);
}

void SqliteDatabase::Statement::bindInt64(int index, qint64 value)
{
    sqlite3_bind_int64(statement_, index, value);
}

void SqliteDatabase::Statement::bindDouble(int index, double value)
{
    sqlite3_bind_double(statement_, index, value);
}

void SqliteDatabase::Statement::bindText(int index, const QString& value)
{
    // Short texts are converted on the stack, saving a heap allocation for
    // each of the many small values a save binds.
    constexpr qsizetype kStackUnits = 256;
    if (value.size() <= kStackUnits) {
        char buffer[kStackUnits * 3];
        char* out = buffer;
        const char16_t* units = reinterpret_cast<const char16_t*>(value.constData());
        bool ascii = true;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (units[i] >= 0x80) {
                ascii = false;
                break;
            }
            *out++ = static_cast<char>(units[i]);
        }
        if (ascii) {
            sqlite3_bind_text64(statement_, index, buffer, static_cast<sqlite3_uint64>(out - buffer),
                                SQLITE_TRANSIENT, SQLITE_UTF8);
            return;
        }
    }
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text64(statement_, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteDatabase::Statement::bindTextUtf8(int index, const QByteArray& utf8)
{
    static const char empty = 0;
    sqlite3_bind_text64(statement_, index, utf8.isEmpty() ? &empty : utf8.constData(),
                        static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteDatabase::Statement::bindBlob(int index, const QByteArray& value)
{
    // An empty QByteArray may have no data pointer; SQLite would store NULL.
    static const char empty = 0;
    sqlite3_bind_blob64(statement_, index, value.isEmpty() ? &empty : value.constData(),
                        static_cast<sqlite3_uint64>(value.size()), SQLITE_TRANSIENT);
}

void SqliteDatabase::Statement::bindKeys(int index, const std::unordered_set<qint64>& keys)
{
    sqlite3_bind_pointer(statement_, index, const_cast<std::unordered_set<qint64>*>(&keys), kKeySetType,
                         nullptr);
}

bool SqliteDatabase::Statement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        error_ = db_->lastError();
    return false;
}

void SqliteDatabase::Statement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    error_.reset();
}

SqliteDatabase::Statement::ValueType SqliteDatabase::Statement::type(int column) const
{
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return ValueType::integer;
    case SQLITE_FLOAT:
        return ValueType::real;
    case SQLITE_TEXT:
        return ValueType::text;
    case SQLITE_BLOB:
        return ValueType::blob;
    default:
        return ValueType::null;
    }
}

bool SqliteDatabase::Statement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint64 SqliteDatabase::Statement::int64(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double SqliteDatabase::Statement::real(int column) const
{
    return sqlite3_column_double(statement_, column);
}

QString SqliteDatabase::Statement::text(int column) const
{
    // A stored text keeps a leading U+FEFF: it is no byte-order mark here.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return foundation::text::fromUtf8(
        std::string_view(text ? text : "", std::size_t(sqlite3_column_bytes(statement_, column))));
}

std::string_view SqliteDatabase::Statement::bytes(int column) const
{
    const void* data = sqlite3_column_blob(statement_, column);
    const auto size = std::size_t(sqlite3_column_bytes(statement_, column));
    return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

QByteArray SqliteDatabase::Statement::blob(int column) const
{
    const void* data = sqlite3_column_blob(statement_, column);
    return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement_, column));
}

} // namespace qb::objectstore
