#include "CSVReader.h"
#include "CSVTokenizer.h"

#include "Platform/Foundation/Text.h"

namespace qb::exporting::CSVReader {

namespace {

char32_t codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

qsizetype codePointLength(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

// Whether the character at `i` joins the one before it into one character
// as a reader sees it. Nothing below U+0300 does, which keeps the common
// case to one comparison.
bool extends(QStringView text, qsizetype i)
{
    if (i >= text.size() || text[i].unicode() < 0x300)
        return false;
    return foundation::text::extendsGrapheme(codePointAt(text, i));
}

// The end of the character that starts at `i`: CR LF as one, a code point
// with the marks that extend it.
qsizetype characterEnd(QStringView text, qsizetype i)
{
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        return i + 2;
    qsizetype end = i + codePointLength(text, i);
    while (end < text.size() && extends(text, end))
        end += codePointLength(text, end);
    return end;
}

bool isLineEnd(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isGuardCharacter(char32_t c)
{
    return c == U'=' || c == U'+' || c == U'-' || c == U'@' || c == U'\t' || c == U'\r';
}

} // namespace

foundation::TextEncoding stringEncoding(Encoding encoding)
{
    switch (encoding) {
    case Encoding::utf8:
        return foundation::TextEncoding::utf8;
    case Encoding::utf16:
        return foundation::TextEncoding::utf16;
    case Encoding::windowsLatin:
        return foundation::TextEncoding::windows1252;
    case Encoding::windowsGreek:
        return foundation::TextEncoding::windows1253;
    case Encoding::macRoman:
        return foundation::TextEncoding::macRoman;
    }
    return foundation::TextEncoding::utf8;
}

Encoding guessEncoding(QByteArrayView bytes)
{
    if (bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
                              (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF)))
        return Encoding::utf16;
    if (foundation::decodeStrictly(bytes, foundation::TextEncoding::utf8))
        return Encoding::utf8;
    // Greek in Windows-1253 is mostly C1 to FE: three such bytes in a row
    // are a Greek word, where Latin text has a lone accented letter.
    int run = 0;
    for (const char byte : bytes) {
        const uchar b = uchar(byte);
        if (b >= 0xC1 && b <= 0xFE) {
            if (++run == 3)
                return Encoding::windowsGreek;
        } else {
            run = 0;
        }
    }
    return Encoding::windowsLatin;
}

std::optional<QString> decode(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::utf8 && bytes.size() >= 3 && uchar(bytes[0]) == 0xEF &&
        uchar(bytes[1]) == 0xBB && uchar(bytes[2]) == 0xBF)
        bytes = bytes.sliced(3);
    std::optional<QString> text = foundation::decodeStrictly(bytes, stringEncoding(encoding));
    if (text && text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return text;
}

QList<QStringList> rows(QStringView text, const Options& options)
{
    QList<QStringList> records;
    forEachRow(text, options, [&records](QStringList&& record) { records.append(std::move(record)); });
    return records;
}

void forEachRow(QStringView text, const Options& options, const std::function<void(QStringList&&)>& take,
                const FieldLimit* limit)
{
    QStringList record;
    // Records of one file have much the same length: each starts with room
    // for as many fields as the one before.
    qsizetype lastSize = 0;
    // Ordinary characters not yet added to the field: [run, i). A field
    // without quotes or escapes is so made from one slice, at its length.
    qsizetype run = 0;
    QString field;
    // The field's length as read, also past a cut.
    qsizetype length = 0;
    qsizetype taken = 0;
    bool inQuotes = false;
    bool wasQuoted = false;
    const QStringView delimiter = options.delimiter;
    const bool delimiterMatches = foundation::text::graphemeCount(delimiter) == 1;
    const QChar delimiterStart = delimiterMatches ? delimiter.front() : QChar();

    Q_ASSERT(!limit || (limit->kept >= 1 && limit->kept <= limit->longest));
    const auto add = [&](QStringView piece) {
        if (!limit || length + piece.size() <= limit->longest) {
            if (field.isEmpty())
                field = piece.toString();
            else
                field.append(piece);
        } else if (length <= limit->longest) {
            // The first piece past the limit: what is kept is kept, the
            // rest of the field is only counted.
            if (field.size() > limit->kept)
                field.truncate(limit->kept);
            else
                field.append(piece.first(std::min(piece.size(), limit->kept - field.size())));
            field.squeeze();
        }
        length += piece.size();
    };
    const auto flush = [&](qsizetype upTo) {
        if (upTo > run)
            add(text.sliced(run, upTo - run));
    };
    const auto endField = [&] {
        if (record.isEmpty() && lastSize > 0)
            record.reserve(lastSize);
        if (limit && length > limit->longest && limit->cut)
            limit->cut(taken, record.size(), length);
        record.append(std::move(field));
        field = QString();
        length = 0;
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        if (!(record.size() == 1 && record.front().isEmpty())) {
            lastSize = record.size();
            ++taken;
            take(std::move(record));
        }
        record = QStringList();
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"' && !extends(text, i + 1)) {
                flush(i);
                if (i + 1 >= n) {
                    inQuotes = false;
                    run = ++i;
                    break;
                }
                if (text[i + 1] == u'"' && !extends(text, i + 2)) {
                    add(u"\"");
                    i += 2;
                    run = i;
                    continue;
                }
                // The character after the closing quote is read outside.
                inQuotes = false;
                run = ++i;
                continue;
            }
            ++i;
            continue;
        }
        if (c == u'\\' && options.backslashEscapes && !extends(text, i + 1)) {
            flush(i);
            if (i + 1 >= n) {
                run = ++i;
                break;
            }
            // The escaped character starts the next run, whatever it is.
            run = i + 1;
            i = characterEnd(text, i + 1);
            continue;
        }
        if (c == u'"' && length == 0 && run == i && !wasQuoted && !extends(text, i + 1)) {
            inQuotes = true;
            wasQuoted = true;
            run = ++i;
            continue;
        }
        if (delimiterMatches && c == delimiterStart && text.sliced(i).startsWith(delimiter) &&
            !extends(text, i + delimiter.size())) {
            flush(i);
            endField();
            i += delimiter.size();
            run = i;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            flush(i);
            endRecord();
            i += c == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? 2 : 1;
            run = i;
            continue;
        }
        ++i;
    }
    flush(n);
    if (length > 0 || !record.isEmpty() || wasQuoted)
        endRecord();
}

