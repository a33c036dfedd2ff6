#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace qb::core {

// A connection of its own to a store file, outside the object store (for
// copies, checks and counts), closed when it goes. Only a regular file is
// ever opened: SQLite would wait for ever on a pipe put in a store's place,
// and would follow a link out of the library. Secured as
// objectstore::secureConnection() says: the file may come from anyone.
// Internal to storage.
class StoreFileConnection {
public:
    StoreFileConnection() = default;
    ~StoreFileConnection();
    StoreFileConnection(const StoreFileConnection&) = delete;
    StoreFileConnection& operator=(const StoreFileConnection&) = delete;

    // Opens the file at `name` (a path, in the bytes SQLite is given) with
    // `flags`, a link at its last step not followed; false when no usable
    // connection came about (a handle that failed to open still holds its
    // message), or something other than a regular file is there.
    bool open(const QByteArray& name, int flags);
    // Opens the store file at `path` to read only, with `flags` added, as
    // objectstore::openReadOnlyConnection does: every change other
    // connections commit meanwhile is seen, and a closed library is left
    // without companion files.
    bool openReadOnly(const QString& path, int flags = 0);

    sqlite3* get() const { return db_; }
    // The connection's last error; "cannot open" when there is no handle.
    QString message() const;

private:
    sqlite3* db_ = nullptr;
};

} // namespace qb::core
