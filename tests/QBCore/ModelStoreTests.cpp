/*
 * Runs the receipt library's model classes against a real store on disk, one temporary store per
 * test. A test makes objects, links them, inserts them into the container's main context and
 * saves; it then opens a second ModelContext on the same container and checks what that one reads,
 * so that the values come from the store and not from the objects still in memory. The second
 * context therefore has to be made after the save. The fixtures build on one another: the base
 * opens the store, one adds a linked library for the delete rules, a parameterized one runs a
 * table of deletions over it, and another adds a helper for payment cards.
 */
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/MigrationState.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Transfer/PaymentCards.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "DecimalText.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "StoreAssertions.h"

#include "ScopedLocale.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using testsupport::dec;

// Turns Qt strings into standard ones so that a list can be compared with a plain vector of
// literals and a failure prints readable text. The order is kept, so a comparison also checks the
// order of the list.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Collects the names in sorted order, so that a comparison does not depend on the order in which a
// link's list comes back. Works for a model whose name() returns a QString.
template <typename Model>
std::vector<std::string> names(const QList<std::shared_ptr<Model>>& objects)
{
    std::vector<std::string> out;
    for (const auto& object : objects)
        out.push_back(object->name().toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

template <typename Model>
bool holds(const QList<std::shared_ptr<Model>>& list, const std::shared_ptr<Model>& object)
{
    return list.contains(object);
}

using qb::testsupport::ScopedLocale;

// The object of `object`'s record in `context`.
template <typename Model>
std::shared_ptr<Model> in(ModelContext& context, const std::shared_ptr<Model>& object)
{
    // A function that returns a value cannot use ASSERT, so a missing record is only recorded as a
    // failure and comes back as null. Tests that go on to dereference the result at length check
    // it with ASSERT_TRUE first.
    auto found = context.model<Model>(object->persistentModelID());
    EXPECT_TRUE(found) << object->persistentModelID().toString().toStdString();
    return found;
}

// Base fixture. GoogleTest builds a new fixture object for each test, so each one starts with an
// empty directory and a newly made store, and rows left by one test cannot change the counts of
// another.
class ModelStore : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies may use
        // container_ without checking it.
        ASSERT_TRUE(dir_.isValid());
        auto container =
            ModelContainer::open(dir_.filePath(QStringLiteral("Library.store")), SchemaV4::schema());
        ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
        // container_ is the only owner of the container, so the value has to be moved out of the
        // result.
        container_ = std::move(container).value();
    }

    // Tests compare the address of this context with an object's modelContext(), so they count on
    // getting the same object from each call.
    ModelContext& context() { return container_->mainContext(); }

    // An ASSERT leaves only the function it stands in. When a save fails here the test is marked
    // as failed, but its body carries on after the call.
    void save(ModelContext& in) { ASSERT_TRUE(testsupport::succeeded(in.save())); }
    void save() { save(context()); }

    // Every object of the entity as `in` sees it.
    template <typename Model>
    QList<std::shared_ptr<Model>> all(ModelContext& in)
    {
        // Unsaved objects of this context are part of the result, which the settings test uses to
        // find its one row before any save. A failed fetch is recorded and then gives an empty
        // list, so the caller still has something to work with.
        auto objects = in.fetch<Model>(FetchDescriptor::of<Model>());
        EXPECT_TRUE(objects.ok()) << objects.error().description().toStdString();
        return objects.ok() ? *objects : QList<std::shared_ptr<Model>>();
    }

    // How many rows of the entity the store holds (unsaved changes left out).
    template <typename Model>
    qint64 storedCount()
    {
        // A context of its own, so that nothing pending in the caller's context can enter the
        // count. Tests use this to show that an insert has not reached the store yet.
        ModelContext fresh(*container_);
        FetchDescriptor descriptor = FetchDescriptor::of<Model>();
        descriptor.includePendingChanges = false;
        auto count = fresh.fetchCount(descriptor);
        EXPECT_TRUE(count.ok()) << count.error().description().toStdString();
        // No table can hold -1 rows, so a failed count cannot be taken for an empty table.
        return count.ok() ? *count : -1;
    }

    // Must stay declared before container_. Members are destroyed in reverse order, so the
    // container goes first and the directory with the store's files is removed after it.
    QTemporaryDir dir_;
    std::unique_ptr<ModelContainer> container_;
};

// ---------------------------------------------------------------------------
// Saving and reading back

