// Copying receipts between two real library stores: values, files (bytes
// kept whole, large ones stored outside the row), custom values, vocabulary
// matched by name or made, legacy identifiers, refund links, kept originals
// and the report of what was made.

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldKind.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/ExtractionState.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Transfer/LibraryTransfer.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <algorithm>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using testsupport::dec;
using testsupport::succeeded;

// Passed to copyReceipts as the moment of copying. The tests expect it back as createdAt of copied
// attachments and modifiedAt of copied custom values, so it must differ from the dates set on
// source objects, such as 700000100.0 and 1.0.
const Date now(760000000.0);

// Gives the digest as lower-case hex. attach stores it on the attachment, and the tests compare
// contents through it, so a mismatch prints two short strings instead of hundreds of kilobytes.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Bytes that differ from file to file.
QByteArray fileBytes(qsizetype size, char seed)
{
    // Leaving the memory uninitialised is fine only because the loop below writes every index.
    QByteArray bytes(size, Qt::Uninitialized);
    // The i / 251 term keeps the pattern from repeating every 256 bytes. With seed 'a' (97), byte
    // 256 is 97 + 7936 + 1 = 8034, which narrows to 98 ('b'), where i * 31 alone would give 'a'
    // again. Lost or swapped blocks therefore change the digest.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 31 + i / 251);
    return bytes;
}

// Builds an attachment with its blob in `context` and ties it to the receipt. Passing nullopt as
// `data` leaves both the digest and the blob unset, which stands for a file whose bytes are
// absent, not for one of zero length.
std::shared_ptr<ReceiptAttachment> attach(ModelContext& context, const std::shared_ptr<Receipt>& receipt,
                                          const QString& name, qint64 sortOrder,
                                          const std::optional<QByteArray>& data)
{
    // The type identifier is the same whatever the file name, so "first.jpg" carries the PDF one
    // too.
    auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), name);
    attachment->setSortOrder(sortOrder);
    if (data)
        attachment->setSha256(sha256(*data));
    context.insert(attachment);
    if (data) {
        auto blob = AttachmentBlob::make(data);
        context.insert(blob);
        attachment->setBlob(blob);
    }
    // The caller saves; until then the attachment and its link exist only in the context.
    attachment->setReceipt(receipt);
    return attachment;
}

// Counts regular files at any depth. A folder that does not exist gives 0, and hidden files are
// left out because QDir::Hidden is not asked for; the starting folder itself may be hidden.
qsizetype filesUnder(const QString& folder)
{
    qsizetype count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// Fixture with two separate stores: the base class supplies container_, used as the source, and
// SetUp opens a second one as the target. A test fills source_, and target_ where it needs
// existing objects, calls transfer, then checks the result through copyOf and targetAll, which
// read the target store and not the objects in memory.
class LibraryTransferTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // The base SetUp has to run first, since source_ is built on its container_. A failed ASSERT
    // here makes GoogleTest skip the test body, so no test runs with a null context.
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(targetDir_.isValid());
        auto opened = ModelContainer::open(targetStorePath(), SchemaV4::schema());
        // The streamed text is evaluated only when the check fails, so error() is not called on a
        // successful result.
        ASSERT_TRUE(opened.ok()) << opened.error().description().toStdString();
        targetContainer_ = std::move(opened).value();
        source_ = std::make_unique<ModelContext>(*container_);
        target_ = std::make_unique<ModelContext>(*targetContainer_);
    }

    QString targetStorePath() const { return targetDir_.filePath(QStringLiteral("Library.store")); }
    // Lies beside the store and shares its base name, "Library". Changing the file name in
    // targetStorePath means changing this one as well, or filesUnder would count in the wrong
    // place.
    QString targetDataFolder() const { return targetDir_.filePath(QStringLiteral(".Library_SUPPORT")); }

    // `object` inserted into the source context.
    template <typename Model>
    std::shared_ptr<Model> add(std::shared_ptr<Model> object)
    {
        // The same pointer is returned, so an insert can sit inside a setter call, as in
        // setBook(add(Book::make(...))).
        source_->insert(object);
        return object;
    }

    // Tests that do not care about the amount take the default total; the currency is EUR
    // throughout.
    std::shared_ptr<Receipt> sourceReceipt(const char* total = "10.00")
    {
        auto receipt = Receipt::make(dec(total), QStringLiteral("EUR"));
        source_->insert(receipt);
        return receipt;
    }

    // Saves the source and hands its receipts, read through a fresh context,
    // to the transfer in the given order; the target is saved afterwards.
    LibraryTransfer::Report transfer(const QList<std::shared_ptr<Receipt>>& receipts,
                                     const std::shared_ptr<Book>& book = nullptr,
                                     const std::optional<LibraryTransfer::OriginalsFolders>& originals = {})
    {
        // The save has to come first, because the reader below is another context on the same
        // store and looks the receipts up by identifier. The checks in this helper are EXPECT and
        // not ASSERT, since ASSERT can only be used in functions returning void.
        EXPECT_TRUE(succeeded(source_->save()));
        ModelContext reader(*container_);
        QList<std::shared_ptr<Receipt>> fresh;
        // One fetch per identifier keeps the caller's order, which a single fetch without sorting
        // would not promise. Tests rely on it when they pair report.copied[i] with the i-th
        // receipt they passed.
        for (const auto& receipt : receipts) {
            auto found =
                reader.fetch<Receipt>(FetchDescriptor::of<Receipt>(Receipt::idPredicate(receipt->id())));
            EXPECT_TRUE(found.ok() && found->size() == 1);
            if (found.ok() && !found->isEmpty())
                fresh.append(found->first());
        }
        // The receipts belong to `reader`, while a given `book` has to belong to target_, the
        // context in which the copies are made.
        auto report = LibraryTransfer::copyReceipts(fresh, *target_, book, originals, now);
        EXPECT_TRUE(report.ok());
        // Without this save the fresh contexts of copyOf and targetAll would not find the copies.
        EXPECT_TRUE(succeeded(target_->save()));
        // The source is only read.
        EXPECT_FALSE(reader.hasChanges());
        // A failed transfer yields an empty report, so tests that assert the size of `copied` stop
        // there instead of indexing into nothing.
        return report.ok() ? *report : LibraryTransfer::Report{};
    }

    // The target's copy of `id`, read back through a fresh context kept by
    // the fixture.
    std::shared_ptr<Receipt> copyOf(const QUuid& id)
    {
        // A new context per call means the values come from the store, not from objects still held
        // by target_. The vector owns the contexts through unique_ptr, so this reference stays
        // valid when later calls make the vector grow.
        auto& reader = *readers_.emplace_back(std::make_unique<ModelContext>(*targetContainer_));
        auto found = reader.fetch<Receipt>(FetchDescriptor::of<Receipt>(Receipt::idPredicate(id)));
        EXPECT_TRUE(found.ok() && found->size() == 1);
        // Null comes with a recorded failure when the identifier is unknown or the fetch fails.
        return found.ok() && !found->isEmpty() ? found->first() : nullptr;
    }

    // The fetch names no sort order, so callers count the result, search it or check each element;
    // none may rely on positions.
    template <typename Model>
    QList<std::shared_ptr<Model>> targetAll()
    {
        auto& reader = *readers_.emplace_back(std::make_unique<ModelContext>(*targetContainer_));
        auto all = reader.fetch<Model>(FetchDescriptor::of<Model>());
        EXPECT_TRUE(all.ok());
        return all.ok() ? *all : QList<std::shared_ptr<Model>>{};
    }

    // Keeps the list's order, so a caller reading a relationship without a fixed order sorts the
    // names itself before comparing.
    template <typename Model>
    static QStringList names(const QList<std::shared_ptr<Model>>& list)
    {
        QStringList result;
        for (const auto& each : list)
            result.append(each->name());
        return result;
    }

    // Members are destroyed from the last to the first: read-back contexts, then target_ and
    // source_, then the target container, and the temporary folder at the end. Moving the folder
    // or the container below the contexts would remove the store while it is still in use.
    QTemporaryDir targetDir_;
    std::unique_ptr<ModelContainer> targetContainer_;
    std::unique_ptr<ModelContext> source_;
    std::unique_ptr<ModelContext> target_;
    // Contexts of read-backs, kept while their objects are in use.
    std::vector<std::unique_ptr<ModelContext>> readers_;
};

