/*
 * Checks the custom field operations on receipts against a store: editing values, creating and
 * listing fields, renaming and moving choices, merging duplicate fields, copying values into
 * merchant names, sorting and plain text. A test usually builds its fields, receipts and values in
 * the fixture's one context, saves, runs the operation and saves again. Many then read the result
 * through a second context on the same container, so that the expectations judge stored records
 * and not objects still in memory. Helpers plant values directly and so can set up states that the
 * editing functions would tidy away, such as several values of one field on one receipt. The
 * choice tests extend the fixture with a ready field and with smart folders whose stored filters
 * name its choices.
 */
#include "QBCore/Vocabulary/CustomFields.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/SmartCondition.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "DecimalText.h"
#include "ScopedLocale.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::core {
namespace {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::dec;
using testsupport::succeeded;

using Token = ReceiptFilter::Token;

// Turns the list into std::string so that it compares directly with the brace lists of literals in
// the expectations.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& each : list)
        out.push_back(each.toStdString());
    return out;
}

// Merchant names of `receipts`, "-" for none, in order.
std::vector<std::string> merchantNames(const QList<std::shared_ptr<Receipt>>& receipts)
{
    std::vector<std::string> out;
    for (const auto& receipt : receipts)
        out.push_back(receipt->merchantName().value_or(QStringLiteral("-")).toStdString());
    return out;
}

// Fixture with one working context per test on top of the inherited container_. The make helpers
// insert into that context but do not save, so a test must call save() before it reads through
// another context.
class CustomFieldsTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base must run first, since container_ is checked and dereferenced right after it. If
        // the assertion fails, no context is made and GoogleTest does not run the test body.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }
    // Drops the context ahead of the fixture itself, so that it does not outlive the container it
    // was built on.
    void TearDown() override { context_.reset(); }

    ModelContext& context() { return *context_; }

    // With the defaults left alone two fields tie on both order and creation date, which leaves
    // only the id to rank them. Tests about listing or duplicates therefore pass an order, a date
    // or both.
    std::shared_ptr<CustomField> makeField(const QString& name, CustomFieldKind kind, qint64 order = 0,
                                           Date createdAt = Date(1000))
    {
        auto field = CustomField::make(name, kind);
        field->setSortOrder(order);
        field->setCreatedAt(createdAt);
        context().insert(field);
        return field;
    }

    // A receipt named by its merchant name, which tests use to tell them apart.
    std::shared_ptr<Receipt> makeReceipt(const std::optional<QString>& merchantName = std::nullopt)
    {
        auto receipt = Receipt::make(Decimal(10), QStringLiteral("EUR"));
        receipt->setMerchantName(merchantName);
        context().insert(receipt);
        return receipt;
    }

    // Adds a value record without looking for one already there. Calling it twice for the same
    // field and receipt leaves two values, which the tests on newest values and merging depend on.
    std::shared_ptr<CustomFieldValue> makeValue(const std::shared_ptr<CustomField>& field,
                                                const std::shared_ptr<Receipt>& receipt, Date modifiedAt,
                                                const std::function<void(CustomFieldValue&)>& fill)
    {
        auto value = CustomFieldValue::make();
        context().insert(value);
        value->setField(field);
        value->setReceipt(receipt);
        fill(*value);
        // Set after fill has run, so that the date asked for stands whatever the setters or the
        // callback did to it. The order of a receipt's values hangs on this date.
        value->setModifiedAt(modifiedAt);
        return value;
    }

    // Writes the text slot whatever the kind of the field is. Some tests use this to plant text
    // under a date or number field, as if the field had changed its kind.
    std::shared_ptr<CustomFieldValue> textValue(const std::shared_ptr<CustomField>& field,
                                                const std::shared_ptr<Receipt>& receipt, const QString& text,
                                                Date modifiedAt = Date(100))
    {
        return makeValue(field, receipt, modifiedAt, [&](CustomFieldValue& v) { v.setText(text); });
    }

    // The assertion returns from this helper only. A failed save marks the test as failed, but the
    // body that called it goes on.
    void save() { ASSERT_TRUE(succeeded(context().save())); }

    // Fetches the records of one model type without any filter. A failed fetch is reported as a
    // test failure and gives an empty list, so a caller may still ask for its size.
    template <typename Model>
    QList<std::shared_ptr<Model>> all(ModelContext& in)
    {
        auto objects = in.fetch<Model>(FetchDescriptor::of<Model>());
        EXPECT_TRUE(objects.ok()) << objects.error().description().toStdString();
        return objects.ok() ? *objects : QList<std::shared_ptr<Model>>();
    }

    // The object of a saved `object`'s record as `in` reads it.
    template <typename Model>
    std::shared_ptr<Model> reread(ModelContext& in, const std::shared_ptr<Model>& object)
    {
        // Looks up by persistent id and not by pointer, because the id is what finds the same
        // record from a different context. When nothing is found the expectation fails and null is
        // returned.
        auto found = in.model<Model>(object->persistentModelID());
        EXPECT_TRUE(found) << object->persistentModelID().toString().toStdString();
        return found;
    }

    // Shared body of the two merchant copy tests. It is a member because it needs the fixture's
    // protected helpers and context.
    void checkCopyToMerchant(bool onlyWhereEmpty);

    // Made anew in SetUp(), so no pending change passes from one test to the next.
    std::unique_ptr<ModelContext> context_;
};

// --- Values -----------------------------------------------------------------

struct EmptinessCase {
    // Printed when a row fails, to tell it from the others in the loop.
    const char* name;
    std::optional<QString> text;
    std::optional<Decimal> number;
    std::optional<Date> date;
    std::optional<bool> flag;
    std::optional<QString> currencyCode;
    // The answer isEmpty() must give for the five slots above taken together.
    bool empty;
};

// An empty text, an unticked flag and a currency code count as nothing entered, whereas a single
// space, the number 0 and Date(0) all count as entries. One filled slot is enough: in the last row
// the empty text and the unticked flag add nothing, but the number 3 makes the value not empty.
TEST_F(CustomFieldsTest, ValueIsEmptyOnlyWithoutAnyEnteredSlot)
{
    const std::vector<EmptinessCase> cases = {
        {"nothing", {}, {}, {}, {}, {}, true},
        {"empty text", QString(), {}, {}, {}, {}, true},
        {"one space", QStringLiteral(" "), {}, {}, {}, {}, false},
        {"text", QStringLiteral("x"), {}, {}, {}, {}, false},
        {"zero", {}, Decimal(0), {}, {}, {}, false},
        {"date", {}, {}, Date(0), {}, {}, false},
        {"unticked", {}, {}, {}, false, {}, true},
        {"ticked", {}, {}, {}, true, {}, false},
        {"currency only", {}, {}, {}, {}, QStringLiteral("EUR"), true},
        {"empty text and number", QStringLiteral(""), Decimal(3), {}, false, {}, false},
    };
    for (const EmptinessCase& c : cases) {
        // Never inserted and never linked, so the answer has to come from the slots alone, without
        // a context, field or receipt.
        auto value = CustomFieldValue::make();
        value->setText(c.text);
        value->setNumber(c.number);
        value->setDate(c.date);
        value->setFlag(c.flag);
        value->setCurrencyCode(c.currencyCode);
        EXPECT_EQ(value->isEmpty(), c.empty) << c.name;
    }
}

