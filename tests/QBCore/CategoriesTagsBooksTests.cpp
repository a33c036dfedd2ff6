// Categories, tags and books: finding or creating them by name, the order of
// categories, merging tags (stored filters included), and deleting categories
// and books into a replacement or into Recently Deleted.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include <limits>

#include "DecimalText.h"
#include "ParamNames.h"
#include "ReadableText.h"
#include "ScopedLocale.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::dec;
using testsupport::succeeded;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

// Decodes the literal as UTF-8, because the tests use names with accents and full-width letters
// that a Latin-1 conversion would garble.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Gives each test a store of its own and `context_` to fill it with. Many tests save that data,
// act through a second context and check the result through a third, `reader`, so that what they
// compare comes from the store and not from objects still held in memory. Tests that stay in
// `context_` can compare pointers directly, since the objects they hold are the ones the action
// changes.
class CategoriesTagsBooksTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a test doesn't go on to
        // dereference a missing container.
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    // Adds the object to `context_` and hands the same pointer back, so that making and inserting
    // fit in one expression. Nothing is saved here: a test must save `context_` before another
    // context can find the object.
    template <typename Model>
    std::shared_ptr<Model> insert(std::shared_ptr<Model> object)
    {
        context_->insert(object);
        return object;
    }

    // Makes the category directly, not through findOrCreateCategory, so a test can set up what
    // that method would not produce: two categories of the same name, gaps in the numbers, or
    // several with equal numbers.
    std::shared_ptr<ReceiptCategory> category(const char* name, qint64 sortOrder = 0,
                                              std::optional<TaxLine> line = std::nullopt)
    {
        auto made = insert(ReceiptCategory::make(text(name), text("tag"), text("#8E8E93")));
        made->setSortOrder(sortOrder);
        made->setTaxLine(line);
        return made;
    }

    // A receipt labelled in `externalReference`.
    std::shared_ptr<Receipt> receipt(const char* label)
    {
        auto made = insert(Receipt::make(dec("10"), text("EUR")));
        made->setExternalReference(text(label));
        return made;
    }

    // Drops a table behind the contexts' backs, so that fetches of its
    // entity fail.
    void dropTable(const char* table)
    {
        // ASSERT in a helper returns from the helper only, and the calling test runs on. Tests
        // whose outcome could look right without the drop therefore assert that a fetch really
        // fails before they act.
        auto connection = container_->connect();
        ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
        // The table name goes into the statement as text because SQL cannot bind an identifier as
        // a parameter.
        ASSERT_TRUE(succeeded((*connection)->execute(QStringLiteral("DROP TABLE %1;").arg(text(table)))));
    }

    // "Name:order ..." in display order.
    static std::string categories(ModelContext& context)
    {
        // Reads through the context it is given, unsaved changes included. The same text can
        // therefore be checked right after an action and again from a fresh context after saving.
        auto fetched = context.fetch<ReceiptCategory>(FetchDescriptor::of<ReceiptCategory>());
        EXPECT_TRUE(fetched.ok());
        // EXPECT does not stop the function, so a failed fetch returns a marker that matches no
        // expected list, whereas an empty string would look like a store without categories.
        if (!fetched)
            return "<failed>";
        QList<std::shared_ptr<ReceiptCategory>> list = *fetched;
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            // Equal numbers fall back to comparing names by code unit, not by the localized order,
            // which keeps the text the same from run to run. With Bank and Food both at the
            // largest number, Bank is printed first.
            return a->sortOrder() != b->sortOrder() ? a->sortOrder() < b->sortOrder() : a->name() < b->name();
        });
        std::string out;
        for (const auto& c : list)
            out += (out.empty() ? "" : " ") + c->name().toStdString() + ":" + std::to_string(c->sortOrder());
        return out;
    }

    // Sorted labels of receipts.
    static std::string labels(const QList<std::shared_ptr<Receipt>>& receipts)
    {
        // The labels are sorted because the tests care which receipts are in the list and not
        // about the order in which a relationship returns them.
        std::vector<std::string> names;
        for (const auto& r : receipts)
            names.push_back(r->externalReference().value_or(QString()).toStdString());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& name : names)
            out += (out.empty() ? "" : " ") + name;
        return out;
    }

    // A failed fetch records a test failure and then gives an empty list. A later isEmpty() check
    // may pass, but the test as a whole still fails.
    template <typename Model>
    static QList<std::shared_ptr<Model>> all(ModelContext& context)
    {
        auto fetched = context.fetch<Model>(FetchDescriptor::of<Model>());
        EXPECT_TRUE(fetched.ok());
        return fetched ? *fetched : QList<std::shared_ptr<Model>>();
    }

    // The object of the same id in `context`, read from the store.
    template <typename Model>
    static std::shared_ptr<Model> reread(ModelContext& context, const std::shared_ptr<Model>& object)
    {
        // Looks the object up by id, which stays the same across contexts while pointers do not.
        // Besides checking results, tests use this to get the counterpart of a `context_` object
        // in the context they pass to an action.
        const auto root = objectstore::Expression::root();
        auto fetched = context.fetch<Model>(FetchDescriptor::of<Model>(objectstore::Expression::compare(
            objectstore::Expression::Comparison::equal, root.member(QStringLiteral("id")),
            objectstore::Expression::constant(object->id()))));
        // The size is looked at only when the fetch succeeded. A missing object and a duplicate id
        // both count as failures and give null.
        EXPECT_TRUE(fetched.ok() && fetched->size() == 1);
        return fetched && fetched->size() == 1 ? fetched->first() : nullptr;
    }

    // Name order is the localized one; the tests read it in English.
    testsupport::ScopedLocale locale_{QStringLiteral("en_US")};
    // Held by pointer because it is built from `container_`, which is ready only once the base
    // class's SetUp has run.
    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// The business flag follows the category's tax line