// Sets a distinct value on many fields of one receipt with three attachments and reads each back
// from the target. A receipt field added to the model needs a setter and a check here to be
// covered.
TEST_F(LibraryTransferTest, CopiesValuesAndEveryFileByteForByte)
{
    auto receipt = sourceReceipt("123.45");
    receipt->setMerchantName(QStringLiteral("Bäckerei Müller"));
    receipt->setDocumentNumber(QStringLiteral("INV-7"));
    receipt->setPurchaseDate(Date(700000000.0));
    receipt->setCreatedAt(Date(700000100.0));
    receipt->setNotes(QStringLiteral("Lunch"));
    receipt->setTaxRate(dec("24"));
    receipt->setTipAmount(dec("2.50"));
    receipt->setPaymentMethodRaw(QStringLiteral("card"));
    receipt->setCardLastFour(QStringLiteral("4242"));
    receipt->setIsBusiness(true);
    receipt->setReimbursementRaw(QStringLiteral("pending"));
    receipt->setRecognizedText(QStringLiteral("BAECKEREI 123,45"));
    receipt->setReviewStateRaw(1);
    receipt->setBillPeriod(QStringLiteral("2023-03"));
    receipt->setImportedAt(Date(700000200.0));
    receipt->setExtractionData(QByteArray("{\"v\":1}"));
    receipt->setContentHash(QStringLiteral("abc"));
    receipt->setReturnStateRaw(QStringLiteral("toReturn"));
    receipt->setReturnBy(Date(700100000.0));
    receipt->setPaidAt(Date(700000300.0));
    // 300 * 1024 is 307200 bytes, meant to be kept outside the row, against 900 bytes for the
    // small file, so both ways of storing are exercised.
    const QByteArray large = fileBytes(300 * 1024, 'a');
    const QByteArray small = fileBytes(900, 'b');
    // Attached in the other order: the copies follow `sortOrder`.
    auto second = attach(*source_, receipt, QStringLiteral("scan.pdf"), 2, large);
    // Display edits are set on this attachment alone; they have to arrive on the copy along with
    // the unchanged bytes.
    second->setThumbnail(QByteArray("thumb"));
    second->setRotationQuarterTurns(1);
    second->setCropX(0.25);
    attach(*source_, receipt, QStringLiteral("first.jpg"), 1, small);
    // An attachment without bytes still has to be copied, as an attachment without a blob.
    attach(*source_, receipt, QStringLiteral("empty.pdf"), 3, std::nullopt);

    const LibraryTransfer::Report report = transfer({receipt});
    ASSERT_EQ(report.copied.size(), 1);
    // A copy is a new object with its own identifier; report.copied holds these new identifiers,
    // and copyOf looks them up.
    EXPECT_NE(report.copied.first(), receipt->id());

    const auto copy = copyOf(report.copied.first());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->total(), dec("123.45"));
    EXPECT_EQ(copy->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(copy->merchantName(), QStringLiteral("Bäckerei Müller"));
    EXPECT_EQ(copy->documentNumber(), QStringLiteral("INV-7"));
    EXPECT_EQ(copy->purchaseDate(), Date(700000000.0));
    EXPECT_EQ(copy->createdAt(), Date(700000100.0));
    EXPECT_EQ(copy->notes(), QStringLiteral("Lunch"));
    EXPECT_EQ(copy->taxRate(), dec("24"));
    EXPECT_EQ(copy->tipAmount(), dec("2.50"));
    EXPECT_EQ(copy->paymentMethodRaw(), QStringLiteral("card"));
    EXPECT_EQ(copy->cardLastFour(), QStringLiteral("4242"));
    EXPECT_TRUE(copy->isBusiness());
    EXPECT_EQ(copy->reimbursementRaw(), QStringLiteral("pending"));
    EXPECT_EQ(copy->recognizedText(), QStringLiteral("BAECKEREI 123,45"));
    EXPECT_EQ(copy->reviewStateRaw(), 1);
    EXPECT_EQ(copy->billPeriod(), QStringLiteral("2023-03"));
    EXPECT_EQ(copy->importedAt(), Date(700000200.0));
    EXPECT_EQ(copy->extractionData(), QByteArray("{\"v\":1}"));
    EXPECT_EQ(copy->contentHash(), QStringLiteral("abc"));
    EXPECT_EQ(copy->returnStateRaw(), QStringLiteral("toReturn"));
    EXPECT_EQ(copy->returnBy(), Date(700100000.0));
    EXPECT_EQ(copy->paidAt(), Date(700000300.0));
    // What the source leaves unset stays unset: no category or book is invented for a receipt that
    // has none.
    EXPECT_FALSE(copy->deletedAt());
    EXPECT_FALSE(copy->category());
    EXPECT_FALSE(copy->book());

    // The relationship's own order is not relied on. Sorting by sortOrder puts first.jpg (1),
    // scan.pdf (2) and empty.pdf (3) at indexes 0, 1 and 2, which the checks below use.
    QList<std::shared_ptr<ReceiptAttachment>> attachments = copy->attachments();
    std::sort(attachments.begin(), attachments.end(),
              [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_EQ(attachments[0]->originalFilename(), QStringLiteral("first.jpg"));
    EXPECT_EQ(attachments[1]->originalFilename(), QStringLiteral("scan.pdf"));
    EXPECT_EQ(attachments[2]->originalFilename(), QStringLiteral("empty.pdf"));
    for (const auto& attachment : attachments) {
        // Attachments are stamped with the time of copying, unlike the receipt itself, which keeps
        // its createdAt of 700000100.0.
        EXPECT_EQ(attachment->createdAt(), now);
        EXPECT_NE(attachment->id(), second->id());
    }
    // Asserted before the blobs are dereferenced. In the next lines value_or turns missing data
    // into the digest of an empty array, which fails the comparison instead of crashing.
    ASSERT_TRUE(attachments[0]->blob() && attachments[1]->blob());
    EXPECT_EQ(sha256(attachments[0]->blob()->data().value_or(QByteArray())), sha256(small));
    EXPECT_EQ(sha256(attachments[1]->blob()->data().value_or(QByteArray())), sha256(large));
    EXPECT_EQ(attachments[1]->sha256(), sha256(large));
    EXPECT_EQ(attachments[1]->thumbnail(), QByteArray("thumb"));
    EXPECT_EQ(attachments[1]->rotationQuarterTurns(), 1);
    EXPECT_EQ(attachments[1]->cropX(), 0.25);
    EXPECT_FALSE(attachments[2]->blob());
    // The large file lives in the target's own store, outside the row.
    EXPECT_GE(filesUnder(targetDataFolder()), 1);

    // The source still holds exactly its receipt and its three files.
    ModelContext sourceAgain(*container_);
    EXPECT_EQ(*sourceAgain.fetchCount(FetchDescriptor::of<Receipt>()), 1);
    EXPECT_EQ(*sourceAgain.fetchCount(FetchDescriptor::of<ReceiptAttachment>()), 3);
}

TEST_F(LibraryTransferTest, EmptyListChangesNothing)
{
    // Calls copyReceipts directly, because the transfer helper saves target_ and would hide any
    // pending change that hasChanges is meant to reveal.
    auto report = LibraryTransfer::copyReceipts({}, *target_, nullptr, std::nullopt, now);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(*report, LibraryTransfer::Report{});
    EXPECT_FALSE(target_->hasChanges());
}

// Covers how names in the source find their counterpart in the target. A matched object is used as
// it stands, an unmatched one is made once per call with the source's details, and a made
// category, book or folder is placed after those already there.
TEST_F(LibraryTransferTest, VocabularyIsMatchedByNameKeyOrMadeInOrder)
{
    // The target's own vocabulary.
    auto groceries =
        ReceiptCategory::make(QStringLiteral("Groceries"), QStringLiteral("cart"), QStringLiteral("#00FF00"));
    // Together with Cafe's 2 this makes 4 the highest category order, so the first category made
    // gets 5.
    groceries->setSortOrder(4);
    auto cafe =
        ReceiptCategory::make(QStringLiteral("Cafe"), QStringLiteral("cup"), QStringLiteral("#111111"));
    cafe->setSortOrder(2);
    cafe->setIsArchived(true);
    auto year = Book::make(QStringLiteral("2024"), 2024);
    year->setSortOrder(7);
    auto work = ReceiptTag::make(QStringLiteral("WORK"));
    auto plain = Folder::make(QStringLiteral("Trips"));
    // The smart folder below has 10, yet the folder made later gets 4: only plain folders count
    // when the next order is worked out.
    plain->setSortOrder(3);
    auto smart = Folder::make(QStringLiteral("Smart"));
    smart->setFilterData(QByteArray("{}"));
    smart->setSortOrder(10);
    auto shop = Merchant::make(QStringLiteral("Shop"));
    // The objects have different types, so the list is spelled out with their common base class; a
    // plain braced list could not deduce one type.
    for (const std::shared_ptr<objectstore::PersistentModel>& each :
         std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{groceries, cafe, year, work,
                                                                              plain, smart, shop})
        target_->insert(each);
    ASSERT_TRUE(succeeded(target_->save()));

    // The source's, partly under the same keys.
    auto sGroceries =
        add(ReceiptCategory::make(QStringLiteral("groceries  "), QStringLiteral("x"), QStringLiteral("#1")));
    // Differs from the target's "Cafe" only by the accent, and that one is archived; neither
    // prevents the match.
    auto sCafe =
        add(ReceiptCategory::make(QStringLiteral("Café"), QStringLiteral("x"), QStringLiteral("#2")));
    auto sFood =
        add(ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork"), QStringLiteral("#3")));
    sFood->setTaxLineRaw(QStringLiteral("meals"));
    sFood->setDeductiblePercent(dec("50"));
    // Shares its key with "Food" but has another symbol and colour. The receipt holding "Food"
    // comes earlier in the list, so its look is the one kept.
    auto sFoodLower =
        add(ReceiptCategory::make(QStringLiteral("food"), QStringLiteral("x"), QStringLiteral("#4")));
    // The leading space is trimmed before matching, so this finds the target's "2024" and makes no
    // book.
    auto sYear = add(Book::make(QStringLiteral(" 2024"), 2024));
    auto sTravel = add(Book::make(QStringLiteral("Travel"), std::nullopt));
    sTravel->setOwnerName(QStringLiteral("Ann"));
    auto sWork = add(ReceiptTag::make(QStringLiteral("work")));
    auto sHome = add(ReceiptTag::make(QStringLiteral("Home")));
    sHome->setColorHex(QStringLiteral("#ABCDEF"));
    auto sTrips = add(Folder::make(QStringLiteral("trips")));
    // A plain folder whose only namesake in the target is a smart one, so it cannot be matched and
    // has to be made.
    auto sSmartNamed = add(Folder::make(QStringLiteral("Smart")));
    auto sSourceSmart = add(Folder::make(QStringLiteral("Saved")));
    // Filter data makes this a smart folder of the source. Such a folder is neither matched nor
    // made: the first receipt has three folders and its copy two.
    sSourceSmart->setFilterData(QByteArray("{}"));
    auto sShop = add(Merchant::make(QStringLiteral("SHOP")));
    auto sNew = add(Merchant::make(QStringLiteral("New Place")));
    sNew->setTaxID(QStringLiteral("EL123"));
    // Pinning is not carried over to a made merchant, while the tax number set above is.
    sNew->setIsPinned(true);

    auto first = sourceReceipt();
    auto second = sourceReceipt();
    auto third = sourceReceipt();
    first->setCategory(sGroceries);
    first->setBook(sYear);
    first->setMerchant(sShop);
    first->setTags({sWork, sHome});
    first->setFolders({sTrips, sSourceSmart, sSmartNamed});
    second->setCategory(sFood);
    second->setBook(sTravel);
    second->setMerchant(sNew);
    second->setTags({sHome});
    third->setCategory(sFoodLower);
    third->setBook(sTravel);
    auto fourth = sourceReceipt();
    fourth->setCategory(sCafe);

    // The order of this list matters: the second receipt causes "Food" and "Travel" to be made,
    // and the third has to find them.
    const LibraryTransfer::Report report = transfer({first, second, third, fourth});
    ASSERT_EQ(report.copied.size(), 4);
    // Each made name is listed once, even when several receipts use it. The merchant "New Place"
    // is made as well, but appears in none of the lists checked here.
    EXPECT_EQ(report.madeCategories, QStringList{QStringLiteral("Food")});
    EXPECT_EQ(report.madeBooks, QStringList{QStringLiteral("Travel")});
    EXPECT_EQ(report.madeTags, QStringList{QStringLiteral("Home")});
    EXPECT_EQ(report.madeFolders, QStringList{QStringLiteral("Smart")});
    EXPECT_TRUE(report.madeTypes.isEmpty());
    EXPECT_TRUE(report.madeFields.isEmpty());

    auto copy = copyOf(report.copied[0]);
    ASSERT_TRUE(copy && copy->category() && copy->book() && copy->merchant());
    EXPECT_EQ(copy->category()->id(), groceries->id());
    EXPECT_EQ(copy->book()->id(), year->id());
    EXPECT_EQ(copy->merchant()->id(), shop->id());
    // The matched tag keeps the target's spelling, "WORK", although the source wrote "work".
    EXPECT_EQ(names(copy->tags()), (QStringList{QStringLiteral("WORK"), QStringLiteral("Home")}));
    const auto folders = copy->folders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0]->id(), plain->id());
    // A smart folder of the target is never matched: a plain one is made.
    EXPECT_NE(folders[1]->id(), smart->id());
    EXPECT_EQ(folders[1]->name(), QStringLiteral("Smart"));
    EXPECT_FALSE(folders[1]->filterData());
    EXPECT_FALSE(folders[1]->parent());
    // One above the plain folder's 3, not above the smart folder's 10.
    EXPECT_EQ(folders[1]->sortOrder(), 4);

    copy = copyOf(report.copied[1]);
    ASSERT_TRUE(copy && copy->category() && copy->book() && copy->merchant());
    EXPECT_EQ(copy->category()->name(), QStringLiteral("Food"));
    EXPECT_EQ(copy->category()->symbolName(), QStringLiteral("fork"));
    EXPECT_EQ(copy->category()->taxLineRaw(), QStringLiteral("meals"));
    EXPECT_EQ(copy->category()->deductiblePercent(), dec("50"));
    // The existing orders are 4 and 2, so the next is 4 + 1 = 5.
    EXPECT_EQ(copy->category()->sortOrder(), 5);
    EXPECT_EQ(copy->book()->name(), QStringLiteral("Travel"));
    EXPECT_EQ(copy->book()->ownerName(), QStringLiteral("Ann"));
    // The only book present had 7, so the next is 8.
    EXPECT_EQ(copy->book()->sortOrder(), 8);
    EXPECT_EQ(copy->merchant()->name(), QStringLiteral("New Place"));
    EXPECT_EQ(copy->merchant()->taxID(), QStringLiteral("EL123"));
    EXPECT_FALSE(copy->merchant()->isPinned());
    EXPECT_EQ(copy->tags().first()->colorHex(), QStringLiteral("#ABCDEF"));
    // Kept aside because `copy` is reassigned below, where the third receipt has to point to these
    // same two objects.
    const QUuid food = copy->category()->id();
    const QUuid travel = copy->book()->id();

    // "food" met the category made for "Food" in the same call.
    copy = copyOf(report.copied[2]);
    ASSERT_TRUE(copy && copy->category() && copy->book());
    EXPECT_EQ(copy->category()->id(), food);
    EXPECT_EQ(copy->book()->id(), travel);

    // Café matches the archived Cafe, which keeps its own look.
    copy = copyOf(report.copied[3]);
    ASSERT_TRUE(copy && copy->category());
    EXPECT_EQ(copy->category()->id(), cafe->id());
    EXPECT_EQ(copy->category()->symbolName(), QStringLiteral("cup"));

    // Two merchants are Shop and New Place; the three categories are Groceries, Cafe and Food. A
    // higher count would mean that a name was made despite a match.
    EXPECT_EQ(targetAll<Merchant>().size(), 2);
    EXPECT_EQ(targetAll<ReceiptCategory>().size(), 3);
}

// With nothing in the target there is no highest order to continue from, so made objects have to
// count 0, 1, 2 in the order in which the receipts bring them.
TEST_F(LibraryTransferTest, OrdersOfMadeObjectsStartAtZeroInAnEmptyTarget)
{
    QList<std::shared_ptr<Receipt>> receipts;
    for (const char* name : {"A", "B", "C"}) {
        auto receipt = sourceReceipt();
        receipt->setCategory(
            add(ReceiptCategory::make(QString::fromLatin1(name), QStringLiteral("s"), QStringLiteral("#0"))));
        receipt->setBook(add(Book::make(QString::fromLatin1(name), std::nullopt)));
        receipt->setFolders({add(Folder::make(QString::fromLatin1(name)))});
        receipt->setDocumentType(add(DocumentType::make(QString::fromLatin1(name), QStringLiteral("doc"))));
        // The value holds neither text nor number, yet it is copied and its field is made, as the
        // check on customValues() below shows.
        auto value = add(CustomFieldValue::make());
        value->setField(add(CustomField::make(QString::fromLatin1(name), CustomFieldKind::text)));
        value->setReceipt(receipt);
        receipts.append(receipt);
    }
    const LibraryTransfer::Report report = transfer(receipts);
    const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // The lists come in the order of making, which here is the order of the receipts, so they are
    // compared without sorting.
    EXPECT_EQ(report.madeCategories, abc);
    EXPECT_EQ(report.madeBooks, abc);
    EXPECT_EQ(report.madeFolders, abc);
    EXPECT_EQ(report.madeTypes, abc);
    EXPECT_EQ(report.madeFields, abc);
    for (qsizetype i = 0; i < 3; ++i) {
        const auto copy = copyOf(report.copied[i]);
        ASSERT_TRUE(copy && copy->category() && copy->book() && copy->documentType());
        EXPECT_EQ(copy->category()->sortOrder(), i);
        EXPECT_EQ(copy->book()->sortOrder(), i);
        EXPECT_EQ(copy->folders().first()->sortOrder(), i);
        EXPECT_EQ(copy->documentType()->sortOrder(), i);
        EXPECT_EQ(copy->customValues().first()->field()->sortOrder(), i);
    }
}

// Needs no store, hence plain TEST. Two names match when their keys are equal, so every rule about
// matching categories, books, tags, folders and merchants rests on this function.
TEST(LibraryTransferNameKey, FoldsCaseAndDiacriticsAfterTrimmingButNotWidth)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool same;
    };
    // Spaces, tabs and line breaks at the ends are dropped, but inner ones count: "a b" and "a  b"
    // stay apart. Full-width letters are not folded to their ordinary forms, so the fifth pair
    // differs too.
    const Case cases[] = {
        {u"Café ", u"cafe", true},  {u"\n Groceries\t", u"GROCERIES", true}, {u"Ärzte", u"arzte", true},
        {u"Food", u"Foods", false}, {u"Ｆｏｏｄ", u"food", false},           {u"a b", u"a  b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryTransfer::nameKey(QStringView(c.a)) == LibraryTransfer::nameKey(QStringView(c.b)),
                  c.same)
            << QString::fromUtf16(c.a).toStdString() << " / " << QString::fromUtf16(c.b).toStdString();
    }
}

