// Duplicating a receipt copies its content into an independent receipt;
// combining folds receipts into the first one and can be taken back from its
// record, files and their bytes included.

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldKind.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Vocabulary/DuplicateCombine.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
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
using testsupport::dec;
using testsupport::succeeded;

// A fixed time handed to every action under test, so the dates they set can be compared exactly.
// The other dates in these tests differ from it.
const Date now(760000000.0);

// Larger than what the store keeps in the row, so the bytes live in a file.
QByteArray fileBytes(char fill)
{
    // 48 * 1024 is 49152, the number that appears in the expected texts of files(), followed by
    // the fill character: fileBytes('a') shows as 49152a.
    return QByteArray(48 * 1024, fill);
}

// Inserts an attachment, gives it a blob if there is data, and links it to the receipt without
// saving. Passing no data leaves the attachment without any blob; a test that wants a blob without
// data has to set one itself. Attachments share the same creation date unless a test passes
// another, which matters where the date decides the order.
std::shared_ptr<ReceiptAttachment> attach(ModelContext& context, const std::shared_ptr<Receipt>& receipt,
                                          const QString& name, qint64 sortOrder,
                                          const std::optional<QByteArray>& data,
                                          Date createdAt = Date(1000.0))
{
    auto attachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), name);
    attachment->setSortOrder(sortOrder);
    attachment->setCreatedAt(createdAt);
    context.insert(attachment);
    if (data) {
        auto blob = AttachmentBlob::make(*data);
        context.insert(blob);
        attachment->setBlob(blob);
    }
    attachment->setReceipt(receipt);
    return attachment;
}

// The receipt is inserted but not saved, so a second context finds it after the test has saved
// this one.
std::shared_ptr<Receipt> receipt(ModelContext& context, const QString& merchant)
{
    auto made = Receipt::make(dec("10.00"), QStringLiteral("EUR"));
    made->setMerchantName(merchant);
    context.insert(made);
    return made;
}

// Usually called on a second context, so that the values come from the store and not from the
// objects the test still holds. Returns null if the fetch fails or does not find exactly one
// receipt, so callers assert the result before a longer series of checks.
std::shared_ptr<Receipt> fetchReceipt(ModelContext& context, const QUuid& id)
{
    auto fetched = context.fetch<Receipt>(FetchDescriptor::of<Receipt>(Receipt::idPredicate(id)));
    EXPECT_TRUE(fetched.ok());
    return fetched.ok() && fetched->size() == 1 ? fetched->front() : nullptr;
}

// A receipt's files as "name@sortOrder=bytes", in sort order: the bytes as
// their size and first byte, or "-" without a blob, "0" for a blob without data.
QString files(const Receipt& receipt)
{
    QList<std::shared_ptr<ReceiptAttachment>> attachments = receipt.attachments();
    // The file name settles equal sort orders, which keeps the text the same whatever order the
    // receipt lists its files in. With b.pdf and d.pdf both at 1, b.pdf comes first.
    std::sort(attachments.begin(), attachments.end(), [](const auto& a, const auto& b) {
        return std::pair(a->sortOrder(), a->originalFilename()) <
               std::pair(b->sortOrder(), b->originalFilename());
    });
    QStringList parts;
    for (const auto& attachment : std::as_const(attachments)) {
        QString bytes = QStringLiteral("-");
        if (const auto blob = attachment->blob()) {
            const auto data = blob->data();
            // A blob holding zero bytes also renders as "0", because its first-byte part is empty,
            // so this text does not tell it from a blob without data.
            bytes = !data ? QStringLiteral("0")
                          : QString::number(data->size()) + QString::fromLatin1(data->left(1));
        }
        parts << QStringLiteral("%1@%2=%3")
                     .arg(attachment->originalFilename().value_or(QString()))
                     .arg(attachment->sortOrder())
                     .arg(bytes);
    }
    return parts.join(u' ');
}

// Takes any list of pointers to objects with an id. Sorting makes comparisons independent of the
// order in which links are returned.
QStringList sortedIDs(const auto& objects)
{
    QStringList ids;
    for (const auto& object : objects)
        ids << object->id().toString();
    ids.sort();
    return ids;
}

// The base is given the schema to test with; the tests open their contexts on its container_ and
// look into its data folder.
class DuplicateCombineTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // The files in which the store keeps large bytes. Sorting lets two listings be compared for
    // equality, and files in subfolders are not listed.
    QStringList dataFiles() const
    {
        QStringList names = QDir(dataFolder()).entryList(QDir::Files);
        names.sort();
        return names;
    }
};

// Duplicate

