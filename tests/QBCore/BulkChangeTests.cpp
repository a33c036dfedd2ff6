// Bulk changes: the notes and custom-value edits they carry, the empty
// change, each field on stored receipts (missing ids, the business flag,
// merchants, card digits, tags, folders, custom values, dates), failed
// lookups, and the change as one save and one undo step, taken back whole
// when the save fails.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Vocabulary/BulkChange.h"
#include "QBCore/Vocabulary/CustomValueChange.h"
#include "QBCore/Vocabulary/LibraryActions.h"
#include "QBCore/Vocabulary/NotesChange.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"
#include "StoreAssertions.h"
#include "StoreTest.h"
#include "TestCalendars.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using foundation::UndoManager;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::StoreStatus;
using testsupport::at;
using testsupport::dec;
using testsupport::succeeded;
using ReceiptList = QList<std::shared_ptr<Receipt>>;

// Test texts are written as UTF-8 literals, so accented and full-width letters come through as
// typed.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A case table can't tell absent text from empty text with a plain literal, so a null pointer
// stands for absent and "" for present but empty.
std::optional<QString> optionalText(const char* utf8)
{
    if (!utf8)
        return std::nullopt;
    return q(utf8);
}

// The brackets keep three states apart when compared as strings: absent is "-", empty is "[]", and
// spaces at either end stay visible, as in "[ x ]".
std::string show(const std::optional<QString>& text)
{
    return text ? "[" + text->toStdString() + "]" : "-";
}

// "t=..,n=..,d=..,f=..,c=.." with "-" for an absent slot.
std::string show(const CustomFieldValue& value)
{
    // Numbers print in their shortest form, so 12.50 reads 12.5. Dates print as seconds with six
    // decimals, so Date(1000.0) reads 1000.000000. The flag has three states here: 1, 0 and "-"
    // for not stored.
    return "t=" + show(value.text()) + ",n=" + (value.number() ? value.number()->toStdString() : "-") +
           ",d=" + (value.date() ? std::to_string(value.date()->timeIntervalSinceReferenceDate()) : "-") +
           ",f=" + (value.flag() ? (*value.flag() ? "1" : "0") : "-") + ",c=" + show(value.currencyCode());
}

// Everything a bulk change can touch on a receipt, on one line.
std::string show(const Receipt& receipt)
{
    // A link that isn't set prints as "-", so a receipt without a category can be shown without a
    // null check at each call. The return deadline, the reimbursement time and the document number
    // are not part of the line; tests that need them read them directly.
    const auto name = [](const auto& object) { return object ? object->name().toStdString() : "-"; };
    std::string out = "merchant=" + show(receipt.merchantName()) + "/" + name(receipt.merchant());
    out += " category=" + name(receipt.category()) + " book=" + name(receipt.book());
    out += " type=" + name(receipt.documentType());
    out += " business=" + std::to_string(receipt.isBusiness());
    out += " paid=" + receipt.paymentMethodRaw().toStdString() + "/" + show(receipt.cardLastFour());
    out += " reimbursement=" + receipt.reimbursementRaw().toStdString();
    out += " return=" + receipt.returnStateRaw().toStdString();
    QStringList tags;
    for (const auto& tag : receipt.tags())
        tags.append(tag->name());
    // Sorting makes two receipts with the same tags in a different order show the same line, so a
    // test about tag order can't use this function.
    tags.sort();
    out += " tags=" + tags.join(u',').toStdString();
    QStringList folders;
    for (const auto& folder : receipt.folders())
        folders.append(folder->name());
    folders.sort();
    out += " folders=" + folders.join(u',').toStdString();
    // Each stored value adds an entry of its own, so two values of one field both appear instead
    // of one hiding the other. Sorting the entries removes the order in which the receipt lists
    // them.
    std::vector<std::string> values;
    for (const auto& value : receipt.customValues())
        values.push_back(name(value->field()) + ":" + show(*value));
    std::sort(values.begin(), values.end());
    for (const auto& value : values)
        out += " " + value;
    out += " notes=" + show(receipt.notes());
    out += " date=" + (receipt.purchaseDate()
                           ? std::to_string(receipt.purchaseDate()->timeIntervalSinceReferenceDate())
                           : "-");
    out += " total=" + receipt.total().toStdString();
    return out;
}

// --- Notes changes ----------------------------------------------------------

struct NotesCase {
    const char* what;
    NotesChange change;
    const char* notes;    // nullptr: absent
    const char* expected; // nullptr: absent
};

TEST(NotesChange, RewritesNotesAsEachCaseSays)
{
    // An append trims the added text, drops white space at the end of the old notes and joins the
    // two with one line break: "First\n" plus " Second \n" gives "First\nSecond". A no-break space
    // counts as white space too. Text that trims to nothing leaves old notes exactly as they were
    // for an append, but makes them absent for a replace. A substitution ignores case, minds
    // accents and width, and trims its result; an empty search skips even the trimming.
    const NotesCase cases[] = {
        {"append after a trailing line break", NotesChange::append(q(" Second \n")), "First\n",
         "First\nSecond"},
        {"append to absent notes", NotesChange::append(q("  New")), nullptr, "New"},
        {"append to blank notes", NotesChange::append(q("New")), " \n ", "New"},
        {"append spaces keeps spacing", NotesChange::append(q(" \n\t")), " keep \n", " keep \n"},
        {"append spaces to absent notes", NotesChange::append(q("  ")), nullptr, nullptr},
        {"append after a no-break space", NotesChange::append(q("b")), "a\u00a0", "a\nb"},
        {"replace", NotesChange::replace(q(" Only this \n")), "Old", "Only this"},
        {"replace with spaces", NotesChange::replace(q("   ")), "Old", nullptr},
        {"replace absent notes", NotesChange::replace(q("Now")), nullptr, "Now"},
        {"substitute ignores case", NotesChange::substitute(q("paid"), q("settled")), "PAID in full, Paid",
         "settled in full, settled"},
        {"substitute then trims", NotesChange::substitute(q("x"), q(" y ")), "x", "y"},
        {"substitute minds accents", NotesChange::substitute(q("café"), q("bar")), "Cafe", "Cafe"},
        {"substitute minds width", NotesChange::substitute(q("ab"), q("cd")), "ＡＢ", "ＡＢ"},
        {"substitute leaving white space", NotesChange::substitute(q("temp"), q("")), " TEMP \n", nullptr},
        {"substitute with an empty search", NotesChange::substitute(q(""), q("z")), " as is ", " as is "},
        {"substitute on absent notes", NotesChange::substitute(q("a"), q("b")), nullptr, nullptr},
    };
    // Both sides go through show() so that notes which became absent ("-") can't pass for notes
    // which became empty ("[]").
    for (const NotesCase& c : cases)
        EXPECT_EQ(show(c.change.apply(optionalText(c.notes))), show(optionalText(c.expected))) << c.what;
}

