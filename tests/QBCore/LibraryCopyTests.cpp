// A copy of a library becomes a new library file, with everything or with
// its setup only; a setup-only copy holds nothing of any receipt, neither
// rows nor files nor index entries. A copy that fails leaves nothing behind.
// Receipts are counted straight from the store file.

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Storage/LibraryCopy.h"
#include "QBCore/Storage/LibraryLocation.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/ObjectStore/ExternalStorage.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "SqliteShell.h"
#include "StoreAssertions.h"

#include <cmath>

namespace qb::core {
namespace {

using foundation::Date;
using LibraryBackup::BackupError;
using LibraryFile::CopyContents;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using testsupport::dec;
using testsupport::sqliteShell;
using testsupport::succeeded;

// Text only the receipts hold, to look for in a copy's bytes.
const QString receiptWords = QStringLiteral("Zanzibarquokka");

// QFile creates the file but not its folders, so callers make the parent with mkpath first. Old
// content is cut off by WriteOnly, and the bytes are flushed when `file` goes out of scope. A
// failed ASSERT returns from this helper, not from the calling test, and it needs a void function
// to do so.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that can't be opened reads as empty, the same as an empty one, so a comparison with
// non-empty expected bytes fails instead of crashing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder below `folder`, as "relative/path size", sorted.
QStringList tree(const QString& folder)
{
    QStringList out;
    // Hidden matters here: the support folder's name starts with a dot and would otherwise be left
    // out on Unix, with everything in it.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Folders get a slash and no size, since a folder's own size depends on the file system.
        // With its 14 bytes, the original made by makeSource() is listed as "Originals/old.pdf
        // 14".
        out << QDir(folder).relativeFilePath(info.filePath()) +
                   (info.isDir() ? QStringLiteral("/") : QStringLiteral(" %1").arg(info.size()));
    }
    // QDirIterator promises no order, so two listings of the same folder can be compared only once
    // sorted.
    out.sort();
    return out;
}

// The tree without SQLite's companion files, which reading a closed store may
// leave beside it.
QStringList dataTree(const QString& folder)
{
    QStringList out = tree(folder);
    // Entries look like "name size", so the space at the end of each prefix ends the file name.
    // Both match at the top of the library only; "Library.store" itself stays in the list.
    out.removeIf([](const QString& entry) {
        return entry.startsWith(QStringLiteral("Library.store-shm ")) ||
               entry.startsWith(QStringLiteral("Library.store-wal "));
    });
    return out;
}

// Names of the files kept outside the store, sorted by QDir's default order so that lists of two
// libraries compare directly. A missing folder gives an empty list, and subfolders are not listed,
// which the test with files moved aside relies on.
QStringList externalFiles(const QString& library)
{
    return QDir(library + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA")).entryList(QDir::Files);
}

// A fetch that fails is reported and gives -1, which equals no real count, so the caller's own
// comparison fails too.
template <typename Model>
qint64 count(ModelContext& context)
{
    auto counted = context.fetchCount(FetchDescriptor::of<Model>());
    EXPECT_TRUE(counted.ok());
    return counted.ok() ? *counted : -1;
}

// The tests get a fresh temporary folder each. A test builds a source with makeSource() or by
// hand, closes it if it needs the files at rest, copies it to `target_` and inspects the result on
// disk or through a container.
class LibraryCopyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        source_ = dir_.filePath(QStringLiteral("Source"));
        // "Copies" does not exist yet, so a successful copy has to make the parent folder as well,
        // and a refused one can be checked for having made nothing at all.
        target_ = dir_.filePath(QStringLiteral("Copies/Copy.tallyworth"));
    }