// Every value a duplicate takes over unchanged, as one text.
QString copiedValues(const Receipt& r)
{
    // Three decimals make the text compare dates to the millisecond. An absent value becomes "nil"
    // in all three helpers, so it cannot pass for a zero date or number, or for an empty text.
    const auto date = [](const std::optional<Date>& d) {
        return d ? QString::number(d->timeIntervalSinceReferenceDate(), 'f', 3) : QStringLiteral("nil");
    };
    const auto text = [](const std::optional<QString>& t) { return t.value_or(QStringLiteral("nil")); };
    const auto number = [](const std::optional<foundation::Decimal>& n) {
        return n ? n->toString() : QStringLiteral("nil");
    };
    // A new receipt field that duplicates should carry over belongs in this list, or no test
    // notices when it is lost. The bill period, the import, deletion and creation dates, the
    // content hash and the legacy ID are left out because a duplicate does not take them over.
    return QStringList{r.total().toString(),
                       r.currencyCode(),
                       text(r.merchantName()),
                       text(r.merchantTaxID()),
                       text(r.documentNumber()),
                       date(r.purchaseDate()),
                       text(r.notes()),
                       number(r.taxRate()),
                       number(r.taxAmountEntered()),
                       number(r.tipAmount()),
                       r.paymentMethodRaw(),
                       text(r.cardLastFour()),
                       r.isBusiness() ? QStringLiteral("business") : QStringLiteral("personal"),
                       r.reimbursementRaw(),
                       date(r.reimbursedAt()),
                       date(r.warrantyUntil()),
                       text(r.externalReference()),
                       text(r.qrPayload()),
                       text(r.recognizedText()),
                       QString::number(r.reviewStateRaw()),
                       r.extractionStateRaw(),
                       QString::fromUtf8(r.extractionData().value_or(QByteArrayLiteral("nil"))),
                       r.returnStateRaw(),
                       date(r.returnBy()),
                       date(r.returnedAt()),
                       date(r.refundedAt()),
                       date(r.payBy()),
                       date(r.paidAt())}
        .join(u'|');
}

TEST_F(DuplicateCombineTest, aDuplicateTakesEveryValueAndLinkButNotTheSourcesBookkeeping)
{
    // Given a receipt with every field set, linked to everything, and refunded,
    ModelContext context(*container_);
    // The receipt that the source refunds. The copy must point to it as well, which is the
    // opposite direction from the refund made further down.
    auto purchase = receipt(context, QStringLiteral("Purchase"));
    auto source = Receipt::make(dec("-12.34"), QStringLiteral("CHF"));
    context.insert(source);
    source->setMerchantName(QStringLiteral("Hardware Store"));
    source->setMerchantTaxID(QStringLiteral("CHE-123.456.789"));
    source->setDocumentNumber(QStringLiteral("R-77"));
    source->setPurchaseDate(Date(700000000.0));
    // The spaces are deliberate: duplicating keeps notes as they are, whereas combining trims
    // them.
    source->setNotes(QStringLiteral("  Drill bits  "));
    source->setTaxRate(dec("8.1"));
    source->setTaxAmountEntered(dec("0.92"));
    source->setTipAmount(dec("1.5"));
    source->setPaymentMethodRaw(QStringLiteral("card"));
    source->setCardLastFour(QStringLiteral("4242"));
    source->setIsBusiness(true);
    source->setReimbursementRaw(QStringLiteral("reimbursed"));
    source->setReimbursedAt(Date(700100000.0));
    source->setWarrantyUntil(Date(800000000.0));
    source->setExternalReference(QStringLiteral("ext-1"));
    source->setQrPayload(QStringLiteral("SPC\n0200"));
    source->setRecognizedText(QStringLiteral("HARDWARE STORE\nTOTAL 12.34"));
    // 1 is the raw value of ReviewState::needsReview. It differs from confirmed, which is 0, so a
    // copy that reset the state to 0 would be caught.
    source->setReviewStateRaw(1);
    source->setExtractionStateRaw(QStringLiteral("done"));
    source->setExtractionData(QByteArrayLiteral("{\"version\":1}"));
    source->setReturnStateRaw(QStringLiteral("returned"));
    source->setReturnBy(Date(700200000.0));
    source->setReturnedAt(Date(700300000.0));
    source->setRefundedAt(Date(700400000.0));
    source->setPayBy(Date(700500000.0));
    source->setPaidAt(Date(700600000.0));
    // The bill period and the five fields after it are what the duplicate must not inherit. They
    // have to be set here, or the later checks for their absence would pass without proving
    // anything.
    source->setBillPeriod(QStringLiteral("2024-03"));
    source->setImportedAt(Date(700700000.0));
    source->setDeletedAt(Date(700800000.0));
    source->setContentHash(QStringLiteral("abc123"));
    source->setLegacyID(QStringLiteral("legacy-9"));
    source->setCreatedAt(Date(600000000.0));
    auto book = Book::make(QStringLiteral("2024"), 2024);
    auto category =
        ReceiptCategory::make(QStringLiteral("Tools"), QStringLiteral("hammer"), QStringLiteral("#112233"));
    auto merchant = Merchant::make(QStringLiteral("Hardware Store"));
    auto type = DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    auto tagA = ReceiptTag::make(QStringLiteral("diy"));
    auto tagB = ReceiptTag::make(QStringLiteral("house"));
    context.insert(book);
    context.insert(category);
    context.insert(merchant);
    context.insert(type);
    context.insert(tagA);
    context.insert(tagB);
    source->setBook(book);
    source->setCategory(category);
    source->setMerchant(merchant);
    source->setDocumentType(type);
    source->setRefundOf(purchase);
    source->setTags({tagA, tagB});
    auto refund = receipt(context, QStringLiteral("Refund"));
    // Makes the source itself refunded. A refund points to one purchase, so a duplicate that took
    // over this link would take the refund away from the source.
    refund->setRefundOf(source);
    ASSERT_TRUE(succeeded(context.save()));

    // when it is duplicated and saved,
    auto duplicate = LibraryActions::duplicateReceipt(*source, context, now);
    ASSERT_TRUE(succeeded(context.save()));

    // then a fresh read shows a new receipt with the same values and links,
    // created now, without the source's bookkeeping or refunds.
    ModelContext reader(*container_);
    // Both receipts are read through the new context, so the comparison covers what was stored and
    // not what the first context holds in memory.
    const auto original = fetchReceipt(reader, source->id());
    const auto copy = fetchReceipt(reader, duplicate->id());
    ASSERT_TRUE(original && copy);
    EXPECT_NE(copy->id(), original->id());
    EXPECT_EQ(copiedValues(*copy), copiedValues(*original));
    EXPECT_EQ(copy->createdAt(), now);
    // From here to the legacy ID, each field was set on the source, so an absent value shows that
    // the duplicate dropped it.
    EXPECT_EQ(copy->billPeriod(), std::nullopt);
    EXPECT_EQ(copy->importedAt(), std::nullopt);
    EXPECT_EQ(copy->deletedAt(), std::nullopt);
    EXPECT_EQ(copy->contentHash(), std::nullopt);
    EXPECT_EQ(copy->legacyID(), std::nullopt);
    // The links are dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(copy->book() && copy->category() && copy->merchant() && copy->documentType() &&
                copy->refundOf());
    EXPECT_EQ(copy->book()->id(), book->id());
    EXPECT_EQ(copy->category()->id(), category->id());
    EXPECT_EQ(copy->merchant()->id(), merchant->id());
    EXPECT_EQ(copy->documentType()->id(), type->id());
    EXPECT_EQ(copy->refundOf()->id(), purchase->id());
    EXPECT_EQ(sortedIDs(copy->tags()), sortedIDs(QList{tagA, tagB}));
    EXPECT_TRUE(copy->refunds().isEmpty());
    // The source keeps its refund, and the line above shows that the duplicate has none.
    EXPECT_EQ(sortedIDs(original->refunds()), QStringList{refund->id().toString()});
    EXPECT_EQ(original->createdAt(), Date(600000000.0));
    // The four are the purchase, the source, its refund and the duplicate. The count also reveals
    // any extra receipt created along the way.
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<Receipt>()).value(), 4);
}

