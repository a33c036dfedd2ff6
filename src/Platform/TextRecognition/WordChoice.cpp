/*
 * Pairs the words of several readings of one line by likeness and picks, word by word, which
 * reading to keep. Two readings are lined up whole by pairedWords, and the choosing functions then
 * go through the pairs, each with its own rule: higher confidence, two equal votes or a plausible
 * date. Lines come in as one flat word list, which withWords deals back out to them, so a choice
 * may swap words but must keep their number and order.
 */
#include "Platform/TextRecognition/WordChoice.h"

#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/RecognizedLine.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace qb::platform::recognition {

namespace {

// Two words of two readings of one line are readings of one word when at
// least this share of their characters is the same.
constexpr double kLeastWordLikeness = 0.5;

} // namespace

QStringList wordsOf(const QList<RecognizedLine>& lines)
{
    // Cut as in withWords, at spaces with empty parts dropped, so that the word counts of the two
    // agree.
    QStringList words;
    for (const RecognizedLine& line : lines)
        words += line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

namespace {

// How alike two words are, from 0 to 1: one less the share of their
// characters an edit must change, case aside.
double likeness(const QString& a, const QString& b)
{
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    // Two empty words count as equal, and returning here keeps a zero length out of the division
    // at the end.
    if (x.isEmpty() || y.isEmpty())
        return x == y ? 1 : 0;
    // Two rows of the edit-distance table are enough, since a cell looks only at its own row and
    // the one above. "KATSON" against "KAISON" needs one edit in six characters: 1 - 1/6, about
    // 0.83.
    std::vector<qsizetype> previous(std::size_t(y.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = qsizetype(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const auto at = std::size_t(j);
            current[at] = std::min(
                {previous[at] + 1, current[at - 1] + 1, previous[at - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return 1.0 - double(previous.back()) / double(std::max(x.size(), y.size()));
}

} // namespace

std::vector<qsizetype> pairedWords(const QStringList& base, const QStringList& other)
{
    const auto n = std::size_t(base.size());
    const auto m = std::size_t(other.size());
    const auto alike = [&](std::size_t i, std::size_t j) {
        const double value = likeness(base[qsizetype(i)], other[qsizetype(j)]);
        return value >= kLeastWordLikeness ? value : -1.0;
    };
    // best[i][j] is the greatest sum of likeness from pairing the first i words of `base` with the
    // first j of `other` without crossing; row and column 0 stay 0, as nothing can be paired
    // there.
    std::vector<std::vector<double>> best(n + 1, std::vector<double>(m + 1, 0));
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            best[i][j] = std::max(best[i - 1][j], best[i][j - 1]);
            if (const double value = alike(i - 1, j - 1); value >= 0)
                best[i][j] = std::max(best[i][j], best[i - 1][j - 1] + value);
        }
    }
    std::vector<qsizetype> pairs(n, -1);
    // Walks back from the last cell to the pairs that made up its sum. The sum is formed from the
    // same values as in the fill, so the doubles can be compared exactly. A word of `base` that is
    // passed over keeps its -1.
    for (std::size_t i = n, j = m; i > 0 && j > 0;) {
        const double value = alike(i - 1, j - 1);
        if (value >= 0 && best[i][j] == best[i - 1][j - 1] + value) {
            pairs[i - 1] = qsizetype(j - 1);
            --i;
            --j;
        } else if (best[i][j] == best[i - 1][j]) {
            --i;
        } else {
            --j;
        }
    }
    return pairs;
}

WordReadings readingsOf(const QList<RecognizedLine>& lines, const QList<float>& confidences)
{
    WordReadings readings{wordsOf(lines), confidences};
    // Unlike a negative confidence, 0 still lets these words vote and supply dates, but in
    // mostConfidentWords they cannot replace a word of confidence 0 or more.
    if (readings.words.size() != readings.confidences.size())
        readings.confidences = QList<float>(readings.words.size(), 0);
    return readings;
}

QList<RecognizedLine> withWords(QList<RecognizedLine> lines, const QStringList& words)
{
    qsizetype at = 0;
    for (RecognizedLine& line : lines) {
        const qsizetype count = line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        line.text = words.mid(at, count).join(QLatin1Char(' '));
        at += count;
    }
    return lines;
}

QStringList withOutvotedWords(const QStringList& words, const QList<WordReadings>& readings)
{
    QStringList voted = words;
    QList<std::vector<qsizetype>> pairs;
    for (const WordReadings& reading : readings) {
        Q_ASSERT(reading.words.size() == reading.confidences.size());
        pairs.append(pairedWords(words, reading.words));
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        QStringList votes;
        for (qsizetype r = 0; r < readings.size(); ++r) {
            const qsizetype j = pairs[r][std::size_t(i)];
            // Letters misread, not words cut or joined otherwise.
            if (j >= 0 && readings[r].confidences[j] >= 0 && readings[r].words[j].size() == words[i].size())
                votes.append(readings[r].words[j]);
        }
        // The first vote in the order of the readings that occurs twice wins. The word being
        // judged has no vote of its own: "KATSON" gives way to two readings of "KAISON" even when
        // a third says "KATSON".
        for (const QString& vote : votes) {
            // Letters of one shape in either case ("COME", "come") are
            // no misreading of one another.
            if (vote.toCaseFolded() != words[i].toCaseFolded() && votes.count(vote) >= 2) {
                voted[i] = vote;
                break;
            }
        }
    }
    return voted;
}

QStringList withRealDates(const QStringList& words, const WordReadings& other, int currentYear)
{
    Q_ASSERT(other.words.size() == other.confidences.size());
    const auto holdsDate = [&](const QString& word) {
        for (const QRegularExpression* pattern : {&dayOrMonthFirstDate(), &yearFirstDate()}) {
            for (QRegularExpressionMatchIterator it = pattern->globalMatch(word); it.hasNext();) {
                if (isPlausible(*pattern, it.next().captured(), currentYear))
                    return true;
            }
        }
        return false;
    };
    QStringList dated = words;
    // A date with a lost separator still pairs: "2804/2017" is two edits from the ten characters
    // of "25/04/2017", a likeness of 0.8.
    const std::vector<qsizetype> pairs = pairedWords(words, other.words);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const qsizetype j = pairs[std::size_t(i)];
        if (j >= 0 && other.confidences[j] >= 0 && !holdsDate(words[i]) && holdsDate(other.words[j]))
            dated[i] = other.words[j];
    }
    return dated;
}

QStringList mostConfidentWords(const WordReadings& base, const QList<WordReadings>& others)
{
    Q_ASSERT(base.words.size() == base.confidences.size());
    QStringList words = base.words;
    QList<float> confidences = base.confidences;
    for (const WordReadings& other : others) {
        Q_ASSERT(other.words.size() == other.confidences.size());
        // Paired with the words of `base`, not with those already replaced, so an earlier choice
        // cannot shift a later pairing. The confidence does move up: over a word at 60, readings
        // at 70 and then 65 leave the one at 70.
        const std::vector<qsizetype> pairs = pairedWords(base.words, other.words);
        for (qsizetype i = 0; i < words.size(); ++i) {
            const qsizetype j = pairs[std::size_t(i)];
            if (j >= 0 && other.confidences[j] >= 0 && other.confidences[j] > confidences[i]) {
                words[i] = other.words[j];
                confidences[i] = other.confidences[j];
            }
        }
    }
    return words;
}

} // namespace qb::platform::recognition
