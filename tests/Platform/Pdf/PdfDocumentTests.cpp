/*
 * Tests how PdfDocument opens PDF bytes and answers, page by page, with lines, plain text, sizes,
 * rotation and pictures. Input comes from fixture files, from small documents written on the spot
 * with known coordinates, and from qpdf for turned or encrypted copies. Text is compared as words
 * in rows, so that the document's own lines can be set against pdftotext's layout. Bounds are in
 * page space, where y grows upwards from the lower left of the page as shown, while picture rows
 * count down from the top. The memory test works in a forked child, whose crash or address space
 * limit cannot touch the test run.
 */
#include "Platform/Pdf/PdfDocument.h"

#include "TestPdf.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using qb::platform::pdf::LineSelection;
using qb::platform::pdf::PdfDocument;
using namespace qb::testsupport::pdf;

namespace {

using WordRows = QList<QStringList>;

// Splits at runs of whitespace, so differences in spacing or line breaks vanish from a comparison.
// Blank text gives an empty list, which the row builders use to drop rows without words.
QStringList wordsOf(const QString& text)
{
    // Static, so the pattern is built once and shared by the many calls made per page.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

// The lines grouped into rows as a reader of the page would see them: lines
// whose vertical centres lie within half a line height of the row's first
// line join it, top to bottom, each row read left to right.
WordRows rowsOf(QList<LineSelection> lines)
{
    // The highest centre comes first because y grows upwards. The sort is stable, so lines at the
    // same height keep the order the document gave them.
    std::stable_sort(lines.begin(), lines.end(), [](const LineSelection& a, const LineSelection& b) {
        return a.bounds.center().y() > b.bounds.center().y();
    });
    QList<QList<LineSelection>> rows;
    for (const LineSelection& line : lines) {
        if (!rows.isEmpty()) {
            // Looking at the last row is enough, as the lines arrive sorted from top to bottom.
            // Measuring from its first line keeps a run of slightly lower lines from chaining into
            // one tall row.
            const QRectF& first = rows.last().first().bounds;
            // The smaller of the two heights sets the tolerance. With heights 12 and 8 it is 4:
            // centres at 700 and 697 share a row, while 700 and 695 do not.
            if (std::abs(first.center().y() - line.bounds.center().y()) <=
                std::min(first.height(), line.bounds.height()) / 2) {
                rows.last().append(line);
                continue;
            }
        }
        rows.append({line});
    }
    WordRows result;
    for (QList<LineSelection>& row : rows) {
        // Within a row the small differences in height no longer count, so the left edges alone
        // decide the order.
        std::stable_sort(row.begin(), row.end(), [](const LineSelection& a, const LineSelection& b) {
            return a.bounds.left() < b.bounds.left();
        });
        // The words of a row are joined into one list, so it makes no difference whether the
        // document reports a row as one line or as several pieces with gaps between them.
        QStringList words;
        for (const LineSelection& line : row) {
            words += wordsOf(line.string);
        }
        // Rows without words are left out here and in pdftotextRows alike; otherwise blank lines
        // would shift one list against the other.
        if (!words.isEmpty()) {
            result.append(words);
        }
    }
    return result;
}

// pdftotext's layout of every page: the words of each non-empty line.
QList<WordRows> pdftotextRows(const QString& path)
{
    // The -layout option keeps words that share a height on one output line, which is what rowsOf
    // rebuilds from bounds. The final dash sends the text to standard output.
    const QString text = QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}));
    QList<WordRows> pages;
    // Two pages "a" and "b" arrive as "a\fb\f" and split into "a", "b" and an empty rest; the loop
    // stops before that rest. Empty output gives no pages, which the page count check of the
    // caller then reports.
    const QStringList pageTexts = text.split(QLatin1Char('\f'));
    // The output ends with a form feed after the last page.
    for (qsizetype i = 0; i + 1 < pageTexts.size(); ++i) {
        WordRows rows;
        for (const QString& line : pageTexts[i].split(QLatin1Char('\n'))) {
            const QStringList words = wordsOf(line);
            if (!words.isEmpty()) {
                rows.append(words);
            }
        }
        pages.append(rows);
    }
    return pages;
}

