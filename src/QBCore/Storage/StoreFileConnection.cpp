#include "StoreFileConnection.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace qb::core {

StoreFileConnection::~StoreFileConnection()
{
    sqlite3_close_v2(db_);
}

bool StoreFileConnection::open(const QByteArray& name, int flags)
{
    return sqlite3_open_v2(name.constData(), &db_, flags, nullptr) == SQLITE_OK;
}

bool StoreFileConnection::openReadOnly(const QString& path, const QByteArray& name, int flags)
{
    flags |= SQLITE_OPEN_READONLY;
    if (!QFileInfo::exists(path + QStringLiteral("-wal")) &&
        !QFileInfo::exists(path + QStringLiteral("-journal")))
        return open(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1",
                    flags | SQLITE_OPEN_URI);
    return open(name, flags);
}

QString StoreFileConnection::message() const
{
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("cannot open");
}

} // namespace qb::core
