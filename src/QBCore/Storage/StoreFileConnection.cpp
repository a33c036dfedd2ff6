/*
 * Opens, secures and closes one SQLite handle, and reads its last error for the caller.
 */
#include "StoreFileConnection.h"

#include "Platform/Foundation/Files.h"
#include "Platform/ObjectStore/SqliteDatabase.h"

#include <QFile>

#include <sqlite3.h>

namespace qb::core {

StoreFileConnection::~StoreFileConnection()
{
    // SQLite accepts a null handle here, so a connection that was never opened needs no check.
    sqlite3_close_v2(db_);
}

bool StoreFileConnection::open(const QByteArray& name, int flags)
{
    if (foundation::files::kindAt(QFile::decodeName(name)) == foundation::files::Kind::other)
        return false;
    // Securing runs only on a handle that opened. On failure db_ is kept, for message() to read
    // and the destructor to close.
    return sqlite3_open_v2(name.constData(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK &&
           objectstore::secureConnection(db_) == SQLITE_OK;
}

bool StoreFileConnection::openReadOnly(const QString& path, int flags)
{
    return objectstore::openReadOnlyConnection(path, flags, &db_) == SQLITE_OK;
}

QString StoreFileConnection::message() const
{
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("cannot open");
}

} // namespace qb::core