TEST(NotesChange, ComparesCaseAndPayload)
{
    // The kind of change is part of the comparison: appending "a" and replacing with "a" carry the
    // same text but are different changes.
    EXPECT_EQ(NotesChange::append(q("a")), NotesChange::append(q("a")));
    EXPECT_NE(NotesChange::append(q("a")), NotesChange::replace(q("a")));
    EXPECT_NE(NotesChange::substitute(q("a"), q("b")), NotesChange::substitute(q("a"), q("c")));
}

// --- Custom value changes ---------------------------------------------------

TEST(CustomValueChange, EmptiesEverySlotThenStoresItsOwn)
{
    struct Case {
        const char* what;
        CustomValueChange change;
        const char* expected;
    };
    // Two inputs store nothing at all: an empty text leaves the text slot absent, and an unticked
    // box leaves the flag absent instead of storing false. The currency code is expected in each
    // row because applying a change doesn't touch it.
    const Case cases[] = {
        {"text", CustomValueChange::text(q(" x ")), "t=[ x ],n=-,d=-,f=-,c=[EUR]"},
        {"empty text", CustomValueChange::text(QString()), "t=-,n=-,d=-,f=-,c=[EUR]"},
        {"number", CustomValueChange::number(dec("12.50")), "t=-,n=12.5,d=-,f=-,c=[EUR]"},
        {"date", CustomValueChange::date(Date(1000.0)), "t=-,n=-,d=1000.000000,f=-,c=[EUR]"},
        {"ticked", CustomValueChange::flag(true), "t=-,n=-,d=-,f=1,c=[EUR]"},
        {"unticked", CustomValueChange::flag(false), "t=-,n=-,d=-,f=-,c=[EUR]"},
        {"clear", CustomValueChange::clear(), "t=-,n=-,d=-,f=-,c=[EUR]"},
    };
    for (const Case& c : cases) {
        auto value = CustomFieldValue::make();
        // Each slot is filled first, so one that the change forgets to empty shows up in the
        // result. A text change, for instance, must remove the 5, the date and the tick.
        value->setText(q("old"));
        value->setNumber(dec("5"));
        value->setDate(Date(7.0));
        value->setFlag(true);
        value->setCurrencyCode(q("EUR"));
        // The time of modification must still be 3.0 afterwards: applying a change to a value
        // doesn't stamp it, which leaves that to the caller.
        value->setModifiedAt(Date(3.0));
        c.change.apply(*value);
        EXPECT_EQ(show(*value), c.expected) << c.what;
        EXPECT_EQ(value->modifiedAt(), Date(3.0)) << c.what;
    }
    EXPECT_EQ(CustomValueChange::number(dec("1.50")), CustomValueChange::number(dec("1.5")));
    // Unticking and clearing leave a value in the same state, yet they compare as different
    // changes.
    EXPECT_NE(CustomValueChange::flag(false), CustomValueChange::clear());
    EXPECT_NE(CustomValueChange::text(q("a")), CustomValueChange::text(q("b")));
}

// --- The value ----------------------------------------------------------------

TEST(BulkChange, EmptyOnlyWhenEveryFieldIsUnset)
{
    EXPECT_TRUE(BulkChange{}.isEmpty());

    BulkChange clear;
    // emplace() fills the outer optional with an empty inner one. Assigning std::nullopt would
    // reset the outer optional instead, and the field would count as unset.
    clear.categoryID.emplace(); // clear, which is not unset
    EXPECT_FALSE(clear.isEmpty());
    BulkChange set;
    set.categoryID = foundation::uuid::make();
    EXPECT_NE(clear, set);

    BulkChange card;
    // A field counts as soon as it is set, whatever it holds. An empty card text is a change, and
    // so is the append below, although appending nothing leaves notes as they are.
    card.cardLastFour = QString();
    EXPECT_FALSE(card.isEmpty());
    BulkChange notes;
    notes.notes = NotesChange::append(QString());
    EXPECT_FALSE(notes.isEmpty());

    // Sets and the map compare without regard to order, amounts by value.
    const QUuid a = foundation::uuid::make();
    const QUuid b = foundation::uuid::make();
    BulkChange first;
    first.addTagIDs = {a, b};
    first.customValues.insert(a, CustomValueChange::clear());
    first.customValues.insert(b, CustomValueChange::text(q("x")));
    first.total = dec("1.50");
    BulkChange second;
    second.addTagIDs = {b, a};
    second.customValues.insert(b, CustomValueChange::text(q("x")));
    second.customValues.insert(a, CustomValueChange::clear());
    second.total = dec("1.5");
    EXPECT_EQ(first, second);
    // Inserting under a key already present replaces its change, so the two maps now differ in the
    // entry for a alone.
    second.customValues.insert(a, CustomValueChange::flag(false));
    EXPECT_NE(first, second);
}