QStringList stringsOf(const QList<LineSelection>& lines)
{
    QStringList strings;
    for (const LineSelection& line : lines) {
        strings.append(line.string);
    }
    return strings;
}

// Exact white, so even a faint antialiased edge or tint counts as something drawn.
bool isWhite(QRgb pixel)
{
    return qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255;
}

// Leaves some slack around pure red, so small colour shifts in rendering do not matter.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isDark(QRgb pixel)
{
    return qGray(pixel) < 60;
}

// Uses pdftotext as an independent reading of the same file, so no expected text has to be kept
// beside the fixtures.
TEST(PdfDocument, linesMatchPdftotextWordForWordRowByRow)
{
    for (const char* name : {"receipt.pdf", "multipage.pdf"}) {
        SCOPED_TRACE(name);
        const QList<WordRows> expected = pdftotextRows(fixture(name));
        const auto document = PdfDocument::open(readFile(fixture(name)));
        ASSERT_TRUE(document);
        // Has to stop the test on a mismatch, because the loop below indexes expected by the
        // document's page number.
        ASSERT_EQ(document->pageCount(), expected.size());
        for (int page = 0; page < document->pageCount(); ++page) {
            SCOPED_TRACE(page);
            const auto lines = document->lines(page);
            ASSERT_TRUE(lines.has_value());
            EXPECT_EQ(rowsOf(*lines), expected[page]);
        }
    }
}

TEST(PdfDocument, receiptLinesKeepTheirWordsAndPlaces)
{
    const auto document = PdfDocument::open(readFile(fixture("receipt.pdf")));
    ASSERT_TRUE(document);
    const QSizeF size = document->pageSize(0);
    // The receipt is 80 mm by 120 mm. At 25.4 mm to the inch and 72 points to the inch, that is
    // about 226.8 by 340.2 points.
    EXPECT_NEAR(size.width(), 80 / 25.4 * 72, 0.5);
    EXPECT_NEAR(size.height(), 120 / 25.4 * 72, 0.5);
    const auto lines = document->lines(0);
    ASSERT_TRUE(lines.has_value());
    const QStringList strings = stringsOf(*lines);
    EXPECT_EQ(strings.first(), QStringLiteral("CORNER GROCER"));
    EXPECT_TRUE(strings.contains(QStringLiteral("ΣΥΝΟΛΟ ΦΠΑ")));
    for (const LineSelection& line : *lines) {
        EXPECT_FALSE(line.string.startsWith(QLatin1Char(' ')) || line.string.endsWith(QLatin1Char(' ')))
            << line.string.toStdString();
        // Every line lies inside the page, in page space.
        EXPECT_TRUE(QRectF(QPointF(0, 0), size).contains(line.bounds)) << line.string.toStdString();
    }
    // The heading is at the top: y grows upwards.
    const LineSelection& heading = lines->first();
    // QRectF calls the smaller y top, which is the lower edge of the text here because y grows
    // upwards. The whole heading therefore lies within 60 points of the page's upper edge.
    EXPECT_GT(heading.bounds.top(), size.height() - 60);
    // The heading is centred on the receipt, so its middle must fall on the page's middle, give or
    // take 3 points.
    EXPECT_NEAR(heading.bounds.center().x(), size.width() / 2, 3);
}

// The text positions are written by hand, so the expected bounds follow from the content stream
// and not from another tool's reading.
TEST(PdfDocument, linesOfAHandWrittenPageHaveExactBounds)
{
    const auto document = PdfDocument::open(
        writeDocument({{"BT /F1 12 Tf 72 700 Td (Hello world) Tj 0 -20 Td (Second line) Tj ET"}}));
    ASSERT_TRUE(document);
    const auto lines = document->lines(0);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(stringsOf(*lines), (QStringList{QStringLiteral("Hello world"), QStringLiteral("Second line")}));
    const QRectF first = (*lines)[0].bounds;
    EXPECT_NEAR(first.left(), 72, 0.5);
    // Helvetica's 12 point glyph box around the baseline at 700.
    EXPECT_GT(first.top(), 694);
    // top() is the box's lower edge: it sits below the baseline at 700 to make room for
    // descenders, while bottom() is the upper edge above the capitals.
    EXPECT_LT(first.top(), 700);
    EXPECT_GT(first.bottom(), 708);
    EXPECT_LT(first.bottom(), 714);
    // The second Td moves the baseline down by 20, from 700 to 680, and the box must move by the
    // same amount.
    EXPECT_NEAR((*lines)[1].bounds.top(), first.top() - 20, 0.5);
}