TEST_F(CategoriesTagsBooksTest, theBusinessFlagFollowsABusinessOrPersonalTaxLineAndNothingElse)
{
    const struct {
        const char* what;
        std::optional<const char*> taxLineRaw; // nullopt: no category at all
        // Tells a category without a tax line from a receipt without a category. The raw value is
        // empty in both cases, so it cannot make that difference itself.
        bool hasCategory;
        bool before;
        bool after;
    } cases[] = {
        {"personal line", "personal.medical", true, true, false},
        {"business line", "scheduleC.office", true, false, true},
        {"business line keeps business", "scheduleC.meals", true, true, true},
        {"no tax line keeps business", std::nullopt, true, true, true},
        {"no tax line keeps personal", std::nullopt, true, false, false},
        {"unknown raw value", "scheduleC.nothing", true, true, true},
        {"raw value in other letter case", "Personal.medical", true, true, true},
        {"no category", std::nullopt, false, true, true},
    };
    for (const auto& c : cases) {
        auto r = receipt(c.what);
        r->setIsBusiness(c.before);
        if (c.hasCategory) {
            auto owner = category("C");
            // Written as raw text because the rows include values that match no tax line, which a
            // TaxLine value could not express.
            owner->setTaxLineRaw(c.taxLineRaw ? std::optional<QString>(text(*c.taxLineRaw)) : std::nullopt);
            r->setCategory(owner);
        }
        // The flag is set before the category, and the sync then decides from the tax line alone.
        // "Personal.medical" starts as business and must stay so: if letter case were ignored, it
        // would count as a personal line and the flag would turn false.
        r->syncBusinessFlagWithCategory();
        EXPECT_EQ(r->isBusiness(), c.after) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Finding or creating a category

TEST_F(CategoriesTagsBooksTest, aCategoryIsFoundIgnoringCaseAndAccentsAndComesOutOfTheArchive)
{
    // Order 4 and the archived state are unusual on purpose. The order has to survive the lookup,
    // while the archived state has to go.
    auto cafe = category("Cafe", 4);
    cafe->setIsArchived(true);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    // The name differs from the stored one by spaces, a line break, a capital letter and an
    // accent, and must still match. The tax line is passed to show that an existing category does
    // not take it.
    auto found = LibraryActions::findOrCreateCategory(text("  café \n"), TaxLine::scheduleCMeals, context);
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->id(), cafe->id());
    EXPECT_FALSE((*found)->isArchived());
    // The tax line is for new categories only.
    EXPECT_FALSE((*found)->taxLineRaw().has_value());
    // The stored spelling wins over the one that was asked for.
    EXPECT_EQ((*found)->name(), text("Cafe"));
    ASSERT_TRUE(succeeded(context.save()));

    // Order 4 is still there and no second category has appeared, so finding a category neither
    // renumbers nor adds anything. Leaving the archive is the one change that gets stored.
    ModelContext reader(*container_);
    EXPECT_EQ(categories(reader), "Cafe:4");
    EXPECT_FALSE(reread(reader, cafe)->isArchived());
}

// Category names are compared without folding character width, unlike tag names, where full-width
// letters match their plain forms. Sharing one comparison between the two would break one of these
// tests.
TEST_F(CategoriesTagsBooksTest, aNameInOtherCharacterWidthIsAnotherCategory)
{
    category("Cafe", 0);
    auto made = LibraryActions::findOrCreateCategory(text("Ｃａｆｅ"), std::nullopt, *context_);
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(*made);
    EXPECT_EQ((*made)->name(), text("Ｃａｆｅ"));
    EXPECT_EQ(all<ReceiptCategory>(*context_).size(), 2);
}

// A blank name is a success that holds null, not an error. Callers have to check the pointer as
// well as ok() before using the result.
TEST_F(CategoriesTagsBooksTest, aBlankNameFindsAndCreatesNothing)
{
    for (const char* blank : {"", "   ", "\n\t "}) {
        auto made = LibraryActions::findOrCreateCategory(text(blank), TaxLine::scheduleCOffice, *context_);
        ASSERT_TRUE(made.ok());
        EXPECT_FALSE(*made) << testsupport::readable(blank);
    }
    EXPECT_TRUE(all<ReceiptCategory>(*context_).isEmpty());
    // The tax line passed with each blank name must not leave anything behind either.
    EXPECT_FALSE(context_->hasChanges());
}

TEST_F(CategoriesTagsBooksTest, aNewCategoryTakesItsLookAndDeductibleShareFromItsTaxLine)
{
    const struct {
        const char* name;
        std::optional<TaxLine> line;
        std::optional<const char*> raw;
        // The deductible share as percent text. Meals get 50; the other rows, including the one
        // without a tax line, get 100.
        const char* deductible;
    } cases[] = {
        {"Meals", TaxLine::scheduleCMeals, "scheduleC.meals", "50"},
        {"Travel", TaxLine::scheduleCTravel, "scheduleC.travel", "100"},
        {"Doctor", TaxLine::medical, "personal.medical", "100"},
        {"Misc", std::nullopt, std::nullopt, "100"},
    };
    // The categories are created one after another in the same context without saving, so each
    // call also sees those made before it.
    for (const auto& c : cases) {
        auto made = LibraryActions::findOrCreateCategory(text(c.name), c.line, *context_);
        ASSERT_TRUE(made.ok() && *made) << c.name;
        EXPECT_EQ((*made)->taxLineRaw(), c.raw ? std::optional<QString>(text(*c.raw)) : std::nullopt)
            << c.name;
        EXPECT_EQ((*made)->deductiblePercent(), dec(c.deductible)) << c.name;
    }
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    // All four get the same symbol and colour, with or without a tax line. Rows are told apart by
    // name because the fetch asks for no particular order.
    for (const auto& made : all<ReceiptCategory>(reader)) {
        EXPECT_EQ(made->symbolName(), text("tag"));
        EXPECT_EQ(made->colorHex(), text("#8E8E93"));
        EXPECT_FALSE(made->isArchived());
        EXPECT_EQ(made->deductiblePercent(), dec(made->name() == text("Meals") ? "50" : "100"));
    }
}

// One starting list and the whole list expected after one category is added, so that a row also
// shows what happened to the numbers of the others.
struct NewCategoryCase {
    const char* what;
    // Names with their sort orders, in the order they are inserted, which need not be the display
    // order.
    std::vector<std::pair<const char*, qint64>> existing;
    const char* created;
    const char* expected; // display order after creating, "Name:order ..."
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NewCategoryCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const NewCategoryCase& c, std::ostream* out)
{
    *out << c.what;
}

// TEST_P needs a fixture that carries the parameter, while the plain TEST_F tests go on using the
// base fixture.
class CategoriesTagsBooksNewCategoryOrder : public CategoriesTagsBooksTest,
                                            public testing::WithParamInterface<NewCategoryCase> {};

// With two or more categories whose display order is already the name order, the new one goes to
// its place by name and the list is numbered again from 0: Bank 0, Fuel 1, Tools 2 plus Food gives
// Bank 0, Food 1, Fuel 2, Tools 3. Otherwise the numbers stay and the new one gets the largest
// plus one: Fuel 0, Bank 1, Tools 2 plus Food gives Food 3.
TEST_P(CategoriesTagsBooksNewCategoryOrder, keepsAnAlphabeticalListAlphabeticalAndAnArrangedOneAsItIs)
{
    const NewCategoryCase& c = GetParam();
    for (const auto& [name, order] : c.existing)
        category(name, order);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    auto made = LibraryActions::findOrCreateCategory(text(c.created), std::nullopt, context);
    ASSERT_TRUE(made.ok() && *made);
    // Compared before and after saving, so a number that is right in memory but does not reach the
    // store is noticed.
    EXPECT_EQ(categories(context), c.expected);
    ASSERT_TRUE(succeeded(context.save()));

    ModelContext reader(*container_);
    EXPECT_EQ(categories(reader), c.expected);
}

// These rows fix the edges of the rule. A single category is too few to count as alphabetical, so
// Alpha goes after Zeta. Negative lists continue from their own largest number: -5 and -3 give -2,
// not 1. At the largest qint64 one more would overflow, so the new category shares that number. An
// alphabetical list is renumbered even if the new name goes last: Bank 3, Tools 9 and Zoo become
// 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    CategoriesTagsBooks, CategoriesTagsBooksNewCategoryOrder,
    testing::Values(
        NewCategoryCase{"the first category gets 1", {}, "Food", "Food:1"},
        NewCategoryCase{"one category is no list to keep", {{"Zeta", 0}}, "Alpha", "Zeta:0 Alpha:1"},
        NewCategoryCase{"alphabetical list renumbered",
                        {{"Bank", 0}, {"Fuel", 1}, {"Tools", 2}},
                        "Food",
                        "Bank:0 Food:1 Fuel:2 Tools:3"},
        NewCategoryCase{"arranged list keeps its numbers",
                        {{"Fuel", 0}, {"Bank", 1}, {"Tools", 2}},
                        "Food",
                        "Fuel:0 Bank:1 Tools:2 Food:3"},
        NewCategoryCase{
            "gaps in an alphabetical list close", {{"Bank", 3}, {"Tools", 9}}, "Zoo", "Bank:0 Tools:1 Zoo:2"},
        NewCategoryCase{"numbers compare by value",
                        {{"Item 2", 0}, {"Item 10", 1}},
                        "Item 3",
                        "Item 2:0 Item 3:1 Item 10:2"},
        NewCategoryCase{"letter case is ignored in name order",
                        {{"apple", 0}, {"Bank", 1}},
                        "cherry",
                        "apple:0 Bank:1 cherry:2"},
        NewCategoryCase{"equal numbers are ordered by name",
                        {{"Bank", 5}, {"Apple", 5}},
                        "Cherry",
                        "Apple:0 Bank:1 Cherry:2"},
        NewCategoryCase{
            "a tie broken by code points against name order", {{"b", 0}, {"B", 0}}, "A", "A:0 B:1 b:2"},
        NewCategoryCase{"an arranged list with a negative number",
                        {{"Tools", -1}, {"Bank", 0}},
                        "Food",
                        "Tools:-1 Bank:0 Food:1"},
        NewCategoryCase{"an arranged list of negative numbers is followed, not jumped",
                        {{"Tools", -5}, {"Bank", -3}},
                        "Food",
                        "Tools:-5 Bank:-3 Food:-2"},
        NewCategoryCase{"the largest number is shared rather than wrapped round",
                        {{"Tools", 0}, {"Bank", std::numeric_limits<qint64>::max()}},
                        "Food",
                        "Tools:0 Bank:9223372036854775807 Food:9223372036854775807"}),
    qb::testsupport::paramNames([](const NewCategoryCase& c) { return c.what; }));

