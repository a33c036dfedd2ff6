#include "Platform/TextRecognition/WordFilter.h"

#include <QRegularExpression>

#include <algorithm>

namespace qb::platform::recognition {

bool isCredible(const QString& text, float confidence)
{
    const bool meaningful = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.isLetterOrNumber() || c.category() == QChar::Symbol_Currency ||
               QStringView(u"@*%#&+").contains(c);
    });
    if (!meaningful)
        return false;
    if (text.size() >= kTrustedWordLength &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return true;
    // Dates, times and amounts ("06/11/2017.", "13:02:42") are read with
    // low confidence as often as not, and specks never come out as digits.
    const auto digits = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    if (digits >= kTrustedWordLength && 2 * digits >= text.size())
        return true;
    return confidence >= (text.size() <= 2 ? kLeastShortWordConfidence : kLeastWordConfidence);
}

// Capital initials ("D.I.Y.") count as a word although half of them is dots:
// on smaller, coarser pictures of the same receipts (80% of their size, JPEG
// quality 70) the recogniser reads them with less confidence (18 for
// "D.I.Y.") and a shop's name lost them. Merchants 66 -> 67 there (dates and
// totals 114 and 84, words 50.1%, unchanged); on the real scans merchants,
// dates, totals 75 123 94 and words 50.9% unchanged.
bool isWordShaped(const QString& text)
{
    static const QRegularExpression initials(QStringLiteral(R"(^(?:\p{Lu}\.){2,}$)"));
    const auto core = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    return (core >= kLeastWeakWordLength && 3 * core >= 2 * text.size()) || initials.match(text).hasMatch();
}

bool holdsOnlyShortWords(const QStringList& words)
{
    return std::all_of(words.begin(), words.end(), [](const QString& word) {
        return std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); }) <=
               kMostLeadingMarkLetters;
    });
}

// Short words of print come several to a line ("MR. D.I.Y. (M) SDN BHD"); a
// logo or a note above the shop's name reads as a fragment or two ("Gd pan").
// On pictures at 80% of their size and JPEG quality 70, a name of short
// words read with no sure word went as a logo: merchants 67 -> 68 there
// (dates, totals 114 84, words 50.1% unchanged), and 75 123 94, words 50.9%
// unchanged on the real scans. Tried and left: large print above the body's
// first line needing a word of kLeastLeadingLineConfidence, as a broken logo
// read "LibSOF" (52) there: the logo goes, but the name stays misread
// (merchants 67 unchanged).
bool holdsShortPrint(const QStringList& words, const QList<float>& confidences)
{
    qsizetype printWords = 0;
    for (qsizetype i = 0; i < words.size() && i < confidences.size(); ++i) {
        const QString& word = words[i];
        if (confidences[i] >= kLeastLeadingLineConfidence &&
            std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); }) >=
                kLeastWeakWordLength)
            ++printWords;
    }
    return printWords >= kLeastLeadingPrintWords;
}

} // namespace qb::platform::recognition
