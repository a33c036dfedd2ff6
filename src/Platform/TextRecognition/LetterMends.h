#pragma once

// The mends of letters: signs, letters and words of the page's lines that
// the recogniser misreads in ways the word, its line or the page tells.

#include "Platform/TextRecognition/RecognizedLine.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace qb::platform::recognition {

// Greek print read with Latin letters: reading English and Greek together,
// the recogniser takes a Greek word made only of letters both alphabets
// share ("ΜΑΡΚΕΤ") for Latin ("MAPKET"), which no Greek keyword or name then
// matches. On a page whose letters are mostly Greek, such words of two
// letters or more get back their Greek letters; a word with any letter
// Greek lacks ("VISA", "CAFE") stays as it is. Recognition with Greek data
// does this itself.
void restoreGreekCapitals(QList<RecognizedLine>& lines);

// `word` where `isWord` does not know it and one of its letters, read for
// two that touch in print ("UAN" for "LIAN", "bam" for "barn"), gives the
// one spelling with those two that `isWord` knows; as it is otherwise, and
// when it is shorter than three letters or holds other characters.
QString withTouchingLetters(const QString& word, const std::function<bool(const QString&)>& isWord);

// `words`, the words of one line in order, with each yen sign that stands
// for no amount replaced by `otherReadings[i]`, the recogniser's most likely
// other reading of the i-th yen sign of `words`, or left out when that is
// null or missing (a word left empty goes). Receipt print of "X", "Y" or "V"
// is read as a yen sign with the recogniser sure of it ("U13/¥",
// "FG-¥00226"), and a receipt in another currency then reads as one in yen.
// A yen sign stands for an amount when one follows it in its word or, as it
// ends its word, as the next word ("¥1,500", "¥ 15.90", "-¥500"), or when
// it ends an amount or stands alone after one ("1500¥", "1500 ¥"); a sign
// standing alone between a number and an amount is a times sign ("1.00 ¥
// 15.90").
QStringList withCurrencySignsPlaced(const QStringList& words, const QList<QChar>& otherReadings);

// `lines`, the texts of a page's lines in order, with each word of letters of
// its first `topLines` lines that hold letters spelt as the page spells a word
// of as many letters, one apart, more often: a shop's name printed twice is
// misread once ("SANYO" over "SANYU SUPPLY" and "Sanyu.Stationery"), and
// of its two readings, the one the page holds more often is the print.
// Words of fewer than five letters are left alone ("COCA COLA"). A word
// keeps its case letter by letter.
QStringList withPageSpellings(const QStringList& lines, int topLines);

// `line` with a misread word of a two-word legal form of a company set
// right where the word beside it makes the form plain ("SON BHD", "SDN
// BHO" for "SDN BHD", "PTY LTO" for "PTY LTD"): a word one letter from its
// place in the form, next to the form's other word; at the line's end,
// where a company's name ends in its form, both words may be one letter
// off ("SON 3HD"). The form's two words as read that are another form
// ("PTE LTD" beside "PTY LTD") stay. Dots and commas around the letters
// stay, and each letter keeps its case.
QString withLegalForms(const QString& line);

// One letter of a recognised word: what the recogniser read, how sure it was
// (0 to 100), and the other letters it took it for, each with its confidence.
struct LetterReading {
    QChar text;
    float confidence = 0;
    QList<std::pair<QChar, float>> otherLetters;
};

// The word of `letters` as `isWord` knows it, where it does not as read and
// one letter's other reading, of confidence 35 or more, makes a word it knows
// ("BODKS" for "BOOKS"); of several, the one losing the least confidence. The
// letter keeps its case; a reading of the same letter in the other case is
// no other reading.
QString withDictionaryLetter(const QList<LetterReading>& letters,
                             const std::function<bool(const QString&)>& isWord);

// `word` with the digits 0 and 1 of a word of capital initials ("D.1.Y.",
// "C.0.D.") made the letters O and I they are drawn like: initials are
// letters, and receipt print leaves an I and a 1 alike; a yen sign there is
// a Y. A word with no letter ("1.0.1.") stays as it is.
QString initialsRestored(const QString& word);

// A word of letters this long that the dictionary does not know takes a
// letter's other reading that makes one it knows (see withDictionaryLetter).
constexpr int kLeastDictionaryLetters = 4;

} // namespace qb::platform::recognition
