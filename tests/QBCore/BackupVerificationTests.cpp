#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Storage/LibraryBackup.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "StoreAssertions.h"
#include "StoreTest.h"

#include <sqlite3.h>

#include <functional>
#include <unistd.h>

namespace qb::core {
namespace {

namespace Backups = LibraryBackup;
using foundation::Date;
using foundation::Decimal;
using objectstore::ModelContext;
using testsupport::succeeded;

std::string outcome(const StorageResult<Backups::Counts>& result)
{
    if (!result.ok())
        return result.error().description().toStdString();
    return "receipts " + std::to_string(result->receiptCount) + ", files " +
           std::to_string(result->attachmentFileCount);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class BackupVerification : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // A receipt whose attachment keeps `file` as its bytes and `thumbnail`
    // as its thumbnail; values above 32 KB go to files of their own.
    void addReceipt(ModelContext& context, std::optional<QByteArray> file,
                    std::optional<QByteArray> thumbnail, bool deleted = false)
    {
        auto receipt = Receipt::make(Decimal(5), QStringLiteral("EUR"));
        context.insert(receipt);
        if (deleted)
            receipt->setDeletedAt(Date(100.0));
        if (!file && !thumbnail)
            return;
        auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("photo.jpg"));
        if (thumbnail)
            attachment->setThumbnail(*thumbnail);
        if (file)
            attachment->setBlob(AttachmentBlob::make(*file));
        receipt->setAttachments({attachment});
    }

    // Two external attachment files, one external thumbnail, one attachment
    // and one thumbnail kept in their rows, and a receipt in Recently Deleted.
    void fillLibrary()
    {
        ModelContext context(*container_);
        addReceipt(context, large('a'), large('b'));
        addReceipt(context, large('c'), QByteArray("small thumbnail"));
        addReceipt(context, QByteArray("small file"), std::nullopt);
        addReceipt(context, std::nullopt, std::nullopt, true);
        ASSERT_TRUE(succeeded(context.save()));
    }

    static QByteArray large(char fill) { return QByteArray(40 * 1024, fill); }

    // The file that holds the thumbnail or the attachment bytes.
    QString fileOf(const char* table, const char* column) const
    {
        return dataFolder() + u'/' +
               shell(QStringLiteral(
                         "SELECT CAST(substr(%1, 2) AS TEXT) FROM %2 WHERE substr(%1, 1, 1) = x'02' LIMIT 1")
                         .arg(QLatin1String(column), QLatin1String(table)));
    }
    QString thumbnailFile() const { return fileOf("ZRECEIPTATTACHMENT", "ZTHUMBNAIL"); }
    QString attachmentFile() const { return fileOf("ZATTACHMENTBLOB", "ZDATA"); }

    QString library() const { return dir_.path(); }
};

TEST_F(BackupVerification, countsReceiptsAndExternalFiles)
{
    fillLibrary();
    // Recently Deleted counts; values kept in their rows are no files.
    EXPECT_EQ(outcome(Backups::verify(library())), "receipts 4, files 3");
}

TEST_F(BackupVerification, emptyLibraryPasses)
{
    EXPECT_EQ(outcome(Backups::verify(library())), "receipts 0, files 0");
}

TEST_F(BackupVerification, missingFilesAreCounted)
{
    // Given a library whose attachment and thumbnail files are gone,
    fillLibrary();
    ASSERT_TRUE(QFile::remove(attachmentFile()));
    EXPECT_EQ(outcome(Backups::verify(library())), "missing attachment files: 1");
    ASSERT_TRUE(QFile::remove(thumbnailFile()));
    EXPECT_EQ(outcome(Backups::verify(library())), "missing attachment files: 2");
}

// What the store cannot read as a file counts as missing, though something
// is there under that name.
struct Unreadable {
    const char* what;
    std::function<void(const QString& file)> make;
};

class BackupVerificationOfUnreadable : public BackupVerification,
                                       public testing::WithParamInterface<Unreadable> {};

TEST_P(BackupVerificationOfUnreadable, countsAsMissing)
{
    fillLibrary();
    GetParam().make(thumbnailFile());
    EXPECT_EQ(outcome(Backups::verify(library())), "missing attachment files: 1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupVerificationOfUnreadable,
    testing::Values(Unreadable{"folder",
                               [](const QString& file) {
                                   ASSERT_TRUE(QFile::remove(file));
                                   ASSERT_TRUE(QDir().mkdir(file));
                               }},
                    Unreadable{"symbolicLink",
                               [](const QString& file) {
                                   ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".real")));
                                   ASSERT_TRUE(QFile::link(file + QStringLiteral(".real"), file));
                               }}),
    [](const testing::TestParamInfo<Unreadable>& info) { return std::string(info.param.what); });

