#include "LibraryBackup.h"

#include "StoreFileConnection.h"

#include "Platform/ObjectStore/ExternalStorage.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::core::LibraryBackup {

namespace {

// Every file a row keeps outside the store: attachment bytes and thumbnails.
constexpr char kExternalNames[] =
    "SELECT substr(ZDATA, 2) FROM ZATTACHMENTBLOB WHERE substr(ZDATA, 1, 1) = x'02' "
    "UNION ALL SELECT substr(ZTHUMBNAIL, 2) FROM ZRECEIPTATTACHMENT WHERE substr(ZTHUMBNAIL, 1, 1) = x'02'";

// A decimal integer with an optional sign, else 0.
qint64 countIn(const QStringList& rows)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (rows.isEmpty() || !pattern.match(rows.front()).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = rows.front().toLongLong(&ok);
    return ok ? value : 0;
}

// How many of `names` the store could not read from `folder`'s data folder.
// Read as the store reads: only a name of the form it writes, only a
// regular file, and no symbolic link on the way.
int missingFiles(const QString& folder, const QStringList& names)
{
    if (names.isEmpty())
        return 0;
    const int support = ::open(QFile::encodeName(folder + QStringLiteral("/.Library_SUPPORT")).constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int data =
        support >= 0 ? ::openat(support, "_EXTERNAL_DATA", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
    int missing = 0;
    for (const QString& name : names) {
        struct stat info {};
        const bool present =
            data >= 0 && objectstore::ExternalStorage::isValidFileName(name) &&
            ::fstatat(data, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode);
        if (!present)
            ++missing;
    }
    if (data >= 0)
        ::close(data);
    if (support >= 0)
        ::close(support);
    return missing;
}

} // namespace

StorageResult<QStringList> queryTexts(sqlite3* database, const QString& sql)
{
    if (!database)
        return StorageError(BackupError::sqlite(QStringLiteral("cannot open")));
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(database, text.constData(), static_cast<int>(text.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return StorageError(BackupError::sqlite(QString::fromUtf8(sqlite3_errmsg(database))));
    }
    QStringList rows;
    // An error while stepping ends the reading; what was read counts.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (value)
            rows << QString::fromUtf8(value, sqlite3_column_bytes(statement, 0));
    }
    sqlite3_finalize(statement);
    return rows;
}

StorageResult<Counts> verify(const QString& folder)
{
    const QString storePath = folder + QStringLiteral("/Library.store");
    struct stat info {};
    if (::lstat(QFile::encodeName(storePath).constData(), &info) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        return StorageError(BackupError::of(BackupError::Case::notABackup));

    // Read as other connections see it, even while one writes: a store kept
    // busy is waited for as a copy waits for it.
    StoreFileConnection store;
    if (!store.openReadOnly(storePath, SQLITE_OPEN_NOMUTEX))
        return StorageError(BackupError::sqlite(store.message()));
    sqlite3_busy_timeout(store.get(), static_cast<int>(storeBusyLimit.count()));

    const StorageResult<QStringList> check = queryTexts(store.get(), QStringLiteral("PRAGMA quick_check"));
    if (!check.ok())
        return check.error();
    if (check->isEmpty() || check->front() != QStringLiteral("ok"))
        return StorageError(BackupError::sqlite(QStringLiteral("quick_check failed")));

    const StorageResult<QStringList> receipts =
        queryTexts(store.get(), QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT"));
    if (!receipts.ok())
        return receipts.error();

    const StorageResult<QStringList> names = queryTexts(store.get(), QString::fromLatin1(kExternalNames));
    if (!names.ok())
        return names.error();

    if (const int missing = missingFiles(folder, *names); missing > 0)
        return StorageError(BackupError::missingAttachmentFiles(missing));
    return Counts{countIn(*receipts), static_cast<qint64>(names->size())};
}

} // namespace qb::core::LibraryBackup