    // A library with setup (two categories, a merchant, a tag, a custom field,
    // two books) and three receipts, each with a file kept outside the store
    // and a custom value; the third in Recently Deleted. Plus "Originals".
    // The container stays open until closeSource().
    void makeSource()
    {
        auto opened = LibraryStore::openContainer(source_, std::nullopt);
        ASSERT_TRUE(opened.ok()) << opened.error().description().toStdString();
        // Held by the fixture and not by a local, so that the store is still open when
        // makeSource() returns.
        container_ = std::move(opened).value();
        ModelContext context(*container_);
        context.insert(LibrarySettings::make(RegionProfile::unitedStates));
        auto food =
            ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        context.insert(food);
        context.insert(ReceiptCategory::make(QStringLiteral("Travel"), QStringLiteral("tag"),
                                             QStringLiteral("#8E8E93")));
        auto merchant = Merchant::make(QStringLiteral("Bakery"));
        merchant->setDefaultCategory(food);
        context.insert(merchant);
        auto tag = ReceiptTag::make(QStringLiteral("Work"));
        context.insert(tag);
        auto field = CustomField::make(QStringLiteral("Project"), CustomFieldKind::text);
        context.insert(field);
        auto book = Book::make(QStringLiteral("2024"), 2024);
        context.insert(book);
        context.insert(Book::make(QStringLiteral("2025"), 2025));
        // The values follow the index so that a mixed-up receipt shows. Receipt 1, for example, is
        // "Bakery 1" with a total of 11, a blob of 'b' bytes and a thumbnail of 'o' bytes.
        for (int i = 0; i < 3; ++i) {
            auto receipt = Receipt::make(dec(QByteArray::number(10 + i).constData()), QStringLiteral("USD"));
            receipt->setMerchantName(QStringLiteral("Bakery %1").arg(i));
            receipt->setNotes(receiptWords + QStringLiteral(" note %1").arg(i));
            receipt->setRecognizedText(receiptWords + QStringLiteral(" recognised till text"));
            receipt->setCategory(food);
            receipt->setMerchant(merchant);
            receipt->setBook(book);
            receipt->setTags({tag});
            // This one keeps its row but is left out by receiptCount(): three rows, a count of 2.
            if (i == 2)
                receipt->setDeletedAt(Date(760000000));
            context.insert(receipt);
            auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"),
                                                      QStringLiteral("till-%1.pdf").arg(i));
            context.insert(attachment);
            // Larger than what the store keeps inside a row: a file each.
            attachment->setBlob(AttachmentBlob::make(QByteArray(40 * 1024, char('a' + i))));
            attachment->setThumbnail(QByteArray(40 * 1024, char('n' + i)));
            attachment->setReceipt(receipt);
            auto value = CustomFieldValue::make();
            context.insert(value);
            value->setField(field);
            value->setText(receiptWords);
            value->setReceipt(receipt);
        }
        ASSERT_TRUE(succeeded(context.save()));
        // Three receipts with a blob and a thumbnail each make six files. Were the data kept
        // inside the rows, the tests on external files would have nothing to check.
        ASSERT_EQ(externalFiles(source_).size(), 6);
        ASSERT_TRUE(QDir().mkpath(source_ + QStringLiteral("/Originals")));
        writeFile(source_ + QStringLiteral("/Originals/old.pdf"), "original bytes");
    }

    // Lets go of the container so that the source's files come to rest. Tests that compare the
    // source's tree or bytes before and after call this before taking the first listing; contexts
    // made on the container must be gone by then.
    void closeSource() { container_.reset(); }

    // Declared before `container_` and so destroyed after it: the store is closed before its
    // folder is deleted.
    QTemporaryDir dir_;
    QString source_;
    QString target_;
    std::unique_ptr<ModelContainer> container_;
};

