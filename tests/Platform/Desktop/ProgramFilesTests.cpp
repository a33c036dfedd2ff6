/*
 * Checks where the application library is looked for, given a program's path, and what is read as
 * a build id. The lookup tests build a small install tree in a temporary folder and add one file
 * at a time, so each step shows which place wins. The build id test reads its own running program
 * and compares that with files that hold no id.
 */
#include "Platform/Desktop/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qb::desktop::ProgramFiles::applicationModule;
using qb::desktop::ProgramFiles::applicationModuleName;
using qb::desktop::ProgramFiles::buildID;

// Makes an empty file and its parent folders. A failed assertion returns only from this helper, so
// the calling test still runs on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(ProgramFiles, theApplicationLibraryIsFoundBesideTheProgramFirstThenWhereItIsInstalled)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = root.filePath(QStringLiteral("usr/bin/tallyworth"));
    touch(program);
    const QString name = QString::fromLatin1(applicationModuleName);
    EXPECT_TRUE(applicationModule(program).isEmpty());

    const QString installed = root.filePath(QStringLiteral("usr/" QB_TEST_LIBDIR "/tallyworth/")) + name;
    touch(installed);
    EXPECT_EQ(applicationModule(program), installed);

    const QString beside = root.filePath(QStringLiteral("usr/bin/")) + name;
    touch(beside);
    EXPECT_EQ(applicationModule(program), beside);
}

TEST(ProgramFiles, aFolderInTheLibrarysPlaceIsNoLibrary)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = root.filePath(QStringLiteral("tallyworth"));
    touch(program);
    // The folder carries the library's exact name right beside the program, so a lookup that
    // tested only for existence would wrongly accept it.
    ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(applicationModuleName)));
    EXPECT_TRUE(applicationModule(program).isEmpty());
}

TEST(ProgramFiles, buildIdsAreReadFromProgramsAndNotFromOtherFiles)
{
    // This test program is linked with a build id (GNU ld's default on Debian).
    const QByteArray own = buildID(QByteArrayLiteral("/proc/self/exe"));
    EXPECT_GE(own.size(), 16);
    EXPECT_EQ(buildID(QByteArrayLiteral("/proc/self/exe")), own);

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile text(root.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    EXPECT_TRUE(buildID(QFile::encodeName(text.fileName())).isEmpty());
    EXPECT_TRUE(buildID(QFile::encodeName(root.filePath(QStringLiteral("missing")))).isEmpty());
    // The test program has not loaded the application library.
    EXPECT_TRUE(qb::desktop::ProgramFiles::loadedApplicationModuleBuildID().isEmpty());
}

} // namespace