TEST_F(CategoriesTagsBooksTest, renumberingWritesOnlyTheNumbersThatChange)
{
    auto a = category("A", 0);
    auto b = category("B", 1);
    auto c = category("C", 7);
    ASSERT_TRUE(succeeded(context_->save()));

    // A position in the list becomes the number, starting at 0. A and B already have 0 and 1, so
    // nothing is marked as changed, and C, which is not in the list, keeps its 7.
    LibraryActions::renumberCategories({a, b});
    EXPECT_FALSE(context_->hasChanges());

    // This time the numbers do move: C goes from 7 to 0, A from 0 to 1 and B from 1 to 2.
    LibraryActions::renumberCategories({c, a, b});
    EXPECT_EQ(categories(*context_), "C:0 A:1 B:2");
    ASSERT_TRUE(succeeded(context_->save()));
    ModelContext reader(*container_);
    EXPECT_EQ(categories(reader), "C:0 A:1 B:2");
}

// The names are chosen so that plain code point order would give Beta, Item 10, item 2, Älpha. The
// localized order puts Ä with A, ignores letter case and compares 2 and 10 as numbers.
TEST_F(CategoriesTagsBooksTest, resortingPutsEveryCategoryArchivedOnesIncludedInNameOrder)
{
    category("Item 10", 0);
    category("item 2", 1)->setIsArchived(true);
    category("Beta", 2);
    category("Älpha", 3);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    ASSERT_TRUE(succeeded(LibraryActions::resortCategories(context)));
    ASSERT_TRUE(succeeded(context.save()));
    ModelContext reader(*container_);
    EXPECT_EQ(categories(reader), "Älpha:0 Beta:1 item 2:2 Item 10:3");
}

