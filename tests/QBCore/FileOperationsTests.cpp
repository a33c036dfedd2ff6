// The file helpers of library storage.

#include "QBCore/Storage/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "TestFiles.h"

#include <cerrno>
#include <cstring>

namespace qb::core {
namespace {

using testsupport::contentsOf;
using testsupport::writeNewFile;

// The move of a file where the no-replace rename is missing.
TEST(LinkThenUnlink, movesAFileButNeverOntoATakenName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("from.pdf"));
    const QString to = dir.filePath(QStringLiteral("to.pdf"));
    writeNewFile(from, "moved");

    EXPECT_EQ(FileOperations::linkThenUnlink(from, to), 0);
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(contentsOf(to), QByteArray("moved"));

    // A taken name, even by a dangling link: both stay as they were.
    writeNewFile(from, "second");
    EXPECT_EQ(FileOperations::linkThenUnlink(from, to), EEXIST);
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), link));
    EXPECT_EQ(FileOperations::linkThenUnlink(from, link), EEXIST);
    EXPECT_EQ(contentsOf(from), QByteArray("second"));
    EXPECT_EQ(contentsOf(to), QByteArray("moved"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    // No folder, and nothing that is not there.
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("folder"))));
    EXPECT_EQ(FileOperations::linkThenUnlink(dir.filePath(QStringLiteral("folder")),
                                             dir.filePath(QStringLiteral("moved folder"))),
              EPERM);
    EXPECT_EQ(FileOperations::linkThenUnlink(dir.filePath(QStringLiteral("missing")),
                                             dir.filePath(QStringLiteral("other"))),
              ENOENT);
}

} // namespace
} // namespace qb::core