TEST(PdfDocument, pagesWithoutTextHaveNoLines)
{
    // The first page is empty and the second has a filled rectangle but no text, so drawing alone
    // must not produce lines.
    const auto document = PdfDocument::open(writeDocument({{""}, {"0 0 1 rg 100 100 200 200 re f"}}));
    ASSERT_TRUE(document);
    // A page without text answers with no value rather than with an empty list, and callers have
    // to check before reading it.
    EXPECT_FALSE(document->lines(0).has_value());
    EXPECT_FALSE(document->lines(1).has_value());
    EXPECT_TRUE(document->pageString(0).trimmed().isEmpty());
    // Valid pages are 0 and 1, so -1 and 2 lie just past either end. Both must give the neutral
    // answer of every accessor tried here.
    for (int outside : {-1, 2}) {
        EXPECT_FALSE(document->lines(outside).has_value());
        EXPECT_TRUE(document->pageString(outside).isEmpty());
        EXPECT_TRUE(document->render(outside, 1).isNull());
        EXPECT_EQ(document->pageSize(outside), QSizeF());
        EXPECT_EQ(document->rotation(outside), 0);
    }
}

TEST(PdfDocument, pageStringHoldsThatPageOnly)
{
    const auto document = PdfDocument::open(readFile(fixture("multipage.pdf")));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 3);
    const QString first = document->pageString(0);
    const QString last = document->pageString(2);
    EXPECT_TRUE(first.contains(QStringLiteral("Statement line 001:")));
    EXPECT_FALSE(first.contains(QStringLiteral("Statement line 130:")));
    EXPECT_TRUE(last.contains(QStringLiteral("Statement line 130:")));
    EXPECT_FALSE(last.contains(QStringLiteral("Statement line 001:")));
    // One line of text per line of the page.
    EXPECT_EQ(wordsOf(first), wordsOf(stringsOf(document->lines(0).value()).join(QLatin1Char('\n'))));
}

