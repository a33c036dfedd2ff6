#pragma once

#include "QBCore/Storage/FileSystemError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qb::exporting {

// A file an export writes: a new file beside the destination (created with
// O_EXCL and O_NOFOLLOW under a hidden random name of at most 255 bytes),
// renamed over the destination only by commit(), so that a failed or
// cancelled export never destroys the file it was to replace. An export is
// the person's own file to share: a new one has the mode their umask gives,
// one that replaces a file keeps that file's permissions. A temporary file
// not committed is removed when its owner lets it go. Not copyable; one
// thread.
class ExportFile {
public:
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;
    ExportFile(ExportFile&& other) noexcept;

    // The temporary file for `destination`; the file system's error when it
    // cannot be made.
    static std::optional<ExportFile> create(const QString& destination, core::FileSystemError* error);

    int descriptor() const { return descriptor_; }
    const QString& temporaryPath() const { return temporaryPath_; }
    const QString& destination() const { return destination_; }

    std::optional<core::FileSystemError> write(QByteArrayView bytes);
    // Flushes the file to disk, closes it and renames it over the
    // destination. On failure the temporary file is removed.
    std::optional<core::FileSystemError> commit();
    // Closes and removes the temporary file.
    void discard();

    // The whole of `bytes` to `destination` that way.
    static std::optional<core::FileSystemError> writeAtomically(const QString& destination,
                                                                QByteArrayView bytes);

    // A file of its own at `path`, never replacing anything there and never
    // following a link (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0666 less the
    // umask); EEXIST says the name is taken. -1 with errno set on failure.
    static int createExclusive(const QString& path);

private:
    ExportFile() = default;

    int descriptor_ = -1;
    QString temporaryPath_;
    QString destination_;
};

// The file system's error for `operation` on `path`, in the C library's
// words for `code`.
core::FileSystemError fileSystemError(const QString& operation, const QString& path, int code);

} // namespace qb::exporting
