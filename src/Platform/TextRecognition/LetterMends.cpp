// The mends of letters. Notes:
//
// - Letters and signs (real scans): the recogniser reads a printed X, Y or
//   V as "¥" and is sure of it (confidence 83 to 95: "U13/¥", "FG-¥00226",
//   "1.00 ¥ 15.90"), and the rules then take a receipt in ringgit for one
//   in yen. A yen sign is kept only where it stands for an amount, and
//   elsewhere takes the recogniser's next reading of it that is no currency
//   sign: yen signs in our rows 7 -> 0 (the true text has none), 3 of the 7
//   now read right, the fields unchanged.
//   A shop's name printed twice is misread once ("SANYO" above "SANYU
//   SUPPLY"): a word of five letters and more of the top lines takes the
//   spelling one letter apart that the page holds more often. Merchants
//   63 -> 65, three words changed, all to the true text, the rest unchanged.
//   Tried and left: the Latin data loaded without its word lists, as shop
//   names are no dictionary words ("SON" for "SDN"): no row changed.
//   A word of four letters and more that the dictionary does not know
//   ("BODKS", "Heauty", "Tatal") takes one letter's other reading that makes
//   a word it knows, of confidence 35 or more: merchants 65 -> 66, words
//   read exactly 50.1% (77.6% -> 77.8% of them nearly), the rest unchanged.
//   The letters' own confidence tells nothing here (78 to 97 for right and
//   wrong changes alike); with other readings from 20, the dictionary's
//   "SANYO" took the place of the printed "SANYU" (merchants 64); for words
//   of three letters as well, "TEO" became "TED" (merchants 66).
//   A 1 or a 0 among capital initials ("D.1.Y.") is an I or an O:
//   merchants 66 -> 67, words read exactly 50.1% -> 50.2%, the rest
//   unchanged.
//   The legal form ending a company's name is misread by a letter ("SON
//   BHD", "SDN BHO", "SON 3HD"), and the word beside it tells which form it
//   is: a word one letter from its place in a two-word form (of several
//   countries) next to the form's other word takes the form's spelling, and
//   at the line's end both words may be one letter off. Merchants 67 -> 69,
//   words read exactly 50.5% -> 50.6%, the rest unchanged.
//   A faded last word of a form leaves a mark or two read as a digit and
//   dots ("SDN 1..."): at the line's end (before the company's number at
//   most), a mark of no letters, two digits at most and at most one
//   character longer than the word, after a form's first word that begins
//   one form only and is no form's last word (not "PTY", "CO", "LTD"),
//   takes the form's last word. Merchants 71 -> 72, words read exactly
//   50.8% -> 50.9%, the rest unchanged.
//   A number written by hand above a shop's name, a figure's tail reaching
//   down into the name, was taken for a row of large print, and its box,
//   painted out of the body, took the end of the name with it ("WARAKUYA
//   PERMAS Cl"). Its marks stand over more than twice their median height,
//   the other large rows of these scans over 1.0 to 1.9 times: such a row
//   is left in the body. Merchants 70 -> 71, words read exactly 50.6%
//   -> 50.7%, the rest unchanged; the same at 2.25 and 2.5 times, but at
//   2.5 a half-size copy of that scan still lost the name (2.2 and 2.3
//   times there).

#include "Platform/TextRecognition/LetterMends.h"

#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/RecognizedLine.h"
#include "Platform/TextRecognition/TopLines.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