TEST_F(ModelStore, receiptSavesEveryKindOfValueAndLink)
{
    auto book = Book::make(QStringLiteral("2026"), 2026);
    auto category =
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
    auto merchant = Merchant::make(QStringLiteral("Café Luna"));
    auto tag = ReceiptTag::make(QStringLiteral("Client A"));
    auto type = DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    auto folder = Folder::make(QStringLiteral("Trips"));
    auto original = Receipt::make(dec("50"), QStringLiteral("EUR"));

    // 38 significant digits, 20 before the point and 18 after it. A double keeps about 17, so
    // passing through one anywhere between setter and column would change the value and fail the
    // comparison below.
    auto receipt = Receipt::make(dec("12345678901234567890.123456789012345678"), QStringLiteral("EUR"));
    receipt->setMerchantName(QStringLiteral("Café Luna"));
    receipt->setMerchantTaxID(QStringLiteral("EL123456783"));
    receipt->setDocumentNumber(QStringLiteral("A-17"));
    // A quarter and a half are exact in binary, so the dates can be compared with plain equality
    // after the round trip, fractions of a second included.
    receipt->setPurchaseDate(Date(790'000'000.25));
    receipt->setCreatedAt(Date(790'000'100.5));
    receipt->setNotes(QStringLiteral("line 1\nline 2"));
    receipt->setTaxRate(dec("24"));
    receipt->setTaxAmountEntered(dec("-0.01"));
    receipt->setTipAmount(dec("2.5"));
    receipt->setPaymentMethod(PaymentMethod::card);
    receipt->setCardLastFour(QStringLiteral("4821"));
    receipt->setIsBusiness(true);
    receipt->setReimbursement(Reimbursement::pending);
    // The dates from here on count up, 1 to 9, each used once. If two columns were swapped, the
    // wrong number would come back and show which ones.
    receipt->setReimbursedAt(Date(1));
    receipt->setWarrantyUntil(Date(2));
    receipt->setExternalReference(QStringLiteral("ext-1"));
    receipt->setQrPayload(QStringLiteral("https://example.invalid/q"));
    // Far longer than the other texts, so that a limit on length would show up as a cut string.
    receipt->setRecognizedText(QString(20000, u'x'));
    receipt->setReviewState(ReviewState::needsReview);
    receipt->setBillPeriod(QStringLiteral("2026-03"));
    receipt->setImportedAt(Date(3));
    receipt->setExtractionState(ExtractionState::done);
    // Only one of the fields is filled in. The reading side compares the whole structure at once,
    // so the text, the number and the source of that field all have to survive.
    ExtractedReceipt result;
    result.setValue(ExtractedReceipt::Value{QStringLiteral("12.50"), 0.7, ExtractedReceipt::Source::model},
                    ExtractedReceipt::Field::total);
    receipt->setExtracted(result);
    receipt->setDeletedAt(Date(4));
    receipt->setContentHash(QString(64, u'a'));
    receipt->setLegacyID(QStringLiteral("legacy-9"));
    receipt->setReturnState(ReturnState::toReturn);
    receipt->setReturnBy(Date(5));
    receipt->setReturnedAt(Date(6));
    receipt->setRefundedAt(Date(7));
    receipt->setPayBy(Date(8));
    receipt->setPaidAt(Date(9));
    receipt->setBook(book);
    receipt->setCategory(category);
    receipt->setMerchant(merchant);
    receipt->setTags({tag});
    receipt->setDocumentType(type);
    receipt->setFolders({folder});
    receipt->setRefundOf(original);
    const QUuid id = receipt->id();
    // Only the receipt is inserted. The book, category, merchant, tag, type, folder and refunded
    // receipt come into the context through their links, and the checks at the end look each of
    // them up in the store.
    context().insert(receipt);
    save();

    ModelContext fresh(*container_);
    const auto read = in(fresh, receipt);
    ASSERT_TRUE(read);
    // A different object for the same record shows that the checks below read stored values and
    // not the instance that was filled in above.
    EXPECT_NE(read, receipt);
    EXPECT_EQ(read->id(), id);
    EXPECT_EQ(read->total(), dec("12345678901234567890.123456789012345678"));
    EXPECT_EQ(read->currencyCode().toStdString(), "EUR");
    EXPECT_EQ(read->merchantName(), QStringLiteral("Café Luna"));
    EXPECT_EQ(read->merchantTaxID(), QStringLiteral("EL123456783"));
    EXPECT_EQ(read->documentNumber(), QStringLiteral("A-17"));
    EXPECT_EQ(read->purchaseDate(), Date(790'000'000.25));
    EXPECT_EQ(read->createdAt(), Date(790'000'100.5));
    EXPECT_EQ(read->notes(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(read->taxRate(), dec("24"));
    EXPECT_EQ(read->taxAmountEntered(), dec("-0.01"));
    // taxAmount() has no value of its own set here. It returns the amount entered by hand although
    // a rate of 24 is set as well, so the entered amount wins over one worked out from the rate.
    EXPECT_EQ(read->taxAmount(), dec("-0.01"));
    EXPECT_EQ(read->tipAmount(), dec("2.5"));
    EXPECT_EQ(read->paymentMethod(), PaymentMethod::card);
    EXPECT_EQ(read->cardLastFour(), QStringLiteral("4821"));
    EXPECT_TRUE(read->isBusiness());
    EXPECT_EQ(read->reimbursement(), Reimbursement::pending);
    EXPECT_EQ(read->reimbursedAt(), Date(1));
    EXPECT_EQ(read->warrantyUntil(), Date(2));
    EXPECT_EQ(read->externalReference(), QStringLiteral("ext-1"));
    EXPECT_EQ(read->qrPayload(), QStringLiteral("https://example.invalid/q"));
    EXPECT_EQ(read->recognizedText(), QString(20000, u'x'));
    EXPECT_EQ(read->reviewState(), ReviewState::needsReview);
    EXPECT_EQ(read->billPeriod(), QStringLiteral("2026-03"));
    EXPECT_EQ(read->importedAt(), Date(3));
    EXPECT_EQ(read->extractionState(), ExtractionState::done);
    EXPECT_EQ(read->extracted(), std::optional(result));
    EXPECT_EQ(read->deletedAt(), Date(4));
    EXPECT_EQ(read->contentHash(), QString(64, u'a'));
    EXPECT_EQ(read->legacyID(), QStringLiteral("legacy-9"));
    EXPECT_EQ(read->returnState(), ReturnState::toReturn);
    EXPECT_EQ(read->returnBy(), Date(5));
    EXPECT_EQ(read->returnedAt(), Date(6));
    EXPECT_EQ(read->refundedAt(), Date(7));
    EXPECT_EQ(read->payBy(), Date(8));
    EXPECT_EQ(read->paidAt(), Date(9));
    // Each context has its own object for a record, so a link read in the new context is compared
    // with that context's object. Comparing with the book made above would fail even when the link
    // is right.
    EXPECT_EQ(read->book(), in(fresh, book));
    EXPECT_EQ(read->category(), in(fresh, category));
    EXPECT_EQ(read->merchant(), in(fresh, merchant));
    EXPECT_EQ(read->tags(), QList{in(fresh, tag)});
    EXPECT_EQ(read->documentType(), in(fresh, type));
    EXPECT_EQ(read->folders(), QList{in(fresh, folder)});
    EXPECT_EQ(read->refundOf(), in(fresh, original));
    // The test set only the receipt's side of these links. The lists of the refunded receipt and
    // of the book have to follow from that.
    EXPECT_EQ(in(fresh, original)->refunds(), QList{read});
    EXPECT_EQ(in(fresh, book)->receipts(), QList{read});
}

TEST_F(ModelStore, attachmentsKeepTheirDescriptionAndBytes)
{
    auto receipt = Receipt::make(dec("10"), QStringLiteral("USD"));
    context().insert(receipt);

    // Because 7 is odd, i * 7 taken modulo 256 runs through all 256 byte values before it repeats:
    // i = 36 gives 252 and i = 37 gives 259, stored as 3. Zero bytes and bytes above 127 are thus
    // included, and a change of text encoding or a stop at the first zero would be noticed.
    QByteArray bytes(100 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("scan.jpg"));
    attachment->setSha256(QString(64, u'f'));
    attachment->setPageCount(3);
    attachment->setSortOrder(2);
    attachment->setRotationQuarterTurns(1);
    attachment->setCropX(0.1);
    attachment->setCropY(0.2);
    attachment->setCropWidth(0.5);
    attachment->setCropHeight(0.25);
    attachment->setThumbnail(QByteArray("thumb"));
    attachment->setBlob(AttachmentBlob::make(bytes));
    // The receipt is already in the context, so this link brings in the attachment, and with it
    // the blob set one step before. Neither is inserted by hand.
    receipt->setAttachments({attachment});
    save();

    ModelContext fresh(*container_);
    const auto read = in(fresh, attachment);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->originalFilename(), QStringLiteral("scan.jpg"));
    EXPECT_EQ(read->contentType().toStdString(), "public.jpeg");
    EXPECT_EQ(read->sha256(), QString(64, u'f'));
    EXPECT_EQ(read->pageCount(), 3);
    EXPECT_EQ(read->sortOrder(), 2);
    EXPECT_EQ(read->rotationQuarterTurns(), 1);
    // Compared for exact equality on purpose. 0.1 has no exact binary form, so this holds only if
    // the very same double comes back, with no rounding on the way.
    EXPECT_EQ(read->cropX(), 0.1);
    EXPECT_EQ(read->cropY(), 0.2);
    EXPECT_EQ(read->cropWidth(), 0.5);
    EXPECT_EQ(read->cropHeight(), 0.25);
    EXPECT_EQ(read->thumbnail(), QByteArray("thumb"));
    EXPECT_EQ(read->receipt(), in(fresh, receipt));
    EXPECT_TRUE(in(fresh, receipt)->hasAttachments());
    ASSERT_TRUE(read->blob());
    EXPECT_EQ(read->blob()->data(), bytes);
    // The blob's link back to its attachment was not set by the test; it follows from setBlob.
    EXPECT_EQ(read->blob()->attachment(), read);
    // The large bytes went to a file of their own beside the store.
    EXPECT_EQ(QDir(container_->externalStorage().directory()).entryList(QDir::Files).size(), 1);
}

// Rolling back a deletion brings back every list and link of the record and
// of what its delete rules reached, whatever order the objects are read
// again in.
TEST_F(ModelStore, rollingBackADeletionBringsBackEveryListAndLink)
{
    ModelContext editing(*container_);
    auto receipt = Receipt::make(dec("10"), QStringLiteral("USD"));
    editing.insert(receipt);
    auto book = Book::make(QStringLiteral("Household"), std::nullopt);
    editing.insert(book);
    receipt->setBook(book);
    auto tag = ReceiptTag::make(QStringLiteral("Taxes"));
    editing.insert(tag);
    receipt->setTags({tag});
    auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("scan.jpg"));
    attachment->setBlob(AttachmentBlob::make(QByteArray("bytes")));
    receipt->setAttachments({attachment});
    save(editing);
    // Makes sure that the reverse lists are filled before the deletion; otherwise the checks after
    // the rollback would have nothing to compare with.
    ASSERT_EQ(book->receipts().size(), 1);
    ASSERT_EQ(tag->receipts().size(), 1);

    editing.deleteObject(receipt);
    // The deletion shows in memory at once, before any save. This proves that the list really was
    // emptied, so that the rollback has something to bring back.
    ASSERT_TRUE(receipt->attachments().isEmpty());
    editing.rollback();

    // The checks use the pointers from before the deletion. Rolling back has to revive these same
    // objects, the attachment reached by the delete rule among them, and not put new ones in their
    // place.
    EXPECT_FALSE(receipt->isDeleted());
    EXPECT_FALSE(attachment->isDeleted());
    EXPECT_EQ(receipt->attachments(), QList<std::shared_ptr<ReceiptAttachment>>{attachment});
    EXPECT_EQ(attachment->receipt(), receipt);
    EXPECT_EQ(receipt->tags(), QList<std::shared_ptr<ReceiptTag>>{tag});
    EXPECT_EQ(tag->receipts(), QList<std::shared_ptr<Receipt>>{receipt});
    EXPECT_EQ(receipt->book(), book);
    EXPECT_EQ(book->receipts(), QList<std::shared_ptr<Receipt>>{receipt});
    // Restoring the links must not count as an edit itself, or the next save would write changes
    // nobody made.
    EXPECT_FALSE(editing.hasChanges());
}