TEST_F(DuplicateCombineTest, aDuplicateIsFiledInThePlainFoldersOnlyAndKeepsAnEmptyTagList)
{
    ModelContext context(*container_);
    auto source = receipt(context, QStringLiteral("Cafe"));
    auto office = Folder::make(QStringLiteral("Office"));
    auto travel = Folder::make(QStringLiteral("Travel"));
    auto smart = Folder::make(QStringLiteral("Large"));
    // Filter data is what sets this folder apart from the two plain ones.
    smart->setFilterData(QByteArrayLiteral("{\"version\":2}"));
    context.insert(office);
    context.insert(travel);
    context.insert(smart);
    // The smart folder stands between the plain ones, so leaving it out must not end the copying
    // early and lose the travel folder.
    source->setFolders({office, smart, travel});
    ASSERT_TRUE(succeeded(context.save()));

    auto duplicate = LibraryActions::duplicateReceipt(*source, context, now);
    ASSERT_TRUE(succeeded(context.save()));

    ModelContext reader(*container_);
    const auto copy = fetchReceipt(reader, duplicate->id());
    ASSERT_TRUE(copy);
    EXPECT_EQ(sortedIDs(copy->folders()), sortedIDs(QList{office, travel}));
    EXPECT_TRUE(copy->tags().isEmpty());
    // The source stays in all three folders: filing the duplicate neither moves the source nor
    // drops its smart folder.
    EXPECT_EQ(sortedIDs(fetchReceipt(reader, source->id())->folders()),
              sortedIDs(QList{office, smart, travel}));
}

TEST_F(DuplicateCombineTest, aDuplicateGetsItsOwnCopiesOfTheCustomValuesAlsoWithoutAField)
{
    // Given a receipt with a text value of a field and a money value without one,
    ModelContext context(*container_);
    auto source = receipt(context, QStringLiteral("Studio"));
    auto field = CustomField::make(QStringLiteral("Project"), CustomFieldKind::text);
    context.insert(field);
    auto withField = CustomFieldValue::make();
    withField->setText(QStringLiteral("Kitchen"));
    // Any date other than now will do; it shows that the copy gets a fresh modification date and
    // not this one.
    withField->setModifiedAt(Date(5.0));
    context.insert(withField);
    withField->setField(field);
    withField->setReceipt(source);
    auto orphan = CustomFieldValue::make();
    orphan->setNumber(dec("99.95"));
    orphan->setCurrencyCode(QStringLiteral("USD"));
    orphan->setDate(Date(123.0));
    // False is not the same as unset. The copy must render as "no"; a copy that treated false as
    // missing would render as "nil".
    orphan->setFlag(false);
    orphan->setModifiedAt(Date(5.0));
    context.insert(orphan);
    orphan->setReceipt(source);
    ASSERT_TRUE(succeeded(context.save()));

    // when it is duplicated,
    auto duplicate = LibraryActions::duplicateReceipt(*source, context, now);
    ASSERT_TRUE(succeeded(context.save()));

    // then the duplicate has two new values with the same contents and
    // fields, changed now, and the source keeps its own.
    ModelContext reader(*container_);
    const auto copy = fetchReceipt(reader, duplicate->id());
    ASSERT_TRUE(copy);
    QStringList rendered;
    for (const auto& value : copy->customValues()) {
        // Neither copy may be one of the source's own values, which would mean that a value had
        // been moved or shared.
        EXPECT_NE(value->id(), withField->id());
        EXPECT_NE(value->id(), orphan->id());
        EXPECT_EQ(value->modifiedAt(), now);
        rendered << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(value->field() ? value->field()->name() : QStringLiteral("no field"),
                             value->text().value_or(QStringLiteral("nil")),
                             value->number() ? value->number()->toString() : QStringLiteral("nil"),
                             value->date() ? QString::number(value->date()->timeIntervalSinceReferenceDate())
                                           : QStringLiteral("nil"),
                             value->flag() ? (*value->flag() ? QStringLiteral("yes") : QStringLiteral("no"))
                                           : QStringLiteral("nil"),
                             value->currencyCode().value_or(QStringLiteral("nil")));
    }
    rendered.sort();
    // Sorting compares character codes, which puts the capital P of "Project" before the small n
    // of "no field". The second row also shows that the value without a field was copied at all.
    EXPECT_EQ(rendered, (QStringList{QStringLiteral("Project|Kitchen|nil|nil|nil|nil"),
                                     QStringLiteral("no field|nil|99.95|123|no|USD")}));
    EXPECT_EQ(fetchReceipt(reader, source->id())->customValues().size(), 2);
    // Two values on the source and two on the duplicate.
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<CustomFieldValue>()).value(), 4);
}