// Checks the returned description first, then the files as they lie on disk, and last the content
// through a container opened on the copy.
TEST_F(LibraryCopyTest, everythingIsCopiedFromAnOpenLibraryAsANewLibraryFile)
{
    // The source stays open, its last save still in its write-ahead log.
    makeSource();
    const QStringList sourceFiles = externalFiles(source_);
    // Rounded down because the copy's creation time holds whole seconds. A copy made at 100.7 is
    // stamped 100, which would look earlier than an unrounded start of 100.6.
    const double before = std::floor(Date::now().timeIntervalSinceReferenceDate());

    const auto copy = LibraryFile::saveCopy(source_, target_, QStringLiteral("Copy"),
                                            CopyContents::everything(), QStringLiteral("3.1 (412)"));

    ASSERT_TRUE(copy.ok()) << copy.error().description().toStdString();
    EXPECT_EQ(copy->formatVersion, 1);
    EXPECT_EQ(copy->name, QStringLiteral("Copy"));
    EXPECT_EQ(copy->lastWrittenBy, QStringLiteral("3.1 (412)"));
    EXPECT_FALSE(copy->libraryID.isNull());
    EXPECT_GE(copy->createdAt.timeIntervalSinceReferenceDate(), before);
    EXPECT_EQ(copy->createdAt.timeIntervalSinceReferenceDate(),
              std::floor(copy->createdAt.timeIntervalSinceReferenceDate()));
    const auto checked = LibraryFile::checkLibrary(target_);
    ASSERT_TRUE(checked.ok());
    // The description read back from the new library must equal the one saveCopy returned, so
    // nothing may be lost or rounded in writing it.
    EXPECT_TRUE(*checked == *copy);
    // The names must stay the same, not just the number of files, because the copied store finds
    // its external files by name.
    EXPECT_EQ(externalFiles(target_), sourceFiles);
    EXPECT_EQ(readFile(target_ + QStringLiteral("/Originals/old.pdf")), QByteArray("original bytes"));
    EXPECT_EQ(sqliteShell(target_ + QStringLiteral("/Library.store"), QStringLiteral("PRAGMA quick_check")),
              QStringLiteral("ok"));
    // Three receipts were copied, and the one in Recently Deleted does not count. The fetch below
    // still finds all three.
    EXPECT_EQ(LibraryFile::receiptCount(target_), 2);

    // A second copy gets an identity of its own.
    const QString second = dir_.filePath(QStringLiteral("Copies/Second.tallyworth"));
    const auto again = LibraryFile::saveCopy(source_, second, QStringLiteral("Second"),
                                             CopyContents::everything(), QStringLiteral("3.1 (412)"));
    ASSERT_TRUE(again.ok());
    EXPECT_NE(again->libraryID, copy->libraryID);

    // With the source closed, what follows is read from the copy alone.
    closeSource();
    auto opened = LibraryStore::openContainer(target_, std::nullopt);
    ASSERT_TRUE(opened.ok()) << opened.error().description().toStdString();
    ModelContext context(**opened);
    // Sorted by merchant name, the positions match the loop index in makeSource(): "Bakery 0",
    // "Bakery 1", "Bakery 2".
    auto receipts = context.fetch<Receipt>(FetchDescriptor::of<Receipt>(
        std::nullopt, {objectstore::SortDescriptor{QStringLiteral("merchantName"), true}}));
    ASSERT_TRUE(receipts.ok());
    ASSERT_EQ(receipts->size(), 3);
    EXPECT_EQ(receipts->at(1)->merchantName(), QStringLiteral("Bakery 1"));
    EXPECT_EQ(receipts->at(1)->total(), dec("11"));
    ASSERT_EQ(receipts->at(1)->attachments().size(), 1);
    ASSERT_NE(receipts->at(1)->attachments().front()->blob(), nullptr);
    // Read through the relationship, this shows that the copied row leads to its own external file
    // with the right bytes: 'a' + 1 is 'b'.
    EXPECT_EQ(receipts->at(1)->attachments().front()->blob()->data(), QByteArray(40 * 1024, 'b'));
    EXPECT_TRUE(receipts->at(2)->deletedAt().has_value());
}

// `name` becomes the last part of the test's name, so it must be unique and made of letters,
// digits and underscores, as GoogleTest demands.
struct SetupCase {
    const char* name;
    bool keepBooks;
};

class SetupOnlyCopy : public LibraryCopyTest, public testing::WithParamInterface<SetupCase> {};