TEST(LibraryTransferNameKey, FirstObjectOfAKeyWinsTheIndex)
{
    // These objects are never inserted into a context; the index is built from the list alone.
    const QList<std::shared_ptr<ReceiptCategory>> categories{
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("a"), QStringLiteral("#1")),
        ReceiptCategory::make(QStringLiteral(" food"), QStringLiteral("b"), QStringLiteral("#2")),
        ReceiptCategory::make(QStringLiteral("Fuel"), QStringLiteral("c"), QStringLiteral("#3"))};
    const auto index = LibraryTransfer::indexByName(categories);
    // Three categories give two entries, since "Food" and " food" share a key. The entry must be
    // the first of them, so the order of the list passed in decides which object later matches
    // use.
    ASSERT_EQ(index.size(), 2);
    EXPECT_EQ(index.value(LibraryTransfer::nameKey(u"FOOD")), categories[0]);
    EXPECT_EQ(index.value(LibraryTransfer::nameKey(u"fuel")), categories[2]);

    auto number = CustomField::make(QStringLiteral("Size "), CustomFieldKind::number);
    // A field's key joins the folded name and the kind: "Size " of kind number gives
    // "size|number". Fields with the same name but different kinds therefore never match.
    EXPECT_EQ(LibraryTransfer::fieldKey(*number), QStringLiteral("size|number"));
}

