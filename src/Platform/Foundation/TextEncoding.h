#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qb::foundation {

// The text converters of the few byte encodings that files from other
// programs come in, strict: bytes a converter does not map give no text,
// never a replacement character. ICU's converters do the work. Pure; any
// thread.
enum class TextEncoding {
    utf8,
    // Byte order from the byte-order mark; big-endian without one.
    utf16,
    windows1252,
    windows1253,
    macRoman,
};

// The whole of `bytes` as text, a byte-order mark included as U+FEFF;
// nothing when any byte sequence is invalid in the encoding or unmapped.
std::optional<QString> decodeStrictly(QByteArrayView bytes, TextEncoding encoding);

} // namespace qb::foundation
