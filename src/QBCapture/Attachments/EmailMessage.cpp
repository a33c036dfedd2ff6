/*
 * Decodes Base64, trims header text and turns a name from outside into one fit for a file.
 * decodeBase64() filters first and then checks the groups and padding, so stray line breaks do no
 * harm but a damaged structure gives nothing. safeFileName() drops or replaces characters before
 * it tests for an unusable name and measures the length, so both tests see the final characters.
 */
#include "EmailMessage.h"

#include "Platform/Foundation/Text.h"

namespace qb::capture {

namespace {

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// Line breaks and other controls: C0, DEL, C1, and the Unicode line and
// paragraph separators.
bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The longest extension kept whole when a long name is cut; a longer "extension"
// is just part of the name.
constexpr qsizetype maxKeptExtensionBytes = 32;
constexpr qsizetype maxNameBytes = 255;

qsizetype utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The longest prefix of `text` (valid UTF-16) within `maxBytes` of UTF-8,
// cut between characters.
QStringView utf8Prefix(QStringView text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // The text is valid UTF-16, so a high surrogate is followed by its low half; both are
        // taken or left together.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (bytes + utf8Length(c) > maxBytes)
            break;
        bytes += utf8Length(c);
        i += pair ? 2 : 1;
    }
    return text.first(i);
}

} // namespace

std::optional<QByteArray> EmailMessage::decodeBase64(QByteArrayView text)
{
    QByteArray alphabet;
    alphabet.reserve(text.size());
    for (char c : text) {
        if (isBase64Character(c))
            alphabet.append(c);
    }
    if (alphabet.size() % 4 != 0)
        return std::nullopt;
    const qsizetype padding = alphabet.indexOf('=');
    if (padding >= 0) {
        // "QQ==" has its padding at index 2 and passes with 4 - 2 = 2; "Q===" leaves 3 and is
        // refused.
        if (alphabet.size() - padding > 2)
            return std::nullopt;
        for (qsizetype i = padding; i < alphabet.size(); ++i) {
            if (alphabet[i] != '=')
                return std::nullopt;
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(alphabet, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

QStringView EmailMessage::trimmedSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

std::optional<QString> safeFileName(QStringView name)
{
    QString safe;
    safe.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            safe.append(c);
            safe.append(name[i + 1]);
            ++i;
        } else if (c.isSurrogate() || isControl(c.unicode()) ||
                   foundation::text::isBidiControl(c.unicode())) {
            continue;
        } else {
            safe.append(c == u'/' ? QChar(u'-') : c);
        }
    }
    // Tested after the filtering, since a name made only of dropped characters is empty by now.
    if (safe.isEmpty() || safe == u"." || safe == u"..")
        return std::nullopt;
    if (safe.toUtf8().size() <= maxNameBytes)
        return safe;

    QStringView extension;
    const qsizetype dot = safe.lastIndexOf(u'.');
    // A dot at index 0, as in ".profile", does not start an extension.
    if (dot > 0) {
        const QStringView candidate = QStringView(safe).sliced(dot);
        if (candidate.toUtf8().size() <= maxKeptExtensionBytes)
            extension = candidate;
    }
    const QStringView stem = QStringView(safe).first(safe.size() - extension.size());
    // With ".pdf" the stem gets 255 - 4 = 251 bytes, so the whole name stays within the limit.
    return utf8Prefix(stem, maxNameBytes - extension.toUtf8().size()).toString().append(extension);
}

} // namespace qb::capture
