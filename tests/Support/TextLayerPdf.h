/*
 * Builds a small PDF in memory, one page per entry of the list, with each page's text lines
 * written as real text operators. The page tree's object number is reserved first and its body set
 * last, because the pages name it as parent before their own numbers are known.
 */
#pragma once

#include "PdfWriter.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace qb::testsupport {

// A PDF written by hand whose pages hold `lineCounts` text lines of `line`,
// shown with Helvetica at 6 points.
inline QByteArray textLayerPdf(const QList<int>& lineCounts, const QByteArray& line)
{
    pdf::PdfWriter writer;
    // The literal "2 0 R" holds only while the page tree is the second object, so nothing may be
    // added between this call and the reserve() below.
    const int catalog = writer.add("<< /Type /Catalog /Pages 2 0 R >>");
    const int tree = writer.reserve(); // once the pages are known
    const int font = writer.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto reference = [](int number) { return QByteArray::number(number) + " 0 R"; };
    QByteArray kids;
    int tallest = 0;
    for (const int linesPerPage : lineCounts) {
        tallest = std::max(tallest, linesPerPage);
        // The ' operator steps down 7 points before it shows a line. With 3 lines the start is 31
        // and the baselines are 24, 17 and 10, so the last line of a page sits at 10.
        QByteArray content = "BT /F1 6 Tf 7 TL 10 " + QByteArray::number(7 * linesPerPage + 10) + " Td\n";
        for (int i = 0; i < linesPerPage; ++i)
            content += "(" + line + ") '\n";
        content += "ET";
        const int contents = writer.add(pdf::PdfWriter::stream(content));
        kids += reference(writer.add("<< /Type /Page /Parent " + reference(tree) + " /Contents " +
                                     reference(contents) + " /Resources << /Font << /F1 " + reference(font) +
                                     " >> >> >>")) +
                " ";
    }
    // MediaBox is inherited by the pages, so one height has to fit the longest: 3 lines give 41
    // points.
    writer.set(tree, "<< /Type /Pages /MediaBox [0 0 612 " + QByteArray::number(7 * tallest + 20) +
                         "] /Count " + QByteArray::number(lineCounts.size()) + " /Kids [" + kids + "] >>");
    return writer.build(catalog);
}

} // namespace qb::testsupport