TEST_F(DuplicateCombineTest, aDuplicateCopiesTheFilesInSortOrderEachWithItsOwnBytes)
{
    // Given attachments with sort orders 2, 0 and 1, one blob without data
    // and one attachment without a blob,
    ModelContext context(*container_);
    auto source = receipt(context, QStringLiteral("Print Shop"));
    attach(context, source, QStringLiteral("c.pdf"), 2, fileBytes('c'));
    attach(context, source, QStringLiteral("a.pdf"), 0, fileBytes('a'));
    auto empty = attach(context, source, QStringLiteral("b.pdf"), 1, std::nullopt);
    // This blob exists but holds no data, which is a different state from d.pdf below, which has
    // no blob. It is not inserted separately as in attach(), yet the read at the end finds it
    // stored.
    empty->setBlob(AttachmentBlob::make(std::nullopt));
    attach(context, source, QStringLiteral("d.pdf"), 1, std::nullopt);
    ASSERT_TRUE(succeeded(context.save()));
    // Just the two attachments with bytes have files, which gives the starting count for the check
    // at the end.
    ASSERT_EQ(dataFiles().size(), 2);

    // when it is duplicated, noting the order in which copies join receipts,
    QList<qint64> copyOrder;
    // Records the sort order of each attachment at the moment its receipt link changes. A copy
    // must therefore have its sort order set before it joins the duplicate, or the recorded
    // numbers would be wrong. The entity is checked before the cast, because changes of other
    // kinds of objects arrive here too.
    const int token = context.changes().didChange.connect([&](const objectstore::ChangeHub::Change& change) {
        if (&change.object->entityDescription() == &ReceiptAttachment::schemaMetadata() &&
            change.property == static_cast<int>(ReceiptAttachment::Field::receipt))
            copyOrder << static_cast<const ReceiptAttachment*>(change.object)->sortOrder();
    });
    auto duplicate = LibraryActions::duplicateReceipt(*source, context, now);
    // Disconnecting before the save limits the record to changes made by the duplication, and the
    // callback refers to a local list.
    context.changes().didChange.disconnect(token);
    ASSERT_TRUE(succeeded(context.save()));

    // then the copies came in sort order (ties in stored order), keep their
    // sort orders, have bytes of their own where the source had bytes, and
    // no blob where it had none.
    ASSERT_EQ(copyOrder.size(), 4);
    // Equal neighbours count as sorted, so the two files at sort order 1 may come in either order
    // here.
    EXPECT_TRUE(std::is_sorted(copyOrder.begin(), copyOrder.end())) << copyOrder.size();
    ModelContext reader(*container_);
    const auto copy = fetchReceipt(reader, duplicate->id());
    ASSERT_TRUE(copy);
    // b.pdf shows "-" on the copy and "0" on the source: a blob without data is not carried over,
    // so the copy has no blob at all.
    EXPECT_EQ(files(*copy), QStringLiteral("a.pdf@0=49152a b.pdf@1=- d.pdf@1=- c.pdf@2=49152c"));
    EXPECT_EQ(files(*fetchReceipt(reader, source->id())),
              QStringLiteral("a.pdf@0=49152a b.pdf@1=0 d.pdf@1=- c.pdf@2=49152c"));
    // Two files for the source and two for the duplicate. A count of 2 would mean that they share
    // their bytes.
    EXPECT_EQ(dataFiles().size(), 4);
}

// Copy one attachment