// --- Applying to stored receipts ----------------------------------------------

const Date kNow = Date(800'000'000.0);

// Runs each test on a store with the full schema and one working context. The helpers insert
// objects into that context, apply a change with a fixed time and the Athens calendar, and then
// compare what the context holds with what a second context reads from the store.
class BulkChangeTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The base SetUp has to run first because it provides container_. A fatal failure here
        // keeps the test body from running without a store.
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    void TearDown() override
    {
        // The undo managers are locals of the test bodies and are gone by now, while the context
        // lives until the fixture is destroyed, so the link is cut here. The context is null if
        // SetUp stopped at its assertion.
        if (context_)
            context_->setUndoManager(nullptr);
    }

    ModelContext& context() { return *context_; }

    template <typename Model>
    std::shared_ptr<Model> insert(std::shared_ptr<Model> object)
    {
        // Returns the object it was given, so an insertion can wrap a make() call and the test
        // keeps the same pointer the context knows.
        context_->insert(object);
        return object;
    }

    // A receipt labelled in `externalReference`, so it can be found again.
    std::shared_ptr<Receipt> receipt(const QString& label)
    {
        auto made = insert(Receipt::make(dec("10"), q("EUR")));
        // shown() and stored() put this label in front of each line and sort by it, so expected
        // lists don't depend on the order of a fetch.
        made->setExternalReference(label);
        return made;
    }

    // The optional tax line decides what the category does to a receipt's business flag; without
    // one, the flag is left alone.
    std::shared_ptr<ReceiptCategory> category(const char* name, std::optional<TaxLine> line = std::nullopt)
    {
        auto made = insert(ReceiptCategory::make(q(name), q("tag"), q("#8E8E93")));
        made->setTaxLine(line);
        return made;
    }

    std::shared_ptr<ReceiptTag> tag(const char* name) { return insert(ReceiptTag::make(q(name))); }
    std::shared_ptr<Folder> folder(const char* name) { return insert(Folder::make(q(name))); }
    std::shared_ptr<CustomField> field(const char* name, CustomFieldKind kind)
    {
        return insert(CustomField::make(q(name), kind));
    }

    // Linking from the value's side is enough for the receipt to list it among its custom values.
    // The caller fills the slot afterwards through the returned pointer.
    std::shared_ptr<CustomFieldValue> value(const std::shared_ptr<CustomField>& of,
                                            const std::shared_ptr<Receipt>& on)
    {
        auto made = insert(CustomFieldValue::make());
        made->setField(of);
        made->setReceipt(on);
        return made;
    }

    // The ASSERT macros need a function that returns void, so a failed save is reported here and
    // not handed back to the caller.
    void save() { ASSERT_TRUE(succeeded(context_->save())); }

    // Leaves the changes unsaved in the context. A test then either saves them to look at the
    // store or rolls them back to start the next case from the saved state.
    StoreStatus apply(const BulkChange& change, const ReceiptList& receipts)
    {
        return LibraryActions::applyBulkChange(change, receipts, context(), kNow, testsupport::athens());
    }

    // Unlike apply(), this ends in a save, so on success nothing is pending, and on failure the
    // change itself must have been taken back.
    StoreStatus applyAndSave(const BulkChange& change, const ReceiptList& receipts)
    {
        return LibraryActions::applyBulkChangeAndSave(change, receipts, context(), kNow,
                                                      testsupport::athens());
    }

    // Takes the context as an argument because the answer depends on it: the working context also
    // counts objects not saved yet, while a new one counts what is in the store. A failed fetch
    // gives -1, which matches no expected count.
    template <typename Model>
    static qint64 count(ModelContext& context)
    {
        auto counted = context.fetchCount(FetchDescriptor::of<Model>());
        EXPECT_TRUE(counted.ok());
        return counted ? *counted : -1;
    }

    // Every receipt shown by show(), by label, as stored.
    std::vector<std::string> stored()
    {
        // A context of its own can't see unsaved edits or objects already loaded elsewhere, so the
        // result is what reached the store.
        ModelContext fresh(*container_);
        auto receipts = fresh.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        EXPECT_TRUE(receipts.ok());
        std::vector<std::string> out;
        // A failed fetch was already reported above; it gives an empty list here instead of
        // dereferencing a missing result.
        for (const auto& each : receipts ? *receipts : ReceiptList())
            out.push_back(each->externalReference().value_or(QString()).toStdString() + ": " + show(*each));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Uses the same line format and sorting as stored(), so the state in memory can be compared
    // directly with the state in the store.
    static std::vector<std::string> shown(const ReceiptList& receipts)
    {
        std::vector<std::string> out;
        for (const auto& each : receipts)
            out.push_back(each->externalReference().value_or(QString()).toStdString() + ": " + show(*each));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Belongs to the derived fixture, so it is destroyed before the container it was built on,
    // which the base holds.
    std::unique_ptr<ModelContext> context_;
};

// A library of two receipts with a bit of everything, saved.
class BulkChangeOnLibraryTest : public BulkChangeTest {
protected:
    void SetUp() override
    {
        BulkChangeTest::SetUp();
        // The three categories cover the three effects on the business flag: one tax line makes a
        // receipt business, one makes it personal, and no line leaves it alone.
        office_ = category("Office", TaxLine::scheduleCOffice);
        medical_ = category("Medical", TaxLine::medical);
        plain_ = category("Plain");
        book_ = insert(Book::make(q("2024"), 2024));
        red_ = tag("red");
        green_ = tag("green");
        blue_ = tag("blue");
        folder_ = folder("Taxes");
        colour_ = field("Colour", CustomFieldKind::text);
        // The accents and the second name give the name matching something to fold. The default
        // category is a trap: a bulk change of the merchant name must not copy it to the receipts.
        merchant_ = insert(Merchant::make(q("Café Lumière")));
        merchant_->setOtherNames({q("Lumiere Paris")});
        merchant_->setDefaultCategory(office_);

        first_ = receipt(q("first"));
        first_->setCategory(plain_);
        first_->setBook(book_);
        first_->setIsBusiness(true);
        first_->setTags({red_, green_});
        first_->setNotes(q("Lunch"));
        first_->setMerchantName(q("Corner Shop"));
        // Set on the receipt itself, the digits don't alter the payment method, so this receipt
        // shows "paid=unknown/[9999]". It takes a bulk change to turn it into a card payment.
        first_->setCardLastFour(q("9999"));
        value(colour_, first_)->setText(q("blue"));
        // The counterpart of the first receipt: no category, book, tags, notes or custom values,
        // and personal instead of business. Each change is thus tried both on fields with content
        // and on empty ones.
        second_ = receipt(q("second"));
        second_->setPaymentMethod(PaymentMethod::cash);
        // Saving here makes hasChanges() false at the start of a test and gives rollback() this
        // library to return to.
        save();
        both_ = {first_, second_};
    }

    std::shared_ptr<ReceiptCategory> office_, medical_, plain_;
    std::shared_ptr<Book> book_;
    std::shared_ptr<ReceiptTag> red_, green_, blue_;
    std::shared_ptr<Folder> folder_;
    std::shared_ptr<CustomField> colour_;
    std::shared_ptr<Merchant> merchant_;
    std::shared_ptr<Receipt> first_, second_;
    ReceiptList both_;
};

TEST_F(BulkChangeOnLibraryTest, EmptyChangeWritesNothing)
{
    const auto before = shown(both_);
    ASSERT_TRUE(succeeded(apply(BulkChange{}, both_)));
    // Equal values alone wouldn't be enough: an empty change must not even mark a receipt as
    // edited, or the next save would write it for nothing.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(shown(both_), before);
    EXPECT_EQ(count<Merchant>(context()), 1);
}

TEST_F(BulkChangeOnLibraryTest, ChangesOnlyTheFieldsItSets)
{
    // Only the first receipt has a purchase date before the change. That makes the two return
    // deadlines below start from different days, although both receipts end with the same date.
    first_->setPurchaseDate(at("2026-03-01T10:00:00+02:00"));
    save();
    BulkChange change;
    // An id without a book leaves the book alone, so the first receipt keeps "2024". A category id
    // without a category behaves differently and clears the link.
    change.bookID = foundation::uuid::make(); // no such book: books stay
    change.reimbursement = Reimbursement::reimbursed;
    change.returnState = ReturnState::toReturn;
    change.purchaseDate = at("2026-03-01T10:00:00+02:00");
    change.total = dec("12.3450");
    change.notes = NotesChange::append(q("Paid back"));
    ASSERT_TRUE(succeeded(apply(change, both_)));
    save();

    // The lines also cover the fields the change didn't set, such as category, tags and card
    // digits. The appended note follows "Lunch" on a new line for the first receipt and stands
    // alone for the second, and 12.3450 is shown as 12.345.
    const std::vector<std::string> expected = {
        "first: merchant=[Corner Shop]/- category=Plain book=2024 type=- business=1 paid=unknown/[9999] "
        "reimbursement=reimbursed return=toReturn tags=green,red folders= Colour:t=[blue],n=-,d=-,f=-,c=- "
        "notes=[Lunch\nPaid back] date=794044800.000000 total=12.345",
        "second: merchant=-/- category=- book=- type=- business=0 paid=cash/- reimbursement=reimbursed "
        "return=toReturn tags= folders= notes=[Paid back] date=794044800.000000 total=12.345",
    };
    EXPECT_EQ(stored(), expected);
    // The return window is 30 days of the calendar passed (across the change
    // to summer time), from the purchase date the receipt had: the date is
    // set after the return state.
    EXPECT_EQ(first_->returnBy(), at("2026-03-31T10:00:00+03:00"));
    // This receipt had no purchase date when its return state was set, so its thirty days run from
    // the time passed in, not from the date it received later in the same change.
    EXPECT_EQ(second_->returnBy(), testsupport::athens().addingDays(kNow, 30));
    for (const auto& each : both_)
        EXPECT_EQ(each->reimbursedAt(), kNow);
}

TEST_F(BulkChangeOnLibraryTest, CategoryIDsClearSetOrMissAndTheBusinessFlagFollows)
{
    struct Case {
        const char* what;
        // Holds three states: std::nullopt leaves the category alone, an empty inner optional
        // clears it, and an id sets it. The rows use all three.
        std::optional<std::optional<QUuid>> categoryID;
        std::optional<bool> isBusiness;
        const char* firstCategory;
        bool firstBusiness;  // it starts as business
        bool secondBusiness; // it starts as personal
    };
    // The receipts start with opposite flags, so a row where both end alike shows the flag being
    // set, and a row with true and false shows it being kept. Office with an explicit false ends
    // as personal for both: the flag is settled after the category had its say.
    const Case cases[] = {
        {"clear keeps the flags", std::optional<QUuid>(), std::nullopt, "-", true, false},
        {"a missing id clears", foundation::uuid::make(), std::nullopt, "-", true, false},
        {"a business line makes business", office_->id(), std::nullopt, "Office", true, true},
        {"a personal line makes personal", medical_->id(), std::nullopt, "Medical", false, false},
        {"no tax line keeps the flags", plain_->id(), std::nullopt, "Plain", true, false},
        {"the flag set wins over the line", office_->id(), false, "Office", false, false},
        {"the flag alone", std::nullopt, false, "Plain", false, false},
    };
    for (const Case& c : cases) {
        BulkChange change;
        change.categoryID = c.categoryID;
        change.isBusiness = c.isBusiness;
        ASSERT_TRUE(succeeded(apply(change, both_))) << c.what;
        EXPECT_EQ(first_->category() ? first_->category()->name().toStdString() : "-", c.firstCategory)
            << c.what;
        EXPECT_EQ(first_->isBusiness(), c.firstBusiness) << c.what;
        EXPECT_EQ(second_->isBusiness(), c.secondBusiness) << c.what;
        // Nothing was saved, so this restores the category "Plain" and the original flags for the
        // next row.
        context().rollback();
    }
}

TEST_F(BulkChangeOnLibraryTest, DocumentTypeBringsItsDefaultsBeforeTheCategoryStep)
{
    auto receipts = insert(DocumentType::make(q("Receipt"), q("doc.text")));
    receipts->setDefaultCategory(medical_);
    // The review state decides whether the type's default category applies, so one receipt waits
    // for review and the other stays as it was made.
    second_->setReviewState(ReviewState::needsReview);
    save();

    BulkChange typed;
    typed.documentTypeID = receipts->id();
    ASSERT_TRUE(succeeded(apply(typed, both_)));
    EXPECT_EQ(second_->documentType(), receipts);
    // The receipt waiting for review takes the type's category; the
    // confirmed one keeps the category the person chose.
    EXPECT_EQ(second_->category(), medical_);
    EXPECT_EQ(first_->category(), plain_);

    // A category in the same change is applied after the type's default.
    BulkChange both = typed;
    both.categoryID = office_->id();
    // Takes back the first change, so the category checked next comes from the combined change and
    // not from what the earlier one left.
    context().rollback();
    ASSERT_TRUE(succeeded(apply(both, both_)));
    EXPECT_EQ(second_->category(), office_);
    // The flag follows the category that was applied last. The type's default, Medical, has a
    // personal line and would have left the receipt personal.
    EXPECT_TRUE(second_->isBusiness());

    // Clear and a missing id both take the type away, keeping the category.
    for (const std::optional<QUuid>& id :
         {std::optional<QUuid>(), std::optional<QUuid>(foundation::uuid::make())}) {
        // There is no rollback before these changes, so they work on the receipt with the type and
        // the Office category from the step above.
        BulkChange cleared;
        cleared.documentTypeID = id;
        ASSERT_TRUE(succeeded(apply(cleared, both_)));
        EXPECT_FALSE(second_->documentType());
        EXPECT_EQ(second_->category(), office_);
    }
}

TEST_F(BulkChangeOnLibraryTest, MerchantNameLinksEveryReceiptToOneMerchant)
{
    struct Case {
        const char* what;
        const char* name;
        const char* storedName; // nullptr: names and links unchanged
        bool createsMerchant;
    };
    // A blank name is no change at all, not a request to clear. Other names are trimmed and
    // matched against a merchant's name and its other names without regard to case, accents or
    // width, so " CAFE LUMIERE" finds "Café Lumière" and no merchant is created.
    const Case cases[] = {
        {"blank", " \n ", nullptr, false},
        {"new, trimmed", "  New Shop ", "New Shop", true},
        {"existing name, folded", " CAFE LUMIERE", "CAFE LUMIERE", false},
        {"existing other name, full width", "ＬＵＭＩＥＲＥ ＰＡＲＩＳ", "ＬＵＭＩＥＲＥ ＰＡＲＩＳ", false},
    };
    for (const Case& c : cases) {
        const auto before = shown(both_);
        BulkChange change;
        change.merchantName = q(c.name);
        ASSERT_TRUE(succeeded(apply(change, both_))) << c.what;
        EXPECT_EQ(count<Merchant>(context()), c.createsMerchant ? 2 : 1) << c.what;
        if (!c.storedName) {
            EXPECT_EQ(shown(both_), before) << c.what;
            EXPECT_FALSE(context().hasChanges()) << c.what;
        } else {
            for (const auto& each : both_) {
                // The receipt keeps the name as it was given, only trimmed, even where the
                // merchant it links to spells it differently.
                EXPECT_EQ(each->merchantName(), q(c.storedName)) << c.what;
                ASSERT_TRUE(each->merchant()) << c.what;
                // Both receipts must share one object. For a new name, the merchant made for the
                // first receipt has to serve the second as well, which is why the count rises from
                // 1 to 2 and not to 3.
                EXPECT_EQ(each->merchant(), first_->merchant()) << c.what;
                EXPECT_EQ(each->merchant() == merchant_, !c.createsMerchant) << c.what;
            }
            // Only name and link: the merchant's default category stays out.
            EXPECT_FALSE(second_->category()) << c.what;
        }
        // Also removes the merchant a row created, so each row starts with one merchant again.
        context().rollback();
    }
}

TEST_F(BulkChangeOnLibraryTest, CardDigitsMakeTheMethodCardAndAreKeptAsGiven)
{
    BulkChange change;
    // The change asks for cash and gives card digits at once; the digits win, and even an empty
    // text counts as digits given.
    change.paymentMethod = PaymentMethod::cash;
    change.cardLastFour = QString(); // empty text, not absent
    ASSERT_TRUE(succeeded(apply(change, both_)));
    save();
    // Reading through another context shows that the empty text survives the store and doesn't
    // come back as absent.
    ModelContext fresh(*container_);
    auto receipts = fresh.fetch<Receipt>(FetchDescriptor::of<Receipt>());
    ASSERT_TRUE(receipts.ok());
    ASSERT_EQ(receipts->size(), 2);
    for (const auto& each : *receipts) {
        EXPECT_EQ(each->paymentMethod(), PaymentMethod::card);
        ASSERT_TRUE(each->cardLastFour().has_value());
        EXPECT_EQ(*each->cardLastFour(), QString());
    }

    BulkChange digits;
    // Neither the spaces nor the length are corrected: the text is stored exactly as passed.
    digits.cardLastFour = q(" 12 34");
    ASSERT_TRUE(succeeded(apply(digits, both_)));
    EXPECT_EQ(first_->cardLastFour(), q(" 12 34"));
}

TEST_F(BulkChangeOnLibraryTest, TagsAreTakenOffThenAddedOnce)
{
    struct Case {
        const char* what;
        QList<std::shared_ptr<ReceiptTag>> add;
        QList<std::shared_ptr<ReceiptTag>> remove;
        const char* first;  // starts with green,red; names in order of text
        const char* second; // starts with none
    };
    // Red in both sets shows the order: it is taken off the first receipt and then put back, so
    // both receipts end with it. Were tags added first, neither would have it.
    const Case cases[] = {
        {"add one it has and one new", {green_, blue_}, {}, "blue,green,red", "blue,green"},
        {"remove", {}, {red_}, "green", ""},
        {"in both sets", {red_}, {red_}, "green,red", "red"},
        {"missing ids only", {}, {}, "green,red", ""},
    };
    // Keeps the receipt's own order, which the last check of this test needs; the rows sort the
    // names themselves.
    const auto names = [](const Receipt& receipt) {
        QStringList out;
        for (const auto& each : receipt.tags())
            out.append(each->name());
        return out;
    };
    for (const Case& c : cases) {
        BulkChange change;
        for (const auto& each : c.add)
            change.addTagIDs.insert(each->id());
        for (const auto& each : c.remove)
            change.removeTagIDs.insert(each->id());
        // Each row carries one id that belongs to no tag. It must be passed over without an error
        // and without creating a tag.
        change.addTagIDs.insert(foundation::uuid::make());
        ASSERT_TRUE(succeeded(apply(change, both_))) << c.what;
        save();
        const auto sorted = [&](const Receipt& receipt) {
            QStringList out = names(receipt);
            out.sort();
            return out.join(u',').toStdString();
        };
        EXPECT_EQ(sorted(*first_), c.first) << c.what;
        EXPECT_EQ(sorted(*second_), c.second) << c.what;
        // The row was saved, so a rollback couldn't undo it; the starting tags are set and saved
        // again by hand.
        first_->setTags({red_, green_});
        second_->setTags({});
        save();
    }

    // New tags come after the ones the receipt keeps, in their order.
    BulkChange change;
    change.addTagIDs = {blue_->id()};
    ASSERT_TRUE(succeeded(apply(change, {first_})));
    EXPECT_EQ(names(*first_), (QStringList{q("red"), q("green"), q("blue")}));
}

TEST_F(BulkChangeOnLibraryTest, FoldersGainTheReceiptsBeforeLosingThem)
{
    auto smart = folder("Smart");
    // A folder with filter data takes no receipts by hand, so this one must stay empty although
    // its id is in the set of folders to add.
    smart->setFilterData(QByteArray("{\"version\":2}"));
    auto other = folder("Other");
    first_->setFolders({folder_});
    save();

    BulkChange change;
    change.addFolderIDs = {folder_->id(), smart->id(), other->id(), foundation::uuid::make()};
    // "Other" is in both sets and ends up empty, because folders are added first and removed
    // afterwards. Tags go the other way round, and a tag in both sets stays.
    change.removeFolderIDs = {other->id(), foundation::uuid::make()};
    ASSERT_TRUE(succeeded(apply(change, both_)));
    save();
    EXPECT_EQ(folder_->receipts().size(), 2); // the first one not twice
    EXPECT_TRUE(smart->receipts().isEmpty());
    EXPECT_TRUE(other->receipts().isEmpty());

    BulkChange removal;
    removal.removeFolderIDs = {folder_->id()};
    // The change is applied to one receipt only, so the folder must keep the other.
    ASSERT_TRUE(succeeded(apply(removal, {first_})));
    EXPECT_TRUE(first_->folders().isEmpty());
    EXPECT_EQ(second_->folders(), QList<std::shared_ptr<Folder>>{folder_});
}

TEST_F(BulkChangeOnLibraryTest, CustomValuesEndWithAtMostOneValuePerField)
{
    auto price = field("Price", CustomFieldKind::money);
    auto done = field("Done", CustomFieldKind::checkbox);
    // An amount already stored with a currency: a new number must go into this value and keep GBP,
    // while the second receipt, which has none, gets a new value without a currency.
    auto money = value(price, first_);
    money->setNumber(dec("3"));
    money->setCurrencyCode(q("GBP"));
    value(done, first_)->setFlag(true);
    // A second value of one field, as a sync can leave behind.
    auto extra = value(colour_, first_);
    extra->setText(q("green"));
    // With this the first receipt has two texts for one field. Setting the field must leave a
    // single "red", and clearing it must remove both.
    extra->setModifiedAt(Date(1.0));
    save();

    struct Case {
        const char* what;
        std::shared_ptr<CustomField> field;
        CustomValueChange change;
        const char* first;  // its values of the field after the change
        const char* second; // starts without values
    };
    // A change that would leave a value empty removes it instead: empty text, clear and unticked
    // all end with no value on either receipt.
    const Case cases[] = {
        {"text", colour_, CustomValueChange::text(q("red")), "t=[red],n=-,d=-,f=-,c=-",
         "t=[red],n=-,d=-,f=-,c=-"},
        {"empty text", colour_, CustomValueChange::text(QString()), "", ""},
        {"clear", colour_, CustomValueChange::clear(), "", ""},
        {"unticked", done, CustomValueChange::flag(false), "", ""},
        {"ticked", done, CustomValueChange::flag(true), "t=-,n=-,d=-,f=1,c=-", "t=-,n=-,d=-,f=1,c=-"},
        {"amount keeps currency", price, CustomValueChange::number(dec("4.25")), "t=-,n=4.25,d=-,f=-,c=[GBP]",
         "t=-,n=4.25,d=-,f=-,c=-"},
    };
    const auto valuesOf = [](const Receipt& receipt, const std::shared_ptr<CustomField>& of) {
        std::string out;
        for (const auto& each : receipt.customValues()) {
            if (each->field() == of)
                out += (out.empty() ? "" : "|") + show(*each);
        }
        return out;
    };
    // Counts four: blue, green, the amount and the ticked box. After each rollback it must be four
    // again, with removed values back and added ones gone.
    const qint64 values = count<CustomFieldValue>(context());
    for (const Case& c : cases) {
        BulkChange change;
        change.customValues.insert(c.field->id(), c.change);
        // An id that belongs to no field is passed over, and the count of fields after the loop
        // shows that none was created for it.
        change.customValues.insert(foundation::uuid::make(), CustomValueChange::text(q("ignored")));
        ASSERT_TRUE(succeeded(apply(change, both_))) << c.what;
        EXPECT_EQ(valuesOf(*first_, c.field), c.first) << c.what;
        EXPECT_EQ(valuesOf(*second_, c.field), c.second) << c.what;
        context().rollback();
        EXPECT_EQ(count<CustomFieldValue>(context()), values) << c.what;
    }
    EXPECT_EQ(count<CustomField>(context()), 3);

    // What the change leaves is what is stored.
    BulkChange change;
    // Of the four values, the two colours go and the second receipt gains an amount: 4 - 2 + 1 =
    // 3.
    change.customValues.insert(price->id(), CustomValueChange::number(dec("4.25")));
    change.customValues.insert(colour_->id(), CustomValueChange::clear());
    ASSERT_TRUE(succeeded(apply(change, both_)));
    save();
    EXPECT_EQ(stored(), shown(both_));
    EXPECT_EQ(count<CustomFieldValue>(context()), 3); // two amounts and the ticked box
}

TEST_F(BulkChangeOnLibraryTest, FailedLookupChangesNothing)
{
    const auto before = shown(both_);
    // Takes the table of custom fields away under the open context, so looking up the field in the
    // change fails. The other parts could be carried out on their own, which makes a change
    // applied halfway visible.
    shell(QStringLiteral("DROP TABLE ZCUSTOMFIELD"));

    BulkChange change;
    change.categoryID = office_->id();
    change.addTagIDs = {blue_->id()};
    // No merchant has this name, so a change that went ahead would have created one, and the count
    // at the end would be 2.
    change.merchantName = q("Nowhere Yet");
    change.notes = NotesChange::replace(q("gone"));
    change.customValues.insert(colour_->id(), CustomValueChange::text(q("red")));

    EXPECT_FALSE(apply(change, both_).ok());
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(first_->category(), plain_);

    // The combined call has to stop at the failed lookup; reaching the save would raise this count
    // even with nothing to write.
    int saves = 0;
    context().didSave.connect([&](const objectstore::SaveInfo&) { ++saves; });
    EXPECT_FALSE(applyAndSave(change, both_).ok());
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(shown(both_), before);
    EXPECT_EQ(count<Merchant>(context()), 1);
}

// --- One save, one undo step ----------------------------------------------------

TEST_F(BulkChangeTest, ThousandsOfReceiptsAreOneSaveAndOneUndoStep)
{
    auto food = category("Food");
    auto travel = category("Travel", TaxLine::scheduleCTravel);
    auto old = tag("old");
    auto fresh = tag("fresh");
    auto trip = folder("Trip");
    auto note = field("Note", CustomFieldKind::text);
    ReceiptList receipts;
    for (int i = 0; i < 5000; ++i) {
        // Padding to four digits makes the order of the labels as text the same as their order as
        // numbers, from r0000 to r4999.
        auto made = receipt(QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0')));
        made->setCategory(food);
        made->setTags({old});
        // Half of the receipts start with a value, so the change must edit 2500 values and create
        // 2500 more, which gives the 5000 counted below.
        if (i % 2 == 0)
            value(note, made)->setText(QStringLiteral("n%1").arg(i));
        receipts.append(made);
    }
    save();
    const auto before = shown(receipts);

    UndoManager undo;
    // Attached after the library was saved, so the undo manager doesn't record its creation and
    // the bulk change is the first step it can hold.
    context().setUndoManager(&undo);
    int saves = 0;
    context().didSave.connect([&](const objectstore::SaveInfo&) { ++saves; });

    BulkChange change;
    change.categoryID = travel->id();
    change.addTagIDs = {fresh->id()};
    change.removeTagIDs = {old->id()};
    change.addFolderIDs = {trip->id()};
    change.customValues.insert(note->id(), CustomValueChange::text(q("checked")));
    change.merchantName = q("Rail Co");
    change.total = dec("99.90");
    ASSERT_TRUE(succeeded(applyAndSave(change, receipts)));
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(trip->receipts().size(), 5000);
    // The last receipt has an odd number and so started without a custom value. It stands here for
    // the far end of the list.
    EXPECT_EQ(receipts[4999]->category(), travel);
    EXPECT_TRUE(receipts[4999]->isBusiness());
    EXPECT_EQ(count<CustomFieldValue>(context()), 5000);

    // One step, and undoing it brings every receipt back.
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    // Nothing may be left to undo after one call; a step per receipt or per field would leave
    // thousands.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(shown(receipts), before);
    // The merchant made by the change is part of the step and goes with it.
    EXPECT_EQ(count<Merchant>(context()), 0);
    // Undoing edits the context and not the store, so a save is needed before the stored receipts
    // can be compared.
    save();
    EXPECT_EQ(stored(), before);

    // Redo applies it again, as one step.
    ASSERT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(receipts[0]->category(), travel);
    EXPECT_EQ(receipts[0]->merchantName(), q("Rail Co"));
    save();
    EXPECT_EQ(count<Merchant>(context()), 1);
    // The step can be taken back once more even though the redone change was saved in between.
    undo.undo();
    EXPECT_EQ(shown(receipts), before);
}

// A change whose save fails leaves nothing of itself, and only itself: an
// earlier unsaved edit stays, and so do the undo manager's steps.
class BulkChangeFailedSaveTest : public BulkChangeTest, public testing::WithParamInterface<bool> {};

TEST_P(BulkChangeFailedSaveTest, TakesBackExactlyTheChange)
{
    const bool withUndo = GetParam();
    auto food = category("Food");
    auto travel = category("Travel", TaxLine::scheduleCTravel);
    auto old = tag("old");
    auto fresh = tag("fresh");
    auto trip = folder("Trip");
    auto note = field("Note", CustomFieldKind::text);
    auto first = receipt(q("first"));
    first->setCategory(food);
    first->setTags({old});
    first->setNotes(q("kept"));
    value(note, first)->setText(q("before"));
    auto second = receipt(q("second"));
    // Everything up to here is in the store, so the document numbers set below are the only
    // unsaved edits when the bulk change starts.
    save();
    const ReceiptList both = {first, second};

    UndoManager undo;
    if (withUndo)
        context().setUndoManager(&undo);
    // Two earlier edits, the second one undone again.
    undo.beginUndoGrouping();
    first->setDocumentNumber(q("INV-1"));
    undo.setActionName(q("Edit Number"));
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    second->setDocumentNumber(q("INV-2"));
    undo.setActionName(q("Edit Second"));
    undo.endUndoGrouping();
    // Both runs must reach the same state: INV-1 unsaved on the first receipt and no number on the
    // second. With the manager, this also leaves one step to undo and one to redo.
    if (withUndo)
        undo.undo();
    else
        second->setDocumentNumber(std::nullopt);
    const auto before = shown(both);

    // The trigger makes the database refuse any update of a stored receipt, so the change can be
    // applied in memory and fails only when it is saved.
    shell(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZRECEIPT "
                         "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;"));
    int saves = 0;
    context().didSave.connect([&](const objectstore::SaveInfo&) { ++saves; });

    // The change links, unlinks, creates and deletes: it makes a merchant, removes a custom value
    // and moves tags and folders. Taking it back must therefore restore objects as well as plain
    // fields.
    BulkChange change;
    change.categoryID = travel->id();
    change.addTagIDs = {fresh->id()};
    change.removeTagIDs = {old->id()};
    change.addFolderIDs = {trip->id()};
    change.customValues.insert(note->id(), CustomValueChange::clear());
    change.merchantName = q("Rail Co");
    change.notes = NotesChange::replace(q("replaced"));
    change.returnState = ReturnState::returned;
    const StoreStatus result = applyAndSave(change, both);
    ASSERT_FALSE(result.ok());
    // Looks for the trigger's own message, so a save that failed for some other reason doesn't
    // pass as the case meant here.
    EXPECT_TRUE(result.error().description().contains(q("refused by the test")))
        << result.error().description().toStdString();
    EXPECT_EQ(saves, 0);

    EXPECT_EQ(shown(both), before);
    // The document number isn't part of the shown line, so the earlier unsaved edit is checked on
    // its own. A plain rollback of the whole context would have lost it.
    EXPECT_EQ(first->documentNumber(), q("INV-1"));
    EXPECT_EQ(count<Merchant>(context()), 0);
    // The one value is the note "before", which the change had cleared.
    EXPECT_EQ(count<CustomFieldValue>(context()), 1);
    EXPECT_TRUE(trip->receipts().isEmpty());
    if (withUndo) {
        EXPECT_EQ(undo.undoActionName(), q("Edit Number"));
        // A new undoable edit normally discards the steps waiting to be redone. Finding this one
        // still there shows that the failed change left no mark on the undo history.
        EXPECT_EQ(undo.redoActionName(), q("Edit Second"));
    }

    // Once the store takes saves again, what is saved is the earlier edit alone.
    shell(QStringLiteral("DROP TRIGGER refuse"));
    // If part of the failed change were still pending, this save would write it, and the
    // comparison with the earlier state would fail.
    save();
    EXPECT_EQ(stored(), before);
    // Counts and the document number are read through a new context, so they come from the store
    // and not from objects the test still holds.
    ModelContext reread(*container_);
    auto numbered = reread.fetch<Receipt>(FetchDescriptor::of<Receipt>(Receipt::idPredicate(first->id())));
    ASSERT_TRUE(numbered.ok() && numbered->size() == 1);
    EXPECT_EQ(numbered->first()->documentNumber(), q("INV-1"));
    EXPECT_EQ(count<Merchant>(reread), 0);
    EXPECT_EQ(count<CustomFieldValue>(reread), 1);
}

// Runs the test once with each value of the parameter; the function below turns the value into the
// readable end of the test's name.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutUndoManager, BulkChangeFailedSaveTest, testing::Bool(),
                         qb::testsupport::paramNames([](bool withUndo) {
                             return withUndo ? "withUndoManager" : "withoutUndoManager";
                         }));

} // namespace
} // namespace qb::core