namespace qb::platform::recognition {

namespace {

// Words of the top lines this long and longer that the dictionary does not
// know may hold a letter read for two that touch.
constexpr int kLeastTouchingLetters = 3;
// Words of the top lines this long and longer take the page's more frequent
// spelling of them.
constexpr int kLeastSpellingLetters = 5;
// A faded word leaves a mark or two: read as more digits, it is a number.
constexpr qsizetype kMostFadedFormDigits = 2;

// A letter's other reading of this confidence or more may make a word the
// dictionary knows.
constexpr float kLeastOtherLetterConfidence = 35;

// The capital letters Latin and Greek draw alike, and the Greek ones.
constexpr std::u16string_view kLatinLookalikes = u"ABEHIKMNOPTXYZ";
constexpr std::u16string_view kGreekCapitals = u"ΑΒΕΗΙΚΜΝΟΡΤΧΥΖ";

} // namespace

void restoreGreekCapitals(QList<RecognizedLine>& lines)
{
    qsizetype greek = 0;
    qsizetype latin = 0;
    for (const RecognizedLine& line : lines) {
        for (const QChar c : line.text) {
            if (c.script() == QChar::Script_Greek)
                ++greek;
            else if (c.script() == QChar::Script_Latin)
                ++latin;
        }
    }
    if (greek <= latin)
        return;
    const auto lookalike = [](QChar c) {
        return kLatinLookalikes.find(c.unicode()) != std::u16string_view::npos;
    };
    for (RecognizedLine& line : lines) {
        QStringList words = line.text.split(QLatin1Char(' '));
        for (QString& word : words) {
            if (word.size() < 2 || !std::all_of(word.begin(), word.end(), lookalike))
                continue;
            for (QChar& c : word)
                c = QChar(kGreekCapitals[kLatinLookalikes.find(c.unicode())]);
        }
        line.text = words.join(QLatin1Char(' '));
    }
}

QStringList withCurrencySignsPlaced(const QStringList& words, const QList<QChar>& otherReadings)
{
    // An amount at the start of a text, and a whole word of a number.
    static const QRegularExpression amountFirst(
        QStringLiteral(R"(^(?:[1-9]\d{0,2}(?:,\d{3})+|[1-9]\d*|0)(?:\.\d{1,2})?(?!\d))"));
    static const QRegularExpression amount(QStringLiteral(R"(^-?\d[\d,]*(?:\.\d+)?$)"));
    static const QRegularExpression number(QStringLiteral(R"(^[\d.,]*\d[\d.,]*$)"));
    const auto startsWithAmount = [&](const QString& text) { return amountFirst.match(text).hasMatch(); };
    QStringList placed;
    qsizetype sign = 0;
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QString& word = words[w];
        const QString next = w + 1 < words.size() ? words[w + 1] : QString();
        QString result;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'¥') {
                result += word[i];
                continue;
            }
            const QChar other = sign < otherReadings.size() ? otherReadings[sign] : QChar();
            ++sign;
            const bool ends = i + 1 == word.size();
            const bool alone = word.size() == 1;
            const bool amountAfter = startsWithAmount(word.mid(i + 1)) || (ends && startsWithAmount(next));
            const QString before = alone ? (w > 0 ? words[w - 1] : QString()) : word.left(i);
            const bool amountBefore = ends && amount.match(before).hasMatch();
            const bool timesSign = alone && w > 0 && number.match(words[w - 1]).hasMatch() && amountAfter;
            if ((amountAfter || amountBefore) && !timesSign)
                result += word[i];
            else if (!other.isNull())
                result += other;
        }
        placed.append(result);
    }
    return placed;
}

// A yen sign among initials is a Y too ("D.1.¥."), as read on pictures at
// 80% of their size and JPEG quality 70: merchants 68 -> 69 there (dates,
// totals 114 84, words 50.1% unchanged); 75 123 94 and 50.9% unchanged on
// the real scans.
QString initialsRestored(const QString& word)
{
    static const QRegularExpression initials(QStringLiteral(R"(^(?:[\p{Lu}01¥]\.){2,}$)"));
    if (!initials.match(word).hasMatch() ||
        std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }))
        return word;
    QString restored = word;
    restored.replace(u'1', u'I').replace(u'¥', u'Y');
    return restored.replace(u'0', u'O');
}

QString withDictionaryLetter(const QList<LetterReading>& letters,
                             const std::function<bool(const QString&)>& isWord)
{
    QString word;
    for (const LetterReading& letter : letters)
        word += letter.text;
    if (word.isEmpty() || isWord(word))
        return word;
    QString best = word;
    float bestLoss = std::numeric_limits<float>::max();
    for (qsizetype i = 0; i < letters.size(); ++i) {
        for (const auto& [other, confidence] : letters[i].otherLetters) {
            const float loss = letters[i].confidence - confidence;
            if (confidence < kLeastOtherLetterConfidence || loss >= bestLoss ||
                other.toCaseFolded() == letters[i].text.toCaseFolded())
                continue;
            QString candidate = word;
            candidate[i] = letters[i].text.isUpper() ? other.toUpper() : other.toLower();
            if (isWord(candidate)) {
                best = candidate;
                bestLoss = loss;
            }
        }
    }
    return best;
}

