#pragma once

// The page's rows put together: lines read apart from the page's block
// (dropped lines found again, rows of large print) put in reading order
// among its lines, and the mends that look at the whole page (a name spelt
// as the page spells it more often, amounts and dates as the page prints
// them elsewhere, dates' lost separators, companies' legal forms).

#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/RecognizedLine.h"

#include <QList>
#include <QTransform>

namespace qb::platform::recognition {

// Puts each of `missed` among `lines`, lines in reading order in the
// caller's picture (`imageHeight` high, y up), before the first line whose
// centre lies lower on the page that `toPage` maps into.
void placeMissedLines(QList<RecognizedLine>& lines, const QList<RecognizedLine>& missed,
                      const QTransform& toPage, int imageHeight);

// Puts `row`, the lines of a row of large print whose centre lies at
// `rowCentre` on the page that `toPage` maps into, among `lines` before the
// first line whose centre lies lower, in their order.
void placeRow(QList<RecognizedLine>& lines, const QList<RecognizedLine>& row, double rowCentre,
              const QTransform& toPage, int imageHeight);

// The texts of `lines`, the page's lines in reading order, mended by what
// the whole page holds: withPageSpellings over its top lines,
// withAmountsFoundElsewhere and withDatesFoundElsewhere with `amounts`, the
// other readings of its amounts and dates, withSeparatorsForSpaces and
// withLegalForms.
void mendPageTexts(QList<RecognizedLine>& lines, const AmountReadings& amounts);

} // namespace qb::platform::recognition
