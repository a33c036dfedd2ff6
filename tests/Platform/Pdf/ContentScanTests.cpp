#include "Platform/Pdf/ContentScan.h"

#include "TestPdf.h"

#include <gtest/gtest.h>

using qb::platform::pdf::pageOneSetsInvisibleText;
using namespace qb::testsupport::pdf;

namespace {

struct ContentCase {
    const char* name;
    QList<TestPage> pages;
    bool expected;
};

// A page that draws the form Fm1, whose own stream holds `formContent`.
QByteArray pageDrawingForm(const QByteArray& formContent)
{
    PdfWriter writer;
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    const int form =
        writer.add(PdfWriter::stream(formContent, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]"));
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
    EXPECT_FALSE(pageOneSetsInvisibleText(pageDrawingForm("BT 3 Tr /F1 12 Tf 72 700 Td (hidden) Tj ET")));
}

TEST(ContentScan, readsEveryStreamOfPageOne)
{
    EXPECT_TRUE(pageOneSetsInvisibleText(pageWithContentArray("3")));
    EXPECT_FALSE(pageOneSetsInvisibleText(pageWithContentArray("0")));
}

TEST(ContentScan, keepsWhatWasReadBeforeDamageInTheStream)
{
    // An unterminated string runs to the end of the stream.
    EXPECT_TRUE(pageOneSetsInvisibleText(writeDocument({{"BT 3 Tr (a) Tj ET BT (never closed"}})));
    EXPECT_FALSE(pageOneSetsInvisibleText(writeDocument({{"BT 0 Tr (a) Tj ET BT (never closed"}})));
}

TEST(ContentScan, bytesThatDoNotOpenGiveFalse)
{
    const QByteArray invisible = writeDocument({{"BT 3 Tr /F1 12 Tf 72 700 Td (hidden) Tj ET"}});
    ASSERT_TRUE(pageOneSetsInvisibleText(invisible));

    const QByteArray locked =
        throughQpdf(invisible, {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                                QStringLiteral("256"), QStringLiteral("--")});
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
    const QByteArray stream = qdf.mid(contents, qdf.indexOf("endstream", contents) - contents);
    EXPECT_TRUE(stream.contains("3 Tr"));

    EXPECT_TRUE(pageOneSetsInvisibleText(searchable));
    EXPECT_FALSE(pageOneSetsInvisibleText(readFile(fixture("receipt.pdf"))));
    EXPECT_FALSE(pageOneSetsInvisibleText(readFile(fixture("multipage.pdf"))));
}

} // namespace