QStringList withPageSpellings(const QStringList& lines, int topLines)
{
    static const QRegularExpression letters(QStringLiteral(R"(\p{L}+)"));
    std::map<QString, int> counts;
    for (const QString& line : lines) {
        for (QRegularExpressionMatchIterator it = letters.globalMatch(line); it.hasNext();) {
            const QString word = it.next().captured().toCaseFolded();
            if (word.size() >= kLeastSpellingLetters)
                ++counts[word];
        }
    }
    QStringList spelt = lines;
    int top = 0;
    for (QString& line : spelt) {
        if (top >= topLines)
            break;
        if (std::count_if(line.begin(), line.end(), [](QChar c) { return c.isLetter(); }) <
            kLeastTopLineLetters)
            continue;
        ++top;
        QString mended = line;
        for (QRegularExpressionMatchIterator it = letters.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString word = match.captured();
            const QString folded = word.toCaseFolded();
            if (folded.size() < kLeastSpellingLetters || folded.size() != word.size())
                continue;
            // The spelling one letter apart the page holds most often, and
            // more often than this one; none when two tie.
            const int own = counts[folded];
            const QString* best = nullptr;
            int bestCount = own;
            bool tie = false;
            for (const auto& [other, count] : counts) {
                if (other.size() != folded.size() || count < bestCount || count == own)
                    continue;
                qsizetype apart = 0;
                for (qsizetype i = 0; i < other.size() && apart < 2; ++i)
                    apart += other[i] != folded[i] ? 1 : 0;
                if (apart != 1)
                    continue;
                tie = count == bestCount;
                best = &other;
                bestCount = count;
            }
            if (!best || tie)
                continue;
            QString replacement = word;
            for (qsizetype i = 0; i < word.size(); ++i) {
                if (word[i].toCaseFolded() != best->at(i))
                    replacement[i] = word[i].isUpper() ? best->at(i).toUpper() : best->at(i);
            }
            mended.replace(match.capturedStart(), match.capturedLength(), replacement);
        }
        line = mended;
    }
    return spelt;
}

