// Filing receipts made from files taken in: the book given or the one in
// view, the book's default category and the business flag it decides, the
// document type, a recurring bill's merchant defaults and period, a date
// given, and the file's cleaned name in the notes.

#include "QBCore/Capture/IntakeFiling.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Model/TaxLine.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using objectstore::ModelContext;
using testsupport::dec;
using testsupport::succeeded;
using Scope = ReceiptFilter::Scope;
using Bill = IntakeFiling::Bill;

// Receipts are filed into a store built from SchemaV4, with settings kept in a temporary
// directory, and the outcome is compared as text. The fixture's builders put books, categories and
// types into one shared context; filed() then makes a blank receipt, runs
// IntakeFiling::fileNewReceipt on it, and filingOf() flattens the result into a line. Choosing the
// book and adding a name to the notes are called directly, as steps of their own. Several tests
// delete an object after saving and still pass its pointer on, to stand for something removed
// while files were being prepared.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class IntakeFilingTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base makes container_, so it has to run first. A failed assertion here keeps the
        // test body from running, which is why the container can be dereferenced below.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        ASSERT_TRUE(settingsDir_.isValid());
        context_ = std::make_unique<ModelContext>(*container_);
    }
    // Lets go of the context while the container it was made from still exists.
    void TearDown() override { context_.reset(); }

    ModelContext& context() { return *context_; }
    void save() { ASSERT_TRUE(succeeded(context().save())); }

    // Returns the pointer it was given, so an object can be made, inserted and named in one
    // expression. Nothing is written to the store until save().
    template <typename Model>
    std::shared_ptr<Model> inserted(std::shared_ptr<Model> object)
    {
        context().insert(object);
        return object;
    }

    // Without a second argument the book has no default category, and a receipt filed in it gets
    // none from it.
    std::shared_ptr<Book> book(const char* name, const std::shared_ptr<ReceiptCategory>& defaultCategory = {})
    {
        auto made = inserted(Book::make(q(name), std::nullopt));
        made->setDefaultCategory(defaultCategory);
        return made;
    }

    // The tax line is what later decides a receipt's business flag when the category comes from
    // its book.
    std::shared_ptr<ReceiptCategory> category(const char* name, std::optional<TaxLine> line = std::nullopt)
    {
        auto made = inserted(ReceiptCategory::make(q(name), q("tag"), q("#000000")));
        made->setTaxLine(line);
        return made;
    }

    // The link between a book and its own type is kept on the type. A test gives a book a type by
    // making one that names the book, and need not keep the result.
    std::shared_ptr<DocumentType> type(const char* name, const std::shared_ptr<Book>& defaultBook = {})
    {
        auto made = inserted(DocumentType::make(q(name), q("doc.text")));
        made->setDefaultBook(defaultBook);
        return made;
    }

    // Writes the type's id under the key that ends in suffix_, the same suffix filed() passes on,
    // so the choice is found again when a receipt is filed.
    void chooseType(const std::shared_ptr<DocumentType>& chosen)
    {
        defaults_.setValue(QStringLiteral("newReceiptTypeID") + suffix_,
                           foundation::uuid::toString(chosen->id()));
    }

    // A receipt as intake makes it, filed.
    std::shared_ptr<Receipt> filed(const std::shared_ptr<Book>& in,
                                   const std::optional<Bill>& bill = std::nullopt,
                                   const std::optional<Date>& purchaseDate = std::nullopt)
    {
        // The total starts at zero, so an amount seen after filing must have come from the
        // merchant's defaults. The receipt is in the context before it is filed and linked to
        // other objects there.
        auto receipt = inserted(Receipt::make(Decimal(0), q("EUR")));
        receipt->setReviewState(ReviewState::needsReview);
        IntakeFiling::fileNewReceipt(*receipt, in, bill, purchaseDate, context(), suffix_, defaults_);
        return receipt;
    }

    // Must stay declared before defaults_, which takes its path from it: members are initialized
    // in order of declaration and destroyed in reverse.
    QTemporaryDir settingsDir_;
    foundation::Defaults defaults_{settingsDir_.filePath(QStringLiteral("Settings.json"))};
    // Marks the settings of one library. The same key without it counts as another library's and
    // must have no effect.
    const QString suffix_ = QStringLiteral(".6F9619FF-8B86-D011-B42D-00C04FC964FF");
    std::unique_ptr<ModelContext> context_;
};

