/*
 * Recognises a merchant by turning both the merchant names and the searched file name or text line
 * into folded words and looking for one run inside the other. Names from `entries` and the
 * searched text pass through the same `foldedWords`, so plain string equality is enough
 * afterwards. `matchFileName` and `matchText` build a `Unit`, `bestCandidate` runs `testName` for
 * each name against it, and `replaces` settles which match wins. The matchers receive the entries
 * and the rank as arguments, so only `entries` and `receiptCount` use the store.
 */
#include "KnownMerchants.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <compare>
#include <utility>

namespace qb::core::KnownMerchants {

using foundation::RegularExpression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;

namespace {

// Each sign is a single UTF-16 unit, so callers can test and drop text one QChar at a time without
// splitting a surrogate pair.
bool isTrademarkSign(QChar c)
{
    switch (c.unicode()) {
    case 0x00AE: // ®
    case 0x2122: // ™
    case 0x00A9: // ©
    case 0x2120: // ℠
    case 0x24C7: // Ⓡ
        return true;
    default:
        return false;
    }
}

// Spaces and tabs, not line breaks: what cleaning trims at the ends.
bool isSpaceOrTab(QChar c)
{
    // The space separator category also covers the no-break space. Line breaks are not in it, so
    // one left at an end survives the trimming: "Acme™" plus a line feed keeps the line feed.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Needs a non-empty cluster, which two successive grapheme boundaries guarantee. An unpaired
// surrogate is returned as it is; it is neither letter nor number, so it separates words.
char32_t firstCodePoint(QStringView cluster)
{
    if (cluster.size() >= 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return cluster[0].unicode();
}

struct Word {
    QString text;
    // Counts clusters that begin with a letter, not UTF-16 units, and leaves digits out: "24h" has
    // one letter.
    qsizetype letters = 0;
};

// The runs of letter-or-number characters of an already folded text. A
// character is a grapheme cluster, so a mark the folding kept stays with its
// letter instead of splitting the word.
QList<Word> splitIntoWords(const QString& folded)
{
    QList<Word> words;
    Word current;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, folded);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
        const QStringView cluster = QStringView(folded).mid(start, end - start);
        start = end;
        const char32_t c = firstCodePoint(cluster);
        if (QChar::isLetterOrNumber(c)) {
            current.text.append(cluster);
            if (QChar::isLetter(c))
                ++current.letters;
        } else if (!current.text.isEmpty()) {
            // Hands over the finished word and resets `current`, letter count included, so the
            // next word starts from zero.
            words.append(std::exchange(current, Word()));
        }
    }
    // A word that reaches the end of the text has no separator after it to close it, so it is
    // added here.
    if (!current.text.isEmpty())
        words.append(std::move(current));
    return words;
}

QList<Word> foldedWords(const QString& text)
{
    using foundation::text::FoldOption;
    // Apostrophes have to go before the split; left in, they would act as separators and
    // "Dupont's" would become "dupont" and "s".
    QString cleaned = cleanedText(text);
    cleaned.remove(u'\'');
    cleaned.remove(u'\u2019');
    return splitIntoWords(foundation::text::fold(cleaned, FoldOption::caseInsensitive |
                                                              FoldOption::diacriticInsensitive |
                                                              FoldOption::widthInsensitive));
}

// What one name or candidate is worth: more words, then more letters.
struct Score {
    // The defaulted comparison goes through the fields in declaration order, so `words` must stay
    // before `letters`: two words with 6 letters beat one word with 12.
    qsizetype words = 0;
    qsizetype letters = 0;
    friend auto operator<=>(const Score&, const Score&) = default;
};

// A file name's stem or one line of text, as the names are tested against it.
struct Unit {
    // Positions found by `testName` are indexes into this list, numbers included. "BP 2024-03"
    // gives "bp", "2024", "03" here and only "bp" in `letterWords`.
    QStringList words;
    // The words with at least one letter: what the unit says apart from numbers.
    QStringList letterWords;