QString withLegalForms(const QString& line)
{
    // Legal forms of companies written as two words, in capitals, without
    // their dots and commas.
    static const std::pair<QStringView, QStringView> forms[] = {
        {u"SDN", u"BHD"},         {u"SENDIRIAN", u"BERHAD"}, {u"PTY", u"LTD"},
        {u"PTY", u"LIMITED"},     {u"PTE", u"LTD"},          {u"PVT", u"LTD"},
        {u"PRIVATE", u"LIMITED"}, {u"CO", u"LTD"},           {u"PROPRIETARY", u"LIMITED"},
        {u"CIA", u"LTDA"},        {u"LTD", u"STI"},          {u"CO", u"KG"}};
    QStringList words = line.split(u' ');
    // The letters of a word between its dots and commas: where they start,
    // and how many; none when others stand among them.
    const auto core = [](const QString& word) -> std::pair<qsizetype, qsizetype> {
        qsizetype start = 0;
        qsizetype end = word.size();
        while (start < end && (word[start] == u'.' || word[start] == u','))
            ++start;
        while (end > start && (word[end - 1] == u'.' || word[end - 1] == u','))
            --end;
        if (start == end || !std::all_of(word.begin() + start, word.begin() + end,
                                         [](QChar c) { return c.isLetterOrNumber(); }))
            return {0, 0};
        return {start, end - start};
    };
    // Characters of `word`'s letters apart from `target`; -1 when their
    // lengths differ.
    const auto apart = [](QStringView letters, QStringView target) {
        if (letters.size() != target.size())
            return qsizetype(-1);
        qsizetype count = 0;
        for (qsizetype i = 0; i < letters.size(); ++i)
            count += letters[i].toUpper() != target[i] ? 1 : 0;
        return count;
    };
    const auto spelt = [](QString word, qsizetype start, QStringView target) {
        const bool lower = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLower(); }) &&
                           std::none_of(word.begin(), word.end(), [](QChar c) { return c.isUpper(); });
        for (qsizetype i = 0; i < target.size(); ++i) {
            QChar& c = word[start + i];
            if (c.toUpper() != target[i])
                c = (c.isLetter() ? c.isLower() : lower) ? target[i].toLower() : target[i];
        }
        return word;
    };
    for (qsizetype w = 0; w + 1 < words.size(); ++w) {
        const auto [firstStart, firstLength] = core(words[w]);
        const auto [secondStart, secondLength] = core(words[w + 1]);
        if (firstLength == 0 || secondLength == 0)
            continue;
        const QStringView first = QStringView(words[w]).mid(firstStart, firstLength);
        const QStringView second = QStringView(words[w + 1]).mid(secondStart, secondLength);
        // A name ends in its form, perhaps with its number in brackets.
        const bool ends = std::all_of(words.begin() + w + 2, words.end(), [](const QString& word) {
            return word.startsWith(u'(') ||
                   std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        });
        const std::pair<QStringView, QStringView>* best = nullptr;
        qsizetype bestApart = 3;
        bool tie = false;
        bool isForm = false;
        for (const auto& form : forms) {
            const qsizetype firstApart = apart(first, form.first);
            const qsizetype secondApart = apart(second, form.second);
            if (firstApart < 0 || secondApart < 0 || firstApart > 1 || secondApart > 1)
                continue;
            const qsizetype both = firstApart + secondApart;
            isForm = isForm || both == 0;
            if (both == 0 || (both == 2 && !ends) || both > bestApart)
                continue;
            tie = both == bestApart;
            best = &form;
            bestApart = both;
        }
        if (isForm || !best || tie)
            continue;
        words[w] = spelt(words[w], firstStart, best->first);
        words[w + 1] = spelt(words[w + 1], secondStart, best->second);
        ++w;
    }
    // A faded last word of a form leaves a mark or two read as a digit and
    // dots ("SDN 1..."); the form's first word, as read, tells which word
    // it was when it begins one form only and ends none.
    for (qsizetype w = 0; w + 1 < words.size(); ++w) {
        const QString& mark = words[w + 1];
        const bool ends = std::all_of(words.begin() + w + 2, words.end(),
                                      [](const QString& word) { return word.startsWith(u'('); });
        const auto digits = std::count_if(mark.begin(), mark.end(), [](QChar c) { return c.isDigit(); });
        if (!ends || mark.isEmpty() || mark.startsWith(u'(') || digits > kMostFadedFormDigits ||
            std::any_of(mark.begin(), mark.end(), [](QChar c) { return c.isLetter(); }))
            continue;
        const auto [firstStart, firstLength] = core(words[w]);
        const QStringView first = QStringView(words[w]).mid(firstStart, firstLength);
        if (firstLength == 0 ||
            !std::all_of(first.begin(), first.end(), [](QChar c) { return c.isLetter(); }))
            continue;
        const std::pair<QStringView, QStringView>* only = nullptr;
        bool single = true;
        for (const auto& form : forms) {
            if (apart(first, form.second) == 0)
                single = false;
            if (apart(first, form.first) == 0) {
                single = single && !only;
                only = &form;
            }
        }
        if (!only || !single || mark.size() > only->second.size() + 1)
            continue;
        const bool lower = std::none_of(first.begin(), first.end(), [](QChar c) { return c.isUpper(); });
        words[w + 1] = lower ? only->second.toString().toLower() : only->second.toString();
    }
    return words.join(u' ');
}

QString withTouchingLetters(const QString& word, const std::function<bool(const QString&)>& isWord)
{
    // Letters whose strokes meet in print, and the one letter they read as.
    static const std::pair<QChar, QStringView> touching[] = {
        {u'U', u"LI"}, {u'u', u"li"}, {u'W', u"VV"}, {u'm', u"rn"}, {u'd', u"cl"}};
    if (word.size() < kLeastTouchingLetters ||
        !std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) || isWord(word))
        return word;
    QString found;
    for (const auto& [one, two] : touching) {
        for (qsizetype at = word.indexOf(one); at >= 0; at = word.indexOf(one, at + 1)) {
            QString candidate = word;
            candidate.replace(at, 1, two.toString());
            if (!isWord(candidate))
                continue;
            if (!found.isEmpty() && found != candidate)
                return word;
            found = candidate;
        }
    }
    return found.isEmpty() ? word : found;
}

} // namespace qb::platform::recognition
