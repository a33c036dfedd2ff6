/*
 * Moves real files to the trash inside a temporary directory and checks what lands on disk. The
 * fixture offers a folder of files to trash and a data home that starts out missing, and each move
 * gets an environment holding that data home, the user id and a clock. The checks look at both
 * halves of a trashed item, the entry under "files" and its ".trashinfo" under "info", and at what
 * must stay untouched when a move is refused. The last two tests depend on the machine, one on
 * command line trash tools and one on root rights to mount a file system, and skip themselves
 * otherwise.
 */
#include "Platform/Desktop/Trash.h"

#include "QtPrinting.h"
#include "TestFiles.h"
#include "TrashCli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::desktop {
namespace {

using testsupport::contentsOf;
using testsupport::writeNewFile;

// The clock is fixed so that info files can be compared byte for byte: it yields the DeletionDate
// 2026-03-04T05:06:07. The user id is the real one, which the test on a separate volume expects to
// find in folder names.
Trash::Environment environmentIn(const QString& dataHome)
{
    Trash::Environment environment;
    environment.dataHome = dataHome;
    environment.uid = ::getuid();
    environment.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
    return environment;
}

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// but keeps the setuid, setgid and sticky bits. The -1 on failure matches no mode, so a missing
// path fails the comparison.
int modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Only the path is set here. The data home is not created, so the first move has to make
        // it along with the trash folders.
        data_ = dir_.filePath(QStringLiteral("data"));
        folder_ = dir_.filePath(QStringLiteral("Scans"));
        ASSERT_TRUE(QDir().mkpath(folder_));
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder_ + u'/' + name;
        writeNewFile(path, bytes);
        return path;
    }
    QString trashFiles() const { return data_ + QStringLiteral("/Trash/files"); }
    QString trashInfo() const { return data_ + QStringLiteral("/Trash/info"); }

    // Deletes the whole tree when the fixture is destroyed, so tests need not clean up the files
    // they leave in it.
    QTemporaryDir dir_;
    QString data_;
    QString folder_;
};