TEST_F(CategoriesTagsBooksTest, categoryLookupsFailWithTheFetchErrorAndChangeNothing)
{
    // Order 5 makes a stray renumbering visible, because numbering a list of one from 0 would turn
    // it into 0.
    auto existing = category("Food", 5);
    ASSERT_TRUE(succeeded(context_->save()));
    // Dropped after the save, so that the setup itself succeeds and only the lookups below meet
    // the missing table.
    dropTable("ZRECEIPTCATEGORY");

    auto made = LibraryActions::findOrCreateCategory(text("Fuel"), std::nullopt, *context_);
    EXPECT_FALSE(made.ok());
    EXPECT_FALSE(LibraryActions::resortCategories(*context_).ok());
    EXPECT_EQ(existing->sortOrder(), 5);
    EXPECT_FALSE(context_->hasChanges());
}

// ---------------------------------------------------------------------------
// Deleting a category

TEST_F(CategoriesTagsBooksTest, deletingACategoryIntoAReplacementMovesReceiptsDefaultsAndRules)
{
    // Sets up the different ways a category is referred to here: by receipts, as the default of a
    // book, a merchant and a document type, and by id in reading rules. A new kind of reference to
    // a category belongs in this test too.
    auto old = category("Old");
    auto doctor = category("Doctor", 1, TaxLine::medical);
    auto live = receipt("live");
    auto trashed = receipt("trashed");
    // A receipt in Recently Deleted has to move as well. Otherwise restoring it later would bring
    // it back without its category.
    trashed->setDeletedAt(Date(1000));
    for (const auto& r : {live, trashed}) {
        r->setCategory(old);
        r->setIsBusiness(true);
    }
    auto book = insert(Book::make(text("2026"), 2026));
    book->setDefaultCategory(old);
    auto merchant = insert(Merchant::make(text("Acme")));
    merchant->setDefaultCategory(old);
    auto type = insert(DocumentType::make(text("Invoice"), text("doc.text")));
    type->setDefaultCategory(old);
    auto rule = insert(ReadingRule::make(text("ACME"), text("Acme")));
    // A rule holds the category's id and not the object, so changing the object relationships does
    // not reach it. The id has to be rewritten separately.
    rule->setCategoryID(old->id());
    // This rule points to the replacement from the start and must come out unchanged.
    auto otherRule = insert(ReadingRule::make(text("FUEL"), std::nullopt));
    otherRule->setCategoryID(doctor->id());
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    // Both categories are read again in `context`, so that the action works on objects of the
    // context it is given. The result is the number of receipts moved, and 2 shows that the
    // deleted one is counted.
    EXPECT_EQ(LibraryActions::deleteCategory(reread(context, old), reread(context, doctor), true, context),
              2);
    ASSERT_TRUE(succeeded(context.save()));

    ModelContext reader(*container_);
    EXPECT_EQ(categories(reader), "Doctor:1");
    for (const auto& r : all<Receipt>(reader)) {
        ASSERT_TRUE(r->category());
        EXPECT_EQ(r->category()->id(), doctor->id());
        // A personal tax line makes the moved receipts personal.
        EXPECT_FALSE(r->isBusiness());
    }
    EXPECT_EQ(reread(reader, book)->defaultCategory()->id(), doctor->id());
    EXPECT_EQ(reread(reader, merchant)->defaultCategory()->id(), doctor->id());
    EXPECT_EQ(reread(reader, type)->defaultCategory()->id(), doctor->id());
    EXPECT_EQ(reread(reader, rule)->categoryID(), doctor->id());
    EXPECT_EQ(reread(reader, otherRule)->categoryID(), doctor->id());
}

TEST_F(CategoriesTagsBooksTest, withoutAdjustingMovedReceiptsKeepTheirBusinessFlags)
{
    // Two categories of the same name, as when duplicates are cleaned up: the receipts should move
    // without being judged again.
    auto duplicate = category("Doctor");
    auto kept = category("Doctor", 1, TaxLine::medical);
    auto business = receipt("business");
    business->setIsBusiness(true);
    auto personal = receipt("personal");
    for (const auto& r : {business, personal})
        r->setCategory(duplicate);

    // With false, the personal tax line of the kept category is not applied. With true, the
    // business receipt would become personal, as in the test before.
    EXPECT_EQ(LibraryActions::deleteCategory(duplicate, kept, false, *context_), 2);
    EXPECT_EQ(business->category(), kept);
    EXPECT_TRUE(business->isBusiness());
    EXPECT_EQ(personal->category(), kept);
    EXPECT_FALSE(personal->isBusiness());
}

TEST_F(CategoriesTagsBooksTest, aReplacementWithoutTaxLineLeavesTheFlagsAlone)
{
    auto office = category("Office", 0, TaxLine::scheduleCOffice);
    auto plain = category("Plain", 1);
    auto r = receipt("r");
    r->setCategory(office);
    r->setIsBusiness(true);

    // Adjusting is switched on here, but a category without a tax line says nothing about business
    // or personal, so the flag stays true. This is the same rule as in the sync test.
    EXPECT_EQ(LibraryActions::deleteCategory(office, plain, true, *context_), 1);
    EXPECT_EQ(r->category(), plain);
    EXPECT_TRUE(r->isBusiness());
}

