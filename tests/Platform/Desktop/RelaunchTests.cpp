/*
 * Starts real processes through Relaunch and judges them by what they leave on disk or by the
 * returned result. Arguments must arrive without a shell's interpretation, and a program that
 * cannot be run must be reported to the caller.
 */
#include "Platform/Desktop/Relaunch.h"

#include "CoreApplication.h"
#include "TestFiles.h"

#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qb::desktop {
namespace {

TEST(Relaunch, startsARealProcessWithItsArgumentsAsTheyAre)
{
    qb::testsupport::coreApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name a shell would split and expand: it must reach the program whole.
    const QString marker = dir.filePath(QStringLiteral("made by; the $HOME `child`"));
    // Watching begins before the start, so a file made very quickly is still noticed.
    QFileSystemWatcher watcher({dir.path()});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);

    ASSERT_TRUE(Relaunch::startNewInstance(QStringLiteral("/usr/bin/touch"), {marker}));

    while (!QFileInfo::exists(marker))
        ASSERT_TRUE(changed.wait(5000)) << "the started process made no file";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(marker).fileName()});
}

TEST(Relaunch, reportsAProgramThatCannotStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notExecutable = dir.filePath(QStringLiteral("plain"));
    qb::testsupport::writeNewFile(notExecutable, "#!/bin/sh\n");

    // The one start that must succeed shows that the refusals below come from the programs given.
    EXPECT_TRUE(Relaunch::startNewInstance(QStringLiteral("/bin/true"), {}));
    EXPECT_FALSE(Relaunch::startNewInstance(dir.filePath(QStringLiteral("missing")), {}));
    EXPECT_FALSE(Relaunch::startNewInstance(notExecutable, {}));
    EXPECT_FALSE(Relaunch::startNewInstance(dir.path(), {}));
    EXPECT_FALSE(Relaunch::startNewInstance(QString(), {}));
}

} // namespace
} // namespace qb::desktop
