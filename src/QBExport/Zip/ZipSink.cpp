/*
 * Delivers bytes to a growing memory buffer or to a file descriptor, and reports failure as a
 * returned value that holds the operation, the path and the system's message.
 */
#include "ZipSink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qb::exporting {

std::optional<core::FileSystemError> MemorySink::write(QByteArrayView chunk)
{
    data_.append(chunk.data(), chunk.size());
    return std::nullopt;
}

FileSink::FileSink(int descriptor, QString path)
    : descriptor_(descriptor)
    , path_(std::move(path))
{}

std::optional<core::FileSystemError> FileSink::write(QByteArrayView chunk)
{
    const char* at = chunk.data();
    qsizetype left = chunk.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, at, static_cast<size_t>(left));
        if (written < 0) {
            // A signal that arrived before any byte was written; position and remainder are
            // unchanged, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return core::FileSystemError{QStringLiteral("write"), path_,
                                         QString::fromLocal8Bit(std::strerror(errno))};
        }
        at += written;
        left -= written;
    }
    return std::nullopt;
}

} // namespace qb::exporting
