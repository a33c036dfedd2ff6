/*
 * Tests how lines read separately are put into a page's list of lines, and how the page's texts
 * are mended afterwards. Lines carry corners in the caller's picture with y up, while placement
 * works down the page, so each call passes the picture's height and a transform from picture to
 * page. The tests compare the order of the texts, and the last one also checks that mending leaves
 * the corners alone.
 */
#include "Platform/TextRecognition/PageRows.h"

#include <QDate>

#include <gtest/gtest.h>

using qb::platform::recognition::AmountReadings;
using qb::platform::recognition::mendPageTexts;
using qb::platform::recognition::placeMissedLines;
using qb::platform::recognition::placeRow;
using qb::platform::recognition::RecognizedLine;

namespace {

constexpr int kImageHeight = 1000;

// A line of `text` whose box spans `top` to `bottom` down the page, in the
// caller's picture with y up.
RecognizedLine lineAt(const QString& text, double top, double bottom)
{
    // Subtracting from the height turns distances from the top into y up: a top of 10 and a bottom
    // of 30 become y 990 and 970.
    return {text, QPointF(10, kImageHeight - top), QPointF(200, kImageHeight - top),
            QPointF(10, kImageHeight - bottom), QPointF(200, kImageHeight - bottom)};
}

QStringList textsOf(const QList<RecognizedLine>& lines)
{
    QStringList texts;
    for (const RecognizedLine& line : lines)
        texts.append(line.text);
    return texts;
}

TEST(PageRowsTests, missedLinesGoBeforeTheFirstLineLowerOnThePage)
{
    QList<RecognizedLine> lines{lineAt(QStringLiteral("SHOP"), 10, 30),
                                lineAt(QStringLiteral("ITEM 1.00"), 100, 120),
                                lineAt(QStringLiteral("TOTAL 1.00"), 300, 320)};
    // The missed lines come in no page order, so each must find its own place: 200 falls between
    // 100 and 300, 500 goes last and 0 first. The identity transform makes page and picture the
    // same.
    placeMissedLines(lines,
                     {lineAt(QStringLiteral("28/03/2018"), 200, 220),
                      lineAt(QStringLiteral("THANK YOU"), 500, 520), lineAt(QStringLiteral("No 12"), 0, 5)},
                     QTransform(), kImageHeight);
    EXPECT_EQ(textsOf(lines), (QStringList{QStringLiteral("No 12"), QStringLiteral("SHOP"),
                                           QStringLiteral("ITEM 1.00"), QStringLiteral("28/03/2018"),
                                           QStringLiteral("TOTAL 1.00"), QStringLiteral("THANK YOU")}));
}

TEST(PageRowsTests, aRowKeepsItsLinesTogetherInTheirOrder)
{
    // The page is the caller's picture halved: the row's centre is given in
    // the page's pixels.
    QList<RecognizedLine> lines{lineAt(QStringLiteral("SHOP"), 10, 30),
                                lineAt(QStringLiteral("TOTAL"), 300, 320)};
    // The row spans 190 to 230, so its centre 210 halves to 105, between SHOP at 10 and TOTAL at
    // 155.
    placeRow(lines, {lineAt(QStringLiteral("GRAND"), 190, 230), lineAt(QStringLiteral("8.35"), 190, 230)},
             105, QTransform::fromScale(0.5, 0.5), kImageHeight);
    EXPECT_EQ(textsOf(lines), (QStringList{QStringLiteral("SHOP"), QStringLiteral("GRAND"),
                                           QStringLiteral("8.35"), QStringLiteral("TOTAL")}));
    // Below every line, it goes last.
    placeRow(lines, {lineAt(QStringLiteral("THANK YOU"), 900, 920)}, 455, QTransform::fromScale(0.5, 0.5),
             kImageHeight);
    EXPECT_EQ(lines.last().text, QStringLiteral("THANK YOU"));
}

TEST(PageRowsTests, thePageMendsKeepTheLinesBoxes)
{
    // A year of two digits of this year: dates are real within years of now.
    const QString year = QString::number(QDate::currentDate().year() % 100).rightJustified(2, u'0');
    // Each line needs one mend: SON becomes SDN before BHD, and the space in the date becomes the
    // hyphen its other separator shows.
    QList<RecognizedLine> lines{lineAt(QStringLiteral("ABC TRADING SON BHD"), 10, 30),
                                lineAt(QStringLiteral("DATE 05 02-") + year, 100, 120)};
    const QList<RecognizedLine> before = lines;
    // With no other readings of amounts given, the mends here rest on the texts alone.
    mendPageTexts(lines, AmountReadings());
    EXPECT_EQ(textsOf(lines),
              (QStringList{QStringLiteral("ABC TRADING SDN BHD"), QStringLiteral("DATE 05-02-") + year}));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].topLeft, before[i].topLeft);
        EXPECT_EQ(lines[i].bottomRight, before[i].bottomRight);
    }
}

} // namespace