QString detectDelimiter(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size() && lines.size() < 20; ++i) {
        if (i == text.size() || isLineEnd(text[i])) {
            if (i > start)
                lines.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    QString best = QStringLiteral(",");
    qint64 bestScore = -1;
    // Only the fields are counted: none is kept beyond its first character,
    // so a huge line costs no copy of itself.
    const FieldLimit counting{1, 1, {}};
    for (const QString& candidate : {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("\t")}) {
        if (lines.isEmpty())
            break;
        const Options options{candidate, false};
        const auto count = [&](QStringView line) -> qint64 {
            qint64 fields = 0;
            forEachRow(
                line, options,
                [&fields](QStringList&& record) {
                    if (fields == 0)
                        fields = record.size();
                },
                &counting);
            return fields == 0 ? 1 : fields;
        };
        const qint64 first = count(lines.front());
        if (first < 2)
            continue;
        qint64 same = 0;
        for (const QStringView line : lines)
            same += count(line) == first ? 1 : 0;
        const qint64 score = 100 * same + first;
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

QString unguardFormula(const QString& text)
{
    if (text.size() >= 2 && text.front() == u'\'' && isGuardCharacter(codePointAt(text, 1)))
        return text.mid(1);
    return text;
}

} // namespace qb::exporting::CSVReader
