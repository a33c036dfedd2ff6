/*
 * Finds the help topics and paragraphs that hold all the search words, and turns texts with "**"
 * marks into HTML with the hits coloured. Texts and words are compared in folded form, so case and
 * accents do not count. Hits are found in the folded text but drawn in the original, and
 * foldedWithSources() supplies the way back between the two. Nothing here keeps state between
 * calls.
 */
#include "HelpSearch.h"

#include "HelpShortcut.h"

#include "Platform/Foundation/Text.h"

#include <QStringBuilder>

namespace qb::ui::HelpSearch {

namespace text = foundation::text;

namespace {

constexpr text::FoldOptions folding{text::FoldOption::caseInsensitive,
                                    text::FoldOption::diacriticInsensitive};

QString folded(QStringView value)
{
    return text::fold(value, folding);
}

// `value` folded, with the position in `value` where each folded
// character's source character starts, and one more entry for the end.
struct FoldedMap {
    QString folded;
    QList<qsizetype> sources;
};

FoldedMap foldedWithSources(QStringView value)
{
    FoldedMap map;
    qsizetype index = 0;
    while (index < value.size()) {
        // A surrogate pair is folded as one character, since its halves mean nothing alone. An
        // unpaired surrogate goes through as a single unit.
        const qsizetype length =
            value[index].isHighSurrogate() && index + 1 < value.size() && value[index + 1].isLowSurrogate()
                ? 2
                : 1;
        const QString piece = folded(value.mid(index, length));
        // A character that folds to several gets its position once for each: one at 3 that becomes
        // two adds 3 twice. One that folds to nothing adds no entry.
        for (qsizetype i = 0; i < piece.size(); ++i)
            map.sources.append(index);
        map.folded += piece;
        index += length;
    }
    // A hit that reaches the end of the text looks up this entry for its stop.
    map.sources.append(value.size());
    return map;
}

} // namespace

QStringList queryWords(QStringView query)
{
    QStringList words;
    QString current;
    for (qsizetype i = 0; i < query.size(); ++i) {
        char32_t c = query[i].unicode();
        qsizetype length = 1;
        if (query[i].isHighSurrogate() && i + 1 < query.size() && query[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(query[i], query[i + 1]);
            length = 2;
        }
        if (text::isWhiteSpace(c)) {
            // Only a word that has begun is added, so repeated or leading spaces give no empty
            // words: " car  wash " becomes "car" and "wash".
            if (!current.isEmpty())
                words.append(std::exchange(current, QString()));
        } else {
            current += query.mid(i, length);
        }
        // The loop adds the other step itself, so a pair moves on by two.
        i += length - 1;
    }
    // The last word has no space after it to end it.
    if (!current.isEmpty())
        words.append(current);
    return words;
}

QString withoutBoldMarkers(QStringView value)
{
    QString result = value.toString();
    // Takes out every "**", paired or not, so that a word bold only in part can still be found.
    result.remove(QStringLiteral("**"));
    return result;
}

bool containsIgnoringCaseAndAccents(QStringView haystack, QStringView word)
{
    // A word that folds to nothing matches nothing; without the test it would be found in every
    // text.
    const QString needle = folded(word);
    return !needle.isEmpty() && folded(haystack).contains(needle);
}

QString searchText(HelpTopic topic, const HelpTopics::Abilities& abilities)
{
    QStringList parts{HelpTopics::title(topic)};
    parts += HelpTopics::paragraphs(topic, abilities);
    if (topic == HelpTopic::shortcuts) {
        for (const HelpShortcut& row : HelpShortcut::all()) {
            parts.append(row.keys);
            parts.append(row.action);
        }
    }
    // The line breaks keep the end of one part and the start of the next from forming a word
    // together; words from queryWords() hold no white space and cannot match across them.
    return withoutBoldMarkers(parts.join(u'\n'));
}

QList<HelpTopic> matchingTopics(const QStringList& words, const HelpTopics::Abilities& abilities)
{
    const QList<HelpTopic> listed = HelpTopics::listed(abilities);
    // An empty search lists all the topics on offer.
    if (words.isEmpty())
        return listed;
    QStringList needles;
    for (const QString& word : words)
        needles.append(folded(word));
    QList<HelpTopic> result;
    for (HelpTopic topic : listed) {
        const QString haystack = folded(searchText(topic, abilities));
        const bool all = std::all_of(needles.begin(), needles.end(), [&](const QString& needle) {
            return !needle.isEmpty() && haystack.contains(needle);
        });
        if (all)
            result.append(topic);
    }
    return result;
}

std::optional<HelpTopic> keptSelection(std::optional<HelpTopic> selected, const QList<HelpTopic>& matching)
{
    // With B selected and A and C matching, the selection moves to A; it stays put as long as its
    // topic still matches.
    if (selected && matching.contains(*selected))
        return selected;
    if (matching.isEmpty())
        return std::nullopt;
    return matching.first();
}

std::optional<qsizetype> firstParagraphHoldingAll(const QStringList& paragraphs, const QStringList& terms)
{
    // all_of is true for an empty list, so without this the first paragraph would count as a
    // match.
    if (terms.isEmpty())
        return std::nullopt;
    for (qsizetype index = 0; index < paragraphs.size(); ++index) {
        const QString plain = withoutBoldMarkers(paragraphs[index]);
        const bool all = std::all_of(terms.begin(), terms.end(), [&](const QString& term) {
            return containsIgnoringCaseAndAccents(plain, term);
        });
        if (all)
            return index;
    }
    return std::nullopt;
}

std::optional<StyledText> parseBold(QStringView value)
{
    StyledText styled;
    // Minus one means that no phrase is open. Positions count in the shown text, without the
    // marks: "a **b** c" gives "a b c" with the bold range {2, 1}.
    qsizetype openedAt = -1;
    qsizetype index = 0;
    while (index < value.size()) {
        // At the last character mid() gives only one, so a single star there is shown as text.
        if (value.mid(index, 2) == u"**") {
            if (openedAt < 0) {
                openedAt = styled.shown.size();
            } else {
                // "****" is no phrase at all: it stays as written.
                if (styled.shown.size() == openedAt)
                    return std::nullopt;
                styled.bold.append({openedAt, styled.shown.size() - openedAt});
                openedAt = -1;
            }
            index += 2;
            continue;
        }
        styled.shown += value[index];
        ++index;
    }
    // A phrase never closed rejects the whole text, and highlightedHtml() then shows it as
    // written, stars included.
    if (openedAt >= 0)
        return std::nullopt;
    return styled;
}

QList<std::pair<qsizetype, qsizetype>> markedRanges(QStringView shown, const QStringList& terms)
{
    QList<std::pair<qsizetype, qsizetype>> ranges;
    const FoldedMap map = foldedWithSources(shown);
    for (const QString& term : terms) {
        const QString needle = folded(term);
        if (needle.isEmpty())
            continue;
        qsizetype from = 0;
        while (true) {
            const qsizetype found = map.folded.indexOf(needle, from);
            if (found < 0)
                break;
            // In "Café" the term "fe" is found at 2 and ends at 4, where the end entry is also 4,
            // so the range is {2, 2}.
            const qsizetype end = found + needle.size();
            const qsizetype start = map.sources[found];
            // The end of the source character that made the last folded one.
            qsizetype stop = map.sources[end];
            // A hit may end inside a character that folded to several, and start and stop are then
            // the same position. The whole character is marked.
            if (stop <= start)
                stop = start + 1;
            ranges.append({start, stop - start});
            // Hits of one term do not overlap: "aa" in "aaaa" is found at 0 and 2. Ranges of
            // different terms may, which the flags in highlightedHtml() absorb.
            from = end;
        }
    }
    return ranges;
}

QString highlightedHtml(QStringView value, const QStringList& terms)
{
    const std::optional<StyledText> parsed = parseBold(value);
    const StyledText styled = parsed ? *parsed : StyledText{value.toString(), {}};
    const qsizetype size = styled.shown.size();
    // One flag for each unit of the shown text, so bold and marked stretches may overlap in any
    // way.
    QList<char> bold(size, 0);
    QList<char> marked(size, 0);
    for (const auto& [start, length] : styled.bold)
        std::fill(bold.begin() + start, bold.begin() + start + length, 1);
    for (const auto& [start, length] : markedRanges(styled.shown, terms))
        std::fill(marked.begin() + start, marked.begin() + std::min(size, start + length), 1);

    QString html;
    qsizetype index = 0;
    while (index < size) {
        // A run goes on while both flags stay the same, so each run opens and closes its own tags
        // and they never cross. "**ab**" with the term "b" gives two runs: "a" bold, then "b" bold
        // and marked.
        qsizetype end = index + 1;
        while (end < size && bold[end] == bold[index] && marked[end] == marked[index])
            ++end;
        // Escaped only after the cut, because escaping lengthens the text and the flag positions
        // would no longer fit.
        QString run = styled.shown.mid(index, end - index).toHtmlEscaped();
        if (marked[index])
            run = QStringLiteral("<span style=\"background-color:#ffe14d; color:#000000;\">") % run %
                  QStringLiteral("</span>");
        if (bold[index])
            run = QStringLiteral("<b>") % run % QStringLiteral("</b>");
        html += run;
        index = end;
    }
    return html;
}

} // namespace qb::ui::HelpSearch