// Turns the receipt with qpdf and expects the same strings in the same order, with bounds that
// follow the page as it is shown.
TEST(PdfDocument, turnedPagesKeepReadingOrderWithBoundsAsShown)
{
    const QByteArray upright = readFile(fixture("receipt.pdf"));
    const auto a = PdfDocument::open(upright);
    ASSERT_TRUE(a);
    // qpdf's --rotate=+N adds to the rotation a page already has, so the expected degrees below
    // hold only if the receipt starts at 0.
    EXPECT_EQ(a->rotation(0), 0);
    const QSizeF size = a->pageSize(0);
    const QImage uprightPicture = a->render(0, 1);
    const auto uprightLines = a->lines(0);
    ASSERT_TRUE(uprightLines.has_value());

    // Where a point (x, y) of the upright page is shown once the page is
    // turned clockwise.
    const QList<std::pair<int, std::function<QPointF(QPointF)>>> turns = {
        {90, [&](QPointF p) { return QPointF(p.y(), size.width() - p.x()); }},
        {180, [&](QPointF p) { return QPointF(size.width() - p.x(), size.height() - p.y()); }},
        {270, [&](QPointF p) { return QPointF(size.height() - p.y(), p.x()); }},
    };
    // In the 90 degree case on a page 226.8 points wide, the upright point (10, 300) is shown at
    // (300, 216.8): the old height becomes x, and y is what remains of the width.
    for (const auto& [degrees, shown] : turns) {
        SCOPED_TRACE(degrees);
        const auto b = PdfDocument::open(throughQpdf(upright, {QStringLiteral("--rotate=+%1").arg(degrees)}));
        ASSERT_TRUE(b);
        ASSERT_EQ(b->rotation(0), degrees);
        // A quarter turn either way swaps width and height, while a half turn keeps them.
        const bool quarter = degrees != 180;
        EXPECT_EQ(b->pageSize(0), quarter ? size.transposed() : size);
        EXPECT_EQ(b->render(0, 1).size(),
                  quarter ? uprightPicture.size().transposed() : uprightPicture.size());

        const auto turnedLines = b->lines(0);
        ASSERT_TRUE(turnedLines.has_value());
        // Equal lists also mean equal lengths, which the index shared by both lists below relies
        // on.
        ASSERT_EQ(stringsOf(*turnedLines), stringsOf(*uprightLines));
        for (qsizetype i = 0; i < uprightLines->size(); ++i) {
            const QRectF u = (*uprightLines)[i].bounds;
            // A turn changes which corner is the lower left. At 90 degrees the mapped corners give
            // a negative height, so the rectangle is normalized before its edges are compared.
            const QRectF expected = QRectF(shown(u.topLeft()), shown(u.bottomRight())).normalized();
            const QRectF t = (*turnedLines)[i].bounds;
            EXPECT_NEAR(t.left(), expected.left(), 0.5);
            EXPECT_NEAR(t.right(), expected.right(), 0.5);
            EXPECT_NEAR(t.top(), expected.top(), 0.5);
            EXPECT_NEAR(t.bottom(), expected.bottom(), 0.5);
        }
        EXPECT_EQ(b->pageString(0), a->pageString(0));
    }
}

TEST(PdfDocument, sidewaysTextShownUprightIsReadAsShown)
{
    // Drawn a quarter anticlockwise, shown a quarter clockwise: upright.
    const auto document = PdfDocument::open(writeDocument({{"q 0 1 -1 0 612 0 cm BT /F1 12 Tf 72 500 Td "
                                                            "(First line) Tj 0 -20 Td (Second line) Tj ET Q",
                                                            "/Rotate 90"}}));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageSize(0), QSizeF(792, 612));
    const auto lines = document->lines(0);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(stringsOf(*lines), (QStringList{QStringLiteral("First line"), QStringLiteral("Second line")}));
    // The matrix puts the text point (72, 500) at (612 - 500, 72) = (112, 72) on the unturned
    // page. The clockwise turn then shows it at (72, 612 - 112) = (72, 500), as if it had been
    // written upright on a 792 by 612 page.
    EXPECT_NEAR((*lines)[0].bounds.left(), 72, 0.5);
    EXPECT_GT((*lines)[0].bounds.top(), 494);
    EXPECT_LT((*lines)[0].bounds.top(), 500);
    EXPECT_NEAR((*lines)[1].bounds.top(), (*lines)[0].bounds.top() - 20, 0.5);
}