TEST_F(TrashTest, AFileGoesIntoTheHomeTrashWithWhereItWasAndWhen)
{
    // The space, the non-ASCII letter, "#" and "%" all need encoding in the info file, while the
    // name under "files" must keep them as they are.
    const QString path = file(QStringLiteral("Scan 1 ü#%.pdf"), "%PDF-1.4 one");

    const auto moved = Trash::moveToTrash(path, environmentIn(data_));

    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(*moved, trashFiles() + QStringLiteral("/Scan 1 ü#%.pdf"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(contentsOf(*moved), "%PDF-1.4 one");
    // The recorded path is expected with links in its folder resolved. The folder is resolved and
    // not the file, because canonicalFilePath() gives an empty string for a file that is gone.
    const QString original = QFileInfo(folder_).canonicalFilePath() + QStringLiteral("/Scan 1 ü#%.pdf");
    // The slash is excluded from encoding so the path keeps its separators; the name itself
    // becomes "Scan%201%20%C3%BC%23%25.pdf".
    EXPECT_EQ(contentsOf(trashInfo() + QStringLiteral("/Scan 1 ü#%.pdf.trashinfo")),
              "[Trash Info]\nPath=" + original.toUtf8().toPercentEncoding("/") +
                  "\nDeletionDate=2026-03-04T05:06:07\n");
    // The info file reveals where a document was kept, so only its owner may read it. The folders
    // below are likewise closed to everyone else.
    EXPECT_EQ(modeOf(trashInfo() + QStringLiteral("/Scan 1 ü#%.pdf.trashinfo")), 0600);
    for (const QString& folder : {data_ + QStringLiteral("/Trash"), trashFiles(), trashInfo()})
        EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();
}

TEST(TrashPath, IsPercentEncodedBeyondTheUnreservedCharacters)
{
    // Letters, digits, "-", ".", "_", "~" and the slash pass through. Other characters are encoded
    // per UTF-8 byte, so "ü" turns into the two escapes %C3%BC.
    EXPECT_EQ(Trash::encodedPath(QStringLiteral("/a b/c-d_e.f~/ü%#?")), "/a%20b/c-d_e.f~/%C3%BC%25%23%3F");
}

TEST_F(TrashTest, ANameTakenInTheTrashGetsANumberAndNothingIsReplaced)
{
    // A file left in "files/" without its info file still holds its name.
    ASSERT_TRUE(QDir().mkpath(trashFiles()));
    writeNewFile(trashFiles() + QStringLiteral("/a.3.pdf"), "left behind");

    struct Case {
        QString name;
        QByteArray bytes;
        QString trashedAs;
    };
    // The order matters, as each move leaves a name taken for the next. The third "a.pdf" finds
    // "a.pdf" and "a.2.pdf" in use and "a.3.pdf" held by the leftover, so it becomes "a.4.pdf".
    // The number goes before the extension, but the leading dot of ".hidden" does not start one,
    // so there it goes at the end.
    const QList<Case> cases{
        {QStringLiteral("a.pdf"), "first", QStringLiteral("a.pdf")},
        {QStringLiteral("a.pdf"), "second", QStringLiteral("a.2.pdf")},
        {QStringLiteral("a.pdf"), "third", QStringLiteral("a.4.pdf")},
        {QStringLiteral("notes"), "no extension", QStringLiteral("notes")},
        {QStringLiteral("notes"), "no extension again", QStringLiteral("notes.2")},
        {QStringLiteral(".hidden"), "dot file", QStringLiteral(".hidden")},
        {QStringLiteral(".hidden"), "dot file again", QStringLiteral(".hidden.2")},
    };
    for (const Case& c : cases) {
        const auto moved = Trash::moveToTrash(file(c.name, c.bytes), environmentIn(data_));
        ASSERT_TRUE(moved.ok()) << c.trashedAs.toStdString();
        EXPECT_EQ(QFileInfo(*moved).fileName(), c.trashedAs);
        EXPECT_EQ(contentsOf(*moved), c.bytes);
        EXPECT_TRUE(QFileInfo::exists(trashInfo() + u'/' + c.trashedAs + QStringLiteral(".trashinfo")));
    }
    EXPECT_EQ(contentsOf(trashFiles() + QStringLiteral("/a.3.pdf")), "left behind");
    // Passing over a taken name must not leave an info file behind that would describe the
    // leftover.
    EXPECT_FALSE(QFileInfo::exists(trashInfo() + QStringLiteral("/a.3.pdf.trashinfo")));
}

TEST_F(TrashTest, AVeryLongNameIsShortenedSoItsInfoFileFits)
{
    const QString name = QString(240, u'x') + QStringLiteral(".pdf");
    const auto moved = Trash::moveToTrash(file(name, "long"), environmentIn(data_));
    ASSERT_TRUE(moved.ok());
    const QString trashed = QFileInfo(*moved).fileName();
    EXPECT_TRUE(trashed.endsWith(QStringLiteral(".pdf")));
    // The 10 is the length of ".trashinfo" and 255 the usual limit for a file name. That limit
    // counts bytes, so the encoded name is measured and not the QString.
    EXPECT_LE(QFile::encodeName(trashed).size() + 10, 255);
    EXPECT_TRUE(QFileInfo::exists(trashInfo() + u'/' + trashed + QStringLiteral(".trashinfo")));
}

TEST_F(TrashTest, ALinkIsMovedAsALinkAndWhatItNamesStays)
{
    const QString target = dir_.filePath(QStringLiteral("target.pdf"));
    writeNewFile(target, "the target");
    const QString link = folder_ + QStringLiteral("/link.pdf");
    ASSERT_TRUE(QFile::link(target, link));

    const auto moved = Trash::moveToTrash(link, environmentIn(data_));

    ASSERT_TRUE(moved.ok());
    // isSymLink() looks at the entry itself, so this fails if the target's contents were copied
    // into the trash in place of the link.
    EXPECT_TRUE(QFileInfo(*moved).isSymLink());
    EXPECT_EQ(contentsOf(target), "the target");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST_F(TrashTest, ATrashFolderThatIsALinkIsNotUsed)
{
    const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const QString& linked :
         {QStringLiteral("Trash"), QStringLiteral("Trash/files"), QStringLiteral("Trash/info")}) {
        // Each round starts from an empty data home so the link of the round before is gone. Then
        // only the parents of the linked name are made: for "Trash/files", "Trash" is a real
        // folder and just "files" is a link.
        QDir(data_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(data_ + u'/' + linked).path()));
        ASSERT_TRUE(QFile::link(elsewhere, data_ + u'/' + linked));
        const QString path = folder_ + QStringLiteral("/kept.pdf");
        // A refused move leaves the file in place, so it is written in the first round only.
        if (!QFileInfo::exists(path))
            writeNewFile(path, "kept");

        const auto moved = Trash::moveToTrash(path, environmentIn(data_));

        ASSERT_FALSE(moved.ok()) << linked.toStdString();
        EXPECT_EQ(moved.error().kind, Trash::Failure::Kind::noTrash) << linked.toStdString();
        EXPECT_EQ(contentsOf(path), "kept") << linked.toStdString();
        // Nothing may be written through the link, not even an info file made ahead of the move.
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << linked.toStdString();
    }
}

TEST_F(TrashTest, NothingThereIsNotFoundAndMakesNoInfoFile)
{
    const auto moved = Trash::moveToTrash(folder_ + QStringLiteral("/gone.pdf"), environmentIn(data_));
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().kind, Trash::Failure::Kind::notFound);
    // Holds both when "info" was created and left empty and when it was never created.
    EXPECT_TRUE(QDir(trashInfo()).isEmpty());
    EXPECT_FALSE(Trash::moveToTrash(QStringLiteral("relative.pdf"), environmentIn(data_)).ok());
}

