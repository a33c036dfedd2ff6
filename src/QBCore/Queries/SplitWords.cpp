/*
 * Walks the text once by code point, cutting a word where white space ends a run and once more
 * after the loop for a run that reaches the end.
 */
#include "QBCore/Queries/SplitWords.h"

#include "Platform/Foundation/Text.h"

#include <QChar>

namespace qb::core {

QStringList splitWords(QStringView text)
{
    QStringList words;
    const qsizetype size = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            width = 2;
        }
        if (foundation::text::isWhiteSpace(c)) {
            // After two spaces in a row `start` equals `i`, so no empty word is added.
            if (i > start)
                words.append(text.mid(start, i - start).toString());
            start = i + width;
        }
        i += width;
    }
    if (size > start)
        words.append(text.mid(start).toString());
    return words;
}

} // namespace qb::core