TEST_F(DuplicateCombineTest, aCopiedAttachmentKeepsItsLookAndHasASecondIndependentBlob)
{
    // Given an attachment with a crop, a rotation, a thumbnail and bytes in
    // another library, and a receipt in this one,
    QTemporaryDir otherDir;
    // The folder is declared before the library, and the library before its context. They are
    // destroyed in reverse order, so the context goes first and the folder is removed last.
    ASSERT_TRUE(otherDir.isValid());
    auto otherLibrary =
        ModelContainer::open(otherDir.filePath(QStringLiteral("Library.store")), SchemaV4::schema());
    ASSERT_TRUE(otherLibrary.ok());
    // The first star unwraps the result and the second the pointer to the container, so the result
    // must have been checked before.
    ModelContext elsewhere(**otherLibrary);
    auto owner = receipt(elsewhere, QStringLiteral("Lab"));
    // Sort order 3 and date 50 differ from the 7 and now passed to the copy, so inherited values
    // would be noticed.
    auto source = attach(elsewhere, owner, QStringLiteral("scan.pdf"), 3, fileBytes('s'), Date(50.0));
    source->setContentType(QStringLiteral("public.png"));
    source->setPageCount(4);
    source->setSha256(QStringLiteral("e3b0c442"));
    source->setRotationQuarterTurns(3);
    // The four crop numbers all differ, so two fields swapped in copying would show.
    source->setCropX(0.1);
    source->setCropY(0.2);
    source->setCropWidth(0.5);
    source->setCropHeight(0.25);
    // Large enough to be kept in a file of its own, as the file count at the end of the test
    // confirms.
    source->setThumbnail(QByteArray(40 * 1024, 't'));
    ASSERT_TRUE(succeeded(elsewhere.save()));
    ModelContext context(*container_);
    auto target = receipt(context, QStringLiteral("Lab"));

    // when it is copied onto the receipt and both libraries then change the
    // source's bytes,
    auto copy = LibraryActions::copyAttachment(*source, target, 7, context, now);
    ASSERT_TRUE(succeeded(context.save()));
    // Changing the source after the copy was saved shows that the copy holds its own bytes and
    // does not look them up in the source.
    source->blob()->setData(QByteArray("changed"));
    ASSERT_TRUE(succeeded(elsewhere.save()));

    // then the copy has everything but its identity, sort order and date
    // from the source, and the bytes as they were when copied, in a file of
    // this library.
    ModelContext reader(*container_);
    const auto read = fetchReceipt(reader, target->id());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->attachments().size(), 1);
    const auto back = read->attachments().front();
    EXPECT_NE(back->id(), source->id());
    EXPECT_EQ(back->contentType(), QStringLiteral("public.png"));
    EXPECT_EQ(back->originalFilename(), QStringLiteral("scan.pdf"));
    EXPECT_EQ(back->pageCount(), 4);
    EXPECT_EQ(back->sha256(), QStringLiteral("e3b0c442"));
    EXPECT_EQ(back->sortOrder(), 7);
    EXPECT_EQ(back->rotationQuarterTurns(), 3);
    // Exact comparison of floating-point numbers works here because they are copied and stored
    // without any arithmetic.
    EXPECT_EQ(back->cropX(), 0.1);
    EXPECT_EQ(back->cropY(), 0.2);
    EXPECT_EQ(back->cropWidth(), 0.5);
    EXPECT_EQ(back->cropHeight(), 0.25);
    EXPECT_EQ(back->createdAt(), now);
    EXPECT_EQ(back->thumbnail(), QByteArray(40 * 1024, 't'));
    ASSERT_TRUE(back->blob());
    // Still the original bytes, although the source's blob now holds "changed".
    EXPECT_EQ(back->blob()->data(), fileBytes('s'));
    EXPECT_EQ(dataFiles().size(), 2); // the thumbnail's and the bytes'
}

// Combine

TEST_F(DuplicateCombineTest, combiningFewerThanTwoReceiptsReturnsNothingAndChangesNothing)
{
    ModelContext context(*container_);
    auto only = receipt(context, QStringLiteral("Bakery"));
    // Combining trims the kept notes, so this untrimmed text would give away a call that starts
    // working before it counts the receipts.
    only->setNotes(QStringLiteral(" untrimmed "));
    attach(context, only, QStringLiteral("a.pdf"), 0, fileBytes('a'));
    ASSERT_TRUE(succeeded(context.save()));

    // The empty list has no first receipt to keep and the single one has nothing to fold in; both
    // must be turned away.
    for (const QList<std::shared_ptr<Receipt>>& receipts : {QList<std::shared_ptr<Receipt>>{}, QList{only}}) {
        EXPECT_EQ(LibraryActions::combineReceipts(receipts, context, now), nullptr);
        // Meaningful only because everything was saved just before; any change since then would
        // have come from the call.
        EXPECT_FALSE(context.hasChanges());
    }
    EXPECT_EQ(only->notes(), QStringLiteral(" untrimmed "));
    EXPECT_EQ(only->deletedAt(), std::nullopt);
    EXPECT_EQ(files(*only), QStringLiteral("a.pdf@0=49152a"));
}

