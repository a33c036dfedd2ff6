#pragma once

#include "StoreError.h"

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qb::objectstore {

// Values of fields stored outside the row. Such a column holds either
//   0x01 followed by the value itself (values up to inlineLimit bytes), or
//   0x02 followed by a file name: 36 characters, an upper-case UUID, naming
//        a file in the folder "_EXTERNAL_DATA" of the store's support folder
//        (".Library_SUPPORT" beside "Library.store").
// A column in any other form holds the value itself.
//
// File names read from a store are outside input: only the form written
// here is accepted, the file is opened strictly inside the folder, and no
// symbolic link is followed (neither the folders nor the file). Anything
// else reads as missing data, with a reason, never as another file.
//
// Files are written to a temporary name, flushed and renamed, before the
// transaction that refers to them commits; the store removes files only
// after the commit that drops them. Safe from any thread.
class ExternalStorage {
public:
    static constexpr qsizetype inlineLimit = 32 * 1024;

    explicit ExternalStorage(const QString& storePath);

    // ".<base>_SUPPORT/_EXTERNAL_DATA" beside the store.
    const QString& directory() const { return directory_; }

    struct Encoded {
        QByteArray column;
        QString file; // the new file written, if any
    };
    // The column form of `value`; writes a file for a large value.
    foundation::Result<Encoded, StoreError> encode(const QByteArray& value) const;

    // The value a column stands for. A reference that is malformed, names a
    // missing file, or leads through a symbolic link reads as nothing, and
    // `problem` (when given) says why.
    std::optional<QByteArray> decode(const QByteArray& column, QString* problem = nullptr) const;

    // The file a column refers to, when it is a well-formed reference.
    static std::optional<QString> referencedFile(const QByteArray& column);
    static bool isValidFileName(const QString& name);

    // Removes a file written by encode(); a missing file is not an error.
    void remove(const QString& name) const;

private:
    QString supportDirectory_;
    QString directory_;
};

} // namespace qb::objectstore
