#pragma once

#include "QBCore/Storage/FileSystemError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qb::exporting {

// Where a ZipWriter's bytes go, chunk by chunk, in order.
class ZipSink {
public:
    virtual ~ZipSink() = default;
    // Appends the chunk; the file system's error when it could not.
    virtual std::optional<core::FileSystemError> write(QByteArrayView chunk) = 0;
};

// Collects the bytes in memory; never fails. Copying is not needed.
class MemorySink : public ZipSink {
public:
    std::optional<core::FileSystemError> write(QByteArrayView chunk) override;
    const QByteArray& data() const { return data_; }
    QByteArray take() { return std::move(data_); }

private:
    QByteArray data_;
};

// Writes to an open file descriptor at its current position, retrying
// interrupted and short writes. It neither opens nor closes the file: its
// owner does. `path` only names the file in errors.
class FileSink : public ZipSink {
public:
    FileSink(int descriptor, QString path);
    std::optional<core::FileSystemError> write(QByteArrayView chunk) override;

private:
    int descriptor_;
    QString path_;
};

} // namespace qb::exporting