// The size is the crop box, turned as shown, times the scale and cut down to whole pixels. Letter
// at 400/792 gives 612 * 400 / 792 = 309.09, hence 309 by 400.
TEST(PdfDocument, renderSizesFollowTheCropBoxAsShown)
{
    struct Case {
        const char* name;
        QByteArray pageEntries;
        QByteArray mediaBox;
        double scale;
        QSize expected; // empty: a null image
    };
    const QByteArray letter = "[0 0 612 792]";
    const QList<Case> cases = {
        {"US Letter", "", letter, 400.0 / 792, {309, 400}},
        {"US Letter turned", "/Rotate 90", letter, 400.0 / 792, {400, 309}},
        {"US Letter turned back", "/Rotate -90", letter, 400.0 / 792, {400, 309}},
        {"US Letter upside down", "/Rotate 180", letter, 400.0 / 792, {309, 400}},
        {"small page scaled up", "", "[0 0 100 50]", 4, {400, 200}},
        {"crop box", "/CropBox [100 100 300 400]", letter, 1, {200, 300}},
        {"truncated, not rounded", "", "[0 0 10.9 20.9]", 1, {10, 20}},
        {"strip under one pixel high", "", "[0 0 10000 5]", 0.04, {}},
        {"over a hundred megapixels", "", "[0 0 14400 14400]", 1, {}},
        {"zero scale", "", letter, 0, {}},
        {"negative scale", "", letter, -1, {}},
        {"not a number", "", letter, std::nan(""), {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto document = PdfDocument::open(writeDocument({{"", entry.pageEntries}}, {}, entry.mediaBox));
        ASSERT_TRUE(document);
        const QImage image = document->render(0, entry.scale);
        // A default QSize counts as empty, so the {} entries mean that no picture may be made. The
        // strip is one of them: 5 * 0.04 = 0.2 pixels cuts down to a height of 0.
        if (entry.expected.isEmpty()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), entry.expected);
        // Format_RGB32 has no transparency, so the paper itself must be painted white instead of
        // being left clear.
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        // Nothing drawn: white all over.
        bool allWhite = true;
        // Gathers the pixels into one flag, so a wrong picture is reported once and not for each
        // pixel.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                allWhite = allWhite && isWhite(image.pixel(x, y));
            }
        }
        EXPECT_TRUE(allWhite);
    }
}

TEST(PdfDocument, renderPlacesThePageAsShown)
{
    // A black square at the lower left corner of the crop box.
    const QByteArray square = "0 g 100 100 20 20 re f";
    const QByteArray crop = "/CropBox [100 100 300 400]";
    // The crop box is 200 by 300, so the unturned square covers columns 0 to 19 and rows 280 to
    // 299, and (5, 295) is inside it. Each clockwise quarter turn moves it on: top left, top
    // right, then bottom right of a picture 300 by 200.
    for (const auto& [rotate, corner] : QList<std::pair<QByteArray, QPoint>>{{"", {5, 295}},
                                                                             {"/Rotate 90", {5, 5}},
                                                                             {"/Rotate 180", {195, 5}},
                                                                             {"/Rotate 270", {295, 195}}}) {
        SCOPED_TRACE(rotate.toStdString());
        const auto document = PdfDocument::open(writeDocument({{square, crop + " " + rotate}}));
        ASSERT_TRUE(document);
        const QImage image = document->render(0, 1);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(isDark(image.pixel(corner)));
        EXPECT_TRUE(isWhite(image.pixel(image.width() / 2, image.height() / 2)));
    }
    // Text bounds share the crop box's origin.
    const auto document = PdfDocument::open(writeDocument({{"BT /F1 12 Tf 150 150 Td (Hello) Tj ET", crop}}));
    ASSERT_TRUE(document);
    const auto lines = document->lines(0);
    ASSERT_TRUE(lines.has_value());
    // The text starts at x = 150 and the crop box at 100, so the line is reported at 50. The
    // baseline lands at 50 in the same way, with the box's lower edge a little below it.
    EXPECT_NEAR(lines->first().bounds.left(), 50, 0.5);
    EXPECT_GT(lines->first().bounds.top(), 45);
    EXPECT_LT(lines->first().bounds.top(), 50);
}