TEST_F(CategoriesTagsBooksTest, deletingACategoryWithoutAnotherOneLeavesEverythingWithoutIt)
{
    // Naming the doomed category as its own replacement has to act like naming none. Otherwise
    // receipts and rules would be pointed at a category that is about to disappear.
    for (const bool intoItself : {false, true}) {
        SCOPED_TRACE(intoItself ? "into itself" : "without replacement");
        // Each pass uses a new context on the same store. Receipts, merchants and rules from the
        // first pass are still there in the second, which is why they are looked up by id below,
        // while the categories are gone after each pass.
        ModelContext context(*container_);
        auto doomed = ReceiptCategory::make(text("Doomed"), text("tag"), text("#8E8E93"));
        context.insert(doomed);
        auto r = Receipt::make(dec("1"), text("EUR"));
        context.insert(r);
        r->setCategory(doomed);
        r->setIsBusiness(true);
        auto merchant = Merchant::make(text("Acme"));
        context.insert(merchant);
        merchant->setDefaultCategory(doomed);
        auto rule = ReadingRule::make(text("ACME"), std::nullopt);
        context.insert(rule);
        rule->setCategoryID(doomed->id());
        ASSERT_TRUE(succeeded(context.save()));

        // The result is 1 even though there is nowhere to move to: it counts the receipt that
        // loses its category.
        EXPECT_EQ(LibraryActions::deleteCategory(doomed, intoItself ? doomed : nullptr, true, context), 1);
        ASSERT_TRUE(succeeded(context.save()));

        ModelContext reader(*container_);
        EXPECT_FALSE(reread(reader, r)->category());
        // Without a new category there is no tax line to follow, so adjusting leaves the flag as
        // it was.
        EXPECT_TRUE(reread(reader, r)->isBusiness());
        EXPECT_FALSE(reread(reader, merchant)->defaultCategory());
        // The rule's id is cleared, so it does not go on naming a category that no longer exists.
        EXPECT_FALSE(reread(reader, rule)->categoryID().has_value());
        EXPECT_TRUE(all<ReceiptCategory>(reader).isEmpty());
    }
}

TEST_F(CategoriesTagsBooksTest, aCategoryIsDeletedEvenWhenReadingRulesCannotBeRead)
{
    auto old = category("Old");
    auto kept = category("Kept", 1);
    auto r = receipt("r");
    r->setCategory(old);
    ASSERT_TRUE(succeeded(context_->save()));
    dropTable("ZREADINGRULE");
    // Makes sure the rules really cannot be read. Otherwise the test would pass without having
    // tried the failure.
    ASSERT_FALSE(context_->fetch<ReadingRule>(FetchDescriptor::of<ReadingRule>()).ok());

    // Updating the rules is a side task here: failing to read them must stop neither the move of
    // the receipts nor the deletion.
    EXPECT_EQ(LibraryActions::deleteCategory(old, kept, true, *context_), 1);
    EXPECT_EQ(r->category(), kept);
    ASSERT_TRUE(succeeded(context_->save()));
    ModelContext reader(*container_);
    EXPECT_EQ(categories(reader), "Kept:1");
}

// ---------------------------------------------------------------------------
// Tags

TEST_F(CategoriesTagsBooksTest, anExistingTagMatchesByFoldedNameAndLeavesTheExcludedOneOut)
{
    auto cafe = insert(ReceiptTag::make(text("Café")));
    // The stored name has a leading space, so the comparison has to trim and fold stored names as
    // well as the one searched for.
    auto cafeAgain = insert(ReceiptTag::make(text(" cafe")));
    insert(ReceiptTag::make(text("Travel")));
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    // Gives the name and not the id because the two café tags differ in spelling, which shows
    // which one was found. The marker stands for a search that succeeded without a match.
    const auto idOf = [&](const char* name, const std::shared_ptr<ReceiptTag>& excluded) -> QString {
        auto found = LibraryActions::existingTag(text(name), excluded, context);
        EXPECT_TRUE(found.ok());
        return found && *found ? (*found)->name() : QStringLiteral("<none>");
    };
    // Two tags match equally well and nothing settles which comes first, so either is accepted.
    const QString first = idOf("CAFE", nullptr);
    EXPECT_TRUE(first == text("Café") || first == text(" cafe"));
    // Leaving one out gives the other.
    EXPECT_EQ(idOf("cafe", reread(context, cafe)), text(" cafe"));
    EXPECT_EQ(idOf("cafe", reread(context, cafeAgain)), text("Café"));
    // Full width folds too.
    EXPECT_EQ(idOf(" ｔｒａｖｅｌ\n", nullptr), text("Travel"));
    // The whole name has to match: "Travels" does not find "Travel".
    EXPECT_EQ(idOf("Travels", nullptr), QStringLiteral("<none>"));
}

TEST_F(CategoriesTagsBooksTest, findOrCreateTagFindsTheSameNameOrMakesATrimmedNewOne)
{
    auto cafe = insert(ReceiptTag::make(text("cafe")));
    cafe->setColorHex(text("#FF0000"));
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    auto found = LibraryActions::findOrCreateTag(text("  Café "), context);
    ASSERT_TRUE(found.ok() && *found);
    EXPECT_EQ((*found)->id(), cafe->id());
    EXPECT_EQ((*found)->name(), text("cafe"));
    // Finding a tag writes nothing, so the stored name and colour stay as they were in spite of
    // the accent and spaces in the request.
    EXPECT_FALSE(context.hasChanges());

    auto made = LibraryActions::findOrCreateTag(text("\tTravel \n"), context);
    ASSERT_TRUE(made.ok() && *made);
    EXPECT_EQ((*made)->name(), text("Travel"));
    // A new tag starts without a colour, which lets mergeTags tell a tag that has none from one
    // that has its own.
    EXPECT_FALSE((*made)->colorHex().has_value());

    auto blank = LibraryActions::findOrCreateTag(text(" \n "), context);
    ASSERT_TRUE(blank.ok());
    // As with categories, a blank name is a success without an object.
    EXPECT_FALSE(*blank);
    ASSERT_TRUE(succeeded(context.save()));

    ModelContext reader(*container_);
    EXPECT_EQ(all<ReceiptTag>(reader).size(), 2);
}

