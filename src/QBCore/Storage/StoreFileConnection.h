#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace qb::core {

// A connection of its own to a store file, outside the object store (for
// copies, checks and counts), closed when it goes. Internal to storage.
class StoreFileConnection {
public:
    StoreFileConnection() = default;
    ~StoreFileConnection();
    StoreFileConnection(const StoreFileConnection&) = delete;
    StoreFileConnection& operator=(const StoreFileConnection&) = delete;

    // Opens `name` (a path or a "file:" URI, in the bytes SQLite is given)
    // with exactly `flags`; false when no usable connection came about (a
    // handle that failed to open still holds its message).
    bool open(const QByteArray& name, int flags);
    // Opens the store file at `path` read-only, with `flags` added. With no
    // "-wal" or "-journal" beside it the file holds everything: it is read as
    // immutable, so SQLite makes no companion files and a closed library or
    // a backup is left exactly as it was. Otherwise (a store in use) it is
    // read with the usual locks through `name`, the path as the caller
    // encodes it.
    bool openReadOnly(const QString& path, const QByteArray& name, int flags = 0);

    sqlite3* get() const { return db_; }
    // The connection's last error; "cannot open" when there is no handle.
    QString message() const;

private:
    sqlite3* db_ = nullptr;
};

} // namespace qb::core