// Covers fields matched by name and kind together, choices added to a matched field, fields made
// through a document type, and values that have no field.
TEST_F(LibraryTransferTest, CustomValuesKeepTheirTextsAndChoices)
{
    // The target knows Size as text and Color as a choice without "Red".
    auto targetSize = CustomField::make(QStringLiteral("Size"), CustomFieldKind::text);
    auto targetColor = CustomField::make(QStringLiteral("color"), CustomFieldKind::choice);
    targetColor->setChoices({QStringLiteral("Blue")});
    target_->insert(targetSize);
    target_->insert(targetColor);
    ASSERT_TRUE(succeeded(target_->save()));

    auto size = add(CustomField::make(QStringLiteral("Size"), CustomFieldKind::number));
    auto color = add(CustomField::make(QStringLiteral("Color"), CustomFieldKind::choice));
    color->setChoices({QStringLiteral("Red"), QStringLiteral("Blue")});
    auto kind = add(CustomField::make(QStringLiteral("Kind"), CustomFieldKind::choice));
    kind->setChoices({QStringLiteral("A")});
    kind->setShowsWithoutType(false);
    auto invoice = add(DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc")));
    invoice->setColorHex(QStringLiteral("#123456"));
    // Color is left out, so it reaches the target only through the receipt's values, while Kind
    // and Size also come with the type.
    invoice->setFields({kind, size});

    auto receipt = sourceReceipt();
    receipt->setDocumentType(invoice);
    // Inserts one value, lets `set` fill in its content and links it to the receipt. `field` may
    // be null, which gives a value without a field.
    const auto addValue = [&](const std::shared_ptr<CustomField>& field, auto set) {
        auto value = CustomFieldValue::make();
        source_->insert(value);
        set(*value);
        // An early date, so finding `now` on the copy proves that the stamp was replaced and not
        // copied.
        value->setModifiedAt(Date(1.0));
        value->setField(field);
        value->setReceipt(receipt);
    };
    addValue(size, [](CustomFieldValue& v) { v.setNumber(dec("42.5")); });
    // Two values of the same field on one receipt: both have to arrive, not just the last.
    addValue(color, [](CustomFieldValue& v) { v.setText(QStringLiteral("Red")); });
    addValue(color, [](CustomFieldValue& v) { v.setText(QStringLiteral("Blue")); });
    // The text is present but empty. The value is copied, yet nothing may be added to the choices
    // of Kind.
    addValue(kind, [](CustomFieldValue& v) { v.setText(QString()); });
    // Without a field this value has no place in the target and is dropped, so five values go in
    // and four come out.
    addValue(nullptr, [](CustomFieldValue& v) { v.setText(QStringLiteral("orphan")); });

    const LibraryTransfer::Report report = transfer({receipt});
    ASSERT_EQ(report.copied.size(), 1);
    EXPECT_EQ(report.madeTypes, QStringList{QStringLiteral("Invoice")});
    // Made for Invoice's fields (Size as a number; the type's fields come in
    // the store's order), none for Color: the target's choice field matched.
    QStringList madeFields = report.madeFields;
    madeFields.sort();
    EXPECT_EQ(madeFields, (QStringList{QStringLiteral("Kind"), QStringLiteral("Size")}));

    const auto copy = copyOf(report.copied.first());
    ASSERT_TRUE(copy && copy->documentType());
    EXPECT_EQ(copy->documentType()->colorHex(), QStringLiteral("#123456"));
    QStringList typeFields = names(copy->documentType()->fields());
    typeFields.sort();
    EXPECT_EQ(typeFields, (QStringList{QStringLiteral("Kind"), QStringLiteral("Size")}));

    const auto values = copy->customValues();
    ASSERT_EQ(values.size(), 4);
    // Gathers one word per value, so the comparison after the loop shows a missing, doubled or
    // wrong value whatever order the store returns.
    QStringList seen;
    for (const auto& value : values) {
        ASSERT_TRUE(value->field());
        EXPECT_EQ(value->modifiedAt(), now);
        const auto field = value->field();
        if (field->name() == QStringLiteral("Size")) {
            EXPECT_EQ(field->kind(), CustomFieldKind::number);
            EXPECT_NE(field->id(), targetSize->id());
            EXPECT_EQ(value->number(), dec("42.5"));
            seen.append(QStringLiteral("size"));
        } else if (field->name() == QStringLiteral("color")) {
            EXPECT_EQ(field->id(), targetColor->id());
            seen.append(value->text().value_or(QString()));
        } else {
            EXPECT_EQ(field->name(), QStringLiteral("Kind"));
            EXPECT_FALSE(field->showsWithoutType());
            // An empty text adds no choice.
            EXPECT_EQ(field->choices(), QStringList{QStringLiteral("A")});
            seen.append(QStringLiteral("kind"));
        }
    }
    // QString sorts by code unit, capitals before small letters, which gives Blue, Red, kind,
    // size.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Blue"), QStringLiteral("Red"), QStringLiteral("kind"),
                                 QStringLiteral("size")}));

    // "Red" joined the target field's choices once; "Blue" was there.
    const auto fields = targetAll<CustomField>();
    // Searched by identifier, because the fetch has no set order and "color" must be the field
    // that existed before the transfer.
    const auto stored = std::find_if(fields.cbegin(), fields.cend(),
                                     [&](const auto& field) { return field->id() == targetColor->id(); });
    ASSERT_NE(stored, fields.cend());
    EXPECT_EQ((*stored)->choices(), (QStringList{QStringLiteral("Blue"), QStringLiteral("Red")}));
    // Size as text, color, Kind and Size as number. Making another Color would give five.
    EXPECT_EQ(fields.size(), 4);
}

