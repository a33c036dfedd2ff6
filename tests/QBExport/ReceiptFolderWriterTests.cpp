/*
 * Runs the receipt folder writer against a real temporary folder and checks what lies on disk
 * afterwards. The fixture puts receipts in a test store, saves them and calls sync with a target
 * folder and a manifest path. Tests then compare the outcome counts, the file tree, the CSV index
 * and the reloaded manifest. State passes from one run to the next only through the store, the
 * folder and the manifest, so many tests run once, change one of these and run again. Outcome
 * literals read in the order files, written, moved, removed, failed.
 */
#include "QBExport/Folder/ReceiptFolderIndex.h"
#include "QBExport/Folder/ReceiptFolderManifest.h"
#include "QBExport/Folder/ReceiptFolderWriter.h"

#include "Platform/Foundation/Uuid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AsNormalUser.h"
#include "ExportFixture.h"
#include "OutsideTools.h"

namespace qb::exporting {
namespace {

using ReceiptFolder::Manifest;
using Outcome = ReceiptFolderWriter::Outcome;

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened reads as empty, the same as an empty file. Comparing with non-empty
// bytes therefore also proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes missing parent folders and replaces old content. A failed ASSERT here leaves only this
// helper: the test is marked failed but carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Gives the file the modification date of `before` moved by `seconds`.
void shiftDate(const QString& path, const struct stat& before, int seconds)
{
    // utimensat takes the access time first and the modification time second. Only the second is
    // moved, and its nanoseconds are kept, so the shift is exact.
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Every file below `folder` with its bytes, relative paths as keys.
QMap<QString, QByteArray> tree(const QString& folder)
{
    // A QMap keeps its keys sorted, so keys() can be compared with a list written in sorted order.
    // Hidden files are included, so a leftover temporary file would show up; folders are not
    // listed, and links to folders are not followed.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

// Adds a target folder and a manifest path to the store fixture, both in a temporary directory
// that is deleted with the test object.
class ReceiptFolderWriterTest : public testing::ExportStoreTest {
protected:
    void SetUp() override
    {
        ExportStoreTest::SetUp();
        ASSERT_TRUE(outside_.isValid());
        // The target has to exist before a sync, since a missing one is reported as unreachable.
        // The manifest's parent folder is not made here: saving a manifest has to create it.
        copies_ = outside_.filePath(QStringLiteral("Copies"));
        QDir().mkpath(copies_);
        manifestPath_ = outside_.filePath(QStringLiteral("Support/Quillbin3/ReceiptFolder.json"));
    }

    // A receipt of 2025 with one PDF.
    std::shared_ptr<core::ReceiptAttachment> pdf(const char* merchant, const char* total, int day,
                                                 const QByteArray& bytes)
    {
        auto made = receipt(total, "USD", testing::noon(2025, 3, day), merchant);
        auto attachment = attach(*made, bytes, "com.adobe.pdf", 0);
        attachment->setSha256(sha(bytes));
        return attachment;
    }

    // Saves first, so changes a test has just made to its objects reach the store before the
    // writer reads it through the container. Each call builds a new writer, so nothing is
    // remembered in memory between runs. If sync fails, the test is marked failed and gets an
    // all-default Outcome instead of reading a missing value.
    Outcome run()
    {
        save();
        ReceiptFolderWriter writer(*container_);
        auto outcome = writer.sync(copies_, manifestPath_);
        EXPECT_TRUE(outcome.ok());
        return outcome.ok() ? *outcome : Outcome{};
    }

    QString copy(const char* relative) const { return copies_ + u'/' + QString::fromUtf8(relative); }

    QTemporaryDir outside_;
    QString copies_;
    QString manifestPath_;
};

TEST_F(ReceiptFolderWriterTest, FirstRunFillsTheFolderAndTheIndex)
{
    pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    // A slash in a merchant name would start a subfolder, so it has to become a hyphen. The second
    // attachment of the same receipt gets "-2" before its extension.
    auto twice = receipt("9.99", "USD", testing::noon(2024, 12, 31), "Hardware/Store");
    attach(*twice, "page one", "public.jpeg", 0);
    attach(*twice, "page two", "public.png", 1);
    auto empty = receipt("1", "USD", testing::noon(2025, 1, 2), "No Bytes");
    // Without a blob there is nothing to copy: this attachment counts as failed, yet its receipt
    // still gets a row in the index.
    attach(*empty, QByteArray(), "com.adobe.pdf", 0)->setBlob(nullptr);
    auto gone = pdf("Deleted", "3", 4, "%PDF-deleted");
    // A deletion date only marks the receipt. Its copy is still written, while its row is left out
    // of the index.
    gone->receipt()->setDeletedAt(foundation::Date::now());

    const Outcome outcome = run();
    // One copy for the cafe, two for the hardware store and one for the deleted receipt make 4;
    // the attachment without a blob is the 1 failure. The index is not counted, although it is the
    // fifth file on disk.
    EXPECT_EQ(outcome, (Outcome{4, 4, 0, 0, 1}));
    EXPECT_EQ(outcome.files, outcome.written);
    const auto files = tree(copies_);
    // In sorted order the hyphen comes before the full stop, so "9.99-2.png" precedes "9.99.jpeg"
    // although it is the second page.
    EXPECT_EQ(files.keys(), (QStringList{QStringLiteral("2024/2024-12-31_Hardware-Store_9.99-2.png"),
                                         QStringLiteral("2024/2024-12-31_Hardware-Store_9.99.jpeg"),
                                         QStringLiteral("2025/2025-03-04_Deleted_3.00.pdf"),
                                         QStringLiteral("2025/2025-03-12_Corner Cafe_54.20.pdf"),
                                         QStringLiteral("Receipts.csv")}));
    EXPECT_EQ(files.value(QStringLiteral("2025/2025-03-12_Corner Cafe_54.20.pdf")), "%PDF-cafe");

    const QString index = QString::fromUtf8(files.value(QStringLiteral("Receipts.csv")));
    EXPECT_EQ(index.count(QStringLiteral("\r\n")), 4) << "the header and the three live receipts";
    // The leading comma and the closing line end pin this down as the whole last field. The files
    // stand in page order here, not in the sorted order of the tree.
    EXPECT_TRUE(index.contains(
        u",2024/2024-12-31_Hardware-Store_9.99.jpeg; 2024/2024-12-31_Hardware-Store_9.99-2.png\r\n"));
    EXPECT_FALSE(index.contains(u"Deleted"));

    const Manifest manifest = Manifest::load(manifestPath_);
    EXPECT_EQ(manifest.folder, QDir::cleanPath(copies_));
    EXPECT_EQ(manifest.files.size(), 4);
    ASSERT_TRUE(manifest.index);
    EXPECT_EQ(manifest.index->path, QStringLiteral("Receipts.csv"));
    // Names with a leading dot are skipped unless QDir::Hidden is given; without it this check
    // would pass whatever was left behind.
    EXPECT_TRUE(QDir(copies_)
                    .entryList(QStringList{QStringLiteral(".quillbin-*")}, QDir::Hidden | QDir::Files)
                    .isEmpty());
}

// The first count stays 1 because it is the number of copies the folder holds, not the work done.
// The index time and the whole manifest are compared too, since the counts do not cover the index.
TEST_F(ReceiptFolderWriterTest, ARunWithNothingChangedTouchesNothing)
{
    pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    run();
    const QFileInfo before(copy("Receipts.csv"));
    const QDateTime indexTime = before.lastModified();
    const Manifest first = Manifest::load(manifestPath_);

    EXPECT_EQ(run(), (Outcome{1, 0, 0, 0, 0}));
    EXPECT_EQ(QFileInfo(copy("Receipts.csv")).lastModified(), indexTime);
    EXPECT_EQ(Manifest::load(manifestPath_), first);
}

// The file name is built from the merchant, so a rename changes the planned path. The copy counts
// as moved, not written, and the old name disappears. The index still matches what was recorded,
// so it keeps its name and gets no "(2)".
TEST_F(ReceiptFolderWriterTest, ANewMerchantMovesTheCopyAndTheIndexIsReplacedInPlace)
{
    auto attachment = pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    run();
    attachment->receipt()->setMerchantName(QStringLiteral("Corner Bakery"));
    EXPECT_EQ(run(), (Outcome{1, 0, 1, 0, 0}));
    EXPECT_EQ(tree(copies_).keys(), (QStringList{QStringLiteral("2025/2025-03-12_Corner Bakery_54.20.pdf"),
                                                 QStringLiteral("Receipts.csv")}));
    EXPECT_TRUE(readAll(copy("Receipts.csv")).contains("Corner Bakery"));
}

TEST_F(ReceiptFolderWriterTest, FilesThePersonChangedAreNeverTouched)
{
    pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    run();
    // The person edits the copy and opens and saves the index elsewhere.
    writeFile(copy("2025/2025-03-12_Corner Cafe_54.20.pdf"), "my annotated copy");
    writeFile(copy("Receipts.csv"), "my own sheet");

    // The edited copy no longer counts as the writer's own, so the attachment is written once more
    // beside it under a "(2)" name. The total stays 1, because the person's file is not among the
    // recorded copies.
    EXPECT_EQ(run(), (Outcome{1, 1, 0, 0, 0}));
    EXPECT_EQ(readAll(copy("2025/2025-03-12_Corner Cafe_54.20.pdf")), "my annotated copy");
    EXPECT_EQ(readAll(copy("2025/2025-03-12_Corner Cafe_54.20 (2).pdf")), "%PDF-cafe");
    EXPECT_EQ(readAll(copy("Receipts.csv")), "my own sheet");
    EXPECT_TRUE(readAll(copy("Receipts (2).csv")).contains("Corner Cafe"));
    EXPECT_EQ(Manifest::load(manifestPath_).index->path, QStringLiteral("Receipts (2).csv"));

    // The recorded "(2)" goes: it comes back as "(2)", never over theirs.
    QFile::remove(copy("Receipts (2).csv"));
    run();
    EXPECT_EQ(readAll(copy("Receipts.csv")), "my own sheet");
    EXPECT_TRUE(QFile::exists(copy("Receipts (2).csv")));
}

TEST_F(ReceiptFolderWriterTest, AFolderNamedLikeTheIndexPushesItOn)
{
    pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    // A folder takes the index's name, so the name is occupied by something that can be neither
    // compared nor replaced as a file.
    QDir().mkpath(copy("Receipts.csv"));
    EXPECT_EQ(run().failed, 0);
    EXPECT_TRUE(QFileInfo(copy("Receipts.csv")).isDir());
    EXPECT_TRUE(QFileInfo(copy("Receipts (2).csv")).isFile());
}

TEST_F(ReceiptFolderWriterTest, AnIndexWithTheRightBytesIsTakenOver)
{
    pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    run();
    const QByteArray bytes = readAll(copy("Receipts.csv"));
    // With the manifest gone, nothing on record says who wrote these files. Only their content can
    // show that they are already right, so no second copy and no "Receipts (2).csv" may appear.
    QFile::remove(manifestPath_);
    QFile::remove(copy("Receipts.csv"));
    writeFile(copy("Receipts.csv"), bytes);
    // The copy itself is adopted: same bytes as the attachment.
    EXPECT_EQ(run(), (Outcome{1, 0, 0, 0, 0}));
    EXPECT_FALSE(QFile::exists(copy("Receipts (2).csv")));
    EXPECT_EQ(Manifest::load(manifestPath_).index->path, QStringLiteral("Receipts.csv"));
}

TEST_F(ReceiptFolderWriterTest, EditedAttachmentsAreWrittenAgainUnlessThePersonChangedTheCopy)
{
    auto mine = pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    auto theirs = pdf("Bakery", "3", 13, "%PDF-bakery");
    run();
    mine->blob()->setData(QByteArray("%PDF-cafe, marked up"));
    theirs->blob()->setData(QByteArray("%PDF-bakery, marked up"));
    // The person changed their copy's bytes, not its size, and its date
    // moved by exactly one second.
    const QString theirCopy = copy("2025/2025-03-13_Bakery_3.00.pdf");
    // The dates are read before the rewrite, because writing sets a new modification time.
    // Shifting from the saved value afterwards leaves the file exactly one second from its earlier
    // date.
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(theirCopy).constData(), &info), 0);
    // As long as the "%PDF-bakery" it replaces, 11 bytes, so the size alone cannot reveal the
    // change.
    writeFile(theirCopy, "%PDF-BAKERY");
    shiftDate(theirCopy, info, 1);
    // The edits are noted in the manifest file, which the next run reads and then clears. It needs
    // the ids, not the objects.
    ReceiptFolder::markEdited({mine->id(), theirs->id()}, manifestPath_);

    const Outcome outcome = run();
    // Both attachments are written: the cafe's over its untouched copy, the bakery's beside the
    // person's version as "(2)".
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(readAll(copy("2025/2025-03-12_Corner Cafe_54.20.pdf")), "%PDF-cafe, marked up");
    EXPECT_EQ(readAll(theirCopy), "%PDF-BAKERY");
    EXPECT_EQ(readAll(copy("2025/2025-03-13_Bakery_3.00 (2).pdf")), "%PDF-bakery, marked up");
    EXPECT_TRUE(Manifest::load(manifestPath_).edited.isEmpty());
}

TEST_F(ReceiptFolderWriterTest, CopiesOfReceiptsDeletedForGoodGo)
{
    auto attachment = pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    pdf("Bakery", "3", 13, "%PDF-bakery");
    run();
    // The id is taken while the attachment still exists, because the manifest needs it after the
    // receipt has been deleted.
    const QUuid id = attachment->id();
    context().deleteObject(attachment->receipt());
    ReceiptFolder::markPurged({id}, manifestPath_);
    // The bakery's copy stays as the 1 file and the purged one is the 1 removal. A receipt that
    // merely has a deletion date keeps its copy, as the first test shows.
    EXPECT_EQ(run(), (Outcome{1, 0, 0, 1, 0}));
    EXPECT_FALSE(QFile::exists(copy("2025/2025-03-12_Corner Cafe_54.20.pdf")));
    EXPECT_TRUE(Manifest::load(manifestPath_).purged.isEmpty());
}

TEST_F(ReceiptFolderWriterTest, ADateShiftAloneCopiesNothingAgain)
{
    pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    run();
    // As a drive that keeps local times shows them after a time-zone change.
    const QString path = copy("2025/2025-03-12_Corner Cafe_54.20.pdf");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // An hour's shift with the same bytes must not pass for a person's edit. In the edited
    // attachments test a single second comes with different bytes, and there the file must be
    // kept.
    shiftDate(path, info, 3600);
    EXPECT_EQ(run(), (Outcome{1, 0, 0, 0, 0}));
    EXPECT_FALSE(QFile::exists(copy("2025/2025-03-12_Corner Cafe_54.20 (2).pdf")));
}

TEST_F(ReceiptFolderWriterTest, ATamperedManifestAndALinkedYearFolderChangeNothingOutside)
{
    auto attachment = pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    const QString victim = outside_.filePath(QStringLiteral("victim"));
    writeFile(victim + QStringLiteral("/precious.pdf"), "precious");
    writeFile(victim + QStringLiteral("/2025-03-12_Corner Cafe_54.20.pdf"), "also precious");
    // The year folder is a link to a folder outside.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(copy("2025")).constData()),
              0);
    // The manifest claims outside files as copies, purged.
    const auto precious = QFileInfo(victim + QStringLiteral("/precious.pdf"));
    // The folder is spelled as a run records it, in its cleaned form.
    Manifest tampered(QDir::cleanPath(copies_));
    const QUuid other = foundation::uuid::make();
    // The path climbs out of the target folder, while size and date match the real file. Only the
    // path itself can give a reason to leave it alone when the purge is carried out.
    tampered.files.insert(other, Manifest::Entry{QStringLiteral("../victim/precious.pdf"),
                                                 precious.size(),
                                                 foundation::Date::fromDateTime(precious.lastModified()),
                                                 {}});
    // 13 is the length of "also precious", the file reached under this name through the linked
    // year folder, so the recorded size fits it.
    tampered.files.insert(attachment->id(),
                          Manifest::Entry{QStringLiteral("2025/2025-03-12_Corner Cafe_54.20.pdf"),
                                          13,
                                          foundation::Date::fromDateTime(precious.lastModified()),
                                          {}});
    tampered.purged = {other};
    tampered.index = Manifest::Entry{QStringLiteral("../victim/precious.pdf"),
                                     precious.size(),
                                     foundation::Date::fromDateTime(precious.lastModified()),
                                     {}};
    ASSERT_TRUE(Manifest::save(tampered, manifestPath_));
    // Taken after the setup and before the run, so that any file added, changed or removed in the
    // outside folder shows as a difference.
    const auto before = tree(victim);

