/*
 * Turns bytes in a named encoding into UTF-16 text, or into nothing at the first sequence that
 * does not convert. The encoding picks an ICU converter name, a converter is opened under it in
 * stop-on-error mode, and one call converts the whole input. Each call opens and closes its own
 * converter, so calls share no state.
 */
#include "TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace qb::foundation {

namespace {

const char* converterName(TextEncoding encoding, QByteArrayView bytes)
{
    switch (encoding) {
    case TextEncoding::utf8:
        return "UTF-8";
    case TextEncoding::utf16:
        // "UTF-16" in ICU reads a mark and defaults to big-endian.
        if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
            return "UTF-16LE";
        // Naming the byte order outright also keeps the mark in the text; ICU's plain "UTF-16"
        // would consume it.
        return "UTF-16BE";
    case TextEncoding::windows1252:
        return "windows-1252";
    case TextEncoding::windows1253:
        return "windows-1253";
    case TextEncoding::macRoman:
        return "macintosh";
    }
    return "UTF-8";
}

struct CloseConverter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

Converter openStrict(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status))
        return nullptr;
    // ICU's default callback writes a substitute character and carries on; with this one the
    // conversion stops and reports a failure status.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

} // namespace

std::optional<QString> decodeStrictly(QByteArrayView bytes, TextEncoding encoding)
{
    if (bytes.isEmpty())
        return QString();
    Converter converter = openStrict(converterName(encoding, bytes));
    if (!converter)
        return std::nullopt;
    // Every encoding here gives at most one UTF-16 unit per byte, UTF-8
    // and UTF-16 fewer; the end of input may add one pending unit.
    QString text(bytes.size() + 2, Qt::Uninitialized);
    UChar* target = reinterpret_cast<UChar*>(text.data());
    UChar* const targetStart = target;
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    // The true argument marks the end of input, so a sequence cut off there is an error instead of
    // being held for a next call.
    ucnv_toUnicode(converter.get(), &target, targetStart + text.size(), &source, bytes.data() + bytes.size(),
                   nullptr, true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The bytes FF FE 41 00 get room for 6 units but write 2, U+FEFF and "A", so the length
    // becomes 2.
    text.truncate(target - targetStart);
    return text;
}

} // namespace qb::foundation
