/*
 * Checks how document types are listed, created, made a book's default and assigned to a receipt,
 * using a store with the SchemaV4 schema. Tests build objects in the fixture's context and save
 * them, and many then read them back through a fresh context, so the assertions see stored data.
 * List order, by sort order and then creation date, links the parts: a new type goes at its end,
 * and it decides which of several types holding a book is that book's default. The assignment
 * tests add categories and types to show when a type's defaults replace a receipt's values.
 */
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Model/TaxLine.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "StoreAssertions.h"
#include "StoreTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::succeeded;

// Standard strings compare directly with a vector literal and print readably when a check fails.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& each : list)
        out.push_back(each.toStdString());
    return out;
}

class DocumentTypesTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base must run first because the context is built on its container_. If the assertion
        // below fails, GoogleTest skips the test body, so context() is not used while null.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }
    // Lets go of the context while the base's container_, on which it was built, still exists.
    void TearDown() override { context_.reset(); }

    ModelContext& context() { return *context_; }
    // Called before a fresh context reads the data, and before hasChanges() checks, so that
    // earlier edits do not count as pending.
    void save() { ASSERT_TRUE(succeeded(context().save())); }

    // The fixed creation date keeps list order independent of the clock. Types given the same
    // order and date tie, so tests that depend on the order pass their own values. The type is
    // inserted but not saved.
    std::shared_ptr<DocumentType> makeType(const QString& name, qint64 order = 0, Date createdAt = Date(1000))
    {
        auto type = DocumentType::make(name, QStringLiteral("doc.text"));
        type->setSortOrder(order);
        type->setCreatedAt(createdAt);
        context().insert(type);
        return type;
    }

    std::shared_ptr<ReceiptCategory> makeCategory(const QString& name,
                                                  std::optional<TaxLine> line = std::nullopt)
    {
        auto category = ReceiptCategory::make(name, QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        category->setTaxLine(line);
        context().insert(category);
        return category;
    }

    std::shared_ptr<Book> makeBook(const QString& name)
    {
        auto book = Book::make(name, std::nullopt);
        context().insert(book);
        return book;
    }

    std::shared_ptr<Receipt> makeReceipt()
    {
        auto receipt = Receipt::make(Decimal(10), QStringLiteral("EUR"));
        context().insert(receipt);
        return receipt;
    }

    // The object of a saved `object`'s record as `in` reads it.
    template <typename Model>
    std::shared_ptr<Model> reread(ModelContext& in, const std::shared_ptr<Model>& object)
    {
        // The persistent ID carries over between contexts, while the object itself belongs to the
        // one that made it. Results from different contexts are therefore compared by id(), not by
        // pointer.
        auto found = in.model<Model>(object->persistentModelID());
        EXPECT_TRUE(found) << object->persistentModelID().toString().toStdString();
        return found;
    }

    std::unique_ptr<ModelContext> context_;
};

// --- Listing and creating ---------------------------------------------------