// The values are made with dates 100, 300 and 200, so neither the order of creation nor its
// reverse gives the expected 300, 200, 100.
TEST_F(CustomFieldsTest, ValuesOfTakeTheFieldsValuesNewestFirst)
{
    auto field = makeField(QStringLiteral("Vendor"), CustomFieldKind::text);
    auto other = makeField(QStringLiteral("Project"), CustomFieldKind::text);
    auto receipt = makeReceipt();
    auto bare = makeReceipt();
    auto oldest = textValue(field, receipt, QStringLiteral("a"), Date(100));
    auto newest = textValue(field, receipt, QStringLiteral("c"), Date(300));
    auto middle = textValue(field, receipt, QStringLiteral("b"), Date(200));
    // Dated 900, later than the rest. If values were not picked by field, this one would come
    // first.
    textValue(other, receipt, QStringLiteral("other"), Date(900));
    // A value with a receipt but no field. The search must pass over it without counting it for
    // any field.
    auto orphan = CustomFieldValue::make();
    context().insert(orphan);
    orphan->setReceipt(receipt);

    // Comparing lists of shared pointers compares addresses, so the very objects made above must
    // come back, not equal copies.
    const QList<std::shared_ptr<CustomFieldValue>> expected = {newest, middle, oldest};
    EXPECT_EQ(CustomFields::valuesOf(*field, *receipt), expected);
    // The single value of a field is the first of the newest-first list, and null when that list
    // is empty.
    EXPECT_EQ(CustomFields::valueOf(*field, *receipt), newest);
    EXPECT_TRUE(CustomFields::valuesOf(*field, *bare).isEmpty());
    EXPECT_EQ(CustomFields::valueOf(*field, *bare), nullptr);
}

// Nothing is entered for the field yet, so editValue() has to make the value, tie it to field and
// receipt, run the callback on it and stamp the date of the change.
TEST_F(CustomFieldsTest, EditValueCreatesTheValueAndStoresIt)
{
    auto field = makeField(QStringLiteral("Amount"), CustomFieldKind::money);
    auto receipt = makeReceipt();
    save();
    // Taken before the edit so the stored stamp can be bounded from below. The check allows
    // equality because the clock may not move between the two readings.
    const Date before = Date::now();

    CustomFields::editValue(field, receipt, context(), [](CustomFieldValue& value) {
        value.setNumber(dec("12.50"));
        value.setCurrencyCode(QStringLiteral("USD"));
    });
    save();

    ModelContext fresh(*container_);
    auto values = CustomFields::valuesOf(*reread(fresh, field), *reread(fresh, receipt));
    ASSERT_EQ(values.size(), 1);
    // Entered as 12.50 and compared with 12.5: decimals are equal by amount, not by the digits
    // written.
    EXPECT_EQ(values.first()->number(), dec("12.5"));
    EXPECT_EQ(values.first()->currencyCode(), QStringLiteral("USD"));
    EXPECT_GE(values.first()->modifiedAt(), before);
}

// One edit: how the value is filled before it is saved, what the callback then does to it, and
// whether the record must survive.
struct EditCase {
    const char* name;
    std::function<void(CustomFieldValue&)> before;
    std::function<void(CustomFieldValue&)> edit;
    bool kept;
};

// After the callback the value is judged by the same notion of emptiness as in the isEmpty() test.
// Unticking, clearing the text or removing the date deletes the record, while a text of one space
// keeps it.
TEST_F(CustomFieldsTest, EditValueDeletesAValueLeftEmpty)
{
    const std::vector<EditCase> cases = {
        {"checkbox unticked", [](CustomFieldValue& v) { v.setFlag(true); },
         [](CustomFieldValue& v) { v.setFlag(false); }, false},
        {"text cleared", [](CustomFieldValue& v) { v.setText(QStringLiteral("x")); },
         [](CustomFieldValue& v) { v.setText(QString()); }, false},
        {"text of one space", [](CustomFieldValue& v) { v.setText(QStringLiteral("x")); },
         [](CustomFieldValue& v) { v.setText(QStringLiteral(" ")); }, true},
        {"number from an earlier kind",
         [](CustomFieldValue& v) {
             // Both slots are filled and the edit clears only the text. The number 5 still stands,
             // so the record must stay even though the field is now a text field.
             v.setText(QStringLiteral("x"));
             v.setNumber(Decimal(5));
         },
         [](CustomFieldValue& v) { v.setText(QString()); }, true},
        {"date removed", [](CustomFieldValue& v) { v.setDate(Date(5)); },
         [](CustomFieldValue& v) { v.setDate(std::nullopt); }, false},
    };
    for (const EditCase& c : cases) {
        // Each row uses a text field, even those that fill a flag or a date, because emptiness
        // looks at all entered slots and not just at the one the kind would use. A new field and
        // receipt per row keep the counts at one or none.
        auto field = makeField(QString::fromUtf8(c.name), CustomFieldKind::text);
        auto receipt = makeReceipt();
        auto value = makeValue(field, receipt, Date(100), c.before);
        save();

        CustomFields::editValue(field, receipt, context(), c.edit);
        save();

        // The outcome is checked three ways: through the receipt's values in memory, by the
        // deleted mark on the original object, and through a second context that reads the store.
        EXPECT_EQ(CustomFields::valuesOf(*field, *receipt).size(), c.kept ? 1 : 0) << c.name;
        EXPECT_EQ(value->isDeleted(), !c.kept) << c.name;
        ModelContext fresh(*container_);
        EXPECT_EQ(reread(fresh, receipt)->customValues().size(), c.kept ? 1 : 0) << c.name;
    }
}

// When a field has several values on one receipt, the callback receives the newest and the older
// ones are deleted with the same edit. Values of other fields on that receipt are left alone.
TEST_F(CustomFieldsTest, EditValueKeepsOnlyTheEditedValueOfTheField)
{
    auto field = makeField(QStringLiteral("Vendor"), CustomFieldKind::text);
    auto other = makeField(QStringLiteral("Project"), CustomFieldKind::text);
    auto receipt = makeReceipt();
    textValue(field, receipt, QStringLiteral("old"), Date(100));
    auto newest = textValue(field, receipt, QStringLiteral("newest"), Date(300));
    textValue(field, receipt, QStringLiteral("middle"), Date(200));
    auto unrelated = textValue(other, receipt, QStringLiteral("keep"), Date(50));
    save();

    // Appends to the text found instead of replacing it, so that "newest!" shows which of the
    // three values was handed over.
    CustomFields::editValue(field, receipt, context(),
                            [](CustomFieldValue& v) { v.setText(v.text().value_or(QString()) + u'!'); });
    save();

    ModelContext fresh(*container_);
    auto values = CustomFields::valuesOf(*reread(fresh, field), *reread(fresh, receipt));
    ASSERT_EQ(values.size(), 1);
    // The ids are compared because the two objects were read through different contexts. A match
    // shows that the existing record was edited, not replaced by a new one.
    EXPECT_EQ(values.first()->id(), newest->id());
    EXPECT_EQ(values.first()->text(), QStringLiteral("newest!"));
    EXPECT_EQ(CustomFields::valuesOf(*reread(fresh, other), *reread(fresh, receipt)).size(), 1);
    EXPECT_FALSE(unrelated->isDeleted());

    // An edit that leaves the value empty removes the field from the receipt.
    textValue(field, receipt, QStringLiteral("again"), Date(50));
    // Two values exist again here, the edited one and "again" with the older date 50. Clearing
    // only the newest would let the older text reappear, so both have to go.
    CustomFields::editValue(field, receipt, context(), [](CustomFieldValue& v) { v.setText(std::nullopt); });
    save();
    EXPECT_TRUE(CustomFields::valuesOf(*field, *receipt).isEmpty());
}

// --- Listing and creating ---------------------------------------------------

TEST_F(CustomFieldsTest, AllFieldsAreInListOrder)
{
    // Order decides first and creation date second: -5 puts Z in front, A and B share order 1 and
    // A is older (20 against 30), and C follows with 2. B is made before A, so insertion order
    // would give a different answer.
    makeField(QStringLiteral("C"), CustomFieldKind::text, 2, Date(10));
    makeField(QStringLiteral("B"), CustomFieldKind::text, 1, Date(30));
    makeField(QStringLiteral("A"), CustomFieldKind::text, 1, Date(20));
    makeField(QStringLiteral("Z"), CustomFieldKind::text, -5, Date(40));
    save();

    ModelContext fresh(*container_);
    auto fields = CustomFields::allFields(fresh);
    ASSERT_TRUE(fields.ok());
    QStringList names;
    for (const auto& field : *fields)
        names.append(field->name());
    EXPECT_EQ(strings(names), (std::vector<std::string>{"Z", "A", "B", "C"}));
}