// A legacy identifier may belong to one receipt of the target only. When it is already in use the
// receipt is still copied, just without the identifier.
TEST_F(LibraryTransferTest, LegacyIdentifierOnlyWhenFree)
{
    // Held by a receipt of the target in Recently Deleted.
    auto held = Receipt::make(dec("1"), QStringLiteral("EUR"));
    held->setLegacyID(QStringLiteral("taken"));
    // Being deleted does not free the identifier: this receipt still blocks "taken".
    held->setDeletedAt(Date(5.0));
    target_->insert(held);
    ASSERT_TRUE(succeeded(target_->save()));

    auto a = sourceReceipt();
    a->setLegacyID(QStringLiteral("taken"));
    auto b = sourceReceipt();
    b->setLegacyID(QStringLiteral("free"));
    // Same identifier as `b` within one batch. The first in the list gets it, so the copies made
    // earlier in the call have to count as holders too.
    auto c = sourceReceipt();
    c->setLegacyID(QStringLiteral("free"));
    auto d = sourceReceipt();

    LibraryTransfer::Report report = transfer({a, b, c, d});
    ASSERT_EQ(report.copied.size(), 4);
    EXPECT_FALSE(copyOf(report.copied[0])->legacyID());
    EXPECT_EQ(copyOf(report.copied[1])->legacyID(), QStringLiteral("free"));
    EXPECT_FALSE(copyOf(report.copied[2])->legacyID());
    EXPECT_FALSE(copyOf(report.copied[3])->legacyID());

    // A second call finds "free" in the target now.
    report = transfer({b});
    ASSERT_EQ(report.copied.size(), 1);
    EXPECT_FALSE(copyOf(report.copied[0])->legacyID());
    // One receipt held from the start, four from the first call and one from the second make six.
    EXPECT_EQ(targetAll<Receipt>().size(), 6);
}

