/*
 * Walks the local headers of an archive held in memory, from byte 0 on, and returns names and
 * unpacked contents in archive order; the central directory is not consulted. part() repeats the
 * whole walk to find one name.
 */
#pragma once

// The parts of a small ZIP archive (the classic format, stored or deflated
// entries), read by the tests themselves to look at what was written.

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

#include <utility>

namespace qb::exporting::testing {

inline QList<std::pair<QString, QByteArray>> unpack(const QByteArray& zip)
{
    const auto u16 = [&](qsizetype at) { return quint32(quint8(zip[at]) | (quint8(zip[at + 1]) << 8)); };
    const auto u32 = [&](qsizetype at) { return u16(at) | (u16(at + 2) << 16); };
    QList<std::pair<QString, QByteArray>> parts;
    qsizetype at = 0;
    // Thirty bytes are the fixed part of a local header. The walk ends at the first different
    // signature, normally that of the central directory.
    while (at + 30 <= zip.size() && u32(at) == 0x04034B50) {
        const quint32 method = u16(at + 8);
        const quint32 stored = u32(at + 18);
        const quint32 size = u32(at + 22);
        const quint32 nameLength = u16(at + 26);
        const quint32 extra = u16(at + 28);
        const QString name = QString::fromUtf8(zip.mid(at + 30, nameLength));
        const QByteArray data = zip.mid(at + 30 + nameLength + extra, stored);
        QByteArray plain;
        if (method == 0) {
            plain = data;
        } else {
            plain.resize(size);
            z_stream stream{};
            // Negative window bits select raw deflate: a ZIP entry has no zlib header or trailer.
            inflateInit2(&stream, -MAX_WBITS);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            stream.avail_in = uInt(data.size());
            stream.next_out = reinterpret_cast<Bytef*>(plain.data());
            stream.avail_out = uInt(plain.size());
            inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
        }
        parts.append({name, plain});
        at += 30 + nameLength + extra + stored;
    }
    return parts;
}

// Of two entries with one name the first wins. An absent name and an empty entry both give an
// empty array.
inline QByteArray part(const QByteArray& zip, const QString& name)
{
    for (const auto& [entry, bytes] : unpack(zip)) {
        if (entry == name)
            return bytes;
    }
    return {};
}

} // namespace qb::exporting::testing