TEST_F(DuplicateCombineTest, combiningNumbersTheCopiesAfterTheKeptFilesAndSendsTheOthersToRecentlyDeleted)
{
    // Given A with files at 0 and 3, B with two files at 0 made one after the
    // other, and C without files,
    ModelContext context(*container_);
    auto a = receipt(context, QStringLiteral("A"));
    auto b = receipt(context, QStringLiteral("B"));
    auto c = receipt(context, QStringLiteral("C"));
    attach(context, a, QStringLiteral("a0.pdf"), 0, fileBytes('a'), Date(10.0));
    // a3.pdf has the higher sort order but the earlier date, so A's files would change places if
    // they were renumbered by date.
    attach(context, a, QStringLiteral("a3.pdf"), 3, fileBytes('b'), Date(5.0));
    // b-later.pdf is attached first although it was created later. Both files have sort order 0,
    // so the expected result shows that the date decides, not the order of attaching.
    attach(context, b, QStringLiteral("b-later.pdf"), 0, fileBytes('l'), Date(20.0));
    attach(context, b, QStringLiteral("b-first.pdf"), 0, fileBytes('f'), Date(10.0));
    ASSERT_TRUE(succeeded(context.save()));

    // when they are combined and saved,
    const auto record = LibraryActions::combineReceipts({a, b, c}, context, now);
    ASSERT_TRUE(record);
    ASSERT_TRUE(succeeded(context.save()));

    // then B's copies follow A's files at 4 and 5 in creation order, A's own
    // files are untouched, and B and C are in Recently Deleted as they were.
    EXPECT_EQ(record->kept(), a);
    // The others are recorded in the order given. C is among them although it had no files to add.
    EXPECT_EQ(record->others(), (QList{b, c}));
    ASSERT_EQ(record->copies().size(), 2);
    EXPECT_EQ(record->copies()[0]->originalFilename(), QStringLiteral("b-first.pdf"));
    EXPECT_EQ(record->copies()[1]->originalFilename(), QStringLiteral("b-later.pdf"));
    ModelContext reader(*container_);
    // Numbering continues from A's highest sort order, not from its number of files: 3 + 1 gives 4
    // and 3 + 2 gives 5. Counting the two files would give 2 and end up before a3.pdf.
    EXPECT_EQ(files(*fetchReceipt(reader, a->id())),
              QStringLiteral("a0.pdf@0=49152a a3.pdf@3=49152b b-first.pdf@4=49152f b-later.pdf@5=49152l"));
    const auto readB = fetchReceipt(reader, b->id());
    const auto readC = fetchReceipt(reader, c->id());
    // B's originals keep their place and bytes, because combining copies the files and does not
    // move them.
    EXPECT_EQ(files(*readB), QStringLiteral("b-first.pdf@0=49152f b-later.pdf@0=49152l"));
    // Being in Recently Deleted means having a deletion date; the receipt itself stays in the
    // store and can still be fetched with its files.
    EXPECT_EQ(readB->deletedAt(), now);
    EXPECT_EQ(readC->deletedAt(), now);
    EXPECT_EQ(fetchReceipt(reader, a->id())->deletedAt(), std::nullopt);
    // Four original files and two copies of B's.
    EXPECT_EQ(dataFiles().size(), 6);
}

// The rows below fill these fields by position: three notes, three recognized texts, then the
// expected notes and text of the kept receipt. The name becomes part of the test's name, so it has
// to consist of letters and digits.
struct TextCase {
    const char* name;
    std::optional<QString> keptNotes, secondNotes, thirdNotes;
    std::optional<QString> keptText, secondText, thirdText;
    std::optional<QString> notes, text;
};

// The fixture already is a GoogleTest test, so only the parameter interface is added, not a second
// test base.
class DuplicateCombineTexts : public DuplicateCombineTest, public testing::WithParamInterface<TextCase> {};

TEST_P(DuplicateCombineTexts, notesAndRecognizedTextsAreJoinedLineByLine)
{
    const TextCase& c = GetParam();
    ModelContext context(*container_);
    auto kept = receipt(context, QStringLiteral("kept"));
    auto second = receipt(context, QStringLiteral("second"));
    auto third = receipt(context, QStringLiteral("third"));
    // Passes optionals through unchanged, so a row can tell an absent text from an empty one.
    kept->setNotes(c.keptNotes);
    second->setNotes(c.secondNotes);
    third->setNotes(c.thirdNotes);
    kept->setRecognizedText(c.keptText);
    second->setRecognizedText(c.secondText);
    third->setRecognizedText(c.thirdText);
    ASSERT_TRUE(succeeded(context.save()));

    ASSERT_TRUE(LibraryActions::combineReceipts({kept, second, third}, context, now));
    ASSERT_TRUE(succeeded(context.save()));

    ModelContext reader(*container_);
    const auto read = fetchReceipt(reader, kept->id());
    EXPECT_EQ(read->notes(), c.notes);
    EXPECT_EQ(read->recognizedText(), c.text);
    // The others keep their own texts.
    EXPECT_EQ(fetchReceipt(reader, second->id())->notes(), c.secondNotes);
    EXPECT_EQ(fetchReceipt(reader, third->id())->recognizedText(), c.thirdText);
}