// Covers the classes that receipts are filed under, along with custom fields and their values. All
// links are set while the objects are still outside a context, each from one side; the reading
// half then checks both that side and the reverse list on the other object.
TEST_F(ModelStore, filingClassesSaveTheirValuesListsAndLinks)
{
    auto category =
        ReceiptCategory::make(QStringLiteral("Doctor"), QStringLiteral("cross"), QStringLiteral("#FF0000"));
    category->setTaxLine(TaxLine::medical);
    category->setDeductiblePercent(dec("50.5"));
    category->setSortOrder(-3);
    category->setIsArchived(true);
    category->setSeedKey(QStringLiteral("medical"));
    category->setLegacyID(QStringLiteral("c-1"));

    auto book = Book::make(QStringLiteral("Taxes"), 2025);
    book->setOwnerName(QStringLiteral("Ann"));
    book->setTargetAmount(dec("1000.00"));
    book->setTargetRule(TargetRule::electronicPaymentsOnly);
    book->setNotes(QStringLiteral("n"));
    book->setValidatesTaxID(true);
    book->setKeepUntil(Date(11));
    book->setIsArchived(true);
    book->setSortOrder(7);
    book->setLegacyID(QStringLiteral("b-1"));
    book->setDefaultCategory(category);

    auto merchant = Merchant::make(QStringLiteral("Power Co"));
    merchant->setTaxID(QStringLiteral("123"));
    merchant->setDefaultTaxRate(dec("6"));
    merchant->setDefaultNotes(QStringLiteral("monthly"));
    merchant->setDefaultAmount(dec("80"));
    // A false that was set is different from no value at all. The check on the reading side asks
    // for an optional holding false, which an empty optional would not equal.
    merchant->setDefaultIsBusiness(false);
    merchant->setIsPinned(true);
    merchant->setLegacyID(QStringLiteral("m-1"));
    merchant->setDefaultCategory(category);
    merchant->setDefaultBook(book);
    merchant->setRepeatMonths(3);
    merchant->setRepeatsFrom(Date(12));
    merchant->setRepeatsUntil(Date(13));
    merchant->setExpectedDay(31);
    merchant->setOtherNames({QStringLiteral("POWER CO LTD"), QStringLiteral("Power")});
    merchant->setDeclinedNames({QStringLiteral("Powerade")});
    // Given out of chronological order on purpose. The check below expects 2026-01 before 2025-10,
    // so the list must come back as it was set and not sorted.
    merchant->setSkippedPeriods({QStringLiteral("2026-01"), QStringLiteral("2025-10")});

    auto tag = ReceiptTag::make(QStringLiteral("Home"));
    tag->setColorHex(QStringLiteral("#00FF00"));

    auto field = CustomField::make(QStringLiteral("Project"), CustomFieldKind::choice);
    field->setChoices({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    field->setSortOrder(4);
    field->setIsArchived(true);
    field->setShowsWithoutType(false);
    field->setSourceID(QStringLiteral("f-1"));

    auto type = DocumentType::make(QStringLiteral("Bill"), QStringLiteral("bolt"));
    type->setColorHex(QStringLiteral("#123456"));
    type->setHiddenFields(
        {QStringLiteral("tip"), QStringLiteral("custom.") + QUuid::createUuid().toString()});
    type->setFieldOrder({QStringLiteral("total"), QStringLiteral("date"), QStringLiteral("divider.1")});
    type->setSourceID(QStringLiteral("t-1"));
    type->setDefaultCategory(category);
    type->setDefaultBook(book);
    type->setSortOrder(2);
    type->setFields({field});
    // Taken from the getter and not from the list passed in, which also holds a random identifier.
    // The later comparison asks just one thing: that saving keeps what the setter left in the
    // object.
    const QStringList hidden = type->hiddenFields();

    auto receipt = Receipt::make(dec("80"), QStringLiteral("EUR"));
    auto value = CustomFieldValue::make();
    value->setText(QStringLiteral("Alpha"));
    value->setNumber(dec("1.5"));
    value->setDate(Date(14));
    value->setFlag(false);
    value->setCurrencyCode(QStringLiteral("EUR"));
    value->setModifiedAt(Date(15));
    value->setField(field);
    value->setReceipt(receipt);

    auto parent = Folder::make(QStringLiteral("Home"));
    auto folder = Folder::make(QStringLiteral("Bills"));
    folder->setSymbolName(QStringLiteral("folder.badge.gearshape"));
    folder->setColorHex(QStringLiteral("#ABCDEF"));
    folder->setDescriptionText(QStringLiteral("smart"));
    folder->setSourceID(QStringLiteral("savedSearch.X"));
    folder->setSortOrder(1);
    folder->setFilterData(QByteArray(R"({"text":"power"})"));
    folder->setParent(parent);

    // The elements are pointers to different classes, so a bare braced list would have no common
    // type to deduce. Naming the base pointer as element type converts each of them.
    for (const std::shared_ptr<objectstore::PersistentModel>& object :
         std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{
             category, book, merchant, tag, field, type, receipt, value, parent, folder})
        context().insert(object);
    save();

    ModelContext fresh(*container_);
    const auto c = in(fresh, category);
    EXPECT_EQ(c->name().toStdString(), "Doctor");
    EXPECT_EQ(c->symbolName().toStdString(), "cross");
    EXPECT_EQ(c->colorHex().toStdString(), "#FF0000");
    // The raw text is what the store holds for TaxLine::medical. Changing it would leave rows
    // written earlier with a text that no longer matches the enumeration.
    EXPECT_EQ(c->taxLineRaw(), QStringLiteral("personal.medical"));
    EXPECT_EQ(c->deductiblePercent(), dec("50.5"));
    EXPECT_EQ(c->sortOrder(), -3);
    EXPECT_TRUE(c->isArchived());
    EXPECT_EQ(c->seedKey(), QStringLiteral("medical"));
    EXPECT_EQ(c->legacyID(), QStringLiteral("c-1"));

    const auto b = in(fresh, book);
    EXPECT_EQ(b->year(), 2025);
    EXPECT_EQ(b->ownerName(), QStringLiteral("Ann"));
    // Set as 1000.00 and expected as 1000. Decimals compare by value, so zeros at the end make no
    // difference.
    EXPECT_EQ(b->targetAmount(), dec("1000"));
    EXPECT_EQ(b->targetRule(), TargetRule::electronicPaymentsOnly);
    EXPECT_EQ(b->notes(), QStringLiteral("n"));
    EXPECT_TRUE(b->validatesTaxID());
    EXPECT_EQ(b->keepUntil(), Date(11));
    EXPECT_TRUE(b->isArchived());
    EXPECT_EQ(b->sortOrder(), 7);
    EXPECT_EQ(b->legacyID(), QStringLiteral("b-1"));
    // The objects read from the new context are kept in short variables because links are compared
    // by identity: the category reached through the book has to be the very object found by its
    // own identifier.
    EXPECT_EQ(b->defaultCategory(), c);
    EXPECT_EQ(c->defaultForBooks(), QList{b});

    const auto m = in(fresh, merchant);
    EXPECT_EQ(m->taxID(), QStringLiteral("123"));
    EXPECT_EQ(m->defaultTaxRate(), dec("6"));
    EXPECT_EQ(m->defaultNotes(), QStringLiteral("monthly"));
    EXPECT_EQ(m->defaultAmount(), dec("80"));
    EXPECT_EQ(m->defaultIsBusiness(), std::optional<bool>(false));
    EXPECT_TRUE(m->isPinned());
    EXPECT_EQ(m->legacyID(), QStringLiteral("m-1"));
    EXPECT_EQ(m->defaultCategory(), c);
    EXPECT_EQ(m->defaultBook(), b);
    EXPECT_EQ(m->repeatMonths(), 3);
    EXPECT_EQ(m->repeatsFrom(), Date(12));
    EXPECT_EQ(m->repeatsUntil(), Date(13));
    EXPECT_EQ(m->expectedDay(), 31);
    EXPECT_EQ(strings(m->otherNames()), (std::vector<std::string>{"POWER CO LTD", "Power"}));
    EXPECT_EQ(strings(m->declinedNames()), (std::vector<std::string>{"Powerade"}));
    EXPECT_EQ(strings(m->skippedPeriods()), (std::vector<std::string>{"2026-01", "2025-10"}));
    EXPECT_EQ(b->defaultForMerchants(), QList{m});
    EXPECT_EQ(c->defaultForMerchants(), QList{m});

    const auto t = in(fresh, tag);
    EXPECT_EQ(t->colorHex(), QStringLiteral("#00FF00"));

    const auto f = in(fresh, field);
    EXPECT_EQ(f->kind(), CustomFieldKind::choice);
    EXPECT_EQ(strings(f->choices()), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(f->sortOrder(), 4);
    EXPECT_TRUE(f->isArchived());
    EXPECT_FALSE(f->showsWithoutType());
    EXPECT_EQ(f->sourceID(), QStringLiteral("f-1"));

    const auto d = in(fresh, type);
    EXPECT_EQ(d->symbolName().toStdString(), "bolt");
    EXPECT_EQ(d->colorHex(), QStringLiteral("#123456"));
    EXPECT_EQ(d->hiddenFields(), hidden);
    EXPECT_EQ(strings(d->fieldOrder()), (std::vector<std::string>{"total", "date", "divider.1"}));
    EXPECT_EQ(d->sourceID(), QStringLiteral("t-1"));
    EXPECT_EQ(d->defaultCategory(), c);
    EXPECT_EQ(d->defaultBook(), b);
    EXPECT_EQ(d->sortOrder(), 2);
    EXPECT_EQ(d->fields(), QList{f});
    // The type's fields were set from the type alone, and still the field lists the type. Links
    // with a list on both sides keep their two ends in step as well.
    EXPECT_EQ(f->documentTypes(), QList{d});
    EXPECT_EQ(b->defaultForTypes(), QList{d});
    EXPECT_EQ(c->defaultForTypes(), QList{d});

    const auto v = in(fresh, value);
    EXPECT_EQ(v->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(v->number(), dec("1.5"));
    EXPECT_EQ(v->date(), Date(14));
    EXPECT_EQ(v->flag(), std::optional<bool>(false));
    EXPECT_EQ(v->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(v->modifiedAt(), Date(15));
    EXPECT_EQ(v->field(), f);
    EXPECT_EQ(v->receipt(), in(fresh, receipt));
    EXPECT_EQ(f->values(), QList{v});
    EXPECT_EQ(in(fresh, receipt)->customValues(), QList{v});

    const auto folderRead = in(fresh, folder);
    EXPECT_EQ(folderRead->symbolName().toStdString(), "folder.badge.gearshape");
    EXPECT_EQ(folderRead->colorHex(), QStringLiteral("#ABCDEF"));
    EXPECT_EQ(folderRead->descriptionText(), QStringLiteral("smart"));
    EXPECT_EQ(folderRead->sourceID(), QStringLiteral("savedSearch.X"));
    EXPECT_EQ(folderRead->sortOrder(), 1);
    EXPECT_EQ(folderRead->filterData(), QByteArray(R"({"text":"power"})"));
    EXPECT_EQ(folderRead->parent(), in(fresh, parent));
    EXPECT_EQ(in(fresh, parent)->children(), QList{folderRead});
}

// Covers the classes that this test gives no links to other records. They are stored side by side
// in one save, and each is then looked up by its own identifier.
TEST_F(ModelStore, standaloneClassesSaveTheirValues)
{
    auto state = MigrationState::make();
    state->setLegacyImportedAt(Date(21));
    state->setLegacyModelVersion(7);
    state->setReportData(QByteArray(R"({"books":[]})"));
    auto settings = LibrarySettings::make(RegionProfile::greece);
    settings->setDefaultCategoriesSeededAt(Date(22));
    auto search = SavedSearch::make(QStringLiteral("Big"));
    search->setQueryData(QByteArray(R"({"minimum":100})"));
    search->setSortOrder(5);
    const QUuid categoryID = QUuid::createUuid();
    auto rule = ReadingRule::make(QStringLiteral("POWER"), QStringLiteral("Power Co"));
    rule->setCategoryID(categoryID);
    // Neither this identifier nor the category's belongs to a record. The rule is saved all the
    // same, since it holds plain values here and not links.
    rule->setBookID(QUuid::createUuid());
    rule->setIsEnabled(false);
    rule->setSortOrder(3);
    rule->setTarget(ReadingRule::Target::fileName);
    auto card = PaymentCard::make(QStringLiteral("Visa"), {QStringLiteral("4821"), QStringLiteral("1111")});
    card->setSortOrder(9);
    for (const std::shared_ptr<objectstore::PersistentModel>& object :
         std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{state, settings, search, rule,
                                                                              card})
        context().insert(object);
    save();

    ModelContext fresh(*container_);
    const auto s = in(fresh, state);
    // make() chose this time itself, so it is not a round number. Equality means that the stored
    // date keeps its full precision.
    EXPECT_EQ(s->createdAt(), state->createdAt());
    EXPECT_EQ(s->legacyImportedAt(), Date(21));
    EXPECT_EQ(s->legacyModelVersion(), 7);
    EXPECT_EQ(s->reportData(), QByteArray(R"({"books":[]})"));
    EXPECT_EQ(s->persistentModelID().entityName.toStdString(), "MigrationState");

    const auto l = in(fresh, settings);
    EXPECT_EQ(l->region(), RegionProfile::greece);
    // The test set no currency. EUR comes from the region that was given to make().
    EXPECT_EQ(l->baseCurrencyCode().toStdString(), "EUR");
    EXPECT_EQ(l->defaultCategoriesSeededAt(), Date(22));

    const auto q = in(fresh, search);
    EXPECT_EQ(q->id(), search->id());
    EXPECT_EQ(q->name().toStdString(), "Big");
    EXPECT_EQ(q->queryData(), QByteArray(R"({"minimum":100})"));
    EXPECT_EQ(q->sortOrder(), 5);

    const auto r = in(fresh, rule);
    EXPECT_EQ(r->text().toStdString(), "POWER");
    EXPECT_EQ(r->merchantName(), QStringLiteral("Power Co"));
    EXPECT_EQ(r->categoryID(), categoryID);
    EXPECT_EQ(r->bookID(), rule->bookID());
    EXPECT_FALSE(r->isEnabled());
    EXPECT_EQ(r->sortOrder(), 3);
    EXPECT_EQ(r->createdAt(), rule->createdAt());
    EXPECT_EQ(r->target(), ReadingRule::Target::fileName);

    const auto k = in(fresh, card);
    EXPECT_EQ(k->name().toStdString(), "Visa");
    EXPECT_EQ(strings(k->lastFours()), (std::vector<std::string>{"4821", "1111"}));
    EXPECT_EQ(k->sortOrder(), 9);
}

// A raw value with no matching case has to survive being read. The typed getters give a stand-by
// answer, while the stored raw value stays until someone writes a new one, so opening a library
// does not destroy data it cannot interpret.
TEST_F(ModelStore, unknownRawValuesStayStoredUntilWritten)
{
    auto receipt = Receipt::make(dec("1"), QStringLiteral("USD"));
    // Upper case is enough to miss: CASH matches no payment method and reads as unknown. The
    // number 2 in the next line reads as confirmed, and the tax line below reads as no value at
    // all.
    receipt->setPaymentMethodRaw(QStringLiteral("CASH"));
    receipt->setReviewStateRaw(2);
    auto category =
        ReceiptCategory::make(QStringLiteral("C"), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
    category->setTaxLineRaw(QStringLiteral("scheduleC.future"));
    context().insert(receipt);
    context().insert(category);
    save();

    ModelContext fresh(*container_);
    const auto r = in(fresh, receipt);
    EXPECT_EQ(r->paymentMethod(), PaymentMethod::unknown);
    EXPECT_EQ(r->reviewState(), ReviewState::confirmed);
    const auto c = in(fresh, category);
    EXPECT_EQ(c->taxLine(), std::nullopt);
    // Checked after the typed getters have run and before the raw ones: reading must not write the
    // stand-by answers back into the object.
    EXPECT_FALSE(fresh.hasChanges());
    EXPECT_EQ(r->paymentMethodRaw().toStdString(), "CASH");
    EXPECT_EQ(r->reviewStateRaw(), 2);
    EXPECT_EQ(c->taxLineRaw(), QStringLiteral("scheduleC.future"));
}

// ---------------------------------------------------------------------------
// Identity and linking

TEST_F(ModelStore, distinctRecordsAreNeverEqualEvenWithTheSameId)
{
    auto first = Receipt::make(dec("5"), QStringLiteral("USD"));
    auto second = Receipt::make(dec("5"), QStringLiteral("USD"));
    // The id is an ordinary column that two rows may share. With the creation time made equal too,
    // and the same total and currency, the values set here no longer tell the records apart; the
    // persistent identifier has to.
    second->setId(first->id());
    second->setCreatedAt(first->createdAt());
    context().insert(first);
    context().insert(second);
    save();

    ModelContext fresh(*container_);
    // A filter on the member named id, compared with a constant. It is used for two fetches, so
    // both ask for the same rows.
    const auto byId =
        Expression::compare(Expression::Comparison::equal, Expression::root().member(QStringLiteral("id")),
                            Expression::constant(first->id()));
    auto matches = fresh.fetch<Receipt>(FetchDescriptor::of<Receipt>(byId));
    ASSERT_TRUE(matches.ok()) << matches.error().description().toStdString();
    ASSERT_EQ(matches->size(), 2);
    // The fetch names no sort order, so which of the two comes first is left open. The checks only
    // compare the two with each other.
    const auto a = matches->at(0);
    const auto b = matches->at(1);
    EXPECT_NE(a, b);
    EXPECT_NE(a->persistentModelID(), b->persistentModelID());
    EXPECT_EQ(a->id(), b->id());

    // The same record is the same object, and hashes the same, every time.
    const std::size_t hash = std::hash<std::shared_ptr<Receipt>>()(a);
    auto again = fresh.fetch<Receipt>(FetchDescriptor::of<Receipt>(byId));
    ASSERT_TRUE(again.ok());
    // Compared as sets because the second fetch may give the rows in another order. The sets hold
    // pointers, so this passes only if the context hands out the same objects again and not equal
    // copies.
    EXPECT_EQ((std::set<std::shared_ptr<Receipt>>(again->begin(), again->end())),
              (std::set<std::shared_ptr<Receipt>>{a, b}));
    EXPECT_EQ(std::hash<std::shared_ptr<Receipt>>()(a), hash);
    EXPECT_EQ(fresh.model<Receipt>(a->persistentModelID()), a);
}

TEST_F(ModelStore, recordsWithoutIdAreToldApartByTheirIdentifier)
{
    auto one = LibrarySettings::make(RegionProfile::unitedStates);
    auto two = LibrarySettings::make(RegionProfile::unitedStates);
    // These classes are told apart without an id of their own. With equal region and creation
    // time, the persistent identifier is what separates the two rows.
    two->setCreatedAt(one->createdAt());
    auto blob = AttachmentBlob::make(QByteArray("x"));
    context().insert(one);
    context().insert(two);
    context().insert(blob);
    save();
    EXPECT_NE(one->persistentModelID(), two->persistentModelID());
    EXPECT_EQ(one->persistentModelID().entityName.toStdString(), "LibrarySettings");
    EXPECT_EQ(blob->persistentModelID().entityName.toStdString(), "AttachmentBlob");
    // Looks up the second of two rows with equal values, so a lookup that went by values could
    // return the wrong one.
    EXPECT_EQ(context().model<LibrarySettings>(two->persistentModelID()), two);
}

TEST_F(ModelStore, aNewObjectLinkedToOneInTheContextIsSavedWithIt)
{
    auto receipt = Receipt::make(dec("10"), QStringLiteral("USD"));
    context().insert(receipt);

    // The recipe for attaching a file: nothing but the receipt is inserted.
    auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("a.jpg"));
    attachment->setSha256(QString(64, u'0'));
    attachment->setBlob(AttachmentBlob::make(QByteArray("bytes")));
    attachment->setSortOrder(0);
    // The setter takes the complete list, so the current list is read first and extended. Passing
    // the new attachment alone would only work for a receipt without any.
    auto attachments = receipt->attachments();
    attachments.append(attachment);
    receipt->setAttachments(attachments);
    auto value = CustomFieldValue::make();
    // Links from the other direction: the value names the receipt, and that alone has to bring it
    // into the receipt's context.
    value->setReceipt(receipt);
    // The attachment belongs to the context as soon as it is linked, before the save. The blob
    // hangs only on the attachment, so it is two steps away from the object that was inserted.
    EXPECT_EQ(attachment->modelContext(), &context());
    save();

    EXPECT_EQ(storedCount<ReceiptAttachment>(), 1);
    EXPECT_EQ(storedCount<AttachmentBlob>(), 1);
    EXPECT_EQ(storedCount<CustomFieldValue>(), 1);
    ModelContext fresh(*container_);
    const auto read = in(fresh, receipt);
    ASSERT_EQ(read->attachments().size(), 1);
    EXPECT_EQ(read->attachments().front()->blob()->data(), QByteArray("bytes"));
    EXPECT_EQ(read->customValues().size(), 1);
}

TEST_F(ModelStore, aNewObjectLinkedToASavedOneJoinsItsContext)
{
    auto book = Book::make(QStringLiteral("B"), std::nullopt);
    context().insert(book);
    // Saved first, so that the receipt is linked to a record already in the store and not to one
    // still waiting to be inserted.
    save();

    auto receipt = Receipt::make(dec("3"), QStringLiteral("USD"));
    receipt->setBook(book);
    // The receipt is never passed to insert(); the link to the book is what puts it into the
    // context.
    EXPECT_EQ(receipt->modelContext(), &context());
    save();
    EXPECT_EQ(storedCount<Receipt>(), 1);
    ModelContext fresh(*container_);
    EXPECT_EQ(in(fresh, book)->receipts().size(), 1);
}

TEST_F(ModelStore, settingOneSideOfAPairUpdatesTheOther)
{
    auto receipt = Receipt::make(dec("1"), QStringLiteral("USD"));
    auto refund = Receipt::make(dec("-1"), QStringLiteral("USD"));
    auto book1 = Book::make(QStringLiteral("one"), std::nullopt);
    auto book2 = Book::make(QStringLiteral("two"), std::nullopt);
    auto merchant1 = Merchant::make(QStringLiteral("one"));
    auto merchant2 = Merchant::make(QStringLiteral("two"));
    auto tag = ReceiptTag::make(QStringLiteral("t"));
    auto parent = Folder::make(QStringLiteral("parent"));
    auto child = Folder::make(QStringLiteral("child"));
    auto type = DocumentType::make(QStringLiteral("type"), QStringLiteral("doc.text"));
    auto field = CustomField::make(QStringLiteral("field"), CustomFieldKind::text);
    auto value = CustomFieldValue::make();
    auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt);
    auto blob = AttachmentBlob::make(QByteArray("b"));
    // All objects are in the context before the first link is made, so the checks that follow, up
    // to the save, are about links in memory alone.
    for (const std::shared_ptr<objectstore::PersistentModel>& object :
         std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{
             receipt, refund, book1, book2, merchant1, merchant2, tag, parent, child, type, field, value,
             attachment, blob})
        context().insert(object);

    receipt->setBook(book1);
    EXPECT_EQ(book1->receipts(), QList{receipt});
    // Moving a receipt to another book must also take it off the first book's list. A leftover
    // entry there would make the receipt appear in two books.
    receipt->setBook(book2);
    EXPECT_TRUE(book1->receipts().isEmpty());
    EXPECT_EQ(book2->receipts(), QList{receipt});

    // Now from the list side: setting the merchant's receipts fills in the receipt's single link,
    // and the later change on the receipt clears this list again.
    merchant1->setReceipts({receipt});
    EXPECT_EQ(receipt->merchant(), merchant1);
    receipt->setMerchant(merchant2);
    EXPECT_TRUE(merchant1->receipts().isEmpty());
    EXPECT_EQ(merchant2->receipts(), QList{receipt});

    tag->setReceipts({receipt});
    EXPECT_EQ(receipt->tags(), QList{tag});
    // An empty list removes the links on both ends. Neither the tag nor the receipt is deleted by
    // it.
    receipt->setTags({});
    EXPECT_TRUE(tag->receipts().isEmpty());

    child->setParent(parent);
    EXPECT_EQ(parent->children(), QList{child});
    child->setParent(nullptr);
    EXPECT_TRUE(parent->children().isEmpty());

    type->setFields({field});
    EXPECT_EQ(field->documentTypes(), QList{type});

    value->setField(field);
    value->setReceipt(receipt);
    EXPECT_EQ(field->values(), QList{value});
    EXPECT_EQ(receipt->customValues(), QList{value});

    refund->setRefundOf(receipt);
    EXPECT_EQ(receipt->refunds(), QList{refund});

    attachment->setBlob(blob);
    EXPECT_EQ(blob->attachment(), attachment);
    receipt->setAttachments({attachment});
    EXPECT_EQ(attachment->receipt(), receipt);

    save();
    ModelContext fresh(*container_);
    // Repeats some of the checks from the store, among them two links that were changed or cleared
    // after being set. What counts is the last state before the save, not the first.
    EXPECT_EQ(in(fresh, book2)->receipts(), QList{in(fresh, receipt)});
    EXPECT_TRUE(in(fresh, book1)->receipts().isEmpty());
    EXPECT_EQ(in(fresh, refund)->refundOf(), in(fresh, receipt));
    EXPECT_EQ(in(fresh, child)->parent(), nullptr);
}

// ---------------------------------------------------------------------------
// Delete rules

// A saved library with one receipt filed everywhere, its files, values and a
// refund, and the records that name each other as defaults.
struct Library {
    std::shared_ptr<Book> book;
    std::shared_ptr<ReceiptCategory> category;
    std::shared_ptr<Merchant> merchant;
    std::shared_ptr<ReceiptTag> tag;
    // Stays on both receipts when the first tag is deleted, to show that the rest of a tag list is
    // left alone.
    std::shared_ptr<ReceiptTag> otherTag;
    std::shared_ptr<Folder> folder;
    std::shared_ptr<Folder> subFolder;
    std::shared_ptr<DocumentType> type;
    std::shared_ptr<CustomField> field;
    // Has a value on each of the two filed receipts, so that deleting the first field can be seen
    // to spare the values of another.
    std::shared_ptr<CustomField> otherField;
    std::shared_ptr<Receipt> receipt;
    std::shared_ptr<Receipt> other;
    std::shared_ptr<Receipt> refund;
    // Not linked to any receipt. What connects them is the text 4821, which the card and the two
    // filed receipts each hold on their own.
    std::shared_ptr<PaymentCard> card;
};

// Fills the store with one linked library before each test. The tests count on these totals: 3
// receipts with the refund, 4 attachments (3 + 1), as many blobs, 4 custom values (2 receipts
// times 2 fields) and 2 folders. Anyone adding objects in SetUp has to adjust the numbers expected
// below.
class ModelStoreDeletion : public ModelStore {
protected:
    void SetUp() override
    {
        // Has to come first: the insert and save at the end go through the container that the base
        // opens.
        ModelStore::SetUp();
        Library& l = lib_;
        l.category =
            ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        l.book = Book::make(QStringLiteral("Book"), 2026);
        l.book->setDefaultCategory(l.category);
        l.merchant = Merchant::make(QStringLiteral("Shop"));
        l.merchant->setDefaultBook(l.book);
        l.merchant->setDefaultCategory(l.category);
        l.tag = ReceiptTag::make(QStringLiteral("tag"));
        l.otherTag = ReceiptTag::make(QStringLiteral("other tag"));
        l.folder = Folder::make(QStringLiteral("folder"));
        l.subFolder = Folder::make(QStringLiteral("sub"));
        l.subFolder->setParent(l.folder);
        l.field = CustomField::make(QStringLiteral("field"), CustomFieldKind::text);
        l.otherField = CustomField::make(QStringLiteral("other field"), CustomFieldKind::number);
        l.type = DocumentType::make(QStringLiteral("type"), QStringLiteral("doc.text"));
        l.type->setDefaultBook(l.book);
        l.type->setDefaultCategory(l.category);
        l.type->setFields({l.field});
        l.card = PaymentCard::make(QStringLiteral("Visa"), {QStringLiteral("4821")});

        l.receipt = Receipt::make(dec("10"), QStringLiteral("EUR"));
        l.other = Receipt::make(dec("20"), QStringLiteral("EUR"));
        // Both receipts are filed alike, so after one is deleted each list should still hold the
        // other. An empty list would mean too much was cleared.
        for (const auto& r : {l.receipt, l.other}) {
            r->setMerchantName(QStringLiteral("Shop"));
            r->setCardLastFour(QStringLiteral("4821"));
            r->setBook(l.book);
            r->setCategory(l.category);
            r->setMerchant(l.merchant);
            r->setTags({l.tag, l.otherTag});
            r->setFolders({l.folder});
            r->setDocumentType(l.type);
            for (const auto& f : {l.field, l.otherField}) {
                // Values, attachments and blobs are missing from the insert list further down;
                // they reach the context through the receipts.
                auto value = CustomFieldValue::make();
                value->setField(f);
                value->setReceipt(r);
            }
        }
        QList<std::shared_ptr<ReceiptAttachment>> attachments;
        for (int i = 0; i < 3; ++i) {
            auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt);
            attachment->setSortOrder(i);
            // Three blobs of 40 KB with different content, the letters a, b and c. The one of the
            // other receipt holds only three bytes, and the file count in the receipt test depends
            // on that difference in size.
            attachment->setBlob(AttachmentBlob::make(QByteArray(40 * 1024, static_cast<char>('a' + i))));
            attachments.append(attachment);
        }
        l.receipt->setAttachments(attachments);
        auto otherAttachment = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), std::nullopt);
        otherAttachment->setBlob(AttachmentBlob::make(QByteArray("pdf")));
        l.other->setAttachments({otherAttachment});
        l.refund = Receipt::make(dec("-10"), QStringLiteral("EUR"));
        l.refund->setRefundOf(l.receipt);

        for (const std::shared_ptr<objectstore::PersistentModel>& object :
             std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{
                 l.category, l.book, l.merchant, l.tag, l.otherTag, l.folder, l.subFolder, l.field,
                 l.otherField, l.type, l.card, l.receipt, l.other, l.refund})
            context().insert(object);
        save();
    }

    // Deletes through the main context, to which the objects in lib_ belong. The object must
    // report itself as deleted before the save, and the save is what carries the delete rules into
    // the store.
    void deleteAndSave(const std::shared_ptr<objectstore::PersistentModel>& object)
    {
        context().deleteObject(object);
        EXPECT_TRUE(object->isDeleted());
        save();
    }

    Library lib_;
};

TEST_F(ModelStoreDeletion, aReceiptTakesItsFilesBlobsAndValuesAlong)
{
    deleteAndSave(lib_.receipt);

    // 3 - 1 = 2: the other receipt and the refund stay. A refund is not deleted together with the
    // receipt it refers to.
    EXPECT_EQ(storedCount<Receipt>(), 2);
    EXPECT_EQ(storedCount<ReceiptAttachment>(), 1); // the other receipt's
    EXPECT_EQ(storedCount<AttachmentBlob>(), 1);
    // 4 - 2 = 2: the deleted receipt had one value for each of the two fields.
    EXPECT_EQ(storedCount<CustomFieldValue>(), 2);
    // The three large blobs lost their files along with their rows. Zero also means that the
    // remaining three-byte blob has no file in that directory.
    EXPECT_EQ(QDir(container_->externalStorage().directory()).entryList(QDir::Files).size(), 0);

    ModelContext fresh(*container_);
    const auto other = in(fresh, lib_.other);
    // The refund stays as a record and only loses its link, since a link to a deleted receipt
    // would lead nowhere.
    EXPECT_EQ(in(fresh, lib_.refund)->refundOf(), nullptr);
    EXPECT_EQ(in(fresh, lib_.book)->receipts(), QList{other});
    EXPECT_EQ(in(fresh, lib_.category)->receipts(), QList{other});
    EXPECT_EQ(in(fresh, lib_.merchant)->receipts(), QList{other});
    EXPECT_EQ(in(fresh, lib_.tag)->receipts(), QList{other});
    EXPECT_EQ(in(fresh, lib_.folder)->receipts(), QList{other});
    EXPECT_EQ(in(fresh, lib_.type)->receipts(), QList{other});
    EXPECT_EQ(in(fresh, lib_.field)->values().size(), 1);
    EXPECT_EQ(other->attachments().size(), 1);
    EXPECT_EQ(other->customValues().size(), 2);
}

TEST_F(ModelStoreDeletion, anAttachmentTakesOnlyItsBlob)
{
    const auto attachments = lib_.receipt->attachments();
    ASSERT_EQ(attachments.size(), 3);
    deleteAndSave(attachments.front());

    // 4 - 1 = 3 attachments, and the same for blobs. The receipt keeps the other two.
    EXPECT_EQ(storedCount<ReceiptAttachment>(), 3);
    EXPECT_EQ(storedCount<AttachmentBlob>(), 3);
    ModelContext fresh(*container_);
    const auto receipt = in(fresh, lib_.receipt);
    ASSERT_EQ(receipt->attachments().size(), 2);
    for (const auto& attachment : receipt->attachments())
        EXPECT_TRUE(attachment->blob());
}

TEST_F(ModelStoreDeletion, aBlobOnItsOwnLeavesTheAttachment)
{
    const auto attachment = lib_.other->attachments().front();
    // The rule works in one direction: deleting an attachment takes its blob, but deleting a blob
    // leaves the attachment in place, still on its receipt and with an empty blob link.
    deleteAndSave(attachment->blob());

    EXPECT_EQ(storedCount<AttachmentBlob>(), 3);
    ModelContext fresh(*container_);
    const auto read = in(fresh, attachment);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->blob(), nullptr);
    EXPECT_EQ(read->receipt(), in(fresh, lib_.other));
}

