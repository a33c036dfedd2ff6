#include "QBCore/Queries/TextMatching.h"

#include "Platform/Foundation/Text.h"

namespace qb::core {

namespace unicode = qb::foundation::text;

QString foldForMatching(QStringView text)
{
    using unicode::FoldOption;
    QString folded = unicode::fold(text, FoldOption::caseInsensitive | FoldOption::diacriticInsensitive |
                                             FoldOption::widthInsensitive);
    // Trim in place: the folded string is ours, and most names need nothing
    // trimmed at all. White_Space is exactly the white space and line breaks
    // set (categories Zs, Zl, Zp, U+0009 to U+000D and U+0085), all in the BMP.
    qsizetype end = folded.size();
    while (end > 0 && unicode::isWhiteSpace(folded.at(end - 1).unicode())) {
        --end;
    }
    qsizetype start = 0;
    while (start < end && unicode::isWhiteSpace(folded.at(start).unicode())) {
        ++start;
    }
    folded.truncate(end);
    folded.remove(0, start);
    return folded;
}

bool containsVisibleCharacter(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        // An unpaired surrogate stays itself, category Cs: visible.
        if (!unicode::isFormat(c)) {
            return true;
        }
    }
    return false;
}

} // namespace qb::core
