#pragma once

#include "HelpTopic.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace qb::ui::HelpSearch {

// The words of a search: the query split at every white space character,
// empty pieces dropped, nothing else changed.
QStringList queryWords(QStringView query);

// The text with every "**" removed.
QString withoutBoldMarkers(QStringView text);

// True when `word` occurs in `text`, ignoring case and accents, the same in
// every locale.
bool containsIgnoringCaseAndAccents(QStringView text, QStringView word);

// What a topic is found by: its title, its paragraphs and, for the
// shortcuts, every row's keys and action, one per line, bold markers removed.
QString searchText(HelpTopic topic, const HelpTopics::Abilities& abilities);

// The listed topics whose search text holds every word, in listed order;
// all of them when there is no word.
QList<HelpTopic> matchingTopics(const QStringList& words, const HelpTopics::Abilities& abilities);

// The selection after the query changed: the selected topic while it still
// matches, otherwise the first match, or none.
std::optional<HelpTopic> keptSelection(std::optional<HelpTopic> selected, const QList<HelpTopic>& matching);

// The first paragraph (by position) that holds every term, bold markers
// removed; none without terms or when no paragraph holds them all.
std::optional<qsizetype> firstParagraphHoldingAll(const QStringList& paragraphs, const QStringList& terms);

// A page text with its bold phrases: the characters shown and the ranges
// (start, length) set in bold. None when the markers do not pair up.
struct StyledText {
    QString shown;
    QList<std::pair<qsizetype, qsizetype>> bold;
};
std::optional<StyledText> parseBold(QStringView text);

// Every non-overlapping occurrence of each term in `shown` (start, length),
// ignoring case and accents; the terms one after another, so the ranges of
// several terms may overlap.
QList<std::pair<qsizetype, qsizetype>> markedRanges(QStringView shown, const QStringList& terms);

// The page text as rich text: bold phrases in bold and every occurrence of
// a term marked; a text whose markers do not pair up is shown as written,
// marks still applied.
QString highlightedHtml(QStringView text, const QStringList& terms);

} // namespace qb::ui::HelpSearch
