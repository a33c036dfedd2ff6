/*
 * Builds a ZIP archive front to back, so nothing already written has to be patched. add() works
 * out method, sizes and checksum first, sends a local header and the content to the sink, then
 * appends a matching directory record to central_; finish() sends that directory and the closing
 * records. Both rely on offset_, which is where the next entry starts and, at the end, where the
 * directory starts. archive() runs the whole sequence against a memory sink.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <limits>

namespace qb::exporting {

namespace {

constexpr quint32 fieldMax32 = 0xFFFFFFFF;
constexpr quint32 fieldMax16 = 0xFFFF;
// Versions needed to extract: 2.0 for stored and deflated entries, 4.5
// for those with ZIP64 records.
constexpr quint16 classicVersion = 20;
constexpr quint16 zip64Version = 45;
constexpr quint16 utf8Names = 0x0800;
constexpr qint64 localHeaderSize = 30;
constexpr qint64 centralHeaderSize = 46;
constexpr qint64 endRecordSize = 22;
constexpr qint64 zip64EndSize = 56 + 20; // the ZIP64 end record and its locator

// Low byte first, as the format wants; put32 and put64 build on this order, so 0x04034B50 comes
// out as the bytes 50 4B 03 04.
void put16(QByteArray& out, quint64 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& out, quint64 value)
{
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

void put64(QByteArray& out, quint64 value)
{
    put32(out, value & 0xFFFFFFFF);
    put32(out, value >> 32);
}

// A value for a 32-bit field: the all-ones marker when ZIP64 carries it.
quint64 field32(qint64 value)
{
    return quint64(value) >= fieldMax32 ? fieldMax32 : quint64(value);
}

} // namespace

ZipWriter::ZipWriter(ZipSink& sink, Limits limits)
    : sink_(sink)
    , limits_(limits)
{
    // Classic limits stop one below the all-ones values, which readers take as a pointer to ZIP64
    // records.
    Q_ASSERT(limits.zip64 || (limits.maxBytes <= 0xFFFFFFFE && limits.maxEntries <= 0xFFFE));
}

quint32 ZipWriter::crc32(QByteArrayView bytes)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto* at = reinterpret_cast<const Bytef*>(bytes.data());
    qsizetype left = bytes.size();
    // zlib takes 32-bit lengths.
    while (left > 0) {
        // The checksum carries over from piece to piece: 2.5 GiB goes through as 1, 1 and 0.5 GiB.
        const uInt chunk = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
        crc = ::crc32(crc, at, chunk);
        at += chunk;
        left -= chunk;
    }
    return static_cast<quint32>(crc);
}

std::optional<QByteArray> ZipWriter::deflate(QByteArrayView bytes)
{
    // Half the range leaves room for the extra 1024 bytes of the output buffer, whose size must
    // fit zlib's 32-bit count too. Larger input yields none, and add() then stores it.
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uInt>::max() / 2)
        return std::nullopt;
    z_stream stream{};
    // Raw DEFLATE: no zlib header or trailer.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray out(bytes.size() + 1024, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = ::deflate(&stream, Z_FINISH);
    const qsizetype length = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    // One call has to finish the stream; output that overflows the buffer ends here as well. Equal
    // length counts as no gain: 100 bytes that deflate to 100 are stored.
    if (result != Z_STREAM_END || length <= 0 || length >= bytes.size())
        return std::nullopt;
    out.truncate(length);
    return out;
}

ZipWriter::Status ZipWriter::add(const QString& name, QByteArrayView data, bool compress)
{
    if (finished_)
        return Failure(ZipError::finished);
    const QByteArray nameBytes = name.toUtf8();
    std::optional<QByteArray> deflated = compress ? deflate(data) : std::nullopt;
    // Only a view, so the deflated bytes must stay alive until the sink has taken them.
    const QByteArrayView stored = deflated ? QByteArrayView(*deflated) : data;
    const quint16 method = deflated ? 8 : 0;

    const qint64 n = nameBytes.size();
    const qint64 s = stored.size();
    const qint64 size = data.size();
    // ZIP64 fields: sizes in both headers for an entry that large, the
    // offset in the central header for an entry that starts that far.
    const bool largeSizes = limits_.zip64 && (size >= qint64(fieldMax32) || s >= qint64(fieldMax32));
    // An offset of exactly 0xFFFFFFFF needs the extra field too, because that value is the marker
    // itself.
    const bool farOffset = limits_.zip64 && offset_ >= qint64(fieldMax32);
    const qint64 localExtra = largeSizes ? 4 + 16 : 0;
    // Four bytes of tag and length, then only the values that overflowed: 12 bytes for a far
    // offset alone, 20 for large sizes, 28 for both.
    const qint64 centralExtra =
        (largeSizes || farOffset) ? 4 + (largeSizes ? 16 : 0) + (farOffset ? 8 : 0) : 0;
    const qint64 local = localHeaderSize + n + localExtra + s;
    const qint64 centralAfter = central_.size() + centralHeaderSize + n + centralExtra;
    const qint64 end = endRecordSize + (limits_.zip64 ? zip64EndSize : 0);
    // Counts the archive as if it were finished right after this entry, so finish() cannot pass
    // the limit. A first entry with a 5-byte name and 10 stored bytes needs 45 + 51 + 22 = 118
    // bytes. Checking before any write keeps a refused entry out of the sink.
    if (entries_ + 1 > limits_.maxEntries || size >= limits_.maxBytes ||
        offset_ + local + centralAfter + end > limits_.maxBytes || n >= 65536)
        return Failure(ZipError::tooLarge);

    // Taken over the original bytes, not the deflated ones, since readers check it after
    // unpacking.
    const quint32 crc = crc32(data);
    const quint16 version = (largeSizes || farOffset) ? zip64Version : classicVersion;

    QByteArray header;
    header.reserve(localHeaderSize + n + localExtra);
    put32(header, 0x04034B50);
    put16(header, largeSizes ? zip64Version : classicVersion);
    put16(header, utf8Names);
    put16(header, method);
    put16(header, 0); // time 00:00:00
    put16(header, dosDate);
    put32(header, crc);
    put32(header, largeSizes ? fieldMax32 : quint64(s));
    put32(header, largeSizes ? fieldMax32 : quint64(size));
    put16(header, quint64(n));
    put16(header, quint64(localExtra));
    header.append(nameBytes);
    if (largeSizes) {
        put16(header, 0x0001);
        put16(header, 16);
        // The original size comes first here, the reverse of the two header fields above.
        put64(header, quint64(size));
        put64(header, quint64(s));
    }
    if (auto failed = sink_.write(header))
        return Failure(*failed);
    if (!stored.isEmpty()) {
        if (auto failed = sink_.write(stored))
            return Failure(*failed);
    }

    // Directory, offset and count change only once both writes have succeeded, so a failed entry
    // is never listed.
    put32(central_, 0x02014B50);
    put16(central_, version); // made by: the format's version, MS-DOS attributes
    put16(central_, version);
    put16(central_, utf8Names);
    put16(central_, method);
    put16(central_, 0);
    put16(central_, dosDate);
    put32(central_, crc);
    put32(central_, largeSizes ? fieldMax32 : quint64(s));
    put32(central_, largeSizes ? fieldMax32 : quint64(size));
    put16(central_, quint64(n));
    put16(central_, quint64(centralExtra));
    put16(central_, 0); // comment
    put16(central_, 0); // disk
    put16(central_, 0); // internal attributes
    put32(central_, 0); // external attributes
    // Still the start of this entry's local header, as offset_ moves on only at the end.
    put32(central_, farOffset ? fieldMax32 : quint64(offset_));
    central_.append(nameBytes);
    if (centralExtra > 0) {
        put16(central_, 0x0001);
        // The length leaves out its own tag and length fields: 28 becomes 24.
        put16(central_, quint64(centralExtra - 4));
        if (largeSizes) {
            put64(central_, quint64(size));
            put64(central_, quint64(s));
        }
        if (farOffset)
            put64(central_, quint64(offset_));
    }
    offset_ += local;
    ++entries_;
    return std::monostate{};
}

ZipWriter::Status ZipWriter::finish()
{
    if (finished_)
        return Failure(ZipError::finished);
    finished_ = true;
    // The closing records are appended to a copy of the directory, so everything goes out in one
    // write.
    QByteArray tail = central_;
    const qint64 size = central_.size();
    const bool needsZip64 = limits_.zip64 && (entries_ >= qint64(fieldMax16) || size >= qint64(fieldMax32) ||
                                              offset_ >= qint64(fieldMax32));
    if (needsZip64) {
        // The ZIP64 end record directly follows the directory; the locator below carries this
        // position so that readers can find it.
        const qint64 zip64End = offset_ + size;
        put32(tail, 0x06064B50);
        // 56 bytes in all, less the 4-byte signature and this 8-byte field.
        put64(tail, 44); // the record's size after this field
        put16(tail, zip64Version);
        put16(tail, zip64Version);
        put32(tail, 0); // this disk
        put32(tail, 0); // the disk of the central directory
        put64(tail, quint64(entries_));
        put64(tail, quint64(entries_));
        put64(tail, quint64(size));
        put64(tail, quint64(offset_));
        put32(tail, 0x07064B50);
        put32(tail, 0); // the disk of the ZIP64 end record
        put64(tail, quint64(zip64End));
        put32(tail, 1); // disks in all
    }
    put32(tail, 0x06054B50);
    put16(tail, 0);
    put16(tail, 0);
    // Each classic field gets its marker only when its own value overflows: 65,535 entries give
    // 0xFFFF, while a far offset with 10 entries still writes 10.
    const quint64 count = needsZip64 && entries_ >= qint64(fieldMax16) ? fieldMax16 : quint64(entries_);
    put16(tail, count);
    put16(tail, count);
    put32(tail, needsZip64 ? field32(size) : quint64(size));
    put32(tail, needsZip64 ? field32(offset_) : quint64(offset_));
    put16(tail, 0); // comment
    if (auto failed = sink_.write(tail))
        return Failure(*failed);
    return std::monostate{};
}

foundation::Result<QByteArray, ZipWriter::Failure>
ZipWriter::archive(const QList<std::pair<QString, QByteArray>>& parts)
{
    MemorySink sink;
    ZipWriter writer(sink);
    for (const auto& [name, bytes] : parts) {
        // The first refused part ends the work, and the partial archive is dropped with the local
        // sink.
        if (Status added = writer.add(name, bytes, true); !added.ok())
            return added.error();
    }
    if (Status finished = writer.finish(); !finished.ok())
        return finished.error();
    return sink.take();
}

} // namespace qb::exporting