// A refund link is kept only if the purchase is copied in the same call; otherwise the refund
// arrives without a link.
TEST_F(LibraryTransferTest, RefundLinksStayWithinTheBatchAndDeletedReceiptsAreSkipped)
{
    auto purchase = sourceReceipt("50");
    auto refund = sourceReceipt("-50");
    refund->setRefundOf(purchase);
    auto deleted = sourceReceipt("30");
    deleted->setDeletedAt(Date(9.0));
    auto refundOfDeleted = sourceReceipt("-30");
    refundOfDeleted->setRefundOf(deleted);
    auto lone = sourceReceipt("-20");
    // The purchase exists in the source but is not handed to transfer, so it must not be pulled in
    // through the link.
    lone->setRefundOf(sourceReceipt("20"));

    // The refund stands before its purchase, so links cannot be resolved while walking the list
    // once unless purchases further on are taken into account. With `deleted` skipped,
    // report.copied holds refund, purchase, refundOfDeleted and lone at indexes 0 to 3.
    const LibraryTransfer::Report report = transfer({refund, purchase, deleted, refundOfDeleted, lone});
    // The deleted receipt makes no copy and no entry.
    ASSERT_EQ(report.copied.size(), 4);
    EXPECT_EQ(targetAll<Receipt>().size(), 4);

    const auto refundCopy = copyOf(report.copied[0]);
    ASSERT_TRUE(refundCopy && refundCopy->refundOf());
    // The link has to lead to the purchase's copy in the target, whose identifier is entry 1 of
    // the report.
    EXPECT_EQ(refundCopy->refundOf()->id(), report.copied[1]);
    EXPECT_EQ(refundCopy->refundOf()->total(), dec("50"));
    EXPECT_FALSE(copyOf(report.copied[2])->refundOf());
    EXPECT_FALSE(copyOf(report.copied[3])->refundOf());
    for (const auto& copy : targetAll<Receipt>())
        EXPECT_FALSE(copy->deletedAt());
}