    const Outcome outcome = run();
    EXPECT_EQ(tree(victim), before);
    EXPECT_EQ(outcome.written, 0);
    EXPECT_GE(outcome.failed, 1) << "the copy cannot be written through the link";
    // The recorded index path pointed outside, yet the index has to land under its usual name in
    // the target folder.
    EXPECT_TRUE(QFileInfo(copy("Receipts.csv")).isFile());
}

TEST_F(ReceiptFolderWriterTest, CopiesAndFoldersFollowThePersonsUmask)
{
    if (testsupport::rerunAsNormalUser())
        return;
    // The umask belongs to the whole process, so it is put back straight after the run. With 022,
    // files asked for as 0666 become 0644 and folders asked for as 0777 become 0755.
    const mode_t old = ::umask(022);
    pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    run();
    ::umask(old);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(copy("2025/2025-03-12_Corner Cafe_54.20.pdf")).constData(), &info), 0);
    // The mask 07777 also covers the set-id and sticky bits, so none of those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    ASSERT_EQ(::stat(QFile::encodeName(copy("2025")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(copy("Receipts.csv")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(QFile::encodeName(manifestPath_).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the manifest is the person's alone";
}

TEST_F(ReceiptFolderWriterTest, AFolderThatIsGoneFailsAsUnreachable)
{
    pdf("Corner Cafe", "54.2", 12, "%PDF-cafe");
    save();
    QDir(copies_).removeRecursively();
    // Calls sync directly, because run() expects success. A failed sync must not leave a manifest
    // behind either.
    ReceiptFolderWriter writer(*container_);
    const auto outcome = writer.sync(copies_, manifestPath_);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), ReceiptFolderWriter::Failure::unreachable);
    EXPECT_FALSE(QFile::exists(manifestPath_));
}