TEST_F(ModelStoreDeletion, aCustomFieldTakesAllItsValues)
{
    deleteAndSave(lib_.field);

    // Each of the two receipts had one value for this field, so 4 - 2 = 2 remain, and the loop
    // below checks that they are the ones of the other field.
    EXPECT_EQ(storedCount<CustomFieldValue>(), 2);
    ModelContext fresh(*container_);
    for (const auto& receipt : {lib_.receipt, lib_.other}) {
        const auto values = in(fresh, receipt)->customValues();
        ASSERT_EQ(values.size(), 1);
        EXPECT_EQ(values.front()->field(), in(fresh, lib_.otherField));
    }
    EXPECT_TRUE(in(fresh, lib_.type)->fields().isEmpty());
}

// Deleting anything else deletes nothing more: links to it are cleared.
struct NullifyCase {
    // Serves twice: as the name of the generated test, and as the text the test body compares with
    // refund and folder to decide which count may drop by one. Renaming one of those two cases
    // means changing the body as well.
    const char* name;
    // A function and not an object, because the table is built before any fixture has run; the
    // library to pick from exists only once SetUp is done.
    std::function<std::shared_ptr<objectstore::PersistentModel>(const Library&)> target;
    // Gets the library for the identifiers to look up, and a context opened after the deletion in
    // which to look them up.
    std::function<void(const Library&, ModelContext&)> check;
};

