/*
 * Assembles PDF files in memory from object bodies given as text. PdfWriter collects the bodies,
 * and build() lays them out one after another, noting where each begins so that the
 * cross-reference table can point to it. The two functions below share one pattern: they reserve
 * numbers for the catalog and the page tree, add the pages that refer to the tree, and fill in the
 * reserved bodies once the page numbers are known. Bodies are not checked, so a wrong reference
 * goes into the file as it is.
 */
#pragma once

#include <QByteArray>
#include <QList>

namespace qb::testsupport::pdf {

// Small PDF files written by hand, with a correct cross-reference table.
// Objects are numbered from 1 in the order they are added.
class PdfWriter {
public:
    // Hands out a number before its body exists, for objects that refer to each other. A number
    // never passed to set() is still written, with an empty body.
    int reserve()
    {
        objects_.append(QByteArray());
        return static_cast<int>(objects_.size());
    }
    int add(const QByteArray& body)
    {
        const int number = reserve();
        set(number, body);
        return number;
    }
    // `number` must come from reserve() or add(); an earlier body is replaced.
    void set(int number, const QByteArray& body) { objects_[number - 1] = body; }

    // /Length counts the data alone, not the newline put before "endstream": the 26 bytes of the
    // square drawn in pagesPdf give /Length 26.
    static QByteArray stream(const QByteArray& data, const QByteArray& dictionaryEntries = {})
    {
        return "<< /Length " + QByteArray::number(data.size()) + " " + dictionaryEntries + " >>\nstream\n" +
               data + "\nendstream";
    }

    QByteArray build(int root, int info = 0) const
    {
        // The comment line of bytes above 127 marks the file as binary. The header takes 15 bytes,
        // so object 1 starts at offset 15.
        QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < objects_.size(); ++i) {
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        // One more than the objects, for entry 0, the head of the free list that the format
        // requires.
        out += "xref\n0 " + QByteArray::number(objects_.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets) {
            // Each entry must be exactly 20 bytes, hence the padding to ten digits and the space
            // before the newline: offset 15 gives "0000000015 00000 n ".
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        }
        out += "trailer\n<< /Size " + QByteArray::number(objects_.size() + 1) + " /Root " +
               QByteArray::number(root) + " 0 R";
        // Objects count from 1, so 0 can stand for no information dictionary.
        if (info != 0) {
            out += " /Info " + QByteArray::number(info) + " 0 R";
        }
        out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> objects_;
};

// A PDF of `pages` pages of `width` by `height` points, each with the page
// rotation `rotate` and a small black square.
inline QByteArray pagesPdf(int pages, int width = 200, int height = 400, int rotate = 0)
{
    // The catalog is object 1 and the tree 2; each page then takes two numbers, content first. Two
    // pages give /Kids [4 0 R 6 0 R ] and /Count 2.
    PdfWriter writer;
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        const int content = writer.add(PdfWriter::stream("0 0 0 rg 10 10 50 50 re f\n"));
        const int page =
            writer.add("<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 " +
                       QByteArray::number(width) + " " + QByteArray::number(height) + "] /Rotate " +
                       QByteArray::number(rotate) + " /Contents " + QByteArray::number(content) + " 0 R >>");
        kids += QByteArray::number(page) + " 0 R ";
    }
    writer.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    writer.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    return writer.build(catalog);
}

// One page for writeDocument: its content stream, and further entries of
// its page dictionary and of its resources (the font F1, Helvetica, is
// always there).
struct TestPage {
    QByteArray content;
    // A /MediaBox here takes precedence over the one that the page inherits from the tree.
    QByteArray pageEntries = {};
    QByteArray resourceEntries = {};
};

inline QByteArray writeDocument(const QList<TestPage>& pages, const QByteArray& infoEntries = {},
                                const QByteArray& mediaBox = "[0 0 612 792]")
{
    PdfWriter writer;
    const int catalog = writer.reserve();
    const int tree = writer.reserve();
    const int font = writer.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QByteArray kids;
    for (const TestPage& page : pages) {
        const int content = writer.add(PdfWriter::stream(page.content));
        const int object = writer.add("<< /Type /Page /Parent " + QByteArray::number(tree) +
                                      " 0 R /Contents " + QByteArray::number(content) +
                                      " 0 R /Resources << /Font << /F1 " + QByteArray::number(font) +
                                      " 0 R >> " + page.resourceEntries + " >> " + page.pageEntries + " >>");
        kids += QByteArray::number(object) + " 0 R ";
    }
    writer.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    writer.set(tree, "<< /Type /Pages /MediaBox " + mediaBox + " /Count " + QByteArray::number(pages.size()) +
                         " /Kids [" + kids + "] >>");
    // Added after the pages, so their object numbers are the same with or without it.
    const int info = infoEntries.isEmpty() ? 0 : writer.add("<< " + infoEntries + " >>");
    return writer.build(catalog, info);
}

} // namespace qb::testsupport::pdf
