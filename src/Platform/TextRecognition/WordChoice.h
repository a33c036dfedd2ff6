#pragma once

// Choosing between readings of one line: words of two readings are paired
// by likeness, and each word of the line kept takes the reading that the
// most confident or the most readings give.

#include "Platform/TextRecognition/RecognizedLine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace qb::platform::recognition {

// One reading of a line's words with the recogniser's confidence in each, 0
// to 100; a word of confidence below 0 is never taken.
struct WordReadings {
    QStringList words;
    QList<float> confidences;
};

// The words of `base`, each replaced by the most confident of its readings
// in `others`; a tie keeps the earlier one. A word of another reading is a
// reading of a word of `base` when at least half their characters are the
// same, case aside, and it stands in the same order as the other such pairs:
// of all such pairings, the one whose words are most alike in all. A word
// of `base` with no reading stays as it is.
QStringList mostConfidentWords(const WordReadings& base, const QList<WordReadings>& others);

// `words`, one reading of a line, with each word that two of `readings`
// read alike and otherwise taking their reading, confidence
// notwithstanding: the recogniser is as sure of a misread letter in one
// picture ("TANJONGHAS") as of the right one in two others. Words of the
// readings are paired with those of `words` as in mostConfidentWords; a
// word of confidence below 0 has no vote, and the word kept in the other
// case is no other reading of it.
QStringList withOutvotedWords(const QStringList& words, const QList<WordReadings>& readings);

// `words`, one reading of a line, with each word that holds no real date
// taking its reading in `other` that does (paired as in mostConfidentWords,
// confidence below 0 aside): the Latin script's recogniser reads a date's
// separators where the English one runs two digits together ("2804/2017"
// for "25/04/2017"). Nothing else of `other`'s digits is taken.
QStringList withRealDates(const QStringList& words, const WordReadings& other, int currentYear);

// The words of `lines`, in order.
QStringList wordsOf(const QList<RecognizedLine>& lines);

// For each word of `base`, the index of its reading in `other`, or -1: the
// pairing of alike words in order of most likeness in all.
std::vector<qsizetype> pairedWords(const QStringList& base, const QStringList& other);

// The words of `lines` with `confidences`, or with none at all when the two
// do not match (a number joined at its decimal point is one word of two).
WordReadings readingsOf(const QList<RecognizedLine>& lines, const QList<float>& confidences);

// `lines` with their words replaced by `words`, as many to each line.
QList<RecognizedLine> withWords(QList<RecognizedLine> lines, const QStringList& words);

} // namespace qb::platform::recognition
