#pragma once

// Which words and lines of a reading count as print: specks, logos, stamps
// and notes in pen come out as words too, mostly short or of little
// confidence.

#include <QList>
#include <QString>
#include <QStringList>

namespace qb::platform::recognition {

// Least confidence (0 to 100) of a reported word of one or two characters
// and of a longer one.
constexpr float kLeastShortWordConfidence = 40;
constexpr float kLeastWordConfidence = 25;
// Words this long and made of letters and digits are kept whatever their
// confidence: the recogniser gives some clearly printed words none at all.
constexpr int kTrustedWordLength = 4;
// A word shaped like one but of too little confidence is kept in a line
// holding this many words of the second figure's confidence, when it has
// this many letters or digits: the recogniser gives some clearly printed
// words next to none.
constexpr int kLeastSureWords = 2;
constexpr float kSureWordConfidence = 85;
constexpr int kLeastWeakWordLength = 3;
// A line none of whose words reaches this confidence is no text: a logo,
// a stamp or handwriting read as letters.
constexpr float kLeastLineConfidence = 50;
// Above the page's first line holding a word of sure confidence, a line
// with no such word and no word longer than this many letters or digits is
// a logo, a stamp or a hand-written note read as fragments ("Lisp",
// "Gd pan", "Po J"), not print.
constexpr int kMostLeadingMarkLetters = 4;
// Above that line, a line needs a word of this confidence to be print: the
// rest of a logo reads as longer words of little confidence.
constexpr float kLeastLeadingLineConfidence = 65;
// Above that line, a line of this many words of kLeastWeakWordLength letters
// or digits and that confidence is print, short as they are.
constexpr int kLeastLeadingPrintWords = 2;

// Whether a recognised word is worth reporting. Specks, paper edges and
// the table around a receipt come out as short words of punctuation ("|",
// ";", "}") or single letters, with low confidence; real words rarely do.
bool isCredible(const QString& text, float confidence);

// Whether a word read with too little confidence is shaped like one all the
// same: three letters or digits and more, with little else ("LiM’", "BHD."),
// or capital initials ("D.I.Y.").
bool isWordShaped(const QString& text);

// Whether no word of `words` has more than kMostLeadingMarkLetters letters
// or digits.
bool holdsOnlyShortWords(const QStringList& words);

// Whether a line of `words`, read with `confidences`, above the page's first
// sure word holds enough words of print to be print although none is long.
bool holdsShortPrint(const QStringList& words, const QList<float>& confidences);

} // namespace qb::platform::recognition