// The new order is the highest existing one plus one, and 0 when there is no field yet. The
// highest counts, not the number of fields and not the field made last.
TEST_F(CustomFieldsTest, CreatePlacesTheFieldAfterEveryOther)
{
    auto first = CustomFields::create(QStringLiteral("First"), CustomFieldKind::date, context());
    ASSERT_TRUE(first.ok());
    EXPECT_EQ((*first)->sortOrder(), 0);
    EXPECT_EQ((*first)->kind(), CustomFieldKind::date);
    EXPECT_EQ((*first)->modelContext(), &context());
    (*first)->setSortOrder(7);
    makeField(QStringLiteral("Three"), CustomFieldKind::text, 3);
    makeField(QStringLiteral("Zero"), CustomFieldKind::text, 0);

    // The fields now have orders 7, 3 and 0, so the next is 8. The test has not called save()
    // since setting them, so changes still pending in the context must be taken into account.
    auto next = CustomFields::create(QStringLiteral("Next"), CustomFieldKind::choice, context());
    ASSERT_TRUE(next.ok());
    EXPECT_EQ((*next)->sortOrder(), 8);
    save();
    ModelContext fresh(*container_);
    auto stored = reread(fresh, *next);
    EXPECT_EQ(stored->name(), QStringLiteral("Next"));
    EXPECT_EQ(stored->kind(), CustomFieldKind::choice);
    // A created field shows on receipts without a document type until told otherwise.
    EXPECT_TRUE(stored->showsWithoutType());

    // The largest order there is stays the largest instead of wrapping round.
    (*next)->setSortOrder(std::numeric_limits<qint64>::max());
    auto last = CustomFields::create(QStringLiteral("Last"), CustomFieldKind::text, context());
    ASSERT_TRUE(last.ok());
    // Adding one to the largest qint64 would overflow, so the order is held there. The two fields
    // then share an order, and creation date ranks them in the list.
    EXPECT_EQ((*last)->sortOrder(), std::numeric_limits<qint64>::max());
}

// Both operations read the existing fields before they change anything. If that read fails they
// must return the error and leave the context without pending changes, or a later save would write
// a half-done result.
TEST_F(CustomFieldsTest, CreateInsertsNothingWhenTheFieldsCannotBeRead)
{
    save();
    // Removes the table underneath the open context, which makes the next read of the fields fail.
    shell(QStringLiteral("DROP TABLE ZCUSTOMFIELD"));

    auto created = CustomFields::create(QStringLiteral("Lost"), CustomFieldKind::text, context());
    EXPECT_FALSE(created.ok());
    EXPECT_FALSE(context().hasChanges());
    EXPECT_FALSE(CustomFields::mergeDuplicates(context()).ok());
    EXPECT_FALSE(context().hasChanges());
}

// --- Choices ----------------------------------------------------------------

