#pragma once

#include "ZipSink.h"

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <limits>
#include <optional>
#include <utility>
#include <variant>

namespace qb::exporting {

// The limits an archive is written within.
struct ZipLimits {
    // The finished archive's size in bytes, at most.
    qint64 maxBytes = 0xFFFFFFFE;
    qint64 maxEntries = 0xFFFE;
    // ZIP64 records where the classic fields do not reach.
    bool zip64 = false;
};

// Writes a ZIP archive (PKWARE's format) as a stream: each entry goes to the
// sink the moment it is added, the central directory stays in memory and
// is written by finish(). Entries are stored or deflated (raw DEFLATE); the
// CRC-32 is computed here. Every entry carries the fixed stamp 1 January
// 2026, 00:00, and a UTF-8 name; no folders, comments, data descriptors or
// encryption are written.
//
// The limits are given at construction. With the classic limits (the
// default) every size, offset and count fits the format's 16- and 32-bit
// fields and an entry that would not is refused with tooLarge. With
// `zip64`, entries, offsets and counts past those fields are written with
// ZIP64 records instead, as the readers of large archives expect.
//
// The sink must outlive the writer. A writer dropped without finish()
// leaves the sink without a central directory: its owner removes what was
// written. One owner at a time; not thread-safe.
class ZipWriter {
public:
    enum class ZipError {
        // The entry would break a limit or a field of the format; nothing
        // of it was written.
        tooLarge,
        // The archive was finished already.
        finished,
    };
    using Failure = std::variant<ZipError, core::FileSystemError>;
    using Status = foundation::Result<std::monostate, Failure>;

    using Limits = ZipLimits;
    // The limits of an archive that may pass 4 GB or 65,534 entries.
    static constexpr ZipLimits large{std::numeric_limits<qint64>::max() / 2,
                                     std::numeric_limits<qint32>::max(), true};

    explicit ZipWriter(ZipSink& sink, ZipLimits limits = ZipLimits());
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds one entry named `name` holding `data`, deflated when `compress`
    // and deflating makes it smaller, stored otherwise. Fails with finished,
    // tooLarge (writing nothing) or the sink's error (the sink may hold part
    // of the entry; the writer stays as it was).
    Status add(const QString& name, QByteArrayView data, bool compress);
    // Writes the central directory and the end record. The writer is
    // finished even when that write fails; a second call fails with
    // finished.
    Status finish();

    qint64 entries() const { return entries_; }
    qint64 bytesWritten() const { return offset_; }

    // A whole archive in memory, every part offered for deflating, in the
    // order given, with the classic limits.
    static foundation::Result<QByteArray, Failure>
    archive(const QList<std::pair<QString, QByteArray>>& parts);

    // CRC-32 as the format (and zlib) computes it; 0 for no bytes.
    static quint32 crc32(QByteArrayView bytes);
    // Raw DEFLATE of the bytes when that is strictly shorter; none for no
    // bytes or when it is not.
    static std::optional<QByteArray> deflate(QByteArrayView bytes);

    // The fixed MS-DOS date of every entry: 1 January 2026.
    static constexpr quint16 dosDate = 0x5C21;

private:
    ZipSink& sink_;
    Limits limits_;
    QByteArray central_;
    qint64 entries_ = 0;
    qint64 offset_ = 0;
    bool finished_ = false;
};

} // namespace qb::exporting