TEST_F(TrashTest, TrashToolsListWhatWasMovedAndPutItBack)
{
    QString missing;
    if (!testsupport::haveTrashCli(&missing))
        GTEST_SKIP() << missing.toStdString();
    // The tools show the path recorded in the info file, which has the links in its folder
    // resolved.
    const QString folder = QFileInfo(folder_).canonicalFilePath();
    const QString one = file(QStringLiteral("Receipt one.pdf"), "one");
    const QString two = file(QStringLiteral("receipt-two.jpeg"), "two");
    // No clock is supplied here, unlike in environmentIn(), and the move must still succeed.
    ASSERT_TRUE(Trash::moveToTrash(one, Trash::Environment{data_, ::getuid(), {}}).ok());
    ASSERT_TRUE(Trash::moveToTrash(two, Trash::Environment{data_, ::getuid(), {}}).ok());

    const QString listed = testsupport::trashCli(QStringLiteral("trash-list"), data_);
    EXPECT_TRUE(listed.contains(folder + QStringLiteral("/Receipt one.pdf"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(folder + QStringLiteral("/receipt-two.jpeg"))) << listed.toStdString();

    // trash-restore offers what was trashed from the folder it runs in; the
    // first of the two goes back.
    const QString restoring = testsupport::trashCli(QStringLiteral("trash-restore"), data_, folder, "0\n");
    EXPECT_TRUE(restoring.contains(QStringLiteral("Receipt one.pdf")) ||
                restoring.contains(QStringLiteral("receipt-two.jpeg")))
        << restoring.toStdString();
    // Which of the two files the tool offers first is not assumed. Exactly one must be back, and
    // its bytes must be its own.
    const bool oneBack = QFileInfo::exists(one);
    EXPECT_NE(oneBack, QFileInfo::exists(two)) << "one file is put back";
    EXPECT_EQ(contentsOf(oneBack ? one : two), oneBack ? "one" : "two");
    const QString after = testsupport::trashCli(QStringLiteral("trash-list"), data_);
    // Each listed item takes one line, so a single line break means the restored file has left the
    // list and the other one remains.
    EXPECT_EQ(after.count(u'\n'), 1) << after.toStdString();
}

// Another file system: its top folder's trash, with paths relative to it.
TEST_F(TrashTest, AFileOnAnotherFileSystemGoesToThatFileSystemsTrash)
{
    const QString volume = dir_.filePath(QStringLiteral("volume"));
    ASSERT_TRUE(QDir().mkpath(volume));
    // The user check comes first, so mount() is not even tried without root. A mount that fails,
    // as it may in a container, skips the test too.
    if (::geteuid() != 0 || ::mount("tallyworth-test", QFile::encodeName(volume).constData(), "tmpfs", 0,
                                    "size=4m,mode=0755") != 0)
        GTEST_SKIP() << "a file system of its own needs root (mount tmpfs)";
    const QString uid = QString::number(::getuid());
    // Declared right after the mount so that every later exit unmounts, including a failed ASSERT,
    // which returns from the test. It runs before the fixture removes the temporary directory, and
    // MNT_DETACH lets it succeed even if something still has the volume open.
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{volume};
    ASSERT_TRUE(QDir().mkpath(volume + QStringLiteral("/Scanner/2026")));
    const QString path = volume + QStringLiteral("/Scanner/2026/scan.pdf");

    // No shared ".Trash": the person's own ".Trash-<uid>".
    writeNewFile(path, "on the volume");
    auto moved = Trash::moveToTrash(path, environmentIn(data_));
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(*moved, volume + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files/scan.pdf"));
    EXPECT_EQ(
        contentsOf(volume + QStringLiteral("/.Trash-") + uid + QStringLiteral("/info/scan.pdf.trashinfo")),
        "[Trash Info]\nPath=Scanner/2026/scan.pdf\nDeletionDate=2026-03-04T05:06:07\n");
    EXPECT_FALSE(QFileInfo::exists(data_ + QStringLiteral("/Trash/files/scan.pdf")));

    // A shared ".Trash" without the sticky bit is not trusted.
    ASSERT_TRUE(QDir().mkpath(volume + QStringLiteral("/.Trash")));
    ASSERT_EQ(::chmod(QFile::encodeName(volume + QStringLiteral("/.Trash")).constData(), 0777), 0);
    writeNewFile(path, "again");
    moved = Trash::moveToTrash(path, environmentIn(data_));
    ASSERT_TRUE(moved.ok());
    // The person's own folder is used again and still holds "scan.pdf" from the first move, hence
    // the number.
    EXPECT_EQ(*moved, volume + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files/scan.2.pdf"));

    // With the sticky bit it holds a folder per user.
    ASSERT_EQ(::chmod(QFile::encodeName(volume + QStringLiteral("/.Trash")).constData(), 01777), 0);
    writeNewFile(path, "shared");
    moved = Trash::moveToTrash(path, environmentIn(data_));
    ASSERT_TRUE(moved.ok());
    // This per-user folder is new and holds no "scan.pdf" yet, so the name needs no number
    // although ".Trash-<uid>" has two such files by now.
    EXPECT_EQ(*moved, volume + QStringLiteral("/.Trash/") + uid + QStringLiteral("/files/scan.pdf"));
    EXPECT_EQ(contentsOf(*moved), "shared");
}

} // namespace
} // namespace qb::desktop