TEST_F(CategoriesTagsBooksTest, tagLookupsFailWithTheFetchErrorAndChangeNothing)
{
    auto tag = insert(ReceiptTag::make(text("Old")));
    ASSERT_TRUE(succeeded(context_->save()));
    dropTable("ZRECEIPTTAG");

    EXPECT_FALSE(LibraryActions::existingTag(text("Old"), nullptr, *context_).ok());
    EXPECT_FALSE(LibraryActions::findOrCreateTag(text("New"), *context_).ok());
    // Renaming first has to find out whether another tag has the new name. If that lookup fails,
    // the tag must keep its old name, since going ahead could leave two tags with the same name.
    EXPECT_FALSE(LibraryActions::renameTag(tag, text("New"), *context_).ok());
    EXPECT_EQ(tag->name(), text("Old"));
    EXPECT_FALSE(context_->hasChanges());
}

TEST_F(CategoriesTagsBooksTest, renamingATagRenamesItOrMergesItIntoTheTagOfThatName)
{
    // The steps below build on each other: the same tag is renamed, left alone and finally merged
    // away.
    auto cafe = insert(ReceiptTag::make(text("Café")));
    auto coffee = insert(ReceiptTag::make(text("coffee")));
    auto r = receipt("r");
    r->setTags({coffee});

    // Letter case only: a rename.
    auto renamed = LibraryActions::renameTag(coffee, text(" Coffee "), *context_);
    ASSERT_TRUE(renamed.ok());
    // The tag itself shares the folded name of the new spelling. It has to be left out of the
    // search for a tag to merge with, or a change of letter case would look like a merge.
    EXPECT_EQ(*renamed, coffee);
    EXPECT_EQ(coffee->name(), text("Coffee"));

    // Blank: nothing.
    auto unchanged = LibraryActions::renameTag(coffee, text("  "), *context_);
    ASSERT_TRUE(unchanged.ok());
    EXPECT_EQ(*unchanged, coffee);
    EXPECT_EQ(coffee->name(), text("Coffee"));

    // Another tag's name in other case and accents: merged into that tag,
    // which keeps its own spelling.
    auto merged = LibraryActions::renameTag(coffee, text("CAFE"), *context_);
    ASSERT_TRUE(merged.ok());
    // The returned tag is the one that survives. After a merge it is not the tag passed in, so
    // callers have to continue with the result.
    EXPECT_EQ(*merged, cafe);
    EXPECT_EQ(cafe->name(), text("Café"));
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    const auto tags = all<ReceiptTag>(reader);
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags.first()->id(), cafe->id());
    // The receipt carried only the tag that was merged away, so it must now carry the kept one in
    // its place.
    const auto onReceipt = reread(reader, r)->tags();
    ASSERT_EQ(onReceipt.size(), 1);
    EXPECT_EQ(onReceipt.first()->id(), cafe->id());
}

TEST_F(CategoriesTagsBooksTest, mergingTagsLeavesTheKeptTagOnceOnEveryReceiptAndDeletesTheOther)
{
    auto source = insert(ReceiptTag::make(text("A")));
    source->setColorHex(text("#112233"));
    auto target = insert(ReceiptTag::make(text("B")));
    auto other = insert(ReceiptTag::make(text("C")));
    auto both = receipt("both");
    // This receipt has both tags already. Simply swapping A for B would leave B on it twice.
    both->setTags({source, other, target});
    auto onlySource = receipt("only-source");
    onlySource->setTags({source});
    // Receipts in Recently Deleted are included, so that a restored receipt does not come back
    // without its tag.
    onlySource->setDeletedAt(Date(500));
    auto untouched = receipt("untouched");
    untouched->setTags({other});
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    LibraryActions::mergeTags(reread(context, source), reread(context, target), context);
    ASSERT_TRUE(succeeded(context.save()));

    ModelContext reader(*container_);
    // The names are sorted before comparing because the position of the kept tag among the others
    // is not part of what is checked.
    const auto names = [&](const std::shared_ptr<Receipt>& r) {
        QStringList list;
        for (const auto& t : reread(reader, r)->tags())
            list.append(t->name());
        list.sort();
        return list.join(u' ').toStdString();
    };
    EXPECT_EQ(names(both), "B C");
    EXPECT_EQ(names(onlySource), "B");
    EXPECT_EQ(names(untouched), "C");
    // The kept tag had no colour of its own, so it takes over the colour of the one merged into
    // it.
    EXPECT_EQ(reread(reader, target)->colorHex(), text("#112233"));
    EXPECT_EQ(all<ReceiptTag>(reader).size(), 2);
}

TEST_F(CategoriesTagsBooksTest, theKeptTagKeepsItsOwnColourAndATagIsNotMergedIntoItself)
{
    auto source = insert(ReceiptTag::make(text("A")));
    source->setColorHex(text("#112233"));
    auto target = insert(ReceiptTag::make(text("B")));
    target->setColorHex(text("#445566"));
    ASSERT_TRUE(succeeded(context_->save()));

    // Merging ends by deleting the source, so going ahead here would delete the very tag that is
    // to be kept. The save before it makes hasChanges() answer for this call alone.
    LibraryActions::mergeTags(source, source, *context_);
    EXPECT_FALSE(context_->hasChanges());

    LibraryActions::mergeTags(source, target, *context_);
    EXPECT_EQ(target->colorHex(), text("#445566"));
}