// Looks for receipts in the copy at three levels: as rows and files, as leftover bytes in the
// store file, and through the opened library, where the setup must still be complete. The source
// is compared before and after.
TEST_P(SetupOnlyCopy, keepsTheSetupAndNothingOfAnyReceipt)
{
    makeSource();
    {
        // Enough text that deleting it frees whole pages of the file.
        ModelContext context(*container_);
        // Each text is 14 letters repeated 200 times, 2,800 bytes, so the hundred receipts add
        // about 280,000 bytes to the store.
        for (int i = 0; i < 100; ++i) {
            auto receipt = Receipt::make(dec("1"), QStringLiteral("USD"));
            receipt->setRecognizedText(receiptWords.repeated(200));
            context.insert(receipt);
        }
        ASSERT_TRUE(succeeded(context.save()));
    }
    // The listing, bytes and names below are taken from a closed library, so a later difference
    // can only come from the copying. The context above ends with its block, before its container
    // goes.
    closeSource();
    const QStringList sourceTree = dataTree(source_);
    const QByteArray sourceStore = readFile(source_ + QStringLiteral("/Library.store"));
    const QStringList receiptFiles = externalFiles(source_);

    const auto copy =
        LibraryFile::saveCopy(source_, target_, QStringLiteral("Setup"),
                              CopyContents::setupOnly(GetParam().keepBooks), QStringLiteral("3.1 (412)"));

    ASSERT_TRUE(copy.ok()) << copy.error().description().toStdString();
    EXPECT_TRUE(LibraryFile::checkLibrary(target_).ok());
    const QString store = target_ + QStringLiteral("/Library.store");
    // No rows of receipts, their files or their values, Recently Deleted included.
    EXPECT_EQ(sqliteShell(store, QStringLiteral("SELECT (SELECT COUNT(*) FROM ZRECEIPT) || ' ' || "
                                                "(SELECT COUNT(*) FROM ZRECEIPTATTACHMENT) || ' ' || "
                                                "(SELECT COUNT(*) FROM ZATTACHMENTBLOB) || ' ' || "
                                                "(SELECT COUNT(*) FROM ZCUSTOMFIELDVALUE)")),
              QStringLiteral("0 0 0 0"));
    // First the source's files by name, then the whole folder, which also catches a receipt file
    // copied under another name.
    for (const QString& file : receiptFiles)
        EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA/") + file));
    EXPECT_TRUE(externalFiles(target_).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/Originals")));
    // A sound file in rollback-journal mode, with nothing of the receipts left
    // in its free pages or its search index.
    EXPECT_EQ(sqliteShell(store, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    // Write-ahead logging is recorded in the database file itself, so a new connection would
    // answer "wal" if the copy had been left in that mode.
    EXPECT_EQ(sqliteShell(store, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    // SQLite puts the pages of deleted rows on a free list, where their old content can stay
    // readable. An empty list means no such page is left.
    EXPECT_EQ(sqliteShell(store, QStringLiteral("PRAGMA freelist_count")), QStringLiteral("0"));
    // Scans the raw bytes, which also covers unused space inside pages still in use; the free list
    // says nothing about that.
    EXPECT_FALSE(readFile(store).contains(receiptWords.toUtf8()));
    // The index may hold text in pieces, so the search above for the whole word could miss it;
    // "quo" is a three-letter piece of that word. The cast makes instr compare bytes with bytes,
    // as the blocks are binary.
    EXPECT_EQ(sqliteShell(store, QStringLiteral("SELECT COUNT(*) FROM Z_SEARCHRECEIPT_data "
                                                "WHERE instr(block, CAST('quo' AS BLOB)) > 0")),
              QStringLiteral("0"));
    EXPECT_EQ(LibraryFile::receiptCount(target_), 0);

    // Opened only after the checks on the raw file, because opening a library may change its
    // journal mode and pages.
    auto opened = LibraryStore::openContainer(target_, std::nullopt);
    ASSERT_TRUE(opened.ok()) << opened.error().description().toStdString();
    {
        ModelContext context(**opened);
        EXPECT_EQ(count<ReceiptCategory>(context), 2);
        EXPECT_EQ(count<Merchant>(context), 1);
        EXPECT_EQ(count<ReceiptTag>(context), 1);
        EXPECT_EQ(count<CustomField>(context), 1);
        EXPECT_EQ(count<LibrarySettings>(context), 1);
        auto merchants = context.fetch<Merchant>(FetchDescriptor::of<Merchant>());
        ASSERT_TRUE(merchants.ok());
        ASSERT_EQ(merchants->size(), 1);
        // A link between two kept records has to survive the removal of the receipts that pointed
        // at both.
        ASSERT_NE(merchants->front()->defaultCategory(), nullptr);
        EXPECT_EQ(merchants->front()->defaultCategory()->name(), QStringLiteral("Food"));
        auto books = context.fetch<Book>(FetchDescriptor::of<Book>());
        ASSERT_TRUE(books.ok());
        EXPECT_EQ(books->size(), GetParam().keepBooks ? 2 : 0);
        // All the receipts from makeSource() belonged to the 2024 book, so a kept book must come
        // out empty. Without books the loop has nothing to visit.
        for (const auto& book : std::as_const(*books))
            EXPECT_TRUE(book->receipts().isEmpty());
    }
    // The arrow reaches the unique_ptr inside the result, so this closes the copy's container. The
    // context above had to end first, hence its block.
    opened->reset();
    // The source is as it was.
    EXPECT_EQ(dataTree(source_), sourceTree);
    // The listing shows names and sizes only; comparing bytes also catches a change that leaves
    // the size alone.
    EXPECT_EQ(readFile(source_ + QStringLiteral("/Library.store")), sourceStore);
    // 3 receipts from makeSource() and 100 added here, less the one in Recently Deleted.
    EXPECT_EQ(LibraryFile::receiptCount(source_), 102);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupOnlyCopy,
                         testing::Values(SetupCase{"withoutBooks", false}, SetupCase{"withBooks", true}),
                         [](const testing::TestParamInfo<SetupCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CopyContentsEquality, comparesCaseAndPayload)
{
    EXPECT_TRUE(CopyContents::setupOnly(true) == CopyContents::setupOnly(true));
    EXPECT_FALSE(CopyContents::setupOnly(true) == CopyContents::setupOnly(false));
    // Keeping no books must not make a setup-only copy equal to a full one: the case counts as
    // well as the flag.
    EXPECT_FALSE(CopyContents::setupOnly(false) == CopyContents::everything());
    EXPECT_TRUE(CopyContents::everything() == CopyContents::everything());
}

// Tries both kinds of taken target, a file and a folder with something in it. Each must be refused
// with the file-exists error for that very path.
TEST_F(LibraryCopyTest, aTakenTargetIsRefusedAndNothingIsTouched)
{
    makeSource();
    closeSource();
    // The full tree and not dataTree(): a refused copy may not leave even SQLite's companion files
    // beside the source.
    const QStringList sourceTree = tree(source_);
    const QString file = dir_.filePath(QStringLiteral("File.tallyworth"));
    writeFile(file, "someone's file");
    const QString folder = dir_.filePath(QStringLiteral("Folder.tallyworth"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Inside")));

    for (const QString& target : {file, folder}) {
        const auto copy = LibraryFile::saveCopy(source_, target, QStringLiteral("Copy"),
                                                CopyContents::everything(), QStringLiteral("3.1 (412)"));
        ASSERT_FALSE(copy.ok());
        ASSERT_NE(copy.error().fileSystem(), nullptr);
        EXPECT_TRUE(*copy.error().fileSystem() == *LibraryFile::fileExistsError(target).fileSystem());
    }
    EXPECT_EQ(readFile(file), QByteArray("someone's file"));
    EXPECT_EQ(tree(folder), QStringList{QStringLiteral("Inside/")});
    EXPECT_EQ(tree(source_), sourceTree);
}

// The support folder alone does not make a library; without Library.store the copy is refused.
TEST_F(LibraryCopyTest, aSourceWithoutAStoreIsNoLibraryAndNothingIsMade)
{
    ASSERT_TRUE(QDir().mkpath(source_ + QStringLiteral("/.Library_SUPPORT")));

    const auto copy = LibraryFile::saveCopy(source_, target_, QStringLiteral("Copy"),
                                            CopyContents::everything(), QStringLiteral("3.1 (412)"));

    ASSERT_FALSE(copy.ok());
    ASSERT_NE(copy.error().backup(), nullptr);
    EXPECT_TRUE(*copy.error().backup() == BackupError::of(BackupError::Case::noLibrary));
    // Looks at the parent and not just the target, since a copy that got further would have made
    // "Copies" first.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("Copies"))));
}

TEST_F(LibraryCopyTest, aSourceWithoutExternalDataOrOriginalsIsCopiedWithoutThem)
{
    {
        auto opened = LibraryStore::openContainer(source_, std::nullopt);
        ASSERT_TRUE(opened.ok());
        ModelContext context(**opened);
        // Without an attachment this receipt has no external file, so removing the support folder
        // below loses nothing the store refers to. The block closes the store before that.
        context.insert(Receipt::make(dec("5"), QStringLiteral("EUR")));
        ASSERT_TRUE(succeeded(context.save()));
    }
    QDir(source_ + QStringLiteral("/.Library_SUPPORT")).removeRecursively();

    const auto copy = LibraryFile::saveCopy(source_, target_, QStringLiteral("Copy"),
                                            CopyContents::everything(), QStringLiteral("3.1 (412)"));

    ASSERT_TRUE(copy.ok()) << copy.error().description().toStdString();
    // The sizes are taken from the copy itself, so what this pins down is the exact set of
    // entries: no support folder, no "Originals" and no companion files of SQLite.
    EXPECT_EQ(
        tree(target_),
        (QStringList{
            QStringLiteral("Info.plist %1").arg(QFileInfo(target_ + QStringLiteral("/Info.plist")).size()),
            QStringLiteral("Library.store %1")
                .arg(QFileInfo(target_ + QStringLiteral("/Library.store")).size())}));
    EXPECT_EQ(LibraryFile::receiptCount(target_), 1);
}

// The copy is setup-only, which would drop the receipts' files anyway, yet a file missing from the
// source still makes it fail. One of six is removed, so the reported count is 1.
TEST_F(LibraryCopyTest, aCopyMissingAnExternalFileIsRemovedAndTheCountReported)
{
    makeSource();
    closeSource();
    const QStringList files = externalFiles(source_);
    ASSERT_TRUE(QFile::remove(source_ + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA/") + files.front()));

    const auto copy = LibraryFile::saveCopy(source_, target_, QStringLiteral("Copy"),
                                            CopyContents::setupOnly(false), QStringLiteral("3.1 (412)"));

    ASSERT_FALSE(copy.ok());
    ASSERT_NE(copy.error().backup(), nullptr) << copy.error().description().toStdString();
    EXPECT_TRUE(*copy.error().backup() == BackupError::missingAttachmentFiles(1));
    EXPECT_FALSE(QFileInfo::exists(target_));
}

TEST_F(LibraryCopyTest, aFileTheStoreNamesThatWasMovedAsideIsInTheCopy)
{
    // Given a library one of whose files is only among those moved aside
    // while removals are held (as a copy of the store taken before its
    // record was deleted still names it),
    makeSource();
    const objectstore::ExternalStorage storage(source_ + QStringLiteral("/Library.store"));
    // Kept in a variable that lasts to the end of the test, past the copying.
    auto hold = storage.holdRemovals();
    ASSERT_TRUE(hold.ok());
    // Listed before the move, so it holds all six names; the copy is compared with this list and
    // not with what is left in the source's folder.
    const QStringList files = externalFiles(source_);
    ASSERT_TRUE(QDir().mkpath(storage.pendingRemovalDirectory()));
    ASSERT_TRUE(QFile::rename(storage.directory() + u'/' + files.front(),
                              storage.pendingRemovalDirectory() + u'/' + files.front()));

    // when the library is copied,
    const auto copy = LibraryFile::saveCopy(source_, target_, QStringLiteral("Copy"),
                                            CopyContents::everything(), QStringLiteral("3.1 (412)"));

    // then the copy has every file where its store looks for it.
    ASSERT_TRUE(copy.ok()) << copy.error().description().toStdString();
    EXPECT_EQ(externalFiles(target_), files);
    // externalFiles() passes over folders, so the one for files moved aside needs a check of its
    // own: its file was put back in place, not copied along with the folder.
    EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/.Library_SUPPORT/_EXTERNAL_DATA/") +
                                   objectstore::ExternalStorage::pendingRemovalFolderName()));
}

TEST_F(LibraryCopyTest, aStoreThatCannotBeCopiedLeavesNoTarget)
{
    ASSERT_TRUE(QDir().mkpath(source_));
    // The file exists, so this is not the missing-library case, but its bytes lack the header of
    // an SQLite database. The error therefore comes from SQLite.
    writeFile(source_ + QStringLiteral("/Library.store"), QByteArray(8192, 'z'));

    const auto copy = LibraryFile::saveCopy(source_, target_, QStringLiteral("Copy"),
                                            CopyContents::everything(), QStringLiteral("3.1 (412)"));

    ASSERT_FALSE(copy.ok());
    ASSERT_NE(copy.error().backup(), nullptr) << copy.error().description().toStdString();
    // Only the kind is compared, as the details of the error come from SQLite.
    EXPECT_EQ(copy.error().backup()->kind, BackupError::Case::sqlite);
    EXPECT_FALSE(QFileInfo::exists(target_));
}

// Covers an open library, a closed one, a missing one and a damaged one. The last two count as 0
// and report no error, so a caller can't tell them from an empty library by the number.
TEST_F(LibraryCopyTest, receiptsAreCountedWithoutThoseInRecentlyDeleted)
{
    makeSource();
    // Open elsewhere, the last save still in the write-ahead log.
    EXPECT_EQ(LibraryFile::receiptCount(source_), 2);
    closeSource();
    // Taken after closing and with companion files included, so that a log or shared-memory file
    // left by the count below would show.
    const QStringList closed = tree(source_);

    EXPECT_EQ(LibraryFile::receiptCount(source_), 2);

    EXPECT_EQ(tree(source_), closed); // no companion files left behind
    EXPECT_EQ(LibraryFile::receiptCount(dir_.filePath(QStringLiteral("Missing"))), 0);
    // Opening a missing database can create it in SQLite; counting must not bring a library into
    // being.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("Missing"))));
    const QString damaged = dir_.filePath(QStringLiteral("Damaged"));
    ASSERT_TRUE(QDir().mkpath(damaged));
    writeFile(damaged + QStringLiteral("/Library.store"), QByteArray(8192, 'z'));
    EXPECT_EQ(LibraryFile::receiptCount(damaged), 0);
}

} // namespace
} // namespace qb::core
