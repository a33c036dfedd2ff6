#pragma once

// The programs people open exports with, run as real readers of what the
// export wrote: unzip, Python's zipfile and openpyxl, LibreOffice, and the
// PDF tools. ./dev installs them from deps/debian.txt; a missing one fails
// the test that needs it, naming its package.

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "QtPrinting.h"

namespace qb::exporting::testing {

struct ToolRun {
    bool ran = false;
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs `program` (found on the path) with `arguments` and waits for it, at
// most `timeoutMs`. A program that is not there fails the test.
inline ToolRun runTool(QString program, const QStringList& arguments, const char* package,
                       int timeoutMs = 120'000, const QByteArray& input = {})
{
    ToolRun run;
    const QString path = program.startsWith(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is needed to read the export back; ./dev installs it "
                      << "(Debian package " << package << ")";
        return run;
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted(30'000)) {
        ADD_FAILURE() << program.toStdString() << " did not start: " << process.errorString().toStdString();
        return run;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish in " << timeoutMs << " ms";
        return run;
    }
    run.ran = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A Python script run on `arguments` by the system's Python, the one the
// Debian packages of its modules (python3-openpyxl) are for, rather than
// one a person put first on the path.
inline ToolRun runPython(const QString& script, const QStringList& arguments, int timeoutMs = 120'000)
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return runTool(QFileInfo::exists(system) ? system : QStringLiteral("python3"),
                   QStringList{QStringLiteral("-c"), script} + arguments, "python3", timeoutMs);
}

} // namespace qb::exporting::testing
