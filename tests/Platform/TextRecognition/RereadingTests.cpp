#include "Platform/TextRecognition/Rereading.h"
#include "Platform/TextRecognition/TopLines.h"

#include <gtest/gtest.h>

using qb::platform::recognition::holdsSumWord;
using qb::platform::recognition::kTopLinesReread;
using qb::platform::recognition::kUnreadableLineConfidence;
using qb::platform::recognition::LineSpan;
using qb::platform::recognition::mayHoldFields;
using qb::platform::recognition::RecognizedLine;

namespace {

// The page's lines and where each line of print went, one part each, as the
// page's block reads them.
struct Page {
    QList<LineSpan> spans;
    QList<RecognizedLine> lines;

    Page& add(const QString& text, float confidence = 50, bool leadingMarks = false)
    {
        const int y = int(spans.size()) * 30;
        spans.append({lines.size(), 1, QRect(10, y, 300, 20), confidence, {confidence}, leadingMarks});
        lines.append({text, {}, {}, {}, {}});
        return *this;
    }

    // The first lines of the shop's name and address, which the top lines
    // take.
    Page& addTopLines()
    {
        for (int i = 0; i < kTopLinesReread; ++i)
            add(QStringLiteral("SHOP LINE"));
        return *this;
    }
};

TEST(RereadingTests, linesAFieldMayComeFromAreToldFromLinesOfWords)
{
    struct Case {
        QString text;
        float confidence;
        bool leadingMarks;
        bool mayHoldField;
    };
    const QList<Case> cases{
        {QStringLiteral("TOTAL 18.00"), 50, false, true},
        {QStringLiteral("Date 25/12/2018 8:13:39 PM"), 60, false, true},
        {QStringLiteral("RECEIPT CSP0397224"), 55, false, true}, // a date misread as digits
        {QStringLiteral("KF MODELLING CLAY KIDDY FISH"), 60, false, false},
        {QStringLiteral("THANK YOU PLEASE COME AGAIN"), 45, false, false},
        {QStringLiteral("TOM WLLBAD Laefjint 7"), kUnreadableLineConfidence - 1, false, true},
        {QStringLiteral("Po J"), 40, true, true}, // a mark above the first sure word
    };
    for (const Case& c : cases) {
        Page page;
        page.addTopLines().add(c.text, c.confidence, c.leadingMarks);
        const QList<bool> fields = mayHoldFields(page.spans, page.lines);
        ASSERT_EQ(fields.size(), page.spans.size());
        EXPECT_EQ(fields.back(), c.mayHoldField) << c.text.toStdString();
    }
}

TEST(RereadingTests, theFirstLinesOfLettersMayHoldTheShopsName)
{
    Page page;
    page.add(QStringLiteral("*"));
    page.addTopLines();
    page.add(QStringLiteral("CASHIER MANIS"));
    const QList<bool> fields = mayHoldFields(page.spans, page.lines);
    // A line without letters is not one of the top lines, and the line
    // after them holds words of no field.
    EXPECT_FALSE(fields.front());
    for (int i = 1; i <= kTopLinesReread; ++i)
        EXPECT_TRUE(fields[i]) << i;
    EXPECT_FALSE(fields.back());
}

TEST(RereadingTests, sumsAreToldByTheirWordsInTheLanguagesOfReceipts)
{
    struct Case {
        QString text;
        bool sum;
    };
    const QList<Case> cases{
        {QStringLiteral("TOTAL  110.00"), true},
        {QStringLiteral("Total Sales (Inclusive GST) RM 141.50"), true},
        {QStringLiteral("CASH  RM 150.00"), true},
        {QStringLiteral("Rounding Adj -0.02"), true},
        {QStringLiteral("JUMLAH 12.00"), true},
        {QStringLiteral("ΣΥΝΟΛΟ 8,40"), true},
        {QStringLiteral("Importe 3,20"), true},
        {QStringLiteral("9065940  4X 1.79 7.16"), false},
        {QStringLiteral("TEL: 03-3323 2438"), false},
        {QStringLiteral("25/12/2018 8:13:39 PM"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holdsSumWord({RecognizedLine{c.text, {}, {}, {}, {}}}), c.sum) << c.text.toStdString();
}

} // namespace