TEST_F(ReceiptFolderWriterTest, FilesKeptOutsideTheRowsAreCopiedWholeFromTheStore)
{
    // Above what the store keeps in a row, of a size no buffer divides.
    QByteArray scan(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The bytes vary along the file, so a block that is lost or cut short shows up when the copy
    // is compared.
    for (qsizetype i = 0; i < scan.size(); ++i)
        scan[i] = static_cast<char>((i * 7919) >> 3);
    pdf("Scanned", "10", 3, scan);
    pdf("Small", "11", 4, "%PDF-small");
    auto lost = pdf("Lost", "12", 5, QByteArray(100 * 1024, 'l'));
    save();
    // The file of one is gone from the store: that copy fails, the rest go.
    const QStringList before = QDir(dataFolder()).entryList(QDir::Files);
    // Only the scan and the 100 KiB attachment have files of their own; the small one stays in its
    // row. The size then tells which of the two files to remove.
    ASSERT_EQ(before.size(), 2);
    for (const QString& name : before)
        if (QFileInfo(dataFolder() + u'/' + name).size() == 100 * 1024)
            ASSERT_TRUE(QFile::remove(dataFolder() + u'/' + name));

    EXPECT_EQ(run(), (Outcome{2, 2, 0, 0, 1}));
    EXPECT_EQ(readAll(copy("2025/2025-03-03_Scanned_10.00.pdf")), scan);
    EXPECT_EQ(readAll(copy("2025/2025-03-04_Small_11.00.pdf")), "%PDF-small");
    EXPECT_FALSE(QFileInfo::exists(copy("2025/2025-03-05_Lost_12.00.pdf")));
    // A copy that failed must not be recorded, or the manifest would claim a file that is not
    // there.
    EXPECT_FALSE(Manifest::load(manifestPath_).files.contains(lost->id()));
    EXPECT_TRUE(QDir(copy("2025"))
                    .entryList(QStringList{QStringLiteral(".quillbin-*")}, QDir::Hidden | QDir::Files)
                    .isEmpty());
}

TEST_F(ReceiptFolderWriterTest, TheManifestIsSavedEveryFiftyActions)
{
    std::shared_ptr<core::ReceiptAttachment> fiftieth;
    for (int i = 0; i < 120; ++i) {
        // Named apart and in order, so the plan's order is this one.
        auto made = receipt("1", "USD", testing::noon(2025, 1, 1),
                            QStringLiteral("Shop %1").arg(i, 3, 10, QChar(u'0')).toUtf8().constData());
        auto attachment = attach(*made, QByteArray::number(i), "com.adobe.pdf", 0);
        // Index 49 is the fiftieth action, the very one after which the first save falls due.
        if (i == 49)
            fiftieth = attachment;
    }
    for (const bool withBytes : {true, false}) {
        SCOPED_TRACE(withBytes);
        // The second pass starts from an empty folder without a manifest, so all 120 attachments
        // are planned again, this time with one that has no bytes.
        if (!withBytes) {
            QFile::remove(manifestPath_);
            QDir(copies_).removeRecursively();
            QDir().mkpath(copies_);
            fiftieth->blob()->setData(std::nullopt);
        }
        save();
        QList<qsizetype> saves;
        QList<qsizetype> counts;
        ReceiptFolderWriter writer(*container_);
        // The callback reads the manifest back from disk, which shows that it has really been
        // saved at that point and how many copies it holds.
        writer.setSavedDuringRun([&](qsizetype action) {
            saves.append(action);
            counts.append(Manifest::load(manifestPath_).files.size());
        });
        const auto outcome = writer.sync(copies_, manifestPath_);
        ASSERT_TRUE(outcome.ok());
        if (withBytes) {
            EXPECT_EQ(*outcome, (Outcome{120, 120, 0, 0, 0}));
            // Actions are numbered from 0, so 49 and 99 are the fiftieth and the hundredth. The
            // last 20 copies reach the manifest with the save at the end of the run, checked below
            // the branches.
            EXPECT_EQ(saves, (QList<qsizetype>{49, 99}));
            EXPECT_EQ(counts, (QList<qsizetype>{50, 100}));
        } else {
            // A write skipped for want of bytes ends its turn without a save.
            EXPECT_EQ(*outcome, (Outcome{119, 119, 0, 0, 1}));
            // Action 49 has no bytes, so the save due there is passed over. By action 99 a hundred
            // turns are done with one failure, which leaves 99 copies recorded.
            EXPECT_EQ(saves, (QList<qsizetype>{99}));
            EXPECT_EQ(counts, (QList<qsizetype>{99}));
        }
        EXPECT_EQ(Manifest::load(manifestPath_).files.size(), outcome->files);
    }
}

// Writes are copied by threads of their own, well ahead of the moves between
// them: every copy still ends whole at its planned path, recorded as it lies.
TEST_F(ReceiptFolderWriterTest, ManyWritesWithMovesBetweenEndWholeAndRecordedAsTheyLie)
{
    // The expected content by attachment id, the key the manifest uses too, so each copy can be
    // checked wherever it ended up.
    QHash<QUuid, QByteArray> bytes;
    const auto add = [&](int i, const char* kind) {
        // Now and then one kept outside the rows, copied from the store's file.
        const QByteArray content = QByteArray(kind) + QByteArray::number(i).repeated(i % 40 == 0 ? 9000 : 3);
        auto made = receipt("1", "USD", testing::noon(2025, 1, 1 + i % 28),
                            QStringLiteral("Shop %1 %2")
                                .arg(i, 3, 10, QChar(u'0'))
                                .arg(QLatin1String(kind))
                                .toUtf8()
                                .constData());
        auto attachment = attach(*made, content, "com.adobe.pdf", 0);
        bytes.insert(attachment->id(), content);
        return attachment;
    };
    std::vector<std::shared_ptr<core::ReceiptAttachment>> first;
    for (int i = 0; i < 300; ++i)
        first.push_back(add(i, "a"));
    EXPECT_EQ(run(), (Outcome{300, 300, 0, 0, 0}));

    // Every third of the 300 gets a new name, which makes 100 moves spread among the writes.
    for (int i = 0; i < 300; i += 3)
        first[std::size_t(i)]->receipt()->setMerchantName(
            QStringLiteral("Shop %1 m").arg(i, 3, 10, QChar(u'0')));
    for (int i = 0; i < 150; ++i) {
        auto attachment = add(i, "n");
        if (i == 77) {
            attachment->blob()->setData(std::nullopt);
            bytes.remove(attachment->id());
        }
    }
    // 300 old copies and 149 new ones make 449. One of the 150 additions has no bytes and is the
    // failure.
    EXPECT_EQ(run(), (Outcome{449, 149, 100, 0, 1}));

    const Manifest manifest = Manifest::load(manifestPath_);
    ASSERT_EQ(manifest.files.size(), 449);
    QStringList paths;
    for (auto it = manifest.files.cbegin(); it != manifest.files.cend(); ++it) {
        SCOPED_TRACE(it->path.toStdString());
        const QFileInfo info(copy(it->path.toUtf8().constData()));
        EXPECT_EQ(readAll(info.filePath()), bytes.value(it.key()));
        EXPECT_EQ(info.size(), it->size);
        // QDateTime counts in whole milliseconds, so the two dates are compared within that step
        // instead of for equality.
        EXPECT_LT(
            std::abs(foundation::Date::fromDateTime(info.lastModified()).timeIntervalSinceReferenceDate() -
                     it->modified.timeIntervalSinceReferenceDate()),
            0.001);
        paths.append(it->path);
    }
    QStringList onDisk = tree(copies_).keys();
    // The index has its own entry in the manifest, outside the list of copies, so it is taken out
    // before the comparison. The paths were gathered in id order and need sorting to match the
    // tree.
    onDisk.removeAll(QStringLiteral("Receipts.csv"));
    paths.sort();
    EXPECT_EQ(onDisk, paths);
}

TEST_F(ReceiptFolderWriterTest, TheIndexReadsBackInPythonAndLibreOffice)
{
    // The comma and the quotes force the CSV field to be quoted with its quotes doubled. In the
    // file name the comma and the first quote become hyphens, and the closing quote leaves
    // nothing.
    pdf("Café, \"Müller\"", "12.5", 12, "%PDF-cafe");
    // A spreadsheet would take a leading equals sign for a formula; the index puts an apostrophe
    // in front so that it stays text.
    auto second = pdf("=cmd", "3", 13, "%PDF-two");
    second->receipt()->setNotes(QStringLiteral("line one\nline two"));
    run();
    const QString index = copy("Receipts.csv");
    // Opening with newline='' leaves line ends to the csv module, so the line break inside the
    // notes survives. The encoding utf-8-sig drops a byte order mark if there is one.
    const auto python = testing::runPython(QStringLiteral(R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
print(len(rows), len(rows[0]), rows[0][-1])
print(rows[1][2], '|', rows[1][7], '|', rows[1][-1])
print(rows[2][2], '|', repr(rows[2][20]))
)"),
                                           {index});
    ASSERT_EQ(python.exitCode, 0) << python.errors.toStdString();
    EXPECT_EQ(python.output,
              QStringLiteral("3 34 Files\n"
                             "Café, \"Müller\" | 12.50 | 2025/2025-03-12_Café- -Müller_12.50.pdf\n"
                             "'=cmd | 'line one\\nline two'\n"));

    const QString out = outside_.filePath(QStringLiteral("office"));
    // A profile folder of its own keeps the conversion apart from any LibreOffice settings of the
    // user. The filter options fix separator, quote and character set, so nothing is left to
    // detection.
    const auto converted = testing::runTool(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + outside_.filePath(QStringLiteral("profile")),
         QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44,34,76,1"),
         QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), out, index},
        "libreoffice-calc-nogui", 180'000);
    ASSERT_EQ(converted.exitCode, 0) << converted.errors.toStdString();
    const auto office = testing::runPython(QStringLiteral(R"(
import openpyxl, sys
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = list(ws.iter_rows(values_only=True))
print(len(rows), rows[0][33], rows[1][2], rows[2][2])
)"),
                                           {out + QStringLiteral("/Receipts.xlsx")});
    ASSERT_EQ(office.exitCode, 0) << office.errors.toStdString();
    // Three rows show that the line break in the notes did not split a record. The merchant
    // arrives as text with its apostrophe, not as the result of a formula.
    EXPECT_EQ(office.output, QStringLiteral("3 Files Café, \"Müller\" '=cmd\n"));
}

} // namespace
} // namespace qb::exporting