class CustomFieldsChoicesTest : public CustomFieldsTest {
protected:
    // Adds a choice field to the basic fixture. The base part must come first because makeField()
    // needs the context, and the field is not saved here, so a test that rereads it has to save
    // first.
    void SetUp() override
    {
        CustomFieldsTest::SetUp();
        field_ = makeField(QStringLiteral("Colour"), CustomFieldKind::choice);
        field_->setChoices({QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
    }

    // A smart folder holding `tokens` as its stored filter.
    std::shared_ptr<Folder> smartFolder(const QString& name, const QList<Token>& tokens)
    {
        auto folder = Folder::make(name);
        // Built with the filter's own encoder, with no search text and no narrowed scope, so that
        // the stored bytes have the form the rename has to decode and write back.
        auto data = ReceiptFilter(ReceiptFilter::Scope::all(), QString(), tokens).encoded();
        EXPECT_TRUE(data.ok());
        folder->setFilterData(*data);
        context().insert(folder);
        return folder;
    }

    // The condition "custom field fieldID is choice". It serves both to store a filter and to
    // state the expected one, so the two differ only in the choice text when tokens are compared.
    static Token choiceRule(const QUuid& fieldID, const QString& choice)
    {
        SmartCondition rule(SmartCondition::Field::custom, SmartCondition::Operator::is);
        rule.customID = fieldID;
        rule.customKind = CustomFieldKind::choice;
        rule.choice = choice;
        return Token::condition(rule);
    }

    // A condition on the receipt total that names no custom field. Placed beside a choice rule, it
    // shows that a rewrite carries its neighbours over unchanged.
    static Token totalRule()
    {
        SmartCondition rule(SmartCondition::Field::total, SmartCondition::Operator::greaterThan);
        rule.number = Decimal(10);
        return Token::condition(rule);
    }

    // Decodes stored bytes the way the application type does. The result may be empty, so tests
    // assert on it before they look inside.
    static std::optional<ReceiptFilter> filterOf(const std::optional<QByteArray>& data)
    {
        return ReceiptFilter::fromStoredData(data);
    }

    // The "Colour" field, starting with the choices Red, Green and Blue in that order.
    std::shared_ptr<CustomField> field_;
};

// The new text is trimmed and takes the old choice's place in the list, and each value holding
// exactly the old text is rewritten and stamped anew. The old text is matched to the letter in
// values: "Red " with a space at its end is a different text and keeps its date.
TEST_F(CustomFieldsChoicesTest, RenameChangesTheChoiceAndTheValuesHoldingIt)
{
    auto a = makeReceipt();
    auto b = makeReceipt();
    auto red = textValue(field_, a, QStringLiteral("Red"), Date(100));
    auto redSpaced = textValue(field_, b, QStringLiteral("Red "), Date(100));
    auto green = textValue(field_, b, QStringLiteral("Green"), Date(50));
    save();
    // Lower bound for the new stamp. Both red values are dated 100, so a rewritten one is easily
    // told from one left alone.
    const Date before = Date::now();

    const std::optional<int> changed =
        CustomFields::renameChoice(*field_, QStringLiteral("Red"), QStringLiteral(" Blue2 "), &context());
    save();

    // Counts the values rewritten, not the choices or the receipts: "Red" is changed, while "Red "
    // and "Green" are not.
    EXPECT_EQ(changed, 1);
    ModelContext fresh(*container_);
    EXPECT_EQ(strings(reread(fresh, field_)->choices()),
              (std::vector<std::string>{"Blue2", "Green", "Blue"}));
    EXPECT_EQ(reread(fresh, red)->text(), QStringLiteral("Blue2"));
    EXPECT_GE(reread(fresh, red)->modifiedAt(), before);
    EXPECT_EQ(reread(fresh, redSpaced)->text(), QStringLiteral("Red "));
    EXPECT_EQ(reread(fresh, redSpaced)->modifiedAt(), Date(100));
    EXPECT_EQ(reread(fresh, green)->text(), QStringLiteral("Green"));
}

// Zero and an empty result mean different things. Zero says that the rename was done but no value
// held the choice; an empty result says it was refused. A change of case alone is a real change,
// so "red" does not collide with "Red".
TEST_F(CustomFieldsChoicesTest, RenameToAnotherCaseIsAcceptedAndMayMatchNoValue)
{
    EXPECT_EQ(CustomFields::renameChoice(*field_, QStringLiteral("Red"), QStringLiteral("red"), nullptr), 0);
    EXPECT_EQ(strings(field_->choices()), (std::vector<std::string>{"red", "Green", "Blue"}));
}

// A refused rename gives an empty optional and must leave the list, the values and the context as
// they were.
TEST_F(CustomFieldsChoicesTest, RenameIsRefusedWithoutChangingAnything)
{
    auto receipt = makeReceipt();
    auto red = textValue(field_, receipt, QStringLiteral("Red"), Date(100));
    // The same word written in two ways: with one precomposed letter here, and below as "e"
    // followed by a combining accent. The code units differ, but under Unicode the two are
    // canonically equivalent.
    const QString eAcute = QString::fromUtf8("R\u00e9d");
    const QString eDecomposed = QString::fromUtf8("Re\u0301d");
    field_->setChoices({QStringLiteral("Red"), QStringLiteral("Green"), eAcute});
    save();

    struct Refusal {
        QString oldChoice;
        QString newText;
    };
    // The reasons for refusal, in turn: nothing left after trimming (twice), no change, no change
    // after trimming, a choice already taken, one taken under the other spelling of its accent,
    // and an old choice that is not in the list.
    const std::vector<Refusal> refusals = {
        {QStringLiteral("Red"), QStringLiteral("   ")},
        {QStringLiteral("Red"), QStringLiteral("\n")},
        {QStringLiteral("Red"), QStringLiteral("Red")},
        {QStringLiteral("Red"), QStringLiteral(" Red ")},
        {QStringLiteral("Red"), QStringLiteral("Green")},
        {QStringLiteral("Red"), eDecomposed}, // the same as an existing choice
        {QStringLiteral("Purple"), QStringLiteral("Violet")},
    };
    // The rows share one field, so a rename wrongly accepted in one row would also change the list
    // that later rows are judged against.
    for (const Refusal& r : refusals) {
        EXPECT_EQ(CustomFields::renameChoice(*field_, r.oldChoice, r.newText, &context()), std::nullopt)
            << r.oldChoice.toStdString() << " -> " << r.newText.toStdString();
    }
    // Meaningful only because save() ran before the loop. It also catches a refusal that writes
    // the old value back.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(red->text(), QStringLiteral("Red"));

    // The old choice is found under canonical equivalence.
    EXPECT_EQ(CustomFields::renameChoice(*field_, eDecomposed, QStringLiteral("Rose"), nullptr), 0);
    // Only the accented third choice is replaced, in its own place; the plain "Red" is not taken
    // for it.
    EXPECT_EQ(strings(field_->choices()), (std::vector<std::string>{"Red", "Green", "Rose"}));
}

// Choices are also named in the stored filters of smart folders and saved searches, which would
// stop matching after a rename. A filter is rewritten only if it can be decoded and has a rule for
// this field and this choice; the others must keep their bytes exactly.
TEST_F(CustomFieldsChoicesTest, RenameRewritesTheStoredFiltersThatNameTheChoice)
{
    auto otherField = makeField(QStringLiteral("Size"), CustomFieldKind::choice);
    const QUuid id = field_->id();

    // The choice appears once inside a group and once two groups deep, so the rewrite has to
    // descend through nested groups and not only look at the top level.
    auto grouped = smartFolder(QStringLiteral("Grouped"),
                               {Token::anyOf({choiceRule(id, QStringLiteral("Red")), totalRule()}),
                                Token::anyOf({Token::anyOf({choiceRule(id, QStringLiteral("Red"))})})});
    // The same word "Red", but as a choice of the other field. Matching by text alone would change
    // this folder wrongly.
    auto elsewhere =
        smartFolder(QStringLiteral("Other field"), {choiceRule(otherField->id(), QStringLiteral("Red"))});
    auto unrelated =
        smartFolder(QStringLiteral("Unrelated"), {choiceRule(id, QStringLiteral("Green")), totalRule()});
    // Bytes that do not decode must neither stop the rename nor be replaced.
    auto broken = Folder::make(QStringLiteral("Broken"));
    broken->setFilterData(QByteArray("{not json"));
    context().insert(broken);
    auto plain = Folder::make(QStringLiteral("Plain"));
    context().insert(plain);
    // Written by a newer release: its bytes must survive for that release.
    auto newer = smartFolder(QStringLiteral("Newer"), {choiceRule(id, QStringLiteral("Red"))});
    // Raises the version in the encoded text itself. The assertion makes sure that the pattern is
    // there, since replace() would otherwise do nothing and the folder would be an ordinary
    // version 2 filter.
    QByteArray newerData = *newer->filterData();
    ASSERT_TRUE(newerData.contains("\"version\":2"));
    newerData.replace("\"version\":2", "\"version\":3");
    newer->setFilterData(newerData);
    // A saved search keeps its filter in queryData and not in filterData, so it is a second place
    // the rename has to visit.
    auto search = SavedSearch::make(QStringLiteral("Search"));
    search->setQueryData(*ReceiptFilter(ReceiptFilter::Scope::all(), QStringLiteral("shoes"),
                                        {choiceRule(id, QStringLiteral("Red"))})
                              .encoded());
    context().insert(search);
    save();
    // Kept as bytes so that the later comparison shows the filter was not written again, even with
    // the same meaning.
    const std::optional<QByteArray> elsewhereData = elsewhere->filterData();
    const std::optional<QByteArray> unrelatedData = unrelated->filterData();

    // Zero, although two filters are rewritten: the count covers receipt values only, and no
    // receipt has one here.
    ASSERT_EQ(
        CustomFields::renameChoice(*field_, QStringLiteral("Red"), QStringLiteral("Crimson"), &context()), 0);
    save();

    ModelContext fresh(*container_);
    const auto groupedFilter = filterOf(reread(fresh, grouped)->filterData());
    ASSERT_TRUE(groupedFilter);
    // The same nesting and the same total rule as stored, with only the choice text exchanged.
    const QList<Token> expected = {Token::anyOf({choiceRule(id, QStringLiteral("Crimson")), totalRule()}),
                                   Token::anyOf({Token::anyOf({choiceRule(id, QStringLiteral("Crimson"))})})};
    EXPECT_EQ(groupedFilter->tokens, expected);
    EXPECT_EQ(groupedFilter->version, 2);

    EXPECT_EQ(reread(fresh, elsewhere)->filterData(), elsewhereData);
    EXPECT_EQ(reread(fresh, unrelated)->filterData(), unrelatedData);
    EXPECT_EQ(reread(fresh, broken)->filterData(), QByteArray("{not json"));
    EXPECT_EQ(reread(fresh, plain)->filterData(), std::nullopt);
    EXPECT_EQ(reread(fresh, newer)->filterData(), newerData);

    const auto searchFilter = filterOf(reread(fresh, search)->queryData());
    ASSERT_TRUE(searchFilter);
    // The search text travels in the same encoded filter as the tokens, so it must survive the
    // rewrite.
    EXPECT_EQ(searchFilter->text, QStringLiteral("shoes"));
    EXPECT_EQ(searchFilter->tokens, QList<Token>{choiceRule(id, QStringLiteral("Crimson"))});
    // Stamped again when written: a lone condition belongs to version 2.
    EXPECT_EQ(searchFilter->version, searchFilter->stampedWithVersion().version);
}

// Without a context the folders cannot be fetched, so only the field's own list and its values are
// within reach. The rename still succeeds and returns 0.
TEST_F(CustomFieldsChoicesTest, RenameWithoutContextLeavesFiltersAlone)
{
    auto folder = smartFolder(QStringLiteral("Reds"), {choiceRule(field_->id(), QStringLiteral("Red"))});
    save();
    const auto data = folder->filterData();

    ASSERT_EQ(CustomFields::renameChoice(*field_, QStringLiteral("Red"), QStringLiteral("Crimson"), nullptr),
              0);
    EXPECT_EQ(folder->filterData(), data);
}

// The choice changes places with the one offset positions away; those between do not shift. Moving
// Red by 2 gives Blue, Green, Red, where a shift would give Green, Blue, Red. An unknown choice or
// a target outside the list changes nothing.
TEST_F(CustomFieldsChoicesTest, MoveChoiceSwapsWithinTheList)
{
    struct Move {
        const char* choice;
        qint64 offset;
        std::vector<std::string> after;
    };
    // The two extreme offsets guard the range check. Green stands at index 1, and 1 plus the
    // largest qint64 overflows, so the sum cannot simply be formed and then compared.
    const std::vector<Move> moves = {
        {"Red", -1, {"Red", "Green", "Blue"}},
        {"Blue", 1, {"Red", "Green", "Blue"}},
        {"Green", -1, {"Green", "Red", "Blue"}},
        {"Green", 1, {"Red", "Blue", "Green"}},
        {"Red", 2, {"Blue", "Green", "Red"}},
        {"Red", 3, {"Red", "Green", "Blue"}},
        {"Purple", 1, {"Red", "Green", "Blue"}},
        {"Green", std::numeric_limits<qint64>::min(), {"Red", "Green", "Blue"}},
        {"Green", std::numeric_limits<qint64>::max(), {"Red", "Green", "Blue"}},
    };
    for (const Move& m : moves) {
        // Each row starts from the same order, since the moves of earlier rows stay in the field.
        field_->setChoices({QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
        CustomFields::moveChoice(*field_, QString::fromUtf8(m.choice), m.offset);
        EXPECT_EQ(strings(field_->choices()), m.after) << m.choice << " by " << m.offset;
    }
}

// --- Where a field shows ----------------------------------------------------

TEST_F(CustomFieldsTest, DocumentTypesDecideWhereAFieldApplies)
{
    auto field = makeField(QStringLiteral("Flight"), CustomFieldKind::text);
    auto invoice = DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    auto ticket = DocumentType::make(QStringLiteral("Ticket"), QStringLiteral("ticket"));
    context().insert(invoice);
    context().insert(ticket);

    // A null type stands for a receipt without a document type. A new field shows there, and on no
    // typed receipt until its type is added.
    EXPECT_TRUE(CustomFields::appliesTo(*field, nullptr));
    EXPECT_FALSE(CustomFields::appliesTo(*field, ticket));

    // Adding the same type twice must leave one entry, which the size check below confirms. With a
    // null type the call switches whether the field shows on receipts without a type, and adds no
    // entry to the list.
    CustomFields::setDocumentTypes(*field, true, ticket);
    CustomFields::setDocumentTypes(*field, true, ticket);
    CustomFields::setDocumentTypes(*field, false, nullptr);
    save();

    ModelContext fresh(*container_);
    auto stored = reread(fresh, field);
    EXPECT_TRUE(CustomFields::appliesTo(*stored, reread(fresh, ticket)));
    EXPECT_FALSE(CustomFields::appliesTo(*stored, reread(fresh, invoice)));
    EXPECT_FALSE(CustomFields::appliesTo(*stored, nullptr));
    EXPECT_EQ(stored->documentTypes().size(), 1);

    // Removes the type again, checked on the object in memory without another save.
    CustomFields::setDocumentTypes(*field, false, ticket);
    EXPECT_FALSE(CustomFields::appliesTo(*field, ticket));
    EXPECT_TRUE(field->documentTypes().isEmpty());
}

// --- Duplicates -------------------------------------------------------------

TEST_F(CustomFieldsTest, IdentityKeyFoldsTheNameAndKeepsTheKind)
{
    // A name and kind as entered, with the key they must give. Fields with equal keys are treated
    // as duplicates of each other.
    struct KeyCase {
        QString name;
        CustomFieldKind kind;
        const char* key;
    };
    // Outer white space, letter case, accents and full-width letters are folded away. Space inside
    // the name is not, so "Due  date" keeps both its blanks. The kind follows after a bar, which
    // keeps a text field and a choice field of the same name apart, and an empty name still gives
    // a key.
    const std::vector<KeyCase> cases = {
        {QStringLiteral("Vendor "), CustomFieldKind::text, "vendor|text"},
        {QStringLiteral("vendor"), CustomFieldKind::text, "vendor|text"},
        {QStringLiteral("Vendor"), CustomFieldKind::choice, "vendor|choice"},
        {QString::fromUtf8("\n V\u00e9ndor\t"), CustomFieldKind::text, "vendor|text"},
        {QString::fromUtf8("\uff36\uff45\uff4e\uff44\uff4f\uff52"), CustomFieldKind::money, "vendor|money"},
        {QStringLiteral("Due  date"), CustomFieldKind::date, "due  date|date"},
        {QString(), CustomFieldKind::checkbox, "|checkbox"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(CustomFields::identityKey(c.name, c.kind).toStdString(), c.key) << c.name.toStdString();
}

TEST_F(CustomFieldsTest, DuplicatesAreTheFieldsRepeatingAnEarlierKey)
{
    auto vendor = makeField(QStringLiteral("Vendor"), CustomFieldKind::text, 0);
    auto spaced = makeField(QStringLiteral("vendor "), CustomFieldKind::text, 1);
    auto choice = makeField(QStringLiteral("Vendor"), CustomFieldKind::choice, 2);
    auto accented = makeField(QString::fromUtf8("V\u00e9ndor"), CustomFieldKind::text, 3);

    // Three fields share the key "vendor|text". The one with order 0 is the first and therefore
    // not a duplicate; those with orders 1 and 3 are. The choice field has a key of its own.
    const QList<std::shared_ptr<CustomField>> expected = {spaced, accented};
    // Given out of order on purpose: the result must depend on the fields' own order, not on their
    // place in the argument.
    EXPECT_EQ(CustomFields::duplicates({accented, choice, spaced, vendor}), expected);
    EXPECT_TRUE(CustomFields::duplicates({choice, vendor}).isEmpty());

    // With order and creation date alike, the smaller id text is the first.
    auto twinA = makeField(QStringLiteral("Twin"), CustomFieldKind::text, 5, Date(7));
    auto twinB = makeField(QStringLiteral("twin"), CustomFieldKind::text, 5, Date(7));
    // Compared as text, the id starting with 0 comes before the one starting with A, so twinB is
    // the first and twinA the duplicate. twinA was made earlier and is passed first, so neither of
    // those facts may decide.
    twinA->setId(QUuid(QStringLiteral("{AAAAAAAA-0000-4000-8000-000000000000}")));
    twinB->setId(QUuid(QStringLiteral("{0AAAAAAA-0000-4000-8000-000000000000}")));
    EXPECT_EQ(CustomFields::duplicates({twinA, twinB}), QList<std::shared_ptr<CustomField>>{twinA});
}

// The first field of each key survives and takes in the others in list order. Choices and document
// types are united, the field becomes visible if one of the group was, and values move over unless
// the survivor already has one that is not empty.
TEST_F(CustomFieldsTest, MergeDuplicatesFoldsEveryRepeatIntoTheFirstField)
{
    auto kept = makeField(QStringLiteral("Vendor"), CustomFieldKind::choice, 0);
    auto duplicate = makeField(QStringLiteral("vendor "), CustomFieldKind::choice, 1);
    auto third = makeField(QString::fromUtf8("V\u00e9ndor"), CustomFieldKind::choice, 2);
    // The same name but another kind, hence another key. This field and its value must come
    // through untouched.
    auto distinct = makeField(QStringLiteral("Vendor"), CustomFieldKind::text, 3);
    // B is in both lists and must appear once: A, B joined with B, C gives A, B, C.
    kept->setChoices({QStringLiteral("A"), QStringLiteral("B")});
    duplicate->setChoices({QStringLiteral("B"), QStringLiteral("C")});
    // One field in use among archived ones is enough to make the merged field not archived.
    kept->setIsArchived(true);
    duplicate->setIsArchived(false);
    third->setIsArchived(true);
    kept->setShowsWithoutType(false);
    duplicate->setShowsWithoutType(true);
    // The kept field has no source id, so it takes the one of the first field merged into it,
    // "import.1", and the later "import.2" does not replace it.
    duplicate->setSourceID(QStringLiteral("import.1"));
    third->setSourceID(QStringLiteral("import.2"));
    auto invoice = DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    auto ticket = DocumentType::make(QStringLiteral("Ticket"), QStringLiteral("ticket"));
    context().insert(invoice);
    context().insert(ticket);
    kept->setDocumentTypes({invoice});
    duplicate->setDocumentTypes({invoice, ticket});

    // The three receipts cover the three cases of moving a value: the survivor has its own text,
    // it has no value, or it has a value that is empty.
    auto both = makeReceipt(QStringLiteral("both"));
    auto onlyDuplicate = makeReceipt(QStringLiteral("only duplicate"));
    auto keptEmpty = makeReceipt(QStringLiteral("kept empty"));
    auto keptValue = textValue(kept, both, QStringLiteral("A"), Date(100));
    auto newerDuplicateValue = textValue(duplicate, both, QStringLiteral("B"), Date(500));
    auto moved = textValue(duplicate, onlyDuplicate, QStringLiteral("C"), Date(200));
    // An empty value planted directly, because editing through editValue() would delete such a
    // record.
    auto emptyKept = textValue(kept, keptEmpty, QString(), Date(100));
    auto filling = textValue(duplicate, keptEmpty, QStringLiteral("B"), Date(300));
    auto thirdValue = textValue(third, onlyDuplicate, QStringLiteral("A"), Date(900));
    auto distinctValue = textValue(distinct, both, QStringLiteral("text"), Date(100));
    save();

    auto merged = CustomFields::mergeDuplicates(context());
    ASSERT_TRUE(merged.ok());
    // Counts the fields merged away: a group of three leaves one, so the answer is 2.
    EXPECT_EQ(*merged, 2);
    save();

    ModelContext fresh(*container_);
    auto fields = CustomFields::allFields(fresh);
    ASSERT_TRUE(fields.ok());
    ASSERT_EQ(fields->size(), 2);
    auto stored = reread(fresh, kept);
    EXPECT_EQ(stored->name(), QStringLiteral("Vendor"));
    EXPECT_EQ(stored->sortOrder(), 0);
    EXPECT_EQ(strings(stored->choices()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(stored->isArchived());
    EXPECT_TRUE(stored->showsWithoutType());
    EXPECT_EQ(stored->sourceID(), QStringLiteral("import.1"));
    EXPECT_EQ(stored->documentTypes().size(), 2);
    EXPECT_TRUE(CustomFields::appliesTo(*stored, reread(fresh, ticket)));

    // The kept field's own value wins even when older.
    EXPECT_EQ(CustomFields::valueOf(*stored, *reread(fresh, both))->text(), QStringLiteral("A"));
    EXPECT_TRUE(newerDuplicateValue->isDeleted());
    // The third field's newer value lost to the value moved in from the
    // duplicate, which was merged first.
    auto onlyValues = CustomFields::valuesOf(*stored, *reread(fresh, onlyDuplicate));
    // The third field's value is dated 900 and the moved one 200, so the order of merging decides
    // here and not the date.
    ASSERT_EQ(onlyValues.size(), 1);
    EXPECT_EQ(onlyValues.first()->id(), moved->id());
    EXPECT_TRUE(thirdValue->isDeleted());
    // Where the kept value was empty the moved one joins it and is the newer.
    auto filled = CustomFields::valuesOf(*stored, *reread(fresh, keptEmpty));
    // The empty record is not deleted by the merge. With dates 300 and 100 the filled one is first
    // in the list, so it is the one shown.
    ASSERT_EQ(filled.size(), 2);
    EXPECT_EQ(filled.first()->id(), filling->id());
    EXPECT_EQ(filled.last()->id(), emptyKept->id());
    EXPECT_EQ(reread(fresh, distinctValue)->field()->id(), distinct->id());
}

// The counterpart to the test above, with both fields agreeing: archived stays archived and hidden
// without a type stays hidden. A source id the kept field already has is not overwritten.
TEST_F(CustomFieldsTest, MergeKeepsArchivedOnlyWhenBothWere)
{
    auto kept = makeField(QStringLiteral("Old"), CustomFieldKind::number, 0);
    auto duplicate = makeField(QStringLiteral("old"), CustomFieldKind::number, 1);
    kept->setIsArchived(true);
    duplicate->setIsArchived(true);
    kept->setSourceID(QStringLiteral("mine"));
    duplicate->setSourceID(QStringLiteral("theirs"));
    kept->setShowsWithoutType(false);
    duplicate->setShowsWithoutType(false);

    auto merged = CustomFields::mergeDuplicates(context());
    ASSERT_TRUE(merged.ok());
    EXPECT_EQ(*merged, 1);
    // Checked on the objects in memory before any save, so the merge must have changed the
    // context's own objects at once.
    EXPECT_TRUE(kept->isArchived());
    EXPECT_FALSE(kept->showsWithoutType());
    EXPECT_EQ(kept->sourceID(), QStringLiteral("mine"));
    EXPECT_TRUE(duplicate->isDeleted());
}

// --- Merchant names ---------------------------------------------------------

TEST_F(CustomFieldsTest, MerchantCopyPreviewCountsTheReceiptsConcerned)
{
    // Of the four receipts one drops out because its value is only spaces, which leaves three. Of
    // these, one already has the name, one has no name and one has a different name, so each group
    // counts one.
    auto vendor = makeField(QStringLiteral("Vendor"), CustomFieldKind::text);
    auto acme = makeReceipt(QStringLiteral("ACME"));
    auto unnamed = makeReceipt();
    auto market = makeReceipt(QStringLiteral("Market"));
    auto blankText = makeReceipt(QStringLiteral("Blank"));
    textValue(vendor, acme, QStringLiteral("ACME"));
    textValue(vendor, unnamed, QStringLiteral(" Acme "));
    // The newest value decides. The older "Market" equals the receipt's name, and going by it
    // would make this receipt look as if it needed no change.
    textValue(vendor, market, QStringLiteral("Shop"), Date(200));
    textValue(vendor, market, QStringLiteral("Market"), Date(100)); // older: not judged
    textValue(vendor, blankText, QStringLiteral("  "));

    EXPECT_EQ(CustomFields::merchantCopyPreview(*vendor), (CustomFields::MerchantCopy{3, 1, 1}));
    const auto candidates = CustomFields::merchantCopyCandidates(*vendor);
    ASSERT_EQ(candidates.size(), 3);
    // The receipt with a differing name comes first although it was made third, and it is paired
    // with the text that would be copied.
    EXPECT_EQ(candidates.at(0).first, market);
    EXPECT_EQ(candidates.at(0).second, QStringLiteral("Shop"));

    auto number = makeField(QStringLiteral("Count"), CustomFieldKind::number);
    // A text left under a number field must not be offered as a merchant name, so the kind is
    // checked and not only the slot.
    textValue(number, acme, QStringLiteral("text under another kind"));
    EXPECT_EQ(CustomFields::merchantCopyPreview(*number), (CustomFields::MerchantCopy{0, 0, 0}));
    EXPECT_TRUE(CustomFields::merchantCopyCandidates(*number).isEmpty());
}

// Copies a choice field into merchant names: one receipt already named by
// its value, one without a name whose value matches a known merchant, and one
// named otherwise.
void CustomFieldsTest::checkCopyToMerchant(bool onlyWhereEmpty)
{
    auto vendor = makeField(QStringLiteral("Vendor"), CustomFieldKind::choice);
    // Spelled with an accent and a capital, while the value below is " acme ". The link must be
    // found across case, accent and outer spaces.
    auto known = Merchant::make(QString::fromUtf8("\u00c1cme"));
    context().insert(known);
    auto old = Merchant::make(QStringLiteral("Market"));
    context().insert(old);
    // Equals the value once trimmed, so it counts as already named. The receipt must be left
    // wholly alone: it keeps its spaces and gets no merchant link.
    auto same = makeReceipt(QStringLiteral(" Acme Corp "));
    // A name of blanks only counts as no name, so this receipt is filled in both modes.
    auto empty = makeReceipt(QStringLiteral("  "));
    auto different = makeReceipt(QStringLiteral("Market"));
    // Linked to a merchant beforehand, so that a rename which forgot to change the link would be
    // noticed.
    different->setMerchant(old);
    textValue(vendor, same, QStringLiteral("Acme Corp"));
    textValue(vendor, empty, QStringLiteral(" acme "));
    textValue(vendor, different, QStringLiteral("Shop"));
    save();

    const int changed = CustomFields::copyToMerchant(*vendor, onlyWhereEmpty, context());
    save();

    // The unnamed receipt is changed in both modes, the differing one only when names may be
    // replaced.
    EXPECT_EQ(changed, onlyWhereEmpty ? 1 : 2);
    ModelContext fresh(*container_);
    EXPECT_EQ(reread(fresh, same)->merchantName(), QStringLiteral(" Acme Corp "));
    EXPECT_EQ(reread(fresh, same)->merchant(), nullptr);
    // The receipt gets the trimmed text of the value, not the spelling of the merchant it is
    // linked to.
    EXPECT_EQ(reread(fresh, empty)->merchantName(), QStringLiteral("acme"));
    ASSERT_TRUE(reread(fresh, empty)->merchant());
    EXPECT_EQ(reread(fresh, empty)->merchant()->id(), known->id());
    auto storedDifferent = reread(fresh, different);
    ASSERT_TRUE(storedDifferent->merchant());
    if (onlyWhereEmpty) {
        EXPECT_EQ(storedDifferent->merchantName(), QStringLiteral("Market"));
        EXPECT_EQ(storedDifferent->merchant()->id(), old->id());
    } else {
        // No merchant called "Shop" existed, so one is created and linked.
        EXPECT_EQ(storedDifferent->merchantName(), QStringLiteral("Shop"));
        EXPECT_EQ(storedDifferent->merchant()->name(), QStringLiteral("Shop"));
        // The accented one, "Market" and the new "Shop". A fourth would mean that "acme" had been
        // given a merchant of its own; the former "Market" stays although the receipt no longer
        // points to it.
        EXPECT_EQ(all<Merchant>(fresh).size(), 3);
    }
}

TEST_F(CustomFieldsTest, CopyToMerchantOnlyWhereEmptyKeepsNamedReceipts)
{
    // Gives a count of 1, for the receipt whose name is blank.
    checkCopyToMerchant(true);
}

TEST_F(CustomFieldsTest, CopyToMerchantRenamesAndRelinksDifferentReceipts)
{
    // Gives a count of 2: the blank name and the differing one.
    checkCopyToMerchant(false);
}

// --- Sorting and plain text -------------------------------------------------

TEST_F(CustomFieldsTest, SortingByADateFieldPutsReceiptsWithoutADateLast)
{
    // Receipts without a date come last in both directions, in the order given. Equal dates also
    // keep their given order, so early1 precedes early2 even when descending. A plain reversal of
    // the ascending result would get both wrong.
    auto due = makeField(QStringLiteral("Due"), CustomFieldKind::date);
    QList<std::shared_ptr<Receipt>> receipts;
    const std::vector<std::pair<const char*, std::optional<double>>> rows = {
        {"none1", std::nullopt}, {"late", 300.0},   {"early1", 100.0},
        {"none2", std::nullopt}, {"early2", 100.0}, {"middle", 200.0},
    };
    for (const auto& [name, seconds] : rows) {
        auto receipt = makeReceipt(QString::fromUtf8(name));
        if (seconds)
            makeValue(due, receipt, Date(1), [&](CustomFieldValue& v) { v.setDate(Date(*seconds)); });
        else // a value that holds only a text entered under another kind
            textValue(due, receipt, QStringLiteral("2024-01-01"));
        receipts.append(receipt);
    }

    EXPECT_EQ(merchantNames(CustomFields::sortReceiptsByValue(receipts, *due, true)),
              (std::vector<std::string>{"early1", "early2", "middle", "late", "none1", "none2"}));
    EXPECT_EQ(merchantNames(CustomFields::sortReceiptsByValue(receipts, *due, false)),
              (std::vector<std::string>{"late", "middle", "early1", "early2", "none1", "none2"}));
}

TEST_F(CustomFieldsTest, SortingByOtherKindsUsesTheirOwnOrder)
{
    // Text is ordered by the rules of the current locale, so the locale is fixed to make the
    // expected order the same on each machine.
    testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    auto text = makeField(QStringLiteral("Ref"), CustomFieldKind::text);
    auto amount = makeField(QStringLiteral("Amount"), CustomFieldKind::money);
    auto ticked = makeField(QStringLiteral("Checked"), CustomFieldKind::checkbox);
    struct Row {
        const char* name;
        std::optional<QString> text;
        std::optional<Decimal> number;
        std::optional<bool> flag;
    };
    const std::vector<Row> rows = {
        {"r0", QStringLiteral("item 10"), dec("-2"), false},
        {"r1", QStringLiteral("Item 2"), dec("10.5"), true},
        {"r2", QString(), std::nullopt, std::nullopt},
        {"r3", QStringLiteral("apple"), dec("3"), true},
    };
    QList<std::shared_ptr<Receipt>> receipts;
    for (const Row& row : rows) {
        auto receipt = makeReceipt(QString::fromUtf8(row.name));
        textValue(text, receipt, row.text.value_or(QString()));
        if (row.number)
            makeValue(amount, receipt, Date(1), [&](CustomFieldValue& v) { v.setNumber(row.number); });
        if (row.flag)
            makeValue(ticked, receipt, Date(1), [&](CustomFieldValue& v) { v.setFlag(row.flag); });
        receipts.append(receipt);
    }

    // Case is ignored and digits are read as numbers: apple, Item 2, item 10. Compared letter by
    // letter, "10" would come before "2". The empty text has nothing to sort by and goes last.
    EXPECT_EQ(merchantNames(CustomFields::sortReceiptsByValue(receipts, *text, true)),
              (std::vector<std::string>{"r3", "r1", "r0", "r2"}));
    EXPECT_EQ(merchantNames(CustomFields::sortReceiptsByValue(receipts, *text, false)),
              (std::vector<std::string>{"r0", "r1", "r3", "r2"}));
    // Ordered by amount: -2, 3, 10.5. The receipt without an amount is last in either direction.
    EXPECT_EQ(merchantNames(CustomFields::sortReceiptsByValue(receipts, *amount, true)),
              (std::vector<std::string>{"r0", "r3", "r1", "r2"}));
    EXPECT_EQ(merchantNames(CustomFields::sortReceiptsByValue(receipts, *amount, false)),
              (std::vector<std::string>{"r1", "r3", "r0", "r2"}));
    // The direction has no effect on a checkbox. Ticked receipts come first, and unticked ones
    // rank with those that have no value, both groups in their given order.
    for (const bool ascending : {true, false}) {
        EXPECT_EQ(merchantNames(CustomFields::sortReceiptsByValue(receipts, *ticked, ascending)),
                  (std::vector<std::string>{"r1", "r3", "r0", "r2"}));
    }
    // An unticked box and an empty text give no key at all, which is why they end up among the
    // receipts without a value.
    EXPECT_EQ(CustomFields::sortKey(*receipts.at(0), *ticked), std::nullopt);
    EXPECT_EQ(CustomFields::sortKey(*receipts.at(2), *text), std::nullopt);
}

// The order worked out from the stored values (what a header click on a
// custom column asks the page lane for) is the order the loaded receipts
// sort into, for each kind and in both directions: equal values (12.5 and
// 12.50 alike) and receipts without one keep their given order, and a
// receipt's newest value counts, not an older one.
TEST_F(CustomFieldsTest, OrderingKeysByStoredValuesSortsAsTheLoadedReceiptsDo)
{
    testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    // The value as text, turned into the slot of the field's kind further down. No value means
    // that no record is made for the receipt.
    struct Row {
        std::optional<const char*> value;
        // An older value of the same receipt, which the newest hides.
        std::optional<const char*> older = std::nullopt;
    };
    // The expected orders list the receipts by their index in rows, separated by blanks.
    struct OrderCase {
        CustomFieldKind kind;
        std::vector<Row> rows;
        const char* ascending;
        const char* descending;
    };
    // In the number case the newest values are -2, 10.5, 3, 10.50, none, 3 and 0. Ascending gives
    // 0, 6, then 2 and 5 tied at 3, then 1 and 3 tied at 10.5, and last 4 without a value. Receipt
    // 6 also has an older 100, which would move it to the far end if it counted.
    const std::vector<OrderCase> cases = {
        {CustomFieldKind::text,
         {{"item 10"}, {"Item 2"}, {""}, {"apple"}, {"item 10"}, {std::nullopt}, {"banana", "aaa"}},
         "3 6 1 0 4 2 5",
         "0 4 1 6 3 2 5"},
        {CustomFieldKind::number,
         {{"-2"}, {"10.5"}, {"3"}, {"10.50"}, {std::nullopt}, {"3"}, {"0", "100"}},
         "0 6 2 5 1 3 4",
         "1 3 2 5 6 0 4"},
        {CustomFieldKind::money, {{"7.25"}, {std::nullopt}, {"-7.25"}, {"7.250"}}, "2 0 3 1", "0 3 2 1"},
        {CustomFieldKind::date,
         {{"300"}, {"100"}, {std::nullopt}, {"100"}, {"200", "50"}},
         "1 3 4 0 2",
         "0 4 1 3 2"},
        {CustomFieldKind::checkbox, {{"yes"}, {"no"}, {std::nullopt}, {"yes", "no"}}, "0 3 1 2", "0 3 1 2"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(foundation::rawValue(c.kind).toStdString());
        auto field = makeField(QStringLiteral("Field %1").arg(foundation::rawValue(c.kind)), c.kind);
        const auto fill = [&](const char* text) {
            // The inner function keeps its own copy of the text pointer, because the parameter of
            // the outer one is gone once it returns. The case c is held by reference and outlives
            // the calls.
            return [&, text](CustomFieldValue& v) {
                switch (c.kind) {
                case CustomFieldKind::number:
                case CustomFieldKind::money:
                    v.setNumber(dec(text));
                    break;
                case CustomFieldKind::date:
                    v.setDate(Date(std::stod(text)));
                    break;
                case CustomFieldKind::checkbox:
                    v.setFlag(std::string_view(text) == "yes");
                    break;
                case CustomFieldKind::text:
                case CustomFieldKind::choice:
                    v.setText(QString::fromUtf8(text));
                    break;
                }
            };
        };
        QList<std::shared_ptr<Receipt>> receipts;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            // The merchant name is the index, which lets the sorted receipts be compared with the
            // expected strings.
            auto receipt = makeReceipt(QString::number(i));
            if (c.rows[i].older)
                makeValue(field, receipt, Date(50), fill(*c.rows[i].older));
            if (c.rows[i].value)
                makeValue(field, receipt, Date(100), fill(*c.rows[i].value));
            receipts.append(receipt);
        }
        // Needed before the keys are used: they are taken from the records' persistent ids, and
        // the ordering works from stored values.
        save();
        const auto names = [](const QList<std::shared_ptr<Receipt>>& sorted) {
            QStringList out;
            for (const auto& receipt : sorted)
                out << receipt->merchantName().value_or(QString());
            return out.join(u' ').toStdString();
        };
        // Given as made, then in the other order, which decides the ties.
        for (const bool reversedInput : {false, true}) {
            SCOPED_TRACE(reversedInput ? "given reversed" : "given as made");
            QList<std::shared_ptr<Receipt>> given = receipts;
            if (reversedInput)
                std::reverse(given.begin(), given.end());
            QList<qint64> keys;
            // Leads from a key back to its receipt, so that both results can be written out by the
            // same function.
            QHash<qint64, std::shared_ptr<Receipt>> byKey;
            for (const auto& receipt : given) {
                keys.append(receipt->persistentModelID().primaryKey);
                byKey.insert(keys.last(), receipt);
            }
            for (const bool ascending : {true, false}) {
                SCOPED_TRACE(ascending ? "ascending" : "descending");
                // Receives the keys in the given order, which is its only means of settling ties
                // the way the sort of loaded receipts does.
                const auto ordered = CustomFields::orderKeysByValue(context(), keys, field->id(), ascending);
                ASSERT_TRUE(ordered.ok()) << ordered.error().description().toStdString();
                QList<std::shared_ptr<Receipt>> fromKeys;
                for (const qint64 key : *ordered)
                    fromKeys.append(byKey.value(key));
                const std::string loaded = names(CustomFields::sortReceiptsByValue(given, *field, ascending));
                EXPECT_EQ(names(fromKeys), loaded);
                // The written-out orders assume that ties stand as made. For reversed input only
                // the agreement of the two methods is checked.
                if (!reversedInput)
                    EXPECT_EQ(loaded, ascending ? c.ascending : c.descending);
            }
        }
    }
}

TEST_F(CustomFieldsTest, PlainTextRendersEachKindTheSameInEveryLocale)
{
    // German uses a comma for decimals and a point between thousands, so any use of the current
    // locale would show in the expected "1234.5" and "-1000000.25".
    testsupport::ScopedLocale locale(QStringLiteral("de_DE"));
    const Calendar utc(QTimeZone::utc());
    // Athens is two hours ahead of UTC in early March. 23 hours into 5 March in UTC is therefore
    // 01:00 on 6 March there, and the same moment gives two different days.
    const Calendar athens(QTimeZone("Europe/Athens"));
    const auto march5 = utc.date(2024, 3, 5);
    ASSERT_TRUE(march5);

    struct PlainCase {
        const char* name;
        std::function<void(CustomFieldValue&)> fill;
        CustomFieldKind kind;
        // Points to one of the two calendars above, which outlive the table.
        const Calendar* calendar;
        std::optional<QString> text;
    };
    // The kind selects the slot that is read; text under a date field or a number under a text
    // field gives nothing. An unticked box gives "no", whereas a flag never set gives no text at
    // all.
    const std::vector<PlainCase> cases = {
        {"date", [&](CustomFieldValue& v) { v.setDate(march5->addingSeconds(23 * 3600)); },
         CustomFieldKind::date, &utc, QStringLiteral("2024-03-05")},
        {"date in the calendar given",
         [&](CustomFieldValue& v) { v.setDate(march5->addingSeconds(23 * 3600)); }, CustomFieldKind::date,
         &athens, QStringLiteral("2024-03-06")},
        {"no date", [](CustomFieldValue& v) { v.setText(QStringLiteral("x")); }, CustomFieldKind::date, &utc,
         std::nullopt},
        {"number", [](CustomFieldValue& v) { v.setNumber(dec("1234.5")); }, CustomFieldKind::number, &utc,
         QStringLiteral("1234.5")},
        {"money",
         [](CustomFieldValue& v) {
             // The amount is written without grouping, and the currency code does not appear in
             // the text.
             v.setNumber(dec("-1000000.25"));
             v.setCurrencyCode(QStringLiteral("EUR"));
         },
         CustomFieldKind::money, &utc, QStringLiteral("-1000000.25")},
        {"no number", [](CustomFieldValue&) {}, CustomFieldKind::money, &utc, std::nullopt},
        {"ticked", [](CustomFieldValue& v) { v.setFlag(true); }, CustomFieldKind::checkbox, &utc,
         QStringLiteral("yes")},
        {"unticked", [](CustomFieldValue& v) { v.setFlag(false); }, CustomFieldKind::checkbox, &utc,
         QStringLiteral("no")},
        {"no flag", [](CustomFieldValue&) {}, CustomFieldKind::checkbox, &utc, std::nullopt},
        {"text", [](CustomFieldValue& v) { v.setText(QStringLiteral(" as typed ")); }, CustomFieldKind::text,
         &utc, QStringLiteral(" as typed ")},
        {"choice", [](CustomFieldValue& v) { v.setText(QStringLiteral("Red")); }, CustomFieldKind::choice,
         &utc, QStringLiteral("Red")},
        {"no text", [](CustomFieldValue& v) { v.setNumber(Decimal(1)); }, CustomFieldKind::text, &utc,
         std::nullopt},
    };
    for (const PlainCase& c : cases) {
        auto value = CustomFieldValue::make();
        c.fill(*value);
        // The kind is passed in and not looked up, as these values belong to no field.
        EXPECT_EQ(CustomFields::plainText(value, c.kind, *c.calendar), c.text) << c.name;
    }
    // A receipt may have no value for a field, so null is accepted and gives no text.
    EXPECT_EQ(CustomFields::plainText(nullptr, CustomFieldKind::text, utc), std::nullopt);
}

} // namespace
} // namespace qb::core