TEST(PdfDocument, renderDrawsTextAndAnnotations)
{
    PdfWriter writer;
    // The page and the catalog name the page tree literally as 2 0 R, so the catalog and the tree
    // are reserved first and in this order. Their contents are set last, once the page's number is
    // known.
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    const int font = writer.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int content = writer.add(PdfWriter::stream("BT /F1 48 Tf 72 600 Td (TOTAL) Tj ET"));
    // The red comes from this appearance form, which the annotation names under /AP, and not from
    // the page's own content.
    const int appearance = writer.add(
        PdfWriter::stream("1 0 0 rg 0 0 100 100 re f", "/Type /XObject /Subtype /Form /BBox [0 0 100 100]"));
    const int annotation =
        writer.add("<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /F 4 /C [1 0 0] "
                   "/IC [1 0 0] /AP << /N " +
                   QByteArray::number(appearance) + " 0 R >> >>");
    const int page = writer.add("<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(content) +
                                " 0 R /Resources << /Font << /F1 " + QByteArray::number(font) +
                                " 0 R >> >> /Annots [" + QByteArray::number(annotation) + " 0 R] >>");
    writer.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(tree, "<< /Type /Pages /MediaBox [0 0 612 792] /Count 1 /Kids [" + QByteArray::number(page) +
                         " 0 R] >>");
    const auto document = PdfDocument::open(writer.build(catalog));
    ASSERT_TRUE(document);

    const QImage image = document->render(0, 1);
    ASSERT_EQ(image.size(), QSize(612, 792));
    // Picture rows count from the top, so the page point (150, 150) is found in row 792 - 150 =
    // 642. It lies inside the annotation's rectangle, and x = 250 lies to the right of it.
    EXPECT_TRUE(isRed(image.pixel(150, 792 - 150)));
    EXPECT_TRUE(isWhite(image.pixel(250, 792 - 150)));
    int dark = 0;
    // Scans page heights 590 to 650 around the word, whose baseline is at 600. That is rows 142 to
    // 201 and columns 72 to 249, 10,680 pixels in all, of which more than 500 must be dark.
    for (int y = 792 - 650; y < 792 - 590; ++y) {
        for (int x = 72; x < 250; ++x) {
            dark += isDark(image.pixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 500);
    // Antialiased edges leave grey pixels along the glyphs.
    bool grey = false;
    for (int y = 792 - 650; y < 792 - 590 && !grey; ++y) {
        for (int x = 72; x < 250 && !grey; ++x) {
            const int level = qGray(image.pixel(x, y));
            // The range starts above isDark's limit and ends well short of white, so neither solid
            // glyph nor bare paper counts as grey.
            grey = level > 60 && level < 200;
        }
    }
    EXPECT_TRUE(grey);
}

TEST(PdfDocument, infoEntriesAreDecodedAndAbsentOnesAreNothing)
{
    const auto document = PdfDocument::open(
        writeDocument({{""}}, "/Keywords (vendor=Corner Grocer, amount=16.50, date=2024/03/07) "
                              "/Title <FEFF03A303A5039D039F039B039F> /Author ()"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->info(QStringLiteral("Keywords")),
              QStringLiteral("vendor=Corner Grocer, amount=16.50, date=2024/03/07"));
    // The title is a hex string that begins with the byte order mark FEFF, so it has to be read as
    // UTF-16: 03A3 becomes Σ, and so on.
    EXPECT_EQ(document->info(QStringLiteral("Title")), QStringLiteral("ΣΥΝΟΛΟ"));
    EXPECT_EQ(document->info(QStringLiteral("Author")), QString());
    // A missing entry gives no value, which lets a caller tell it from one that is present.
    EXPECT_FALSE(document->info(QStringLiteral("Subject")).has_value());

    const auto bare = PdfDocument::open(writeDocument({{""}}));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->info(QStringLiteral("Keywords")).has_value());
}

TEST(PdfDocument, bytesThatAreNoReadablePdfOpenAsNothing)
{
    const QByteArray receipt = readFile(fixture("receipt.pdf"));
    const QByteArray locked =
        throughQpdf(receipt, {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                              QStringLiteral("256"), QStringLiteral("--")});
    // If qpdf failed and returned nothing, the locked case would pass merely because empty bytes
    // do not open.
    ASSERT_FALSE(locked.isEmpty());
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("this is no PDF at all \x01\x02\x03", 25)},
        {"header only", QByteArray("%PDF-1.7\n")},
        {"locked by a password", locked},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(PdfDocument::open(bytes)) << name;
    }

    // Restricted by an owner password only: readable, as readers show it.
    const QByteArray restricted =
        throughQpdf(receipt, {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"),
                              QStringLiteral("256"), QStringLiteral("--")});
    const auto document = PdfDocument::open(restricted);
    ASSERT_TRUE(document);
    EXPECT_EQ(stringsOf(document->lines(0).value()).first(), QStringLiteral("CORNER GROCER"));

    // A file cut off anywhere either opens with what is left or gives nothing.
    for (qsizetype length = 1; length < receipt.size(); length += receipt.size() / 23) {
        const auto cut = PdfDocument::open(receipt.left(length));
        // Nothing is asked of the answers, since what survives depends on where the cut fell. The
        // calls just have to return without crashing on a damaged file.
        if (cut) {
            for (int page = 0; page < cut->pageCount(); ++page) {
                (void)cut->lines(page);
                (void)cut->pageString(page);
                (void)cut->render(page, 0.5);
            }
        }
    }
}