TEST_F(DocumentTypesTest, AllTypesAreInListOrder)
{
    // Inserted in the reverse of the expected order. C is the oldest but goes last because of its
    // order 4, and A precedes B at order 0 because date 20 is before 30.
    makeType(QStringLiteral("C"), 4, Date(10));
    makeType(QStringLiteral("B"), 0, Date(30));
    makeType(QStringLiteral("A"), 0, Date(20));
    save();

    ModelContext fresh(*container_);
    auto types = DocumentTypes::allTypes(fresh);
    ASSERT_TRUE(types.ok());
    QStringList names;
    for (const auto& type : *types)
        names.append(type->name());
    EXPECT_EQ(strings(names), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(DocumentTypesTest, CreatePlacesTheTypeLastWithTheGivenHiddenFields)
{
    auto first = DocumentTypes::create(QStringLiteral("Invoice"), {}, context());
    ASSERT_TRUE(first.ok());
    EXPECT_EQ((*first)->sortOrder(), 0);

    // Leaves a gap after order 0. The next type must get 5, the highest order plus one, whereas
    // counting the types would give 2.
    makeType(QStringLiteral("Four"), 4);
    auto next = DocumentTypes::create(QStringLiteral("Ticket"),
                                      {QStringLiteral("tip"), QStringLiteral("taxID")}, context());
    ASSERT_TRUE(next.ok());
    save();

    ModelContext fresh(*container_);
    auto stored = reread(fresh, *next);
    EXPECT_EQ(stored->sortOrder(), 5);
    EXPECT_EQ(stored->name(), QStringLiteral("Ticket"));
    EXPECT_EQ(stored->symbolName(), QStringLiteral("doc.text"));
    // The hidden fields keep the order in which they were given; sorting them would put "taxID"
    // first.
    EXPECT_EQ(strings(stored->hiddenFields()), (std::vector<std::string>{"tip", "taxID"}));
    EXPECT_EQ(stored->defaultCategory(), nullptr);
    EXPECT_EQ(stored->defaultBook(), nullptr);
}

TEST_F(DocumentTypesTest, CreateShowsTheFieldsThatShowWithoutAType)
{
    auto f1 = CustomField::make(QStringLiteral("F1"), CustomFieldKind::text);
    auto f2 = CustomField::make(QStringLiteral("F2"), CustomFieldKind::text);
    f2->setShowsWithoutType(false);
    context().insert(f1);
    context().insert(f2);
    auto older = makeType(QStringLiteral("Older"));
    // Ties f1 to an existing type, so creation has to add the new type to the field's list rather
    // than replace the list.
    f1->setDocumentTypes({older});
    save();

    auto created = DocumentTypes::create(QStringLiteral("Receipt"), {}, context());
    ASSERT_TRUE(created.ok());
    save();

    ModelContext fresh(*container_);
    auto type = reread(fresh, *created);
    ASSERT_EQ(type->fields().size(), 1);
    EXPECT_EQ(type->fields().first()->id(), f1->id());
    EXPECT_TRUE(CustomFields::appliesTo(*reread(fresh, f1), type));
    // The older type must still have the field after the new one was linked.
    EXPECT_TRUE(CustomFields::appliesTo(*reread(fresh, f1), reread(fresh, older)));
    EXPECT_FALSE(CustomFields::appliesTo(*reread(fresh, f2), type));
}

TEST_F(DocumentTypesTest, CreateReportsAFailedFetchOfTheTypes)
{
    save();
    // Drops the table underneath the open context, so that the next fetch of types fails.
    shell(QStringLiteral("DROP TABLE ZDOCUMENTTYPE"));

    EXPECT_FALSE(DocumentTypes::create(QStringLiteral("Lost"), {}, context()).ok());
    // A type left pending after the error would be stored by the next save, although the caller
    // was told that creation failed.
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(DocumentTypesTest, CreateLeavesNoTypeWhenTheFieldsCannotBeRead)
{
    makeType(QStringLiteral("Older"));
    save();
    // The table of types stays, so types can still be read and the failure comes from the custom
    // fields.
    shell(QStringLiteral("DROP TABLE ZCUSTOMFIELD"));

    EXPECT_FALSE(DocumentTypes::create(QStringLiteral("Lost"), {}, context()).ok());
    EXPECT_FALSE(context().hasChanges());
    // Listing in the same context would also show a type still waiting to be saved, so a leftover
    // "Lost" would make the size 2.
    auto types = DocumentTypes::allTypes(context());
    ASSERT_TRUE(types.ok());
    ASSERT_EQ(types->size(), 1);
    EXPECT_EQ(types->first()->name(), QStringLiteral("Older"));
}

// --- A book's default type --------------------------------------------------

TEST_F(DocumentTypesTest, DefaultTypeOfABookIsTheFirstInListOrder)
{
    auto book = makeBook(QStringLiteral("X"));
    auto other = makeBook(QStringLiteral("Y"));
    auto t1 = makeType(QStringLiteral("T1"), 3, Date(10));
    auto t2 = makeType(QStringLiteral("T2"), 1, Date(50));
    auto later = makeType(QStringLiteral("Later"), 1, Date(60));
    // Neither insertion nor assignment order gives the answer. T2 and Later share order 1 and T2
    // is older, at 50 against 60; T1 is the oldest but has order 3.
    t1->setDefaultBook(book);
    later->setDefaultBook(book);
    t2->setDefaultBook(book);
    save();

    ModelContext fresh(*container_);
    auto found = DocumentTypes::defaultTypeOfBook(reread(fresh, book));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), t2->id());
    EXPECT_EQ(DocumentTypes::defaultTypeOfBook(reread(fresh, other)), nullptr);
    EXPECT_EQ(DocumentTypes::defaultTypeOfBook(nullptr), nullptr);

    // With equal orders the earlier created type comes first.
    auto earlier = makeType(QStringLiteral("Earlier"), 1, Date(40));
    // Not saved, yet the lookup in the same context must already see it: date 40 now beats T2's
    // 50.
    earlier->setDefaultBook(book);
    EXPECT_EQ(DocumentTypes::defaultTypeOfBook(book), earlier);
}

TEST_F(DocumentTypesTest, SetDefaultBookMovesTheBookFromTheCurrentDefaultOnly)
{
    auto book = makeBook(QStringLiteral("X"));
    auto t1 = makeType(QStringLiteral("T1"), 3);
    auto t2 = makeType(QStringLiteral("T2"), 1);
    auto t3 = makeType(QStringLiteral("T3"), 2);
    // Two types hold the book at once. T2 is the current default through its order 1, and T1 with
    // order 3 waits behind it.
    t1->setDefaultBook(book);
    t2->setDefaultBook(book);
    save();

    DocumentTypes::setDefaultBook(t3, book);
    save();

    ModelContext fresh(*container_);
    EXPECT_EQ(reread(fresh, t2)->defaultBook(), nullptr);
    EXPECT_EQ(reread(fresh, t1)->defaultBook()->id(), book->id());
    EXPECT_EQ(reread(fresh, t3)->defaultBook()->id(), book->id());
    // T1 still holds the book, but T3 with order 2 comes before T1 with order 3.
    EXPECT_EQ(DocumentTypes::defaultTypeOfBook(reread(fresh, book))->id(), t3->id());

    // The current default again: nothing to do.
    DocumentTypes::setDefaultBook(t3, book);
    EXPECT_FALSE(context().hasChanges());

    // No type: the current default loses the book, the next one takes over.
    DocumentTypes::setDefaultBook(nullptr, book);
    EXPECT_EQ(t3->defaultBook(), nullptr);
    EXPECT_EQ(DocumentTypes::defaultTypeOfBook(book), t1);

    auto empty = makeBook(QStringLiteral("Empty"));
    // Stores the new book and the change to T3, so the check below sees only what the next call
    // does.
    save();
    DocumentTypes::setDefaultBook(nullptr, empty);
    EXPECT_FALSE(context().hasChanges());
}

// --- Giving a receipt a type ------------------------------------------------

class DocumentTypesAssignTest : public DocumentTypesTest {
protected:
    // The base creates the context into which the objects below are inserted. Food has a personal
    // tax line, Travel a business one and Office none, so the business flag shows whether a
    // category's line was applied.
    void SetUp() override
    {
        DocumentTypesTest::SetUp();
        food_ = makeCategory(QStringLiteral("Food"), TaxLine::medical);
        travel_ = makeCategory(QStringLiteral("Travel"), TaxLine::scheduleCTravel);
        office_ = makeCategory(QStringLiteral("Office"));
        typeA_ = makeType(QStringLiteral("A"));
        typeA_->setDefaultCategory(food_);
        typeB_ = makeType(QStringLiteral("B"));
        typeB_->setDefaultCategory(travel_);
        bare_ = makeType(QStringLiteral("Bare"));
    }

    std::shared_ptr<ReceiptCategory> food_, travel_, office_;
    std::shared_ptr<DocumentType> typeA_, typeB_, bare_;
};

TEST_F(DocumentTypesAssignTest, TheTypesCategoryReplacesOnlyWhatThePersonDidNotChoose)
{
    struct Case {
        const char* name;
        bool needsReview;
        std::shared_ptr<DocumentType> previous;
        std::shared_ptr<ReceiptCategory> category;
        std::shared_ptr<ReceiptCategory> expected;
    };
    // A category counts as chosen when the receipt is confirmed and the category is not the
    // previous type's default. Under typeA_, food_ gives way to travel_ while office_ stays; a
    // receipt that needs review loses even office_.
    const std::vector<Case> cases = {
        {"previous type's default", false, typeA_, food_, travel_},
        {"chosen category", false, typeA_, office_, office_},
        {"needs review", true, typeA_, office_, travel_},
        {"no previous type", false, nullptr, office_, office_},
        {"no category", false, nullptr, nullptr, travel_},
        {"previous type without default", false, bare_, office_, office_},
    };
    for (const Case& c : cases) {
        auto receipt = makeReceipt();
        receipt->setDocumentType(c.previous);
        receipt->setCategory(c.category);
        receipt->setReviewState(c.needsReview ? ReviewState::needsReview : ReviewState::confirmed);
        // Set last, so a true value afterwards can only come from assigning the type.
        receipt->setIsBusiness(false);
        save();

        DocumentTypes::assignType(typeB_, *receipt);
        save();

        ModelContext fresh(*container_);
        auto stored = reread(fresh, receipt);
        EXPECT_EQ(stored->documentType()->id(), typeB_->id()) << c.name;
        ASSERT_TRUE(stored->category()) << c.name;
        EXPECT_EQ(stored->category()->id(), c.expected->id()) << c.name;
        // Travel is a business line; a kept category leaves the flag alone.
        EXPECT_EQ(stored->isBusiness(), c.expected == travel_) << c.name;
    }
}

TEST_F(DocumentTypesAssignTest, TheSameTypeOrNoTypeChangesNothingElse)
{
    auto receipt = makeReceipt();
    auto book = makeBook(QStringLiteral("2024"));
    typeB_->setDefaultBook(makeBook(QStringLiteral("Travel book")));
    receipt->setDocumentType(typeB_);
    receipt->setCategory(office_);
    receipt->setBook(book);
    // In this state a different type would replace the category, and typeB_ has a default book as
    // well. Assigning the type the receipt already has must still change nothing.
    receipt->setReviewState(ReviewState::needsReview);
    save();

    DocumentTypes::assignType(typeB_, *receipt);
    EXPECT_FALSE(context().hasChanges());

    // Removing the type clears only the link; the category and book remain even though the receipt
    // still needs review.
    DocumentTypes::assignType(nullptr, *receipt);
    save();
    ModelContext fresh(*container_);
    auto stored = reread(fresh, receipt);
    EXPECT_EQ(stored->documentType(), nullptr);
    EXPECT_EQ(stored->category()->id(), office_->id());
    EXPECT_EQ(stored->book()->id(), book->id());
}

TEST_F(DocumentTypesAssignTest, ATypeWithOnlyADefaultBookChangesOnlyTheBook)
{
    auto chosen = makeBook(QStringLiteral("Chosen"));
    auto previousBook = makeBook(QStringLiteral("Previous"));
    auto typeBook = makeBook(QStringLiteral("Type book"));
    // bare_ now has a book but no category, while the previous type has both. This shows that the
    // two defaults are handled separately.
    bare_->setDefaultBook(typeBook);
    typeA_->setDefaultBook(previousBook);

    struct Case {
        const char* name;
        std::shared_ptr<Book> book;
        std::shared_ptr<Book> expected;
    };
    // The rule for books matches that for categories: an absent book or the previous type's
    // default is replaced, and another book counts as chosen.
    const std::vector<Case> cases = {
        {"no book", nullptr, typeBook},
        {"previous type's book", previousBook, typeBook},
        {"chosen book", chosen, chosen},
    };
    for (const Case& c : cases) {
        auto receipt = makeReceipt();
        receipt->setDocumentType(typeA_);
        receipt->setCategory(food_);
        receipt->setBook(c.book);
        // Contradicts Food's personal tax line on purpose. If assigning applied the kept
        // category's line again, the flag would turn false.
        receipt->setIsBusiness(true);
        DocumentTypes::assignType(bare_, *receipt);
        ASSERT_TRUE(receipt->book()) << c.name;
        EXPECT_EQ(receipt->book()->id(), c.expected->id()) << c.name;
        // Nothing is saved or read again here, so both pointers belong to one context and can be
        // compared directly.
        EXPECT_EQ(receipt->category(), food_) << c.name;
        EXPECT_TRUE(receipt->isBusiness()) << c.name;
    }
}

} // namespace
} // namespace qb::core
