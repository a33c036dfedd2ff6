/*
 * Encodes a list of file paths as one binary message and reads it back from chunks of any size.
 * The message is a header of magic, version byte and path count, followed by each path as a length
 * and its UTF-8 bytes. The reader collects chunks in a buffer and parses as far as whole fields
 * allow, keeping its place between calls. Both directions apply the same limits.
 */
#include "Platform/Desktop/OpenFilesMessage.h"

#include <QStringDecoder>
#include <QtEndian>

namespace qb::desktop::openfiles {

namespace {

constexpr qsizetype magicSize = sizeof(magic) - 1;
// The magic without its terminating zero, one version byte and a four-byte count.
constexpr qsizetype headerSize = magicSize + 1 + 4;

void appendBigEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

bool isAcceptablePath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    // The limit counts UTF-8 bytes, not characters: "/é" counts as 3.
    return path.toUtf8().size() <= qsizetype(maxPathBytes);
}

std::optional<QByteArray> encode(const QStringList& paths)
{
    if (paths.size() > qsizetype(maxPaths))
        return std::nullopt;
    QByteArray out(magic, magicSize);
    out.append(char(version));
    appendBigEndian(out, quint32(paths.size()));
    for (const QString& path : paths) {
        // One unacceptable path refuses the whole list. The accepted path "/a" is written as 00 00
        // 00 02 2F 61.
        if (!isAcceptablePath(path))
            return std::nullopt;
        const QByteArray utf8 = path.toUtf8();
        appendBigEndian(out, quint32(utf8.size()));
        out.append(utf8);
    }
    return out;
}

Reader::State Reader::feed(QByteArrayView bytes)
{
    if (state_ == State::invalid || bytes.isEmpty())
        return state_;
    // A reader takes one message: any further byte after a complete one makes it invalid for good.
    if (state_ == State::complete)
        return state_ = State::invalid;
    buffer_.append(bytes);
    return state_ = parse();
}

Reader::State Reader::parse()
{
    const auto available = [this] { return buffer_.size() - position_; };
    if (!headerRead_) {
        // The magic is checked byte by byte as it comes, so a stranger's
        // bytes are refused at once.
        const qsizetype prefix = std::min(available(), magicSize);
        if (QByteArrayView(buffer_).sliced(position_, prefix) != QByteArrayView(magic, prefix))
            return State::invalid;
        if (available() >= magicSize + 1 && quint8(buffer_[position_ + magicSize]) != version)
            return State::invalid;
        if (available() < headerSize)
            return State::incomplete;
        count_ = qFromBigEndian<quint32>(buffer_.constData() + position_ + magicSize + 1);
        if (count_ > maxPaths)
            return State::invalid;
        position_ += headerSize;
        headerRead_ = true;
    }
    // A later feed resumes here with the paths already read kept in paths_. A count of zero skips
    // the loop and completes at once.
    while (quint32(paths_.size()) < count_) {
        if (available() < 4)
            return State::incomplete;
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + position_);
        // Checked before waiting for the path's bytes, so an oversized length is refused without
        // buffering what it announces.
        if (length == 0 || length > maxPathBytes)
            return State::invalid;
        // position_ still points at the length, which is read again when more bytes come.
        if (available() < 4 + qsizetype(length))
            return State::incomplete;
        const QByteArrayView utf8 = QByteArrayView(buffer_).sliced(position_ + 4, length);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString path = decoder.decode(utf8);
        if (decoder.hasError() || !isAcceptablePath(path))
            return State::invalid;
        paths_.append(path);
        position_ += 4 + length;
    }
    // Bytes left over after the last path make the message invalid, even when they came in the
    // same chunk.
    if (available() != 0)
        return State::invalid;
    buffer_.clear();
    position_ = 0;
    return State::complete;
}

} // namespace qb::desktop::openfiles
