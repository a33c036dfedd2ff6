#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Before any use of a Qt value in an assertion, so that it prints as text.
#include "QtPrinting.h"

namespace qb::testsupport {

// Runs the sqlite3 shell (another connection, as another program would
// open the store) on `store` and returns what it printed, trimmed.
inline QString sqliteShell(const QString& store, const QString& sql)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    EXPECT_FALSE(shell.isEmpty()) << "the sqlite3 shell is needed (./dev installs it)";
    QProcess process;
    // The store's own threads (search indexing, checkpoints) may hold the
    // write lock for a moment; wait for it as the store's connections do.
    process.start(shell, {QStringLiteral("-cmd"), QStringLiteral(".timeout 30000"), store, sql});
    EXPECT_TRUE(process.waitForStarted(60000))
        << "the sqlite3 shell did not start: " << process.errorString().toStdString();
    EXPECT_TRUE(process.waitForFinished(60000))
        << "the sqlite3 shell did not finish: " << process.errorString().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "the sqlite3 shell crashed";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace qb::testsupport
