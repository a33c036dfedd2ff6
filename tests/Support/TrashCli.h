#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace qb::testsupport {

// The trash tools other programs put files back with (Debian's trash-cli),
// installed when missing and the tests run as root; false, with why in
// `missing`, when they cannot be had.
inline bool haveTrashCli(QString* missing)
{
    if (!QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("trash-restore")).isEmpty())
        return true;
    if (::geteuid() == 0) {
        QProcess apt;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
        apt.setProcessEnvironment(environment);
        apt.start(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-y"),
                                              QStringLiteral("-q"), QStringLiteral("trash-cli")});
        apt.waitForFinished(600000);
        if (!QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
            return true;
    }
    if (missing)
        *missing = QStringLiteral("trash-cli (trash-list, trash-restore) is not installed and could not be: "
                                  "apt-get install trash-cli");
    return false;
}

// Runs one of trash-cli's tools with the trash under `dataHome` in `folder`,
// feeding it `input`; answers what it printed.
inline QString trashCli(const QString& tool, const QString& dataHome, const QString& folder = {},
                        const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(tool, {});
    EXPECT_TRUE(process.waitForStarted(30000)) << tool.toStdString();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace qb::testsupport