// A receipt's filing as "book|category|type|merchant|period|business", "-" for
// none.
std::string filingOf(const Receipt& r)
{
    // Works for any pointer to an object with a name(), so books, categories, types and merchants
    // share it; a null pointer becomes a dash.
    const auto name = [](const auto& object) {
        return object ? object->name().toStdString() : std::string("-");
    };
    // With everything in one text, a failure shows the whole filing, and a field changed by
    // accident fails the test too.
    return name(r.book()) + '|' + name(r.category()) + '|' + name(r.documentType()) + '|' +
           name(r.merchant()) + '|' + (r.billPeriod() ? r.billPeriod()->toStdString() : std::string("-")) +
           '|' + (r.isBusiness() ? "business" : "personal");
}

// ---------------------------------------------------------------------------
// The book an intake files under

TEST_F(IntakeFilingTest, theBookIsTheOneGivenElseTheOneInViewUnlessQuietly)
{
    auto shown = book("Shown");
    auto given = book("Given");
    auto meals = category("Meals");
    auto tag = inserted(ReceiptTag::make(q("trip")));
    auto folder = inserted(Folder::make(q("Taxes")));
    save();

    // A given book wins whatever is in view, quietly or not. Without one, the book in view is
    // used, but not when quiet, not when its id names no book, and not when the view is of another
    // kind such as a tag or a folder.
    const struct {
        const char* name;
        std::shared_ptr<Book> given;
        bool quietly;
        Scope inView;
        std::shared_ptr<Book> expected;
    } cases[] = {
        {"a book in view", nullptr, false, Scope::book(shown->id()), shown},
        {"the book given wins over the one in view", given, false, Scope::book(shown->id()), given},
        {"quietly the book in view is not taken", nullptr, true, Scope::book(shown->id()), nullptr},
        {"quietly the book given is", given, true, Scope::book(shown->id()), given},
        {"a book in view that is gone", nullptr, false, Scope::book(QUuid::createUuid()), nullptr},
        {"all receipts", nullptr, false, Scope::all(), nullptr},
        {"needs review", nullptr, false, Scope::needsReview(), nullptr},
        {"a category", nullptr, false, Scope::category(meals->id()), nullptr},
        {"a tag", nullptr, false, Scope::tag(tag->id()), nullptr},
        {"a folder", nullptr, false, Scope::folder(folder->id()), nullptr},
        {"a category with a book given", given, false, Scope::category(meals->id()), given},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntakeFiling::bookFor(c.given, c.quietly, c.inView, context()), c.expected);
    }
}

TEST_F(IntakeFilingTest, aBookInViewThatCannotBeFetchedIsNoBook)
{
    auto shown = book("Shown");
    save();
    // The table is dropped over a second connection, so the fetch itself fails, unlike the case of
    // an id that matches nothing.
    auto connection = container_->connect();
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(succeeded((*connection)->execute(QStringLiteral("DROP TABLE ZBOOK;"))));
    // A new context has not loaded the book yet and must go to the store for it. The one above
    // already holds it in memory.
    ModelContext failing(*container_);
    EXPECT_EQ(IntakeFiling::bookFor(nullptr, false, Scope::book(shown->id()), failing), nullptr);
}

// ---------------------------------------------------------------------------
// Filing a new receipt

