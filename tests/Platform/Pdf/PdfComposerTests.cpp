// Pages of other PDF documents drawn onto a document's pages as form
// objects: their text stays text, each lands in its frame turned as its
// page is, and the document stays one qpdf accepts.

#include "Platform/Pdf/PdfComposer.h"
#include "Platform/Pdf/PdfDocument.h"

#include "TestPdf.h"

#include <gtest/gtest.h>

using qb::platform::pdf::PdfComposer;
using qb::platform::pdf::PdfDocument;
using namespace qb::testsupport::pdf;

namespace {

// One empty Letter page: what a report's page with a blank frame is.
QByteArray blankTarget(int pages = 1)
{
    return writeDocument(QList<TestPage>(pages, TestPage{"0 g\n"}));
}

// A 200 x 400 page whose crop box starts at (20, 30), with words and a black
// square in the crop box's lower left corner, turned by `rotate`.
QByteArray markedSource(int rotate = 0, const QByteArray& words = "Zebra Invoice 4711")
{
    return writeDocument(
        {TestPage{"0 0 0 rg 20 30 40 40 re f\nBT /F1 12 Tf 70 200 Td (" + words + ") Tj ET\n",
                  "/CropBox [20 30 220 430] /Rotate " + QByteArray::number(rotate)}},
        {}, "[0 0 240 460]");
}

QByteArray composed(const QByteArray& target, const QByteArray& source,
                    const QList<PdfComposer::Placement>& placements, QList<bool>* placed = nullptr)
{
    const std::unique_ptr<PdfComposer> composer = PdfComposer::open(target);
    if (!composer) {
        ADD_FAILURE() << "the target does not open";
        return {};
    }
    const QList<bool> answers = composer->placePages(source, placements);
    if (placed)
        *placed = answers;
    return composer->write();
}

bool isDark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 80;
}

TEST(PdfComposerTest, aPlacedPageKeepsItsTextAndTheDocumentPassesQpdfsCheck)
{
    QList<bool> placed;
    const QByteArray pdf =
        composed(blankTarget(2), markedSource(),
                 {{1, 0, QRectF(100, 100, 200, 200)}, {0, 0, QRectF(48, 48, 500, 690)}}, &placed);
    EXPECT_EQ(placed, QList<bool>({true, true}));
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 2);
    EXPECT_TRUE(document->pageString(0).contains(u"Zebra Invoice 4711"_qs))
        << document->pageString(0).toStdString();
    EXPECT_TRUE(document->pageString(1).contains(u"Zebra Invoice 4711"_qs));
    // One form for the page, placed twice: its words are in the file once.
    EXPECT_EQ(pdf.count("/Subtype /Form"), 1) << pdf.left(4000).toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("composed.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    const QByteArray check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_TRUE(check.contains("No syntax or stream encoding errors")) << check.toStdString();
    const QByteArray text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_EQ(text.count("Zebra Invoice 4711"), 2) << text.toStdString();
}

// The square in the crop box's lower left corner, drawn in a 200 x 200
// frame at (100, 100): where it lands says how the page was turned, scaled
// and set in its frame (at the frame's lower left, as large as fits).
TEST(PdfComposerTest, pagesAreTurnedAsTheirRotationSaysAndSetAtTheFramesLowerLeft)
{
    struct Case {
        int rotate;
        QPoint dark;  // inside the square
        QPoint light; // inside the frame, outside the page drawn
    };
    const QList<Case> cases{
        {0, {110, 290}, {250, 150}},   // 100 x 200, square bottom left
        {90, {110, 210}, {150, 150}},  // 200 x 100, square top left
        {180, {190, 110}, {250, 150}}, // square top right
        {270, {290, 290}, {150, 150}}, // square bottom right
        {-90, {290, 290}, {150, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        QList<bool> placed;
        const QByteArray pdf =
            composed(blankTarget(), markedSource(c.rotate), {{0, 0, QRectF(100, 100, 200, 200)}}, &placed);
        ASSERT_EQ(placed, QList<bool>({true}));
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(pdf);
        ASSERT_TRUE(document);
        const QImage page = document->render(0, 1.0);
        ASSERT_EQ(page.size(), QSize(612, 792));
        EXPECT_TRUE(isDark(page, c.dark.x(), c.dark.y()));
        EXPECT_FALSE(isDark(page, c.light.x(), c.light.y()));
        // Nothing of the page outside its crop box, nothing outside the frame.
        EXPECT_FALSE(isDark(page, 95, 305));
        EXPECT_FALSE(isDark(page, 305, 95));
    }
}

TEST(PdfComposerTest, theSourceMayGoOnceItsPagesArePlaced)
{
    // The target's bytes go at once too: the composer keeps its own.
    const std::unique_ptr<PdfComposer> composer = PdfComposer::open(blankTarget());
    ASSERT_TRUE(composer);
    {
        QByteArray source = markedSource(0, "Copied Whole");
        EXPECT_EQ(composer->placePages(source, {{0, 0, QRectF(48, 48, 300, 300)}}), QList<bool>({true}));
        source.fill('\0');
    }
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(composer->write());
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->pageString(0).contains(u"Copied Whole"_qs));
}

TEST(PdfComposerTest, whatCannotBePlacedIsSaidAndLeavesTheDocumentWhole)
{
    QList<bool> placed;
    // Not a PDF at all.
    composed(blankTarget(), "%PDF-1.4 pretend", {{0, 0, QRectF(48, 48, 100, 100)}}, &placed);
    EXPECT_EQ(placed, QList<bool>({false}));
    // No such page of the source, no such page of the target.
    const QByteArray pdf =
        composed(blankTarget(), markedSource(),
                 {{0, 3, QRectF(48, 48, 100, 100)}, {4, 0, QRectF(48, 48, 100, 100)}}, &placed);
    EXPECT_EQ(placed, QList<bool>({false, false}));
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(pdf);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 1);
    EXPECT_FALSE(PdfComposer::open("no pdf here"));
}

TEST(PdfComposerTest, aPictureFillsItsFrame)
{
    const std::unique_ptr<PdfComposer> composer = PdfComposer::open(blankTarget());
    ASSERT_TRUE(composer);
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    EXPECT_TRUE(composer->placeImage(0, QRectF(100, 100, 200, 100), red));
    EXPECT_FALSE(composer->placeImage(1, QRectF(100, 100, 200, 100), red));
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(composer->write());
    ASSERT_TRUE(document);
    const QImage page = document->render(0, 1.0);
    const QColor inside = page.pixelColor(200, 150);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 60);
    EXPECT_EQ(page.pixelColor(320, 150), QColor(Qt::white));
}

} // namespace
