#pragma once

#include <QString>

namespace qb::core {

// A file system failure, passed on as the system reported it: what was being
// done ("create folder", "rename", ...), the path concerned and the system's
// own message. A copyable value.
struct FileSystemError {
    QString operation;
    QString path;
    QString message;

    QString description() const
    {
        return operation + QStringLiteral(" \"") + path + QStringLiteral("\": ") + message;
    }

    friend bool operator==(const FileSystemError&, const FileSystemError&) = default;
};

} // namespace qb::core
