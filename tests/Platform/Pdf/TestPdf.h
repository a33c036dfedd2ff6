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