// Stands for an absent text in the table, as opposed to q(""), which is present but empty.
const std::optional<QString> none;
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Notes and recognized texts follow different rules. Notes are trimmed and skipped when already
// contained: "Paid in cash " becomes "Paid in cash", which contains "Paid", so nothing is added.
// That test heeds letter case, so "paid" is added to "Paid" while "Pai" is not. Recognized texts
// are joined as they are, repeats included: " x ", "x" and " y\n" give " x \nx\n y\n". If nothing
// remains, the result is absent and not empty.
INSTANTIATE_TEST_SUITE_P(
    DuplicateCombine, DuplicateCombineTexts,
    testing::Values(
        TextCase{"containedNotesAreNotRepeated", q("Paid in cash "), q("Paid"), none, none, none, none,
                 q("Paid in cash"), none},
        TextCase{"notesOfTheOthersAreTrimmed", none, q("  Warranty card  "), none, none, none, none,
                 q("Warranty card"), none},
        TextCase{"theKeptNotesAreStoredTrimmed", q("\n  x \t"), none, q("   "), none, none, none, q("x"),
                 none},
        TextCase{"notesJoinLineByLine", q("a"), q("b"), q("c\n"), none, none, none, q("a\nb\nc"), none},
        TextCase{"theContainmentTestHeedsLetterCase", q("Paid"), q("paid"), q("Pai"), none, none, none,
                 q("Paid\npaid"), none},
        TextCase{"blankNotesEverywhereLeaveNone", q(" "), q(""), none, none, none, none, none, none},
        TextCase{"textsJoinUntrimmedAndRepeated", none, none, none, q(" x "), q("x"), q(" y\n"), none,
                 q(" x \nx\n y\n")},
        TextCase{"emptyOrAbsentTextsAddNothing", none, none, none, q("x"), q(""), none, none, q("x")},
        TextCase{"aTextOnlyOnAnOtherStandsAlone", none, none, none, none, none, q("y"), none, q("y")},
        TextCase{"anEmptyKeptTextBecomesAbsent", none, none, none, q(""), none, q(""), none, none}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(DuplicateCombineTest, undoingACombineGivesBackTheExactTextsAndTheOthers)
{
    // Given A with untrimmed notes and no recognized text, combined with B
    // and C (the record kept, as an undo step would keep it),
    ModelContext context(*container_);
    auto a = receipt(context, QStringLiteral("A"));
    auto b = receipt(context, QStringLiteral("B"));
    auto c = receipt(context, QStringLiteral("C"));
    a->setNotes(QStringLiteral("  Paid in cash \n"));
    // C gets neither notes, text nor files, so the combine changes nothing on it but the deletion
    // date, which the undo has to clear as well.
    b->setNotes(QStringLiteral("Lunch"));
    b->setRecognizedText(QStringLiteral("LUNCH 12.00"));
    // Five bytes beginning with s, which files() renders as 5s.
    attach(context, b, QStringLiteral("b.pdf"), 0, QByteArray("small"));
    ASSERT_TRUE(succeeded(context.save()));
    const auto record = LibraryActions::combineReceipts({a, b, c}, context, now);
    ASSERT_TRUE(record);
    // Makes sure the combine really trimmed A's notes and added B's, so that the undo has
    // something to restore.
    ASSERT_EQ(a->notes(), QStringLiteral("Paid in cash\nLunch"));

    // when, after further edits, the combine is undone,
    a->setNotes(QStringLiteral("edited later"));
    // The undo puts back the notes held in the record, so the edit made after the combine is lost
    // and does not survive next to them.
    LibraryActions::undoCombine(*record, context);
    ASSERT_TRUE(succeeded(context.save()));

    // then A has its earlier texts exactly, its copy is gone, and B and C are
    // back from Recently Deleted.
    ModelContext reader(*container_);
    const auto readA = fetchReceipt(reader, a->id());
    EXPECT_EQ(readA->notes(), QStringLiteral("  Paid in cash \n"));
    // A had no recognized text before and received B's. It must be absent again, not empty.
    EXPECT_EQ(readA->recognizedText(), std::nullopt);
    EXPECT_TRUE(readA->attachments().isEmpty());
    EXPECT_EQ(fetchReceipt(reader, b->id())->deletedAt(), std::nullopt);
    EXPECT_EQ(fetchReceipt(reader, c->id())->deletedAt(), std::nullopt);
    EXPECT_EQ(files(*fetchReceipt(reader, b->id())), QStringLiteral("b.pdf@0=5s"));
    // The one left is B's own. The copy on A is deleted, not merely unlinked, and the next line
    // checks the same for its blob.
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<ReceiptAttachment>()).value(), 1);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<AttachmentBlob>()).value(), 1);
}

