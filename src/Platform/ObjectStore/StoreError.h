#pragma once

#include "Platform/Foundation/Result.h"

#include <QString>

namespace qb::objectstore {

// Why the store could not open, read or save. `message` carries SQLite's or
// the file system's own words; `what` names the file or entity concerned.
// A copyable value.
struct StoreError {
    enum class Kind {
        sqlite,         // the database refused (the message is SQLite's)
        io,             // a file beside the store could not be read or written
        newerFormat,    // the store was written by a newer schema version
        incompatible,   // the store's layout is not one this program can open
        invalidRequest, // a fetch named a field or entity the schema lacks
    };

    Kind kind = Kind::sqlite;
    QString what;
    QString message;

    QString description() const { return what.isEmpty() ? message : what + QStringLiteral(": ") + message; }
};

template <typename T>
using StoreResult = foundation::Result<T, StoreError>;

} // namespace qb::objectstore
