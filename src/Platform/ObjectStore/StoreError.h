#pragma once

#include "PersistentIdentifier.h"

#include "Platform/Foundation/Result.h"

#include <QList>
#include <QString>

#include <optional>

namespace qb::objectstore {

// Why the store could not open, read or save. `message` carries SQLite's or
// the file system's own words; `what` names the file or entity concerned.
// A copyable value.
struct StoreError {
    enum class Kind {
        sqlite,         // the database refused (the message is SQLite's)
        io,             // a file beside the store could not be read or written
        newerFormat,    // the store was written by a newer schema version
        incompatible,   // the file is not a store of this program
        damaged,        // the store is ours but incomplete or corrupt
        invalidRequest, // a fetch named a field or entity the schema lacks
        conflict,       // records changed or vanished since this context read them
        foreignObjects, // the store holds triggers or views this program never makes
    };

    Kind kind = Kind::sqlite;
    QString what;
    QString message;
    // For `conflict`: the records concerned.
    QList<PersistentIdentifier> objects = {};

    QString description() const { return what.isEmpty() ? message : what + QStringLiteral(": ") + message; }
};

template <typename T>
using StoreResult = foundation::Result<T, StoreError>;

// The outcome of an operation that gives nothing back: ok, or an error.
// A copyable value.
class [[nodiscard]] StoreStatus {
public:
    StoreStatus() = default;
    StoreStatus(StoreError error)
        : error_(std::move(error))
    {}

    bool ok() const { return !error_; }
    // Requires: !ok().
    const StoreError& error() const
    {
        Q_ASSERT(error_);
        return *error_;
    }

private:
    std::optional<StoreError> error_;
};

} // namespace qb::objectstore