TEST(PdfDocument, tenThousandBlankPagesOpenAndReadQuickly)
{
    QList<TestPage> pages(10'000, TestPage{""});
    // Text on the very last page alone makes the expected count exactly 1 and proves that the
    // reading really got to the end.
    pages.last().content = "BT /F1 12 Tf 72 700 Td (last page) Tj ET";
    const QByteArray data = writeDocument(pages);

    QElapsedTimer timer;
    timer.start();
    const auto document = PdfDocument::open(data);
    const qint64 openMs = timer.elapsed();
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 10'000);

    timer.restart();
    int withText = 0;
    for (int page = 0; page < document->pageCount(); ++page) {
        withText += document->lines(page).has_value() ? 1 : 0;
    }
    const qint64 linesMs = timer.elapsed();
    EXPECT_EQ(withText, 1);

    // A cost that grew with the page number shows as the last thousand pages
    // taking far longer than the first. The fastest of three runs of each is
    // compared, the runs of the two taken in turn, so that a busy spell of
    // the machine slows both rather than deciding it.
    const auto thousandPagesFrom = [&](int first) {
        QElapsedTimer blockTimer;
        blockTimer.start();
        for (int page = first; page < first + 1000; ++page)
            (void)document->lines(page);
        return blockTimer.elapsed();
    };
    // Starting from the largest value lets the first run replace it, after which the minimum keeps
    // the fastest run.
    qint64 firstBlockMs = std::numeric_limits<qint64>::max();
    qint64 lastBlockMs = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 3; ++run) {
        firstBlockMs = std::min(firstBlockMs, thousandPagesFrom(0));
        lastBlockMs = std::min(lastBlockMs, thousandPagesFrom(9'000));
    }
    // The fixed 200 ms keeps timer noise from deciding when the blocks take just a few
    // milliseconds: with 10 ms for the first block, the last may take up to 240 ms.
    EXPECT_LT(lastBlockMs, 4 * firstBlockMs + 200)
        << "first " << firstBlockMs << " ms, last " << lastBlockMs << " ms";
    EXPECT_EQ(stringsOf(document->lines(9'999).value()), QStringList{QStringLiteral("last page")});

    std::cout << "10,000 pages (" << data.size() / 1024 << " KB): open " << openMs
              << " ms, lines of every page " << linesMs << " ms\n";
    // Recorded properties go into GoogleTest's report file, so the timings can be followed without
    // reading the console output.
    RecordProperty("openMs", static_cast<int>(openMs));
    RecordProperty("linesMs", static_cast<int>(linesMs));
    // Linear work stays well inside this even on a busy two-core machine
    // (the sanitizer build runs several times slower).
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(linesMs, 120'000);
#else
    EXPECT_LT(linesMs, 30'000);
#endif
}

TEST(PdfDocument, typicalPageTimings)
{
    for (const char* name : {"receipt.pdf", "multipage.pdf"}) {
        const QByteArray data = readFile(fixture(name));
        QElapsedTimer timer;
        timer.start();
        const auto document = PdfDocument::open(data);
        const qint64 openUs = timer.nsecsElapsed() / 1000;
        ASSERT_TRUE(document);

        timer.restart();
        const auto lines = document->lines(0);
        const qint64 linesUs = timer.nsecsElapsed() / 1000;
        ASSERT_TRUE(lines.has_value());

        const QSizeF size = document->pageSize(0);
        timer.restart();
        // The scale brings the longer side to 2400 pixels. For the receipt that is 2400 / 340.2,
        // about 7.06, which makes the picture roughly 1600 by 2400.
        const QImage image = document->render(0, 2400 / std::max(size.width(), size.height()));
        const qint64 renderUs = timer.nsecsElapsed() / 1000;
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(std::max(image.width(), image.height()), 2400);

        std::cout << name << ": open " << openUs << " us, lines of page 1 " << linesUs << " us ("
                  << lines->size() << " lines), render " << image.width() << "x" << image.height() << " "
                  << renderUs << " us\n";
        // The limit is 20 seconds in microseconds, loose enough to catch a hang or a runaway cost
        // and not ordinary differences between machines.
        EXPECT_LT(renderUs, 20'000'000);
    }
}

} // namespace

namespace {

// The address space this process has mapped, in bytes.
rlim_t mappedBytes()
{
    // Linux reports the mapped size in a line such as "VmSize:  12345 kB". mid(7) drops the label,
    // the first word left is the number, and 12345 kB becomes 12,641,280 bytes.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    }
    return 0;
}

// Runs `work` in a child process whose address space may grow by `headroom`
// bytes at most; true when the child ended normally, whatever poppler
// managed to read under the cap.
bool survivesWithLittleMemory(const std::function<void()>& work, rlim_t headroom)
{
    // The limit applies to a whole process and a crash ends one, so the work runs in a forked copy
    // and the test run keeps its own memory.
    const pid_t child = fork();
    if (child == 0) {
        // RLIMIT_AS counts the entire address space, including what the child inherited, so the
        // headroom is added to what is already mapped. Setting the hard limit too keeps the work
        // from raising the cap again.
        const rlimit cap{mappedBytes() + headroom, mappedBytes() + headroom};
        setrlimit(RLIMIT_AS, &cap);
        work();
        // _exit skips exit handlers and the flushing of output buffers copied from the parent,
        // which would otherwise run or print a second time.
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    // A child killed by a signal, as after a segmentation fault or an abort on an uncaught
    // exception, did not exit normally and so counts as not surviving.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(PdfDocument, aHugeTurnedPageIsReadWithoutCrashingWhenMemoryRunsShort)
{
    // Upright text on a page shown a quarter turned is read a second time,
    // unturned; under the cap that second reading may find nothing.
    const QByteArray pdf =
        writeDocument({{"BT /F1 12 Tf 72 700 Td (Upright text on a turned page) Tj ET", "/Rotate 90"}}, {},
                      "[0 0 612 9999999999]");
    // The last leaves memory to spare. The sanitizers' own bookkeeping does
    // not run under a cap, so there only that one is tried.
#if defined(__SANITIZE_ADDRESS__)
    const QList<rlim_t> headrooms{rlim_t(1) << 40};
#else
    // The steps are 8, 32, 128 and 512 MiB, then 1 TiB, so memory runs out at different points of
    // the reading.
    const QList<rlim_t> headrooms{rlim_t(8) << 20, rlim_t(32) << 20, rlim_t(128) << 20, rlim_t(512) << 20,
                                  rlim_t(1) << 40};
#endif
    for (const rlim_t headroom : headrooms) {
        // Shifting by 20 bits shows the headroom in MiB: the first step is traced as 8, the last
        // as 1048576.
        SCOPED_TRACE(headroom >> 20);
        EXPECT_TRUE(survivesWithLittleMemory(
            [&] {
                const auto document = PdfDocument::open(pdf);
                // Under a tight cap the document may not open at all, which is an accepted outcome
                // here.
                if (document) {
                    (void)document->lines(0);
                    (void)document->pageString(0);
                    (void)document->render(0, 0.01);
                }
            },
            headroom));
    }
    // With memory to spare, the reading as shown stands.
    const auto document = PdfDocument::open(pdf);
    ASSERT_TRUE(document);
    const auto lines = document->lines(0);
    ASSERT_TRUE(lines.has_value());
    // Comparing words leaves open how the text is divided into lines and spaced, as long as the
    // words come in the order shown.
    EXPECT_EQ(wordsOf(stringsOf(*lines).join(u' ')),
              wordsOf(QStringLiteral("Upright text on a turned page")));
}