    explicit Unit(const QString& text)
    {
        for (const Word& word : foldedWords(text)) {
            if (word.letters > 0)
                letterWords.append(word.text);
            words.append(word.text);
        }
    }
};

struct Candidate {
    QUuid id;
    Score score;
    qsizetype position = 0;
};

// Gives the candidate for one name, or nothing when a rule rules it out. A rejection concerns this
// name alone; `bestCandidate` goes on to the merchant's other names.
std::optional<Candidate> testName(const QString& name, const Entry& entry, const Unit& unit)
{
    const QList<Word> nameWords = foldedWords(name);
    QStringList texts;
    Score score;
    for (const Word& word : nameWords) {
        texts.append(word.text);
        score.letters += word.letters;
    }
    score.words = texts.size();

    // Short names ("K&L", "BP") turn up inside too much unrelated text; they
    // count only when they are all the unit says apart from numbers.
    if (score.letters < 2)
        return std::nullopt;
    // The name "BP" (2 letters) matches "BP 2024-03", whose letter words are just "bp", but not
    // "BP report", which also says "report".
    if (score.letters < 4 && texts != unit.letterWords)
        return std::nullopt;

    const auto position = wordPosition(texts, unit.words);
    if (!position)
        return std::nullopt;
    // Index of the word after the run; it equals the list size when the name ends the unit, hence
    // the bounds check. For "Acme gift card" and the name "Acme" the run is at 0, `next` is 1 and
    // "gift" rejects it. Payment words inside the name itself are not looked at.
    const qsizetype next = *position + texts.size();
    if (next < unit.words.size() && paymentWords().contains(unit.words.at(next)))
        return std::nullopt;
    // Compares by folding the name and the declined names again, so it comes after the cheaper
    // tests have passed.
    if (isDeclined(name, entry))
        return std::nullopt;
    return Candidate{entry.id, score, *position};
}

// Whether `candidate` takes the place of `best`. Ranks are asked only for a
// tie that they decide, since a rank may cost a fetch.
bool replaces(const Candidate& candidate, const Candidate& best, bool byPosition, const Rank& rank)
{
    if (candidate.score != best.score)
        return candidate.score > best.score;
    if (byPosition && candidate.position != best.position)
        return candidate.position < best.position;
    // Two names of one merchant can tie, and a rank by id cannot separate them. False on a full
    // tie keeps the candidate found first, which makes the order of entries the last tie-breaker.
    if (!rank || candidate.id == best.id)
        return false;
    return rank(candidate.id) > rank(best.id);
}

std::optional<Candidate> bestCandidate(const Unit& unit, const QList<Entry>& entries, bool byPosition,
                                       const Rank& rank)
{
    std::optional<Candidate> best;
    for (const Entry& entry : entries) {
        for (const QString& name : entry.names) {
            const auto candidate = testName(name, entry, unit);
            if (candidate && (!best || replaces(*candidate, *best, byPosition, rank)))
                best = candidate;
        }
    }
    return best;
}

} // namespace

// Looked up by exact equality with one word of the unit, so an added entry has to be a single word
// in folded form; "Gift" or "gift card" would never be found.
const QSet<QString>& paymentWords()
{
    // Already in folded form (lower-case ASCII), as the unit's words are.
    static const QSet<QString> words{
        QStringLiteral("pay"),    QStringLiteral("card"),  QStringLiteral("cash"), QStringLiteral("wallet"),
        QStringLiteral("credit"), QStringLiteral("debit"), QStringLiteral("gift")};
    return words;
}

QList<Entry> entries(ModelContext& context)
{
    const auto merchants = context.fetch<Merchant>(FetchDescriptor::of<Merchant>());
    // To the matchers a failed fetch looks like a library without merchants: nothing is
    // recognised.
    if (!merchants)
        return {};
    QList<Entry> result;
    result.reserve(merchants->size());
    for (const auto& merchant : *merchants) {
        QStringList names{merchant->name()};
        names.append(merchant->otherNames());
        result.append(Entry{merchant->id(), std::move(names), merchant->declinedNames()});
    }
    return result;
}

QString cleanedText(const QString& text)
{
    // Without a sign even double spaces stay, because the collapsing below is only reached once
    // something is removed.
    if (std::none_of(text.begin(), text.end(), isTrademarkSign))
        return text;

    QString stripped;
    stripped.reserve(text.size());
    for (const QChar c : text) {
        if (!isTrademarkSign(c))
            stripped.append(c);
    }

    // Removing a sign can leave the spaces on both sides of it adjacent: "Acme ® Shop" becomes
    // "Acme  Shop" and then "Acme Shop". A single white space character, such as one tab, is not
    // replaced.
    static const RegularExpression whiteSpaceRun(QStringLiteral("\\s{2,}"));
    QString collapsed;
    collapsed.reserve(stripped.size());
    qsizetype from = 0;
    for (const auto& match : whiteSpaceRun.allMatches(stripped)) {
        collapsed.append(QStringView(stripped).mid(from, match.range.start - from));
        collapsed.append(u' ');
        from = match.range.start + match.range.length;
    }
    // The text after the last run, or the whole of `stripped` when there was no run.
    collapsed.append(QStringView(stripped).mid(from));

    qsizetype end = collapsed.size();
    while (end > 0 && isSpaceOrTab(collapsed.at(end - 1)))
        --end;
    qsizetype start = 0;
    while (start < end && isSpaceOrTab(collapsed.at(start)))
        ++start;
    return collapsed.mid(start, end - start);
}

QStringList words(const QString& text)
{
    QStringList result;
    for (Word& word : foldedWords(text))
        result.append(std::move(word.text));
    return result;
}

std::optional<qsizetype> wordPosition(const QStringList& nameWords, const QStringList& words)
{
    const qsizetype count = nameWords.size();
    // An empty name would otherwise compare equal at index 0 and match every text.
    if (count == 0 || count > words.size())
        return std::nullopt;
    for (qsizetype i = 0; i + count <= words.size(); ++i) {
        if (std::equal(nameWords.begin(), nameWords.end(), words.begin() + i))
            return i;
    }
    return std::nullopt;
}

bool isDeclined(const QString& name, const Entry& entry)
{
    if (entry.declined.isEmpty())
        return false;
    const QStringList nameWords = words(name);
    // The whole word lists must be equal, so declining "Acme" also declines "ACME®" but leaves
    // "Acme Shop" usable.
    return std::any_of(entry.declined.begin(), entry.declined.end(),
                       [&](const QString& declined) { return words(declined) == nameWords; });
}

std::optional<QUuid> matchFileName(const std::optional<QString>& fileName, const QList<Entry>& entries,
                                   const Rank& rank)
{
    if (!fileName || fileName->isEmpty())
        return std::nullopt;
    // Takes a final dot, a letter and one to four more letters or digits: ".pdf" goes, while the
    // ".50" of "Total 12.50" stays. Left in, "pdf" would be a letter word and keep a short name
    // such as "BP" from matching "BP.pdf".
    static const RegularExpression extension(QStringLiteral("\\.[A-Za-z][A-Za-z0-9]{1,4}$"));
    QString stem = *fileName;
    if (const auto match = extension.firstMatch(stem))
        stem.remove(match->range.start, match->range.length);

    const auto best = bestCandidate(Unit(stem), entries, true, rank);
    if (!best)
        return std::nullopt;
    return best->id;
}

std::optional<QUuid> matchText(const std::optional<QString>& text, const QList<Entry>& entries,
                               const Rank& rank)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // A carriage return and line feed make one break: the empty line between
    // them is dropped like every other empty line.
    int linesRead = 0;
    qsizetype start = 0;
    const qsizetype size = text->size();
    // Runs one step past the last character so that a final line without a break is tested too.
    for (qsizetype i = 0; i <= size && linesRead < lineLimit; ++i) {
        if (i < size && !isLineBreak(text->at(i)))
            continue;
        const qsizetype length = i - start;
        const qsizetype lineStart = start;
        // Moved on before the empty-line check, so that each path out of this step starts the next
        // line after the break.
        start = i + 1;
        if (length == 0)
            continue;
        // Counts each non-empty line, even one of spaces or dashes that has no words, so such
        // lines use up part of `lineLimit`.
        ++linesRead;
        const Unit line(text->mid(lineStart, length));
        if (line.words.isEmpty())
            continue;
        // Returns at once: a longer name on a later line does not compete with a match on this
        // one.
        if (const auto best = bestCandidate(line, entries, false, rank))
            return best->id;
    }
    return std::nullopt;
}

qint64 receiptCount(const QUuid& merchantID, ModelContext& context)
{
    auto descriptor = FetchDescriptor::of<Merchant>(Merchant::idPredicate(merchantID));
    descriptor.fetchLimit = 1;
    const auto merchants = context.fetch<Merchant>(descriptor);
    // A merchant that cannot be found ranks like one without receipts and so loses a tie to a
    // merchant that has some.
    if (!merchants || merchants->isEmpty())
        return 0;
    return merchants->first()->receipts().size();
}

} // namespace qb::core::KnownMerchants
