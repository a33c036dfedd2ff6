/*
 * Checks what can be read from PDF page content without rendering it: whether page one sets text
 * mode 3, how many string bytes each page shows, and where page one is cut at a byte limit. Most
 * documents are assembled in memory, so each expected answer follows from a content stream visible
 * in the test; fixtures and qpdf supply the real and the encrypted ones. The cut is verified
 * through the other readers: its result goes back into the byte count and is then opened as a
 * document to read its lines.
 */
#include "Platform/Pdf/ContentScan.h"
#include "Platform/Pdf/PdfDocument.h"

#include "TestPdf.h"

#include <gtest/gtest.h>

using qb::platform::pdf::pageOneSetsInvisibleText;
using qb::platform::pdf::pageTextSizes;
using namespace qb::testsupport::pdf;

namespace {

// One document and the answer expected for its first page; later entries in `pages` are there to
// show that they don't influence it.
struct ContentCase {
    const char* name;
    QList<TestPage> pages;
    bool expected;
};

// A page that draws the form Fm1, whose own stream holds `formContent`.
QByteArray pageDrawingForm(const QByteArray& formContent)
{
    // The order of the two reservations matters: the page dictionary below names its parent
    // literally as 2 0 R, so the tree must be the second object numbered. Catalog and tree get
    // their bodies last, because /Kids needs the page's number.
    PdfWriter writer;
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    const int form =
        writer.add(PdfWriter::stream(formContent, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]"));
    // The page's own stream sets no text mode and shows no string, so whatever a scan finds here
    // beyond that comes from the form.
    const int content = writer.add(PdfWriter::stream("q /Fm1 Do Q"));
    const int page =
        writer.add("<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(content) +
                   " 0 R /Resources << /XObject << /Fm1 " + QByteArray::number(form) + " 0 R >> >> >>");
    writer.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(tree, "<< /Type /Pages /MediaBox [0 0 612 792] /Count 1 /Kids [" + QByteArray::number(page) +
                         " 0 R] >>");
    return writer.build(catalog);
}

// Page 1 with its contents split over two streams, the second setting `mode`.
QByteArray pageWithContentArray(const QByteArray& mode)
{
    PdfWriter writer;
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    // Sets no mode itself, so a scan that stopped after the first stream would answer false even
    // when `mode` is 3.
    const int first = writer.add(PdfWriter::stream("BT /F1 12 Tf 72 700 Td (visible) Tj ET"));
    const int second = writer.add(PdfWriter::stream("BT " + mode + " Tr /F1 12 Tf 72 680 Td (hidden) Tj ET"));
    const int page = writer.add("<< /Type /Page /Parent 2 0 R /Contents [" + QByteArray::number(first) +
                                " 0 R " + QByteArray::number(second) + " 0 R] >>");
    writer.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(tree, "<< /Type /Pages /MediaBox [0 0 612 792] /Count 1 /Kids [" + QByteArray::number(page) +
                         " 0 R] >>");
    return writer.build(catalog);
}

TEST(ContentScan, readsTheOperandOfTrOnPageOneOnly)
{
    const QByteArray text = "BT /F1 12 Tf 72 700 Td (Total 12.50) Tj ET";
    // One integer 3 before Tr is enough, and a later 0 Tr does not take it back. The operand is
    // judged by its token, not its value: 3.0 and 3. don't count, nor does the name /3. The same
    // characters within a string or a comment are no operator.
    const QList<ContentCase> cases = {
        {"integer 3", {{"BT 3 Tr /F1 12 Tf 72 700 Td (Total) Tj ET"}}, true},
        {"3 after other modes", {{"BT 0 Tr (a) Tj 7 Tr (b) Tj 3 Tr (c) Tj ET"}}, true},
        {"3 then back to 0", {{"BT 3 Tr (a) Tj 0 Tr (b) Tj ET"}}, true},
        {"real operand", {{"BT 3.0 Tr /F1 12 Tf 72 700 Td (Total) Tj ET"}}, false},
        {"real operand 3.", {{"BT 3. Tr (a) Tj ET"}}, false},
        {"other modes", {{"BT 0 Tr (a) Tj 1 Tr (b) Tj 2 Tr (c) Tj 7 Tr (d) Tj ET"}}, false},
        {"no mode at all", {{text}}, false},
        {"inside a string", {{"BT /F1 12 Tf 72 700 Td (3 Tr) Tj ET"}}, false},
        {"inside a comment", {{"% 3 Tr\n" + text}}, false},
        {"name operand", {{"BT /3 Tr ET"}}, false},
        {"only on page 2", {{text}, {"BT 3 Tr (b) Tj ET"}}, false},
        {"on page 1 of two", {{"BT 3 Tr (a) Tj ET"}, {text}}, true},
        {"empty page 1", {{""}}, false},
    };
    for (const ContentCase& entry : cases) {
        EXPECT_EQ(pageOneSetsInvisibleText(writeDocument(entry.pages)), entry.expected) << entry.name;
    }
}

TEST(ContentScan, formsDrawnByThePageAreNotFollowed)
{
    // The form does hold 3 Tr, yet the answer is false. The byte count further down differs here:
    // it does go into forms.
    EXPECT_FALSE(pageOneSetsInvisibleText(pageDrawingForm("BT 3 Tr /F1 12 Tf 72 700 Td (hidden) Tj ET")));
}

TEST(ContentScan, readsEveryStreamOfPageOne)
{
    // The two documents differ only in the second stream's operand, so the change of answer shows
    // that this stream was read.
    EXPECT_TRUE(pageOneSetsInvisibleText(pageWithContentArray("3")));
    EXPECT_FALSE(pageOneSetsInvisibleText(pageWithContentArray("0")));
}

TEST(ContentScan, keepsWhatWasReadBeforeDamageInTheStream)
{
    // An unterminated string runs to the end of the stream.
    EXPECT_TRUE(pageOneSetsInvisibleText(writeDocument({{"BT 3 Tr (a) Tj ET BT (never closed"}})));
    // The same damage without mode 3 gives false, so the broken string alone is not what makes the
    // line above true.
    EXPECT_FALSE(pageOneSetsInvisibleText(writeDocument({{"BT 0 Tr (a) Tj ET BT (never closed"}})));
}

TEST(ContentScan, bytesThatDoNotOpenGiveFalse)
{
    const QByteArray invisible = writeDocument({{"BT 3 Tr /F1 12 Tf 72 700 Td (hidden) Tj ET"}});
    // Establishes that the readable document gives true; the false expected of its encrypted copy
    // then comes from the password.
    ASSERT_TRUE(pageOneSetsInvisibleText(invisible));

    const QByteArray locked =
        throughQpdf(invisible, {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                                QStringLiteral("256"), QStringLiteral("--")});
    // Empty output from qpdf would also give false below and pass as a locked file without testing
    // one.
    ASSERT_FALSE(locked.isEmpty());

    const QList<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("this is no PDF at all \x01\x02\x03", 25)},
        {"header only", QByteArray("%PDF-1.7\n")},
        {"no pages", PdfWriter().build(1)},
        {"locked by a password", locked},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(pageOneSetsInvisibleText(bytes)) << name;
    }
    // A cut-off file: whatever is left must not crash the scan.
    for (qsizetype length = 0; length < invisible.size(); length += 37) {
        (void)pageOneSetsInvisibleText(invisible.left(length));
    }
}