// Only `reading` changes on the way, to `pending`; the other four states arrive as they were.
TEST_F(LibraryTransferTest, ReceiptsBeingReadArriveAsPendingReading)
{
    const struct {
        ExtractionState source;
        ExtractionState copy;
    } cases[] = {
        {ExtractionState::none, ExtractionState::none},
        {ExtractionState::pending, ExtractionState::pending},
        {ExtractionState::reading, ExtractionState::pending},
        {ExtractionState::done, ExtractionState::done},
        {ExtractionState::failed, ExtractionState::failed},
    };
    QList<std::shared_ptr<Receipt>> receipts;
    for (const auto& c : cases) {
        receipts.append(sourceReceipt());
        receipts.last()->setExtractionState(c.source);
    }
    const LibraryTransfer::Report report = transfer(receipts);
    // Checked before the loop, which uses the same index for `cases` and report.copied.
    ASSERT_EQ(report.copied.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < report.copied.size(); ++i)
        EXPECT_EQ(copyOf(report.copied[i])->extractionState(), cases[i].copy) << i;
}

// A book passed to the call overrides the receipts' own books: these are neither looked up by name
// nor made, and a receipt without a book is placed in the given one as well.
TEST_F(LibraryTransferTest, GivenBookTakesEveryCopy)
{
    auto given = Book::make(QStringLiteral("Inbox"), std::nullopt);
    // The book is inserted into target_, the very context handed to copyReceipts, so the copies
    // can be linked to it.
    target_->insert(given);
    ASSERT_TRUE(succeeded(target_->save()));
    auto a = sourceReceipt();
    a->setBook(add(Book::make(QStringLiteral("2023"), 2023)));
    auto b = sourceReceipt();
    b->setBook(add(Book::make(QStringLiteral("Other"), std::nullopt)));
    auto c = sourceReceipt();

    const LibraryTransfer::Report report = transfer({a, b, c}, given);
    EXPECT_TRUE(report.madeBooks.isEmpty());
    for (const QUuid& id : report.copied) {
        const auto copy = copyOf(id);
        ASSERT_TRUE(copy && copy->book());
        EXPECT_EQ(copy->book()->id(), given->id());
    }
    // Only "Inbox" may exist; "2023" and "Other" must not have followed their receipts.
    EXPECT_EQ(targetAll<Book>().size(), 1);
}

