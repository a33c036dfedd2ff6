#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "PdfWriter.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace qb::testsupport::pdf {

// One page for writeDocument: its content stream, and further entries of
// its page dictionary and of its resources (the font F1, Helvetica, is
// always there).
struct TestPage {
    QByteArray content;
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
    const int info = infoEntries.isEmpty() ? 0 : writer.add("<< " + infoEntries + " >>");
    return writer.build(catalog, info);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

inline QString fixture(const char* name)
{
    return QStringLiteral(QB_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Runs a command-line tool and gives its standard output; a missing tool or
// a failure is a test failure. `acceptedExitCodes` lists codes besides 0
// that count as success (qpdf exits with 3 after warnings).
inline QByteArray runTool(const QString& program, const QStringList& arguments,
                          QList<int> acceptedExitCodes = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << program.toStdString() << " is not installed";
        return {};
    }
    process.waitForFinished(60'000);
    const int code = process.exitCode();
    if (process.exitStatus() != QProcess::NormalExit || (code != 0 && !acceptedExitCodes.contains(code))) {
        ADD_FAILURE() << program.toStdString() << " failed (" << code
                      << "): " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// `data` passed through qpdf with `arguments` placed before the file names.
inline QByteArray throughQpdf(const QByteArray& data, const QStringList& arguments)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.pdf"));
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        ADD_FAILURE() << "cannot write " << in.toStdString();
        return {};
    }
    file.close();
    runTool(QStringLiteral("qpdf"), arguments + QStringList{in, out}, {3});
    return readFile(out);
}

} // namespace qb::testsupport::pdf
