#include "CSVWriter.h"

#include "Platform/Foundation/Text.h"

#include <algorithm>

namespace qb::exporting::CSVWriter {

namespace {

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const QChar first = text.front();
    if (first.isHighSurrogate() && text.size() >= 2 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[1]);
    return first.unicode();
}

char32_t lastScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const QChar last = text.back();
    if (last.isLowSurrogate() && text.size() >= 2 && text[text.size() - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[text.size() - 2], last);
    return last.unicode();
}

// Controls a text cell never carries (NUL, ESC, BEL, DEL, the C1 range):
// a reader of the file would act on them or stop at them.
bool isStrayControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString withoutControls(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isStrayControl(c.unicode()); }))
        return text;
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isStrayControl(c.unicode()))
            kept.append(c);
    }
    return kept;
}

QString escapeField(const QString& raw, QChar delimiter)
{
    const QString field = withoutControls(raw);
    const bool quoted = field.contains(delimiter) || field.contains(u'"') || field.contains(u'\r') ||
                        field.contains(u'\n') ||
                        (!field.isEmpty() && (foundation::text::isWhiteSpace(firstScalar(field)) ||
                                              foundation::text::isWhiteSpace(lastScalar(field))));
    if (!quoted)
        return field;
    QString escaped = field;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

QByteArray data(const QList<QStringList>& rows, QChar delimiter)
{
    QString text;
    text.append(QChar(0xFEFF));
    for (const QStringList& row : rows)
        appendRow(text, row, delimiter);
    // The conversion reserves room for three bytes a character; a large
    // export keeps only what it wrote.
    QByteArray bytes = text.toUtf8();
    bytes.squeeze();
    return bytes;
}

void appendRow(QString& text, const QStringList& row, QChar delimiter)
{
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            text.append(delimiter);
        text.append(escapeField(row[i], delimiter));
    }
    text.append(QStringLiteral("\r\n"));
}

QString guardFormula(const QString& raw)
{
    // Judged as it will be written: a control before "=" hides nothing.
    const QString text = withoutControls(raw);
    switch (firstScalar(text)) {
    case U'=':
    case U'+':
    case U'-':
    case U'@':
    case U'\t':
    case U'\r':
        return u'\'' + text;
    default:
        return text;
    }
}

} // namespace qb::exporting::CSVWriter