// A kept original is a file on disk outside the store, named after its attachment's identifier.
// Copies get new identifiers, so the file has to be copied under the new name.
TEST_F(LibraryTransferTest, KeptOriginalsFollowTheirAttachmentsWhenFoldersAreGiven)
{
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    // Only the source folder is created below. The target path, including its missing parent
    // "to/deep", is left for the transfer to create.
    const LibraryTransfer::OriginalsFolders originals{folders.filePath(QStringLiteral("from/Originals")),
                                                      folders.filePath(QStringLiteral("to/deep/Originals"))};
    ASSERT_TRUE(QDir().mkpath(originals.source));

    auto receipt = sourceReceipt();
    auto edited = attach(*source_, receipt, QStringLiteral("edited.pdf"), 0, fileBytes(2000, 'e'));
    attach(*source_, receipt, QStringLiteral("plain.pdf"), 1, fileBytes(100, 'p'));
    const QByteArray original = fileBytes(40 * 1024, 'o');
    {
        // The file name is the bare identifier with no extension. The surrounding block closes the
        // file, and so writes out buffered bytes, before the transfer reads it.
        QFile file(QDir(originals.source).filePath(foundation::uuid::toString(edited->id())));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(original), original.size());
    }

    // Without the folders, nothing is copied on disk.
    LibraryTransfer::Report report = transfer({receipt});
    ASSERT_EQ(report.copied.size(), 1);
    EXPECT_FALSE(QDir(originals.target).exists());

    // Makes a second, independent copy of the same receipt, whose attachments have identifiers of
    // their own; the first copy's attachments get no file.
    report = transfer({receipt}, nullptr, originals);
    ASSERT_EQ(report.copied.size(), 1);
    const auto copy = copyOf(report.copied.first());
    ASSERT_TRUE(copy);
    auto attachments = copy->attachments();
    ASSERT_EQ(attachments.size(), 2);
    std::sort(attachments.begin(), attachments.end(),
              [](const auto& a, const auto& b) { return a->sortOrder() < b->sortOrder(); });
    // Exactly one file is expected: plain.pdf has no kept original, and that must neither fail the
    // transfer nor leave an empty file behind.
    const QStringList kept = QDir(originals.target).entryList(QDir::Files);
    EXPECT_EQ(kept, QStringList{foundation::uuid::toString(attachments[0]->id())});
    // Index 0 is edited.pdf, which has sortOrder 0, so this opens the original under the
    // identifier of its copy.
    QFile copied(QDir(originals.target).filePath(foundation::uuid::toString(attachments[0]->id())));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(sha256(copied.readAll()), sha256(original));
    ASSERT_TRUE(attachments[1]->blob());
    // The attachment without an original still has to carry its own bytes in the store.
    EXPECT_EQ(attachments[1]->blob()->data(), fileBytes(100, 'p'));
}

} // namespace
} // namespace qb::core