TEST(ContentScan, searchableScanSetsInvisibleTextAndTextDocumentDoesNot)
{
    const QByteArray searchable = readFile(fixture("searchable.pdf"));
    ASSERT_FALSE(searchable.isEmpty());
    // The fixture is what it claims: page 1's own stream sets mode 3.
    const QByteArray qdf =
        throughQpdf(searchable, {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable")});
    const qsizetype contents = qdf.indexOf("%% Contents for page 1");
    ASSERT_GE(contents, 0);
    // Ends at the first endstream after the marker, so a 3 Tr in another page's stream can't
    // satisfy the check.
    const QByteArray stream = qdf.mid(contents, qdf.indexOf("endstream", contents) - contents);
    EXPECT_TRUE(stream.contains("3 Tr"));

    EXPECT_TRUE(pageOneSetsInvisibleText(searchable));
    EXPECT_FALSE(pageOneSetsInvisibleText(readFile(fixture("receipt.pdf"))));
    EXPECT_FALSE(pageOneSetsInvisibleText(readFile(fixture("multipage.pdf"))));
}

} // namespace

TEST(ContentScan, pageTextSizesCountTheBytesOfStringsPageByPage)
{
    // Bytes are counted after decoding. The TJ case gives 5 + 3 + 2 = 10, its -20 adding nothing.
    // An escaped parenthesis is one byte and nested ones belong to the string: 5 + 5 = 10.
    // Hexadecimal ignores spaces and pads an odd last digit with 0, so <4 8 6> is two bytes: 5 + 2
    // = 7.
    const struct {
        const char* name;
        QByteArray content;
        qint64 expected;
    } cases[] = {
        {"literal strings", "BT /F1 12 Tf (Hello) Tj [(Wor) -20 (ld)] TJ ET", 10},
        {"escapes and nesting", "BT (a\\(b\\)c) Tj (x(y)z) Tj ET", 10},
        {"hexadecimal", "BT <48656C6C6F> Tj <4 8 6> Tj ET", 7},
        {"dictionaries and comments", "/P <</MCID 0>> BDC % (not text)\nBT (ab) Tj ET EMC", 2},
        {"no strings", "0 0 m 100 100 l S", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sizes = pageTextSizes(writeDocument({{c.content}, {"BT (second page) Tj ET"}}));
        ASSERT_TRUE(sizes.has_value());
        // The fixed second page shows 11 bytes in every case, so a count running over the page
        // boundary would be noticed.
        EXPECT_EQ(*sizes, (QList<qint64>{c.expected, 11}));
    }
}

TEST(ContentScan, pageTextSizesFollowFormsAndAnnotationAppearances)
{
    // The form's text and the page's own "q /Fm1 Do Q", which has none.
    const auto withForm = pageTextSizes(pageDrawingForm("BT (inside a form) Tj ET"));
    ASSERT_TRUE(withForm.has_value());
    // "inside a form" is 13 bytes, credited to the page that draws the form.
    EXPECT_EQ(*withForm, QList<qint64>{13});

    PdfWriter writer;
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    // The stamp's text is reachable only through the annotation's /AP entry, not from the page's
    // contents.
    const int appearance = writer.add(
        PdfWriter::stream("BT (stamped) Tj ET", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]"));
    const int annotation = writer.add("<< /Type /Annot /Subtype /Stamp /Rect [0 0 50 50] /AP << /N " +
                                      QByteArray::number(appearance) + " 0 R >> >>");
    const int content = writer.add(PdfWriter::stream("BT (page) Tj ET"));
    const int page = writer.add("<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(content) +
                                " 0 R /Annots [" + QByteArray::number(annotation) + " 0 R] >>");
    writer.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(tree, "<< /Type /Pages /MediaBox [0 0 612 792] /Count 1 /Kids [" + QByteArray::number(page) +
                         " 0 R] >>");
    const auto withAnnotation = pageTextSizes(writer.build(catalog));
    ASSERT_TRUE(withAnnotation.has_value());
    // 4 bytes of "page" plus 7 of "stamped".
    EXPECT_EQ(*withAnnotation, QList<qint64>{11});
}

TEST(ContentScan, pageTextSizesOfBytesThatDoNotOpenAreNothing)
{
    // No value at all, as distinct from a list holding 0 for a page without strings.
    EXPECT_FALSE(pageTextSizes(QByteArray()).has_value());
    EXPECT_FALSE(pageTextSizes(QByteArray("not a PDF at all")).has_value());
}

namespace {

// Page 1 drawing `content`, with Helvetica as /F1.
QByteArray pageWithContent(const QByteArray& content)
{
    PdfWriter writer;
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    // /F1 has to resolve here, as the cut page is later read back as laid-out lines. Helvetica is
    // a standard PDF font, so no font file is embedded.
    const int font = writer.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int stream = writer.add(PdfWriter::stream(content));
    const int page =
        writer.add("<< /Type /Page /Parent 2 0 R /Contents " + QByteArray::number(stream) +
                   " 0 R /Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >> >>");
    writer.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(tree, "<< /Type /Pages /MediaBox [0 0 612 792] /Count 1 /Kids [" + QByteArray::number(page) +
                         " 0 R] >>");
    return writer.build(catalog);
}

TEST(ContentScan, pageOneIsCutAfterTheTextThatPassesTheLimitWithItsObjectsClosed)
{
    // Given a page of 100 lines of 10 string bytes each, inside a saved
    // state and one text object
    QByteArray content = "q BT /F1 10 Tf 12 TL 20 780 Td\n";
    // Starting at 1000 keeps every number at four digits, so each string is 9 bytes. The '
    // operator moves down by the 12 set with TL before showing its string, which puts each one on
    // its own line.
    for (int i = 0; i < 100; ++i)
        content += "(LINE " + QByteArray::number(1000 + i) + ") '\n";
    // Both closing operators lie far behind the cut, so they can't simply survive from the
    // original content.
    content += "ET Q";
    const QByteArray pdf = pageWithContent(content);

    // When it is cut past 45 bytes of text
    const auto cut = qb::platform::pdf::withPageOneCut(pdf, 45);
    ASSERT_TRUE(cut.has_value());

    // Then the page shows the first six lines (9 bytes each), laid out as
    // text, its text object and saved state closed
    const auto sizes = pageTextSizes(*cut);
    ASSERT_TRUE(sizes.has_value());
    // Five lines make exactly 45, which reaches the limit without passing it; the sixth brings 54
    // and is kept whole.
    EXPECT_EQ(sizes->value(0), 54);
    const auto document = qb::platform::pdf::PdfDocument::open(*cut);
    ASSERT_TRUE(document);
    const auto lines = document->lines(0);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 6);
    // Numbering starts at 1000, so the sixth line is 1005.
    EXPECT_EQ(lines->last().string, QStringLiteral("LINE 1005"));

    // And a page with less text, or bytes that are no PDF, are left alone
    EXPECT_EQ(qb::platform::pdf::withPageOneCut(pdf, 5000), pdf);
    EXPECT_FALSE(qb::platform::pdf::withPageOneCut("not a pdf", 10).has_value());
}

} // namespace