TEST_F(CategoriesTagsBooksTest, mergingTagsMovesSmartFoldersAndSavedSearchesToTheKeptTag)
{
    auto a = insert(ReceiptTag::make(text("A")));
    auto b = insert(ReceiptTag::make(text("B")));
    // An id that belongs to neither tag, for a filter that must not be touched.
    const QUuid unrelatedID = QUuid::createUuid();

    const auto encoded = [](const ReceiptFilter& filter) { return filter.encoded().value(); };
    const ReceiptFilter scoped(Scope::tag(a->id()), QString(), {});
    // The tag sits inside two nested groups, next to other tokens and a search text. Changing only
    // the scope or the top level of tokens would miss it.
    const ReceiptFilter grouped(
        Scope::all(), text("lunch"),
        {Token::year(2026), Token::anyOf({Token::business(true), Token::anyOf({Token::tag(a->id())})})});
    const ReceiptFilter unrelated(Scope::tag(unrelatedID), QString(), {});

    auto scopedFolder = insert(Folder::make(text("scoped")));
    scopedFolder->setFilterData(encoded(scoped));
    auto groupedFolder = insert(Folder::make(text("grouped")));
    groupedFolder->setFilterData(encoded(grouped));
    auto unrelatedFolder = insert(Folder::make(text("unrelated")));
    // Kept for a byte comparison, which also notices a filter that was decoded and written back
    // with the same meaning.
    const QByteArray unrelatedBytes = encoded(unrelated);
    unrelatedFolder->setFilterData(unrelatedBytes);
    auto plainFolder = insert(Folder::make(text("plain")));
    // A saved search written with the id in lower case.
    auto search = insert(SavedSearch::make(text("search")));
    // Swaps the id's text for its lower-case form in the encoded data, so the merge has to find it
    // whatever the letter case.
    search->setQueryData(encoded(scoped).replace(foundation::uuid::toString(a->id()).toUtf8(),
                                                 foundation::uuid::toString(a->id()).toLower().toUtf8()));
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    LibraryActions::mergeTags(reread(context, a), reread(context, b), context);
    ASSERT_TRUE(succeeded(context.save()));

    ModelContext reader(*container_);
    const ReceiptFilter scopedToB(Scope::tag(b->id()), QString(), {});
    const ReceiptFilter groupedToB(
        Scope::all(), text("lunch"),
        {Token::year(2026), Token::anyOf({Token::business(true), Token::anyOf({Token::tag(b->id())})})});
    // Filters read back from stored data carry a version, so the expected ones are stamped before
    // they are compared.
    EXPECT_EQ(ReceiptFilter::fromStoredData(reread(reader, scopedFolder)->filterData()),
              scopedToB.stampedWithVersion());
    EXPECT_EQ(ReceiptFilter::fromStoredData(reread(reader, groupedFolder)->filterData()),
              groupedToB.stampedWithVersion());
    EXPECT_EQ(reread(reader, unrelatedFolder)->filterData(), unrelatedBytes);
    // A folder without a filter must stay without one and not be given an empty filter.
    EXPECT_FALSE(reread(reader, plainFolder)->filterData().has_value());
    const std::optional<QByteArray> searchBytes = reread(reader, search)->queryData();
    ASSERT_TRUE(searchBytes);
    // The new id is written in the form uuid::toString gives, even though the old one stood there
    // in lower case.
    EXPECT_TRUE(searchBytes->contains(foundation::uuid::toString(b->id()).toUtf8()))
        << searchBytes->constData();
    EXPECT_EQ(ReceiptFilter::fromStoredData(searchBytes), scopedToB.stampedWithVersion());
}

TEST_F(CategoriesTagsBooksTest, tagsAreMergedEvenWhenFoldersAndSavedSearchesCannotBeRead)
{
    auto a = insert(ReceiptTag::make(text("A")));
    auto b = insert(ReceiptTag::make(text("B")));
    auto r = receipt("r");
    r->setTags({a});
    ASSERT_TRUE(succeeded(context_->save()));
    dropTable("ZFOLDER");
    dropTable("ZSAVEDSEARCH");
    // Both reads are checked to fail first, so that the merge below is known to run without
    // folders and saved searches.
    ASSERT_FALSE(context_->fetch<Folder>(FetchDescriptor::of<Folder>()).ok());
    ASSERT_FALSE(context_->fetch<SavedSearch>(FetchDescriptor::of<SavedSearch>()).ok());

    // Updating stored filters must not hold up the merge: the receipt still gets the kept tag and
    // the other one is still deleted.
    LibraryActions::mergeTags(a, b, *context_);
    ASSERT_EQ(r->tags().size(), 1);
    EXPECT_EQ(r->tags().first(), b);
    const auto tags = all<ReceiptTag>(*context_);
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags.first(), b);
}

// Needs no store, because replaceTagID works on bytes alone. The rows show that it edits text and
// does not rewrite JSON: the byte order mark, the escaped slash and the accented letter come back
// as they were, which decoding and encoding again would not promise. Data that is not valid UTF-8
// is returned whole, even though it contains the id.
TEST(CategoriesTagsBooksReplaceTagID, rewritesEveryMentionIgnoringCaseAndLeavesOtherDataAlone)
{
    // The old id contains letters, so that the rows in lower and mixed case really differ from it.
    // The "no mention" row differs in its last digit only.
    const QString oldID = text("0A1B2C3D-0000-4000-8000-00000000000A");
    const QString newID = text("FFEEDDCC-1111-4111-8111-11111111111F");
    const struct {
        const char* what;
        QByteArray input;
        QByteArray expected;
    } cases[] = {
        {"upper case", R"({"tag":{"_0":"0A1B2C3D-0000-4000-8000-00000000000A"}})",
         R"({"tag":{"_0":"FFEEDDCC-1111-4111-8111-11111111111F"}})"},
        {"lower case, twice",
         R"(["0a1b2c3d-0000-4000-8000-00000000000a","0A1b2C3d-0000-4000-8000-00000000000A"])",
         R"(["FFEEDDCC-1111-4111-8111-11111111111F","FFEEDDCC-1111-4111-8111-11111111111F"])"},
        {"other text kept byte for byte",
         "\xEF\xBB\xBF{\"m\":\"caf\xC3\xA9 \\/ 0a1b2c3d-0000-4000-8000-00000000000a\"}",
         "\xEF\xBB\xBF{\"m\":\"caf\xC3\xA9 \\/ FFEEDDCC-1111-4111-8111-11111111111F\"}"},
        {"no mention", R"({"tag":{"_0":"0A1B2C3D-0000-4000-8000-00000000000B"}})",
         R"({"tag":{"_0":"0A1B2C3D-0000-4000-8000-00000000000B"}})"},
        {"not UTF-8", "\xFF\"0A1B2C3D-0000-4000-8000-00000000000A\"",
         "\xFF\"0A1B2C3D-0000-4000-8000-00000000000A\""},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryActions::replaceTagID(c.input, oldID, newID), c.expected) << c.what;
    // Without an old id there is nothing to look for, so the data comes back unchanged.
    EXPECT_EQ(LibraryActions::replaceTagID("abc", QString(), newID), QByteArray("abc"));
}

