#pragma once

#include "Platform/Foundation/Date.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

struct stat;

// The copies folder as an open directory, and the few file operations the
// folder of copies needs below it, each made beside a directory descriptor
// with no symbolic link followed in any component. A relative path that
// would leave the folder ("..", ".", an empty or absolute component) is
// refused, so a tampered manifest or a linked year folder cannot reach
// anything outside it. Nothing here ever replaces a file except replace().
//
// Operations answer 0 or an errno; one folder per instance. Each works
// beside the folder's descriptor alone, so several threads may use one
// instance at once.
namespace qb::exporting::ReceiptFolder {

class FolderRoot {
public:
    struct Stat {
        bool regular = false;
        qint64 size = 0;
        foundation::Date modified;
    };

    // The folder at `path` (the person chose it, so a link there is
    // followed); nothing with errno set when it is no openable folder.
    static std::optional<FolderRoot> open(const QString& path);
    FolderRoot(FolderRoot&& other) noexcept;
    FolderRoot& operator=(FolderRoot&& other) noexcept;
    FolderRoot(const FolderRoot&) = delete;
    FolderRoot& operator=(const FolderRoot&) = delete;
    ~FolderRoot();

    // Relative, "/" between components, none of them empty, "." or "..".
    static bool isSafe(const QString& relative);

    // What is at the path (a link counts as something, never followed);
    // nothing when nothing is there or it cannot be reached.
    std::optional<Stat> stat(const QString& relative) const;
    bool exists(const QString& relative) const { return stat(relative).has_value(); }
    // The regular file's bytes, at most `maxBytes`.
    std::optional<QByteArray> read(const QString& relative, qint64 maxBytes) const;
    // The regular file's SHA-256 as lower-case hexadecimal.
    std::optional<QString> sha256(const QString& relative) const;

    // The folders of the path's parent, made where missing.
    int makeParents(const QString& relative) const;
    // The bytes written to a new temporary ".quillbin-" file beside the
    // path, then renamed onto the path only when nothing is there.
    int writeNew(const QString& relative, const QByteArray& bytes) const;
    // The same with the `size` bytes of the open file `source`, copied in the
    // kernel (shared blocks where the file system can) from its start.
    int writeNewFrom(const QString& relative, int source, qint64 size) const;
    // The bytes written as by writeNew(), then renamed over whatever file is
    // at the path.
    int replace(const QString& relative, const QByteArray& bytes) const;
    // Renamed, only when nothing is at `to`.
    int move(const QString& from, const QString& to) const;
    // The file (never a folder) removed.
    int remove(const QString& relative) const;

private:
    explicit FolderRoot(int fd)
        : fd_(fd)
    {}
    // The open parent folder of the path (the caller closes it unless it is
    // fd_) and the last component; -1 with errno set when it cannot be had.
    int openParent(const QString& relative, QByteArray* name, bool create) const;
    // The regular file at the path, opened for reading without following a
    // link, and its status; -1 when it is no such file.
    int openRegular(const QString& relative, struct stat* info) const;
    // What `fill` writes to a new temporary file beside the path (0 or an
    // errno), renamed onto the path: over what is there only when
    // `replacing`.
    int writeThrough(const QString& relative, const std::function<int(int fd)>& fill, bool replacing) const;
    int writeTemporary(int parent, const std::function<int(int fd)>& fill, QByteArray* temporaryName) const;
    void closeParent(int parent) const;

    int fd_ = -1;
};

} // namespace qb::exporting::ReceiptFolder
