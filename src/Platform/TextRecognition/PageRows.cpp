/*
 * Works on the page's list of recognised lines, first on its order, then on its texts. Lines read
 * apart are placed by centres compared on the page that toPage maps into, so a slant it takes out
 * does not upset the order. The texts are mended as one list and written back by index, leaving
 * the boxes alone.
 */
#include "Platform/TextRecognition/PageRows.h"

#include "Platform/TextRecognition/DigitMends.h"
#include "Platform/TextRecognition/RecognizedLine.h"

#include "Platform/TextRecognition/LetterMends.h"
#include "Platform/TextRecognition/TopLines.h"

#include <QDate>
#include <QPointF>
#include <QStringList>

#include <algorithm>

namespace qb::platform::recognition {

namespace {

// Where the centre of `line`, in the caller's picture with y up, lies on
// the page that `toPage` maps into.
QPointF centreInPage(const RecognizedLine& line, const QTransform& toPage, int imageHeight)
{
    // The flip comes before the mapping, as toPage takes y down: in a picture 1000 high, a centre
    // at y 900 goes in as 100.
    const QPointF centre = (line.topLeft + line.topRight + line.bottomLeft + line.bottomRight) / 4;
    return toPage.map(QPointF(centre.x(), imageHeight - centre.y()));
}

} // namespace

void placeMissedLines(QList<RecognizedLine>& lines, const QList<RecognizedLine>& missed,
                      const QTransform& toPage, int imageHeight)
{
    for (const RecognizedLine& line : missed) {
        const double centre = centreInPage(line, toPage, imageHeight).y();
        const auto below = std::find_if(lines.cbegin(), lines.cend(), [&](const RecognizedLine& other) {
            return centreInPage(other, toPage, imageHeight).y() > centre;
        });
        // With no lower line this appends, and equal centres keep the earlier line first. Later
        // missed lines are compared with this one too.
        lines.insert(below - lines.cbegin(), line);
    }
}

void placeRow(QList<RecognizedLine>& lines, const QList<RecognizedLine>& row, double rowCentre,
              const QTransform& toPage, int imageHeight)
{
    const qsizetype below = std::find_if(lines.cbegin(), lines.cend(),
                                         [&](const RecognizedLine& line) {
                                             return centreInPage(line, toPage, imageHeight).y() > rowCentre;
                                         }) -
                            lines.cbegin();
    // The place is found once: searched again for each piece, one lying slightly below rowCentre
    // would end up after the next.
    for (qsizetype i = 0; i < row.size(); ++i)
        lines.insert(below + i, row.at(i));
}

void mendPageTexts(QList<RecognizedLine>& lines, const AmountReadings& amounts)
{
    QStringList texts;
    for (const RecognizedLine& line : lines)
        texts.append(line.text);
    texts = withAmountsFoundElsewhere(withPageSpellings(texts, kShopNameLines), amounts);
    // Done before withDatesFoundElsewhere, which thus gets dates with their separators put back.
    for (QString& text : texts)
        text = withSeparatorsForSpaces(text, QDate::currentDate().year());
    texts = withDatesFoundElsewhere(texts, amounts);
    for (QString& text : texts)
        text = withLegalForms(text);
    // Relies on every mend returning one text per line, in the same order.
    for (qsizetype i = 0; i < texts.size(); ++i)
        lines[i].text = texts[i];
}

} // namespace qb::platform::recognition