// ---------------------------------------------------------------------------
// Books

TEST_F(CategoriesTagsBooksTest, liveReceiptsLeaveOutRecentlyDeleted)
{
    // The book gets three live receipts and one deleted one, and another receipt has no book. Only
    // the first three may be listed.
    auto book = insert(Book::make(text("2026"), 2026));
    for (const char* label : {"a", "b", "c"}) {
        auto r = receipt(label);
        r->setBook(book);
    }
    auto trashed = receipt("trashed");
    trashed->setBook(book);
    // Having a deletion date is what counts, however long ago it is.
    trashed->setDeletedAt(Date(1));
    receipt("elsewhere");
    ASSERT_TRUE(succeeded(context_->save()));

    // Asked once of the object in memory and once of the stored book, so the answer does not
    // depend on how the relationship was loaded.
    EXPECT_EQ(labels(LibraryActions::liveReceipts(*book)), "a b c");
    ModelContext reader(*container_);
    EXPECT_EQ(labels(LibraryActions::liveReceipts(*reread(reader, book))), "a b c");
}

TEST_F(CategoriesTagsBooksTest, deletingABookWithoutTargetSendsItsLiveReceiptsToRecentlyDeleted)
{
    // Two different dates, so the test can tell a receipt deleted together with the book from one
    // that was deleted before.
    const Date earlier(100);
    const Date now(5000);
    for (const bool intoItself : {false, true}) {
        SCOPED_TRACE(intoItself ? "into itself" : "without target");
        // A new context for each pass. The book is gone at the end of a pass, but its receipts
        // stay in the store, so later checks go by id.
        ModelContext context(*container_);
        auto book = Book::make(text("Trip"), std::nullopt);
        context.insert(book);
        auto live = Receipt::make(dec("1"), text("EUR"));
        context.insert(live);
        live->setBook(book);
        auto trashed = Receipt::make(dec("2"), text("EUR"));
        context.insert(trashed);
        trashed->setBook(book);
        trashed->setDeletedAt(earlier);
        auto merchant = Merchant::make(text("Acme"));
        context.insert(merchant);
        merchant->setDefaultBook(book);
        ASSERT_TRUE(succeeded(context.save()));

        // The time is passed in, which lets the test compare the exact deletion date. A book given
        // as its own target counts as no target, since its receipts cannot stay in it.
        LibraryActions::deleteBook(book, intoItself ? book : nullptr, context, now);
        ASSERT_TRUE(succeeded(context.save()));

        ModelContext reader(*container_);
        EXPECT_EQ(reread(reader, live)->deletedAt(), now);
        // A receipt that was already deleted keeps its first date. Setting it to `now` would lose
        // when it was really deleted.
        EXPECT_EQ(reread(reader, trashed)->deletedAt(), earlier);
        EXPECT_FALSE(reread(reader, live)->book());
        EXPECT_FALSE(reread(reader, trashed)->book());
        // The merchant must not go on suggesting a book that no longer exists.
        EXPECT_FALSE(reread(reader, merchant)->defaultBook());
        EXPECT_TRUE(all<Book>(reader).isEmpty());
    }
}

TEST_F(CategoriesTagsBooksTest, deletingABookIntoATargetMovesEveryReceiptButNotTheDefaults)
{
    auto book = insert(Book::make(text("Duplicate"), 2026));
    auto target = insert(Book::make(text("Kept"), 2026));
    auto live = receipt("live");
    live->setBook(book);
    auto trashed = receipt("trashed");
    // Moves along with the live one, so that restoring it later brings it back into a book that
    // still exists.
    trashed->setBook(book);
    trashed->setDeletedAt(Date(100));
    auto type = insert(DocumentType::make(text("Invoice"), text("doc.text")));
    type->setDefaultBook(book);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext context(*container_);
    // The date passed here must not show up on any receipt, because with a target nothing goes to
    // Recently Deleted.
    LibraryActions::deleteBook(reread(context, book), reread(context, target), context, Date(5000));
    ASSERT_TRUE(succeeded(context.save()));

    ModelContext reader(*container_);
    EXPECT_EQ(reread(reader, live)->book()->id(), target->id());
    EXPECT_FALSE(reread(reader, live)->deletedAt().has_value());
    EXPECT_EQ(reread(reader, trashed)->book()->id(), target->id());
    // Moving to another book is not a restore: the receipt stays deleted, with its own date.
    EXPECT_EQ(reread(reader, trashed)->deletedAt(), Date(100));
    // The default is cleared and not passed on to the target. deleteCategory differs here, as it
    // gives the defaults to the replacement.
    EXPECT_FALSE(reread(reader, type)->defaultBook());
    const auto books = all<Book>(reader);
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books.first()->id(), target->id());
}

} // namespace
} // namespace qb::core
