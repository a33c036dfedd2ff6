#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files named by outside data (a library package, a backup, a path a person
// gave) are read only when they are regular files: a symbolic link at the
// last step of the path is never followed, and a pipe, socket or device is
// turned away before anything waits on it (opening a pipe to read waits for
// a writer, for ever when none comes). Any thread.
namespace qb::foundation::files {

// What is at a path, its last step looked at itself.
enum class Kind {
    none,    // nothing (a missing folder on the way included)
    regular, // a regular file
    other,   // anything else: a folder, a link, a pipe, a device, or what
             // cannot be looked at
};

Kind kindAt(const QString& path);

// Opens the regular file at `path` to read; the descriptor reads blocking
// and is closed on exec, and the caller closes it. -1 with errno set
// otherwise: ELOOP for a symbolic link, EISDIR for a folder, EINVAL for
// anything else that is no regular file, or the error of open(2).
int openForReading(const QString& path);

// The whole regular file at `path` when it holds at most `maxBytes`;
// nothing otherwise. A file the file system says is larger is not read at
// all; one that grows meanwhile is still caught by reading one byte more.
std::optional<QByteArray> readAtMost(const QString& path, qint64 maxBytes);
// As readAtMost, for a path a person chose: symbolic links are resolved
// first, and the file they lead to must be a regular one.
std::optional<QByteArray> readChosenAtMost(const QString& path, qint64 maxBytes);

// Writes all of `bytes` to `fd`, going on after interruptions; false when
// a write fails.
bool writeAll(int fd, const QByteArray& bytes);

// A helper program of the application: the path in the environment
// variable `overrideVariable` when set, else `name` in the folder of the
// running executable.
QString helperExecutable(const char* overrideVariable, const char* name);

} // namespace qb::foundation::files