TEST_F(DuplicateCombineTest, combiningAndUndoingThroughTheStoreKeepsEveryFileAndItsBytes)
{
    // Given three saved receipts whose files are kept outside the rows,
    ModelContext context(*container_);
    auto a = receipt(context, QStringLiteral("A"));
    auto b = receipt(context, QStringLiteral("B"));
    auto c = receipt(context, QStringLiteral("C"));
    a->setNotes(QStringLiteral("kept"));
    a->setRecognizedText(QStringLiteral("A TEXT"));
    b->setNotes(QStringLiteral("second"));
    b->setRecognizedText(QStringLiteral("B TEXT"));
    attach(context, a, QStringLiteral("a.pdf"), 0, fileBytes('a'));
    attach(context, b, QStringLiteral("b1.pdf"), 0, fileBytes('b'));
    // The capital fill tells the bytes of b2.pdf from those of b1.pdf, so contents mixed up
    // between two files of equal size would show.
    attach(context, b, QStringLiteral("b2.pdf"), 1, fileBytes('B'));
    // Sort order 2 on C turns into 3 on A: the copies are numbered on from the ones before,
    // whatever number they had on their own receipt.
    attach(context, c, QStringLiteral("c.pdf"), 2, fileBytes('c'));
    ASSERT_TRUE(succeeded(context.save()));
    // Keeps the names and not just the number, so that the last check can tell an untouched file
    // from one that was written anew.
    const QStringList filesBefore = dataFiles();
    ASSERT_EQ(filesBefore.size(), 4);

    // when they are combined and saved,
    const auto record = LibraryActions::combineReceipts({a, b, c}, context, now);
    ASSERT_TRUE(record);
    ASSERT_TRUE(succeeded(context.save()));
    {
        // The block ends this reader before the undo; the final checks open a new one and read the
        // store afresh.
        ModelContext reader(*container_);
        EXPECT_EQ(files(*fetchReceipt(reader, a->id())),
                  QStringLiteral("a.pdf@0=49152a b1.pdf@1=49152b b2.pdf@2=49152B c.pdf@3=49152c"));
        // The four files from before and one for each of the three copies.
        EXPECT_EQ(dataFiles().size(), 7);
    }

    // and the combine is undone and saved,
    LibraryActions::undoCombine(*record, context);
    ASSERT_TRUE(succeeded(context.save()));

    // then a fresh read finds A as before and B and C back with their files,
    // and the folder holds exactly the files from before.
    ModelContext reader(*container_);
    const auto readA = fetchReceipt(reader, a->id());
    const auto readB = fetchReceipt(reader, b->id());
    const auto readC = fetchReceipt(reader, c->id());
    // All three receipts are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(readA && readB && readC);
    EXPECT_EQ(files(*readA), QStringLiteral("a.pdf@0=49152a"));
    EXPECT_EQ(readA->notes(), QStringLiteral("kept"));
    EXPECT_EQ(readA->recognizedText(), QStringLiteral("A TEXT"));
    EXPECT_EQ(readA->deletedAt(), std::nullopt);
    EXPECT_EQ(files(*readB), QStringLiteral("b1.pdf@0=49152b b2.pdf@1=49152B"));
    EXPECT_EQ(readB->notes(), QStringLiteral("second"));
    EXPECT_EQ(readB->deletedAt(), std::nullopt);
    EXPECT_EQ(files(*readC), QStringLiteral("c.pdf@2=49152c"));
    EXPECT_EQ(readC->deletedAt(), std::nullopt);
    // Goes through the files of all three receipts and reads their bytes in full, which fails if
    // the undo has removed a file that an original still needs.
    for (const auto& attachment : readB->attachments() + readC->attachments() + readA->attachments())
        EXPECT_EQ(attachment->blob()->data()->size(), 48 * 1024);
    // Equal lists of names mean that the copies' files are gone and that the originals' files kept
    // their names.
    EXPECT_EQ(dataFiles(), filesBefore);
}

TEST_F(DuplicateCombineTest, aReceiptNamedTwiceIsCombinedOnce)
{
    struct Case {
        const char* name;
        QList<int> order; // indices into {A, B}
        bool combines;
    };
    // What counts is the number of different receipts. {0, 0} leaves A alone and is refused like a
    // single receipt, while {0, 1, 0} and {0, 1, 1} both come down to A and B.
    const Case cases[] = {
        {"the kept receipt twice", {0, 0}, false},
        {"the kept receipt again among the others", {0, 1, 0}, true},
        {"another receipt twice", {0, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own context and its own A and B, but the store is the same, so
        // receipts of earlier cases remain in it. The checks therefore look at these objects and
        // do not count what is stored.
        ModelContext context(*container_);
        auto a = receipt(context, QStringLiteral("A"));
        auto b = receipt(context, QStringLiteral("B"));
        a->setNotes(QStringLiteral("a"));
        b->setNotes(QStringLiteral("b"));
        b->setRecognizedText(QStringLiteral("B"));
        attach(context, a, QStringLiteral("a.pdf"), 0, QByteArray("a"));
        attach(context, b, QStringLiteral("b.pdf"), 0, QByteArray("b"));
        // Saving first makes hasChanges() below report just what the call itself has done.
        ASSERT_TRUE(succeeded(context.save()));
        const QList<std::shared_ptr<Receipt>> both{a, b};
        QList<std::shared_ptr<Receipt>> receipts;
        for (int i : c.order)
            receipts << both[i];

        const auto record = LibraryActions::combineReceipts(receipts, context, now);

        // Checked in all three cases: A must not be sent to Recently Deleted, even when it is
        // named again among the others.
        EXPECT_EQ(a->deletedAt(), std::nullopt);
        if (!c.combines) {
            EXPECT_EQ(record, nullptr);
            EXPECT_FALSE(context.hasChanges());
            // Without a record there is nothing to undo, so the rest of the loop applies to the
            // combining cases.
            continue;
        }
        ASSERT_TRUE(record);
        EXPECT_EQ(record->others(), QList{b});
        // One copy of b.pdf. Folding B in twice would add another at 2, and treating A as one of
        // the others would copy a.pdf as well.
        EXPECT_EQ(files(*a), QStringLiteral("a.pdf@0=1a b.pdf@1=1b"));
        EXPECT_EQ(a->notes(), QStringLiteral("a\nb"));
        // The notes alone could not reveal a second folding, because contained notes are skipped.
        // Recognized texts are joined even when repeated, so it would give "B\nB" here.
        EXPECT_EQ(a->recognizedText(), QStringLiteral("B"));
        EXPECT_EQ(b->deletedAt(), now);
        ASSERT_TRUE(succeeded(context.save()));
        LibraryActions::undoCombine(*record, context);
        // Read from the objects in memory without another save, so the undo takes effect at once
        // and not just after saving.
        EXPECT_EQ(files(*a), QStringLiteral("a.pdf@0=1a"));
        EXPECT_EQ(b->deletedAt(), std::nullopt);
    }
}

} // namespace
} // namespace qb::core