// GoogleTest finds this by argument type and prints the case's name in messages, where it would
// otherwise dump the bytes of the structure.
void PrintTo(const NullifyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModelStoreNullify : public ModelStoreDeletion, public testing::WithParamInterface<NullifyCase> {};

TEST_P(ModelStoreNullify, deletesOnlyTheRecordAndClearsLinksToIt)
{
    const NullifyCase& c = GetParam();
    const bool isReceipt = std::string(c.name) == "refund";
    // Counted before the deletion, so the checks speak of a difference and keep working if the
    // library grows. For the refund case 3 becomes 2; for the other cases the count of receipts
    // has to stay at 3.
    const qint64 receipts = storedCount<Receipt>();
    const qint64 attachments = storedCount<ReceiptAttachment>();
    const qint64 values = storedCount<CustomFieldValue>();
    const qint64 folders = storedCount<Folder>();
    deleteAndSave(c.target(lib_));
    EXPECT_EQ(storedCount<Receipt>(), receipts - (isReceipt ? 1 : 0));
    EXPECT_EQ(storedCount<ReceiptAttachment>(), attachments);
    EXPECT_EQ(storedCount<CustomFieldValue>(), values);
    // Deleting the outer folder turns 2 into 1, not 0: the folder inside it is kept.
    EXPECT_EQ(storedCount<Folder>(), folders - (std::string(c.name) == "folder" ? 1 : 0));
    ModelContext fresh(*container_);
    c.check(lib_, fresh);
}

const NullifyCase nullifyCases[] = {
    {"book", [](const Library& l) { return l.book; },
     [](const Library& l, ModelContext& c) {
         EXPECT_EQ(in(c, l.receipt)->book(), nullptr);
         EXPECT_EQ(in(c, l.other)->book(), nullptr);
         EXPECT_EQ(in(c, l.merchant)->defaultBook(), nullptr);
         EXPECT_EQ(in(c, l.type)->defaultBook(), nullptr);
         // The deleted book was also on a list, as one that has this category as its default. It
         // has to disappear from there too.
         EXPECT_TRUE(in(c, l.category)->defaultForBooks().isEmpty());
     }},
    {"category", [](const Library& l) { return l.category; },
     [](const Library& l, ModelContext& c) {
         EXPECT_EQ(in(c, l.receipt)->category(), nullptr);
         EXPECT_EQ(in(c, l.book)->defaultCategory(), nullptr);
         EXPECT_EQ(in(c, l.merchant)->defaultCategory(), nullptr);
         EXPECT_EQ(in(c, l.type)->defaultCategory(), nullptr);
     }},
    {"merchant", [](const Library& l) { return l.merchant; },
     [](const Library& l, ModelContext& c) {
         EXPECT_EQ(in(c, l.receipt)->merchant(), nullptr);
         // The receipt holds the merchant's name as text of its own, so the name can still be read
         // after the linked merchant is gone.
         EXPECT_EQ(in(c, l.receipt)->merchantName(), QStringLiteral("Shop"));
         EXPECT_TRUE(in(c, l.book)->defaultForMerchants().isEmpty());
         EXPECT_TRUE(in(c, l.category)->defaultForMerchants().isEmpty());
     }},
    {"tag", [](const Library& l) { return l.tag; },
     [](const Library& l, ModelContext& c) {
         EXPECT_EQ(names(in(c, l.receipt)->tags()), std::vector<std::string>{"other tag"});
         EXPECT_EQ(names(in(c, l.other)->tags()), std::vector<std::string>{"other tag"});
     }},
    {"documentType", [](const Library& l) { return l.type; },
     [](const Library& l, ModelContext& c) {
         EXPECT_EQ(in(c, l.receipt)->documentType(), nullptr);
         EXPECT_EQ(in(c, l.other)->documentType(), nullptr);
         EXPECT_TRUE(in(c, l.field)->documentTypes().isEmpty());
         EXPECT_TRUE(in(c, l.book)->defaultForTypes().isEmpty());
         EXPECT_TRUE(in(c, l.category)->defaultForTypes().isEmpty());
     }},
    {"folder", [](const Library& l) { return l.folder; },
     [](const Library& l, ModelContext& c) {
         // The inner folder moves to the top level instead of going down with its parent.
         EXPECT_EQ(in(c, l.subFolder)->parent(), nullptr);
         EXPECT_TRUE(in(c, l.receipt)->folders().isEmpty());
     }},
    {"refund", [](const Library& l) { return l.refund; },
     [](const Library& l, ModelContext& c) { EXPECT_TRUE(in(c, l.receipt)->refunds().isEmpty()); }},
    {"card", [](const Library& l) { return l.card; },
     [](const Library& l, ModelContext& c) {
         // There is no link to clear here. The receipt's digits are its own text and stay as they
         // were.
         EXPECT_EQ(in(c, l.receipt)->cardLastFour(), QStringLiteral("4821"));
     }},
};

// Makes one test for each entry and names it after the case. GoogleTest requires these names to be
// unique and made of letters, digits or underscores, so case names may not contain spaces.
INSTANTIATE_TEST_SUITE_P(DeleteRules, ModelStoreNullify, testing::ValuesIn(nullifyCases),
                         [](const testing::TestParamInfo<NullifyCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The library's settings row

TEST_F(ModelStore, currentSettingsAreMadeWithTheRegionAndInsertedUnsaved)
{
    struct Case {
        const char* locale;
        RegionProfile region;
        const char* raw;
        const char* currency;
    };
    // A region with a currency of its own wins over the locale: Greece gives EUR even under a
    // Swiss locale. The generic region goes by the locale instead: de_CH gives CHF, and plain de,
    // which names no country, ends at USD.
    const Case table[] = {
        {"de_CH", RegionProfile::greece, "GR", "EUR"},
        {"de_CH", RegionProfile::unitedStates, "US", "USD"},
        {"de", RegionProfile::generic, "generic", "USD"},
        {"de_CH", RegionProfile::generic, "generic", "CHF"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.raw);
        // Has to be in place before current() runs, as the currency of the generic region is taken
        // from the locale. It lasts for one round of the loop.
        const ScopedLocale locale(QString::fromLatin1(c.locale));
        // A new context for each round, and none is saved. That is why each round again finds a
        // store without a settings row and has to make one.
        ModelContext work(*container_);
        auto settings = LibrarySettings::current(work, c.region);
        ASSERT_TRUE(settings.ok()) << settings.error().description().toStdString();
        EXPECT_EQ((*settings)->regionRaw().toStdString(), c.raw);
        EXPECT_EQ((*settings)->baseCurrencyCode().toStdString(), c.currency);
        EXPECT_FALSE((*settings)->defaultCategoriesSeededAt().has_value());
        EXPECT_EQ((*settings)->modelContext(), &work);
        EXPECT_TRUE(work.hasChanges());
        // The row exists only in the work context: that context reports changes while the store
        // still counts none.
        EXPECT_EQ(storedCount<LibrarySettings>(), 0);

        // The unsaved row is the library's row from now on.
        auto again = LibrarySettings::fetchOrCreate(work, RegionProfile::spain);
        ASSERT_TRUE(again.ok());
        // The call asks for Spain but must return the row made above, the same object. A fetch
        // that overlooked unsaved rows would create a second one.
        EXPECT_EQ(*again, *settings);
        EXPECT_EQ(all<LibrarySettings>(work).size(), 1);
    }
}

TEST_F(ModelStore, currentSettingsAreTheOldestRowUnchanged)
{
    auto newer = LibrarySettings::make(RegionProfile::unitedStates);
    auto older = LibrarySettings::make(RegionProfile::spain);
    // One hour older but inserted second, so that the order of insertion and the age disagree and
    // only the age can give the expected answer.
    older->setCreatedAt(newer->createdAt().addingSeconds(-3600));
    context().insert(newer);
    context().insert(older);
    save();

    // Neither region matches the stored Spain. Once a row exists, the region passed in must have
    // no effect on it, and asking must leave the context without changes.
    for (const RegionProfile region : {RegionProfile::greece, RegionProfile::unitedStates}) {
        ModelContext work(*container_);
        auto settings = LibrarySettings::current(work, region);
        ASSERT_TRUE(settings.ok()) << settings.error().description().toStdString();
        EXPECT_EQ((*settings)->persistentModelID(), older->persistentModelID());
        EXPECT_EQ((*settings)->regionRaw().toStdString(), "ES");
        EXPECT_EQ((*settings)->baseCurrencyCode().toStdString(), "EUR");
        EXPECT_FALSE(work.hasChanges());
    }
    // The newer row is passed over, not removed.
    EXPECT_EQ(storedCount<LibrarySettings>(), 2);
}

TEST_F(ModelStore, aFailedFetchCreatesNothing)
{
    // Given a store whose tables for settings and cards are gone,
    auto connection = container_->connect();
    ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
    // The tables are dropped through a separate connection, behind the back of the model layer, so
    // that the next fetch of either class fails with a real database error.
    for (const char* table : {"ZLIBRARYSETTINGS", "ZPAYMENTCARD"}) {
        ASSERT_TRUE(testsupport::succeeded(
            (*connection)->execute(QStringLiteral("DROP TABLE %1;").arg(QString::fromLatin1(table)))));
    }

    // the operations hand the fetch's error back and leave the context as it was.
    ModelContext work(*container_);
    EXPECT_FALSE(LibrarySettings::current(work, RegionProfile::greece).ok());
    EXPECT_FALSE(PaymentCards::allCards(work).ok());
    // Creating a card also needs a fetch, since the new card's place in the list depends on the
    // existing ones. When that fails, no card may be left behind in the context.
    EXPECT_FALSE(PaymentCards::createCard(QStringLiteral("Visa"), QStringLiteral("4821"), work).ok());
    EXPECT_FALSE(work.hasChanges());
}

// ---------------------------------------------------------------------------
// Payment cards in a library

class ModelStoreCards : public ModelStore {
protected:
    // Makes a card with the given place in the list and inserts it into the main context without
    // saving, so a test can still change it first. Digits are optional.
    std::shared_ptr<PaymentCard> card(const char* name, qint64 order, QStringList digits = {})
    {
        auto made = PaymentCard::make(QString::fromLatin1(name), digits);
        made->setSortOrder(order);
        context().insert(made);
        return made;
    }
};

TEST_F(ModelStoreCards, allCardsAreInListOrder)
{
    auto b = card("B", 1);
    auto a = card("A", 0);
    auto c = card("C", 1);
    // B and C share order 1, so the creation time has to decide. C is made one second older
    // although it was inserted later.
    c->setCreatedAt(b->createdAt().addingSeconds(-1)); // same order, made earlier
    auto d = card("D", -5);
    save();

    ModelContext fresh(*container_);
    auto cards = PaymentCards::allCards(fresh);
    ASSERT_TRUE(cards.ok()) << cards.error().description().toStdString();
    std::vector<std::string> order;
    for (const auto& each : *cards)
        order.push_back(each->name().toStdString());
    // By order first: D with -5, then A with 0. C and B tie at 1, and the older C goes first.
    EXPECT_EQ(order, (std::vector<std::string>{"D", "A", "C", "B"}));
}

TEST_F(ModelStoreCards, createCardGoesAfterTheLastAndIsNotSaved)
{
    card("zero", 0);
    card("three", 3);
    card("one", 1);
    save();

    auto created = PaymentCards::createCard(QStringLiteral("  Work Visa \n"), std::nullopt, context());
    ASSERT_TRUE(created.ok()) << created.error().description().toStdString();
    EXPECT_EQ((*created)->name().toStdString(), "Work Visa");
    // One more than the largest order, 3 + 1 = 4. The number of cards, 3, would be the wrong
    // answer here, as the existing orders have a gap.
    EXPECT_EQ((*created)->sortOrder(), 4);
    EXPECT_TRUE((*created)->lastFours().isEmpty());
    EXPECT_EQ((*created)->modelContext(), &context());
    EXPECT_TRUE(context().hasChanges());
    // The new card is only in the context. Saving it is left to the caller.
    EXPECT_EQ(storedCount<PaymentCard>(), 3);
}

TEST_F(ModelStoreCards, theFirstCardGetsOrderZero)
{
    auto created = PaymentCards::createCard(QStringLiteral("Only"), QStringLiteral("12"), context());
    ASSERT_TRUE(created.ok()) << created.error().description().toStdString();
    // With no card to follow, counting starts at 0.
    EXPECT_EQ((*created)->sortOrder(), 0);
    EXPECT_TRUE((*created)->lastFours().isEmpty()); // too few digits: no number, no error
}

TEST_F(ModelStoreCards, createCardTakesItsNumberOffTheOtherCards)
{
    auto a = card("A", 0, {QStringLiteral("4821"), QStringLiteral("1111")});
    save();

    // The number comes with bullets and a space in front. Only the four digits are kept, so
    // numbers copied in this form can be matched.
    auto created = PaymentCards::createCard(QStringLiteral("B"), QStringLiteral("•••• 4821"), context());
    ASSERT_TRUE(created.ok()) << created.error().description().toStdString();
    EXPECT_EQ(strings((*created)->lastFours()), (std::vector<std::string>{"4821"}));
    // Four digits belong to one card at a time. The older card loses 4821 in place and keeps its
    // other number, which makes the lookup at the end unambiguous.
    EXPECT_EQ(strings(a->lastFours()), (std::vector<std::string>{"1111"}));

    auto cards = PaymentCards::allCards(context());
    ASSERT_TRUE(cards.ok());
    EXPECT_EQ(PaymentCards::card(QStringLiteral("4821"), *cards), *created);
}

TEST_F(ModelStoreCards, createCardAfterTheLargestPossibleOrderStaysThere)
{
    // The next order would be one past the largest 64-bit value, and signed overflow is undefined
    // in C++. The new card has to share the last place instead of wrapping round to the front.
    card("last", std::numeric_limits<qint64>::max());
    // With both ends of the range in use, the code that finds the last card has to cope with the
    // most negative order as well.
    card("first", std::numeric_limits<qint64>::min());
    save();

    auto created = PaymentCards::createCard(QStringLiteral("new"), std::nullopt, context());
    ASSERT_TRUE(created.ok()) << created.error().description().toStdString();
    EXPECT_EQ((*created)->sortOrder(), std::numeric_limits<qint64>::max());
}

} // namespace
} // namespace qb::core

namespace qb::core {
namespace {

// Pins down two consequences of the schema: equal names do not merge records, and a rule may go on
// naming a category that no longer exists, so code that follows the identifier has to expect to
// find nothing.
TEST_F(ModelStore, nothingIsUniqueAndRulesNameWhatMayBeGone)
{
    // Two books, two tags by the same name are two records.
    context().insert(Book::make(QStringLiteral("2026"), 2026));
    context().insert(Book::make(QStringLiteral("2026"), 2026));
    context().insert(ReceiptTag::make(QStringLiteral("work")));
    context().insert(ReceiptTag::make(QStringLiteral("work")));
    // A rule names its category by id only: deleting the category leaves it.
    auto category = ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                          QStringLiteral("#FF9500"));
    context().insert(category);
    auto rule = ReadingRule::make(QStringLiteral("BAKERY"), std::nullopt);
    // Copies the identifier as a value. No link is made, so the store has nothing to clear when
    // the category goes.
    rule->setCategoryID(category->id());
    context().insert(rule);
    ASSERT_TRUE(testsupport::succeeded(context().save()));
    context().deleteObject(category);
    ASSERT_TRUE(testsupport::succeeded(context().save()));

    ModelContext fresh(*container_);
    EXPECT_EQ(fresh.fetchCount(FetchDescriptor::of<Book>()).value(), 2);
    EXPECT_EQ(fresh.fetchCount(FetchDescriptor::of<ReceiptTag>()).value(), 2);
    auto rules = fresh.fetch<ReadingRule>(FetchDescriptor::of<ReadingRule>());
    ASSERT_EQ(rules->size(), 1);
    // The rule still carries the old identifier, while the count in the next line shows that no
    // category is left to go with it.
    EXPECT_EQ(rules->front()->categoryID(), category->id());
    EXPECT_EQ(fresh.fetchCount(FetchDescriptor::of<ReceiptCategory>()).value(), 0);
}

} // namespace
} // namespace qb::core