TEST_F(IntakeFilingTest, aReceiptTakesItsBooksDefaultCategoryAndTheFlagItsTaxLineGives)
{
    // Three categories for the three ways the flag can come out: a Schedule C line makes the
    // receipt business, while a personal line and no line at all both leave it personal.
    auto business = category("Office", TaxLine::scheduleCAdvertising);
    auto medical = category("Doctor", TaxLine::medical);
    auto plain = category("Misc");
    const struct {
        const char* name;
        std::shared_ptr<Book> in;
        std::string expected;
    } cases[] = {
        {"a business line", book("Work", business), "Work|Office|-|-|-|business"},
        {"a personal line", book("Health", medical), "Health|Doctor|-|-|-|personal"},
        {"no tax line", book("Home", plain), "Home|Misc|-|-|-|personal"},
        {"a book without a default", book("Bare"), "Bare|-|-|-|-|personal"},
        {"no book", nullptr, "-|-|-|-|-|personal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filingOf(*filed(c.in)), c.expected);
    }
}

TEST_F(IntakeFilingTest, aBookDeletedWhileTheFilesWerePreparedIsNoBook)
{
    // The default category is there to be missed: if the deleted book were still read, Meals would
    // show up in the filing.
    auto gone = book("Gone", category("Meals"));
    save();
    // The pointer stays non-null after the deletion, so a null check alone would not notice that
    // the book is gone.
    context().deleteObject(gone);
    EXPECT_EQ(filingOf(*filed(gone)), "-|-|-|-|-|personal");
}

TEST_F(IntakeFilingTest, theDocumentTypeIsTheBooksElseTheLibrarysChoiceAndTheBookStays)
{
    auto household = book("Household");
    auto work = book("Work");
    auto bills = book("Bills");
    // Not kept in a variable, because filing has to find it through the book.
    type("Statement", household);
    auto invoice = type("Invoice", work);
    chooseType(invoice);
    // Another library's choice is not read.
    defaults_.setValue(QStringLiteral("newReceiptTypeID"), foundation::uuid::toString(QUuid::createUuid()));

    // Three steps of one rule. Household has its own type, so the library's choice is not used.
    // Bills has none and takes Invoice, yet stays in Bills although Invoice belongs to Work. With
    // no book at all, Invoice brings Work along.
    EXPECT_EQ(filingOf(*filed(household)), "Household|-|Statement|-|-|personal") << "the book's own type";
    EXPECT_EQ(filingOf(*filed(bills)), "Bills|-|Invoice|-|-|personal") << "a receipt in a book stays there";
    EXPECT_EQ(filingOf(*filed(nullptr)), "Work|-|Invoice|-|-|personal")
        << "the type's book fills a missing one";

    // A well-formed id that matches no type. No type is set, so no book is filled in from one
    // either.
    defaults_.setValue(QStringLiteral("newReceiptTypeID") + suffix_,
                       foundation::uuid::toString(QUuid::createUuid()));
    EXPECT_EQ(filingOf(*filed(nullptr)), "-|-|-|-|-|personal") << "a choice naming no type gives none";
    // Text that cannot be read as an id is treated like a missing choice, and the receipt keeps
    // its book.
    defaults_.setValue(QStringLiteral("newReceiptTypeID") + suffix_, q("not an id"));
    EXPECT_EQ(filingOf(*filed(bills)), "Bills|-|-|-|-|personal");
}

TEST_F(IntakeFilingTest, aBillsMerchantGivesItsBookAndDefaultsAndTheBillItsPeriod)
{
    // Two categories, so the result tells where it came from: Utilities is set on merchants,
    // Household on books.
    auto utilities = category("Utilities");
    auto household = category("Household");
    // Both books default to Household, so it is the book column that shows which of the two was
    // used.
    auto homeBook = book("Home", household);
    auto givenBook = book("Given", household);
    auto withBook = inserted(Merchant::make(q("City Power")));
    withBook->setDefaultBook(homeBook);
    withBook->setDefaultCategory(utilities);
    withBook->setDefaultNotes(q("monthly"));
    // Utilities has no tax line, so the business flag expected for City Power can only come from
    // this default.
    withBook->setDefaultIsBusiness(true);
    withBook->setRepeatMonths(1);
    auto withoutCategory = inserted(Merchant::make(q("Water Board")));
    withoutCategory->setDefaultBook(homeBook);
    auto withoutBook = inserted(Merchant::make(q("Phone Co")));
    withoutBook->setDefaultCategory(utilities);
    withoutBook->setDefaultIsBusiness(false);
    auto deleted = inserted(Merchant::make(q("Gone Gas")));
    deleted->setDefaultCategory(utilities);
    auto deletedBook = book("Old book");
    auto bookGone = inserted(Merchant::make(q("Moved Co")));
    bookGone->setDefaultBook(deletedBook);
    save();
    // Deleted after the save, while the bills below still hold the merchant and the merchant still
    // refers to its book.
    context().deleteObject(deleted);
    context().deleteObject(deletedBook);

    // Every row expects the period 2026-11, even with a deleted merchant or none, because it
    // belongs to the bill. A deleted merchant leaves the receipt as the given book alone would
    // file it. When just the merchant's book is gone, the merchant stays and the given book is
    // used.
    const struct {
        const char* name;
        std::shared_ptr<Merchant> merchant;
        std::shared_ptr<Book> in;
        std::string expected;
    } cases[] = {
        {"the merchant's book and category", withBook, givenBook,
         "Home|Utilities|-|City Power|2026-11|business"},
        {"the book's category when the merchant has none", withoutCategory, givenBook,
         "Home|Household|-|Water Board|2026-11|personal"},
        {"the book given when the merchant has none", withoutBook, givenBook,
         "Given|Utilities|-|Phone Co|2026-11|personal"},
        {"no book at all", withoutBook, nullptr, "-|Utilities|-|Phone Co|2026-11|personal"},
        {"a merchant deleted since gives nothing", deleted, givenBook,
         "Given|Household|-|-|2026-11|personal"},
        {"a merchant's book deleted since", bookGone, givenBook,
         "Given|Household|-|Moved Co|2026-11|personal"},
        {"a bill without a merchant", nullptr, givenBook, "Given|Household|-|-|2026-11|personal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto receipt = filed(c.in, Bill{c.merchant, q("2026-11")});
        EXPECT_EQ(filingOf(*receipt), c.expected);
    }
    // Notes are not part of filingOf(), so the merchant's default notes are checked separately.
    EXPECT_EQ(filed(givenBook, Bill{withBook, q("2026-11")})->notes(), q("monthly"));
}

TEST_F(IntakeFilingTest, aBillsMerchantDefaultsReplaceTheBooksCategoryAndItsType)
{
    // Groceries is the book's default and Utilities the merchant's. The receipt ends up with
    // Utilities but keeps Bill, the type found through Shop, since the merchant supplies no type.
    auto groceries = category("Groceries");
    auto utilities = category("Utilities");
    auto shop = book("Shop", groceries);
    type("Bill", shop);
    auto power = inserted(Merchant::make(q("City Power")));
    power->setDefaultCategory(utilities);
    power->setDefaultAmount(dec("61.30"));
    const auto receipt = filed(shop, Bill{power, q("2026-11")});
    EXPECT_EQ(filingOf(*receipt), "Shop|Utilities|Bill|City Power|2026-11|personal");
    // The merchant's default amount takes the place of the zero the receipt was made with.
    EXPECT_EQ(receipt->total(), dec("61.30"));
    // The name is also held on the receipt itself, besides the link to the merchant that
    // filingOf() reads.
    EXPECT_EQ(receipt->merchantName(), q("City Power"));
}

TEST_F(IntakeFilingTest, aDateGivenIsThePurchaseDate)
{
    const Date sent = *foundation::Calendar::current().date(2026, 5, 4);
    EXPECT_EQ(filed(nullptr, std::nullopt, sent)->purchaseDate(), sent);
    // Without a date the receipt stays undated; today is not filled in.
    EXPECT_EQ(filed(nullptr)->purchaseDate(), std::nullopt);
}

// ---------------------------------------------------------------------------
// The file's name in the notes

TEST_F(IntakeFilingTest, theFilesNameGoesOnALineAfterTheNotes)
{
    // Missing, empty and blank notes all count as none, so the name stands alone without an empty
    // line above it. Other notes are trimmed at both ends first: the line break that ends "
    // monthly" would otherwise add to the one put before the name and leave a gap.
    const struct {
        const char* name;
        std::optional<QString> notes;
        std::optional<QString> expected;
    } cases[] = {
        {"no notes", std::nullopt, q("Hardware Store")},
        {"empty notes", q(""), q("Hardware Store")},
        {"white space", q(" \n\t"), q("Hardware Store")},
        {"notes, trimmed", q("  monthly\n"), q("monthly\nHardware Store")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made directly rather than through filed(), so no book, type or merchant can touch the
        // notes before the name is added.
        auto receipt = inserted(Receipt::make(Decimal(0), q("EUR")));
        receipt->setNotes(c.notes);
        IntakeFiling::addNameToNotes(*receipt, q("Hardware Store"));
        EXPECT_EQ(receipt->notes(), c.expected);
    }
}

} // namespace
} // namespace qb::core