TEST_F(BackupVerification, referenceOutsideTheDataFolderCountsAsMissing)
{
    // Given a row that names a file outside the data folder, which exists,
    fillLibrary();
    container_.reset();
    shell(QStringLiteral(
        "UPDATE ZRECEIPTATTACHMENT SET ZTHUMBNAIL = CAST(x'02' || '../../Library.store' AS BLOB) "
        "WHERE substr(ZTHUMBNAIL, 1, 1) = x'02'"));
    ASSERT_TRUE(QFile::exists(dataFolder() + QStringLiteral("/../../Library.store")));
    // then the store could not read it, and neither does the check.
    EXPECT_EQ(outcome(Backups::verify(library())), "missing attachment files: 1");
}

TEST_F(BackupVerification, folderWithoutStoreIsNotABackup)
{
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkpath(QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA")));
    EXPECT_EQ(outcome(Backups::verify(other.path())), "not a backup");
    EXPECT_EQ(outcome(Backups::verify(other.filePath(QStringLiteral("missing")))), "not a backup");
}

TEST_F(BackupVerification, foreignAndDamagedFilesAreTheDatabasesError)
{
    QTemporaryDir other;
    const QString store = other.filePath(QStringLiteral("Library.store"));

    // Not a database at all.
    QFile text(store);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    EXPECT_EQ(outcome(Backups::verify(other.path())), "sqlite: file is not a database");

    // A database without the library's tables.
    ASSERT_TRUE(QFile::remove(store));
    testsupport::sqliteShell(store, QStringLiteral("CREATE TABLE Other (x)"));
    EXPECT_EQ(outcome(Backups::verify(other.path())), "sqlite: no such table: ZRECEIPT");

    // A database whose pages were overwritten: it opens, but its check fails.
    ASSERT_TRUE(QFile::remove(store));
    testsupport::sqliteShell(
        store, QStringLiteral("PRAGMA page_size=4096; CREATE TABLE ZRECEIPT (x); "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                              "2000) INSERT INTO ZRECEIPT SELECT printf('%0200d', i) FROM n"));
    QFile damaged(store);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_TRUE(damaged.seek(4096 * 10));
    damaged.write(QByteArray(4096 * 3, '\x7f'));
    damaged.close();
    EXPECT_EQ(outcome(Backups::verify(other.path())), "sqlite: quick_check failed");
}

TEST_F(BackupVerification, checkingAClosedLibraryChangesNothingOnDisk)
{
    // Given a closed library, with its log folded into the store,
    fillLibrary();
    container_.reset();
    const QStringList before = entriesOf(library());
    ASSERT_FALSE(before.contains(QStringLiteral("Library.store-wal")));

    // when it is checked, no companion file appears.
    EXPECT_EQ(outcome(Backups::verify(library())), "receipts 4, files 3");
    EXPECT_EQ(entriesOf(library()), before);
}

TEST_F(BackupVerification, libraryInUseIsCheckedWithItsUnfoldedChanges)
{
    // Given a library open here, with a change that may still sit in the
    // write-ahead log,
    fillLibrary();
    ModelContext context(*container_);
    addReceipt(context, large('z'), std::nullopt);
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(outcome(Backups::verify(library())), "receipts 5, files 4");
}

TEST(BackupQueryTexts, answersTheFirstColumnOfEveryRowWithoutNulls)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE t (a, b); INSERT INTO t VALUES ('x', 1), (NULL, 2), (42, 3), ('ü', 4)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    const auto rows = Backups::queryTexts(db, QStringLiteral("SELECT a, b FROM t ORDER BY b"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(*rows, (QStringList{QStringLiteral("x"), QStringLiteral("42"), QStringLiteral("ü")}));

    const auto bad = Backups::queryTexts(db, QStringLiteral("SELECT x FROM nowhere"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().description(), QStringLiteral("sqlite: no such table: nowhere"));
    sqlite3_close(db);

    const auto closed = Backups::queryTexts(nullptr, QStringLiteral("SELECT 1"));
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().description(), QStringLiteral("sqlite: cannot open"));
}

} // namespace
} // namespace qb::core
