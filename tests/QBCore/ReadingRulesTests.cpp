// Reading rules: matching forms and matching, the rules' order, the file name
// of a receipt, applying a rule field by field, and the list of existing
// receipts a rule would change; failed fetches included.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Model/TaxLine.h"
#include "QBCore/Reader/ReadingRules.h"

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <string>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using ReadingRules::Field;
using ReadingRules::Fields;
using testsupport::succeeded;

// Decodes the bytes as UTF-8, so that the hex escapes in the constants below become the accented
// and full-width letters.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A null pointer becomes an absent value, while "" becomes a present, empty string. The tests need
// both, because an absent text and an empty one are separate inputs to the code under test.
std::optional<QString> optionalText(const char* utf8)
{
    if (!utf8)
        return std::nullopt;
    return q(utf8);
}

// A precomposed é, the same letter as e with a combining acute accent, and
// CAFE in full-width capitals.
constexpr const char* precomposedCafe = "Caf\xC3\xA9";
// Five UTF-16 units against the four of the precomposed spelling, so a plain QString comparison of
// the two is false. Tests that expect them to match therefore depend on normalization.
constexpr const char* decomposedCafe = "Cafe\xCC\x81";
constexpr const char* fullWidthCafe = "\xEF\xBC\xA3\xEF\xBC\xA1\xEF\xBC\xA6\xEF\xBC\xA5";

// The rule is not inserted into a context, which is enough for matches and firstMatchAmong, since
// both take their rules as arguments. It has no merchant name, category or book, so it is of use
// for matching but not for apply.
std::shared_ptr<ReadingRule> looseRule(const char* text,
                                       ReadingRule::Target target = ReadingRule::Target::text)
{
    auto made = ReadingRule::make(q(text), std::nullopt);
    made->setTarget(target);
    return made;
}

// ---------------------------------------------------------------------------
// Matching forms and matching, without a store

TEST(ReadingRulesMatchingForm, foldsAndCollapsesWhiteSpace)
{
    // The ends are trimmed and each inner run, here two blanks around a tab, shrinks to one blank.
    EXPECT_EQ(ReadingRules::matchingForm(q("  Shell \t  Station\n")), q("shell station"));
    EXPECT_EQ(ReadingRules::matchingForm(q(fullWidthCafe)), q("cafe"));
    EXPECT_EQ(ReadingRules::matchingForm(q(decomposedCafe)), ReadingRules::matchingForm(q(precomposedCafe)));
    // White space alone has the empty form; nothing at all has none.
    EXPECT_EQ(ReadingRules::matchingForm(q(" \t\n ")), QString());
    // EXPECT_FALSE tests the optional itself and not the string in it, so a present but empty form
    // would fail here.
    EXPECT_FALSE(ReadingRules::matchingForm(q("")));
    EXPECT_FALSE(ReadingRules::matchingForm(std::nullopt));
}

// One row of the matching table. A null text or fileName means that the receipt has none. The name
// becomes part of the test's name, so it must be unique in the table and hold only letters, digits
// and underscores.
struct MatchCase {
    const char* name;
    const char* ruleText;
    ReadingRule::Target target;
    const char* text;
    const char* fileName;
    bool matches;
};

class ReadingRulesMatches : public testing::TestWithParam<MatchCase> {};

// Each row is checked along two paths: matches receives forms that are already prepared, while
// firstMatchAmong receives the raw text and file name and has to prepare them itself. Both must
// give the same answer.
TEST_P(ReadingRulesMatches, testsThePatternOnTheTargetsForm)
{
    const MatchCase& c = GetParam();
    const auto rule = looseRule(c.ruleText, c.target);
    const std::optional<QString> text = optionalText(c.text);
    const std::optional<QString> fileName = optionalText(c.fileName);

    EXPECT_EQ(
        ReadingRules::matches(*rule, ReadingRules::matchingForm(text), ReadingRules::matchingForm(fileName)),
        c.matches);
    // Without a match the result is null, which differs from the rule, so the comparison is false
    // just as c.matches is.
    EXPECT_EQ(ReadingRules::firstMatchAmong(text, fileName, {rule}) == rule, c.matches);
}

using Target = ReadingRule::Target;
// A rule matches when its form occurs anywhere in the form of its target. For example "ACME
// Invoice-42.pdf" becomes "acme invoice-42.pdf", which contains "acme invoice". An empty pattern
// would be found in every string, so the rows emptyRule and whiteSpaceRule pin down that such a
// rule matches nothing. The last rows show that a rule does not fall back to the other source when
// its own target is absent or different.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingRulesMatches,
    testing::Values(
        MatchCase{"spacesAndCase", "  Shell   Station ", Target::text, "Fuel at SHELL station 24h", nullptr,
                  true},
        MatchCase{"lineBreakInText", "shell station", Target::text, "SHELL\r\n  Station", nullptr, true},
        MatchCase{"accentAgainstPlain", precomposedCafe, Target::text, "CAFE NERO", nullptr, true},
        MatchCase{"accentAgainstFullWidth", precomposedCafe, Target::text, fullWidthCafe, nullptr, true},
        MatchCase{"decomposedAgainstPrecomposed", decomposedCafe, Target::text, precomposedCafe, nullptr,
                  true},
        MatchCase{"precomposedAgainstDecomposed", precomposedCafe, Target::text, decomposedCafe, nullptr,
                  true},
        MatchCase{"noWordBoundaries", "shell", Target::text, "shellfish market", nullptr, true},
        MatchCase{"innerSpaceCounts", "shell station", Target::text, "shellstation", nullptr, false},
        MatchCase{"otherText", "shell", Target::text, "Esso", nullptr, false},
        MatchCase{"noText", "shell", Target::text, nullptr, "shell.pdf", false},
        MatchCase{"whiteSpaceRule", " \t ", Target::text, "anything at all", nullptr, false},
        MatchCase{"emptyRule", "", Target::text, "anything at all", nullptr, false},
        MatchCase{"fileName", "acme invoice", Target::fileName, nullptr, "ACME  Invoice-42.pdf", true},
        MatchCase{"fileNameRuleIgnoresText", "acme", Target::fileName, "ACME", "scan.pdf", false},
        MatchCase{"fileNameRuleWithoutFileName", "acme", Target::fileName, "ACME", nullptr, false}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// The disabled rule stands first and its text occurs in "Shell Station" too, so nothing but the
// flag can make the second rule win.
TEST(ReadingRulesMatching, aDisabledRuleNeverMatchesAndTheNextOneWins)
{
    const auto off = looseRule("shell");
    off->setIsEnabled(false);
    const auto on = looseRule("station");
    EXPECT_EQ(ReadingRules::firstMatchAmong(q("Shell Station"), {off, on}), on);
    // With just the disabled rule in the list, the search ends with null and does not fall back to
    // it.
    EXPECT_EQ(ReadingRules::firstMatchAmong(q("Shell"), {off}), nullptr);
}

// Both rules look for "acme" and byName stands first. It is passed over when no file name is
// given, and wins by its position as soon as one is.
TEST(ReadingRulesMatching, withoutAFileNameOnlyTextRulesCanMatch)
{
    const auto byName = looseRule("acme", Target::fileName);
    const auto byText = looseRule("acme");
    EXPECT_EQ(ReadingRules::firstMatchAmong(q("ACME"), {byName, byText}), byText);
    EXPECT_EQ(ReadingRules::firstMatchAmong(q("ACME"), q("acme.pdf"), {byName, byText}), byName);
}

// The raw values are separate bits, 1, 2 and 4, so a set of fields is their sum. The parameterized
// apply tests further down build their sets from such numbers with fromInt and depend on these
// values.
TEST(ReadingRulesFields, isAnOptionSetOverTheRawValues)
{
    EXPECT_EQ(Fields(Field::merchant).toInt(), 1);
    EXPECT_EQ(Fields(Field::category).toInt(), 2);
    EXPECT_EQ(Fields(Field::book).toInt(), 4);
    EXPECT_EQ(Fields(Field::all).toInt(), 7);
    EXPECT_EQ(Field::merchant | Field::category | Field::book, Fields(Field::all));
    // 7 without the bit 2 leaves 5, the merchant and the book.
    EXPECT_EQ(Fields(Field::all) & ~Fields(Field::category), Field::merchant | Field::book);
    EXPECT_EQ(Fields().toInt(), 0);
    EXPECT_EQ(Fields::fromInt(5), Field::merchant | Field::book);
}

// ---------------------------------------------------------------------------
// With a store

class ReadingRulesTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // The base SetUp has to run first, because container_ is checked and then used to build the
    // context. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    ModelContext& context() { return *context_; }

    // Inserts the rule without saving it, so a test must call save() before it reads through
    // another context. Rules that leave sortOrder and createdAt at 0 tie on both, so a test about
    // order passes them explicitly.
    std::shared_ptr<ReadingRule> rule(const char* text, const char* merchantName = nullptr,
                                      qint64 sortOrder = 0, double createdAt = 0)
    {
        auto made = ReadingRule::make(q(text), optionalText(merchantName));
        made->setSortOrder(sortOrder);
        made->setCreatedAt(Date(createdAt));
        context_->insert(made);
        return made;
    }

    // Null arguments leave the name or the text absent. The amount and the currency are fixed
    // because no assertion in these tests looks at them.
    std::shared_ptr<Receipt> receipt(const char* merchantName, const char* recognizedText = nullptr)
    {
        auto made = Receipt::make(testsupport::dec("10"), QStringLiteral("EUR"));
        made->setMerchantName(optionalText(merchantName));
        made->setRecognizedText(optionalText(recognizedText));
        context_->insert(made);
        return made;
    }

    // The link is set from the attachment's side. The receipt's attachments() then includes it
    // even before a save, which the test of tied attachments relies on.
    std::shared_ptr<ReceiptAttachment> attach(const std::shared_ptr<Receipt>& to, const char* fileName,
                                              qint64 sortOrder, double createdAt = 0)
    {
        auto made = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), optionalText(fileName));
        made->setSortOrder(sortOrder);
        made->setCreatedAt(Date(createdAt));
        context_->insert(made);
        made->setReceipt(to);
        return made;
    }

    // The tax line is what matters here, since it decides the business flag when a rule sets the
    // category. By default there is none.
    std::shared_ptr<ReceiptCategory> category(const char* name, std::optional<TaxLine> line = std::nullopt)
    {
        auto made = ReceiptCategory::make(q(name), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        made->setTaxLine(line);
        context_->insert(made);
        return made;
    }

    std::shared_ptr<Book> book(const char* name)
    {
        auto made = Book::make(q(name), std::nullopt);
        context_->insert(made);
        return made;
    }

    std::shared_ptr<Merchant> merchant(const char* name)
    {
        auto made = Merchant::make(q(name));
        context_->insert(made);
        return made;
    }

    // ASSERT_TRUE can stand only in a function that returns void, so the result is checked here
    // and not handed back. Call this before drop() or before opening a second context, as neither
    // would otherwise meet the new objects in the store.
    void save() { ASSERT_TRUE(succeeded(context_->save())); }

    // Makes every later fetch of the table's entity fail.
    void drop(const char* table)
    {
        // Works on a connection of its own, past the contexts. Callers save first, drop the table,
        // and then read through a new ModelContext, so that the fetch under test has to go to the
        // store.
        auto connection = container_->connect();
        ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
        // The table name is put into the statement as text, since SQL parameters stand for values
        // and not for identifiers.
        ASSERT_TRUE(succeeded((*connection)->execute(QStringLiteral("DROP TABLE %1;").arg(q(table)))));
    }

    // The receipt as "name|merchant link|category|book", "-" for none.
    static std::string fieldsOf(const Receipt& r)
    {
        // The name and the merchant link are read separately because they can disagree: a receipt
        // may be called "ACME" and be linked to "Acme Holdings", which gives "ACME|Acme
        // Holdings|-|-".
        const auto linked = r.merchant();
        const auto filed = r.category();
        const auto kept = r.book();
        return (r.merchantName().value_or(QStringLiteral("-")) + u'|' +
                (linked ? linked->name() : QStringLiteral("-")) + u'|' +
                (filed ? filed->name() : QStringLiteral("-")) + u'|' +
                (kept ? kept->name() : QStringLiteral("-")))
            .toStdString();
    }

    // The merchant names of the receipts, sorted, joined with "|".
    static std::string namesOf(const QList<std::shared_ptr<Receipt>>& receipts)
    {
        // Sorting makes the expected string independent of the order in which the receipts were
        // listed.
        QStringList names;
        for (const auto& r : receipts)
            names.append(r->merchantName().value_or(QStringLiteral("-")));
        names.sort();
        return names.join(u'|').toStdString();
    }

    // Ids identify a receipt across contexts, so receipts made in context_ can be compared with
    // those read through another one. A set also leaves the order of the list out of the
    // comparison.
    static QSet<QUuid> idsOf(const QList<std::shared_ptr<Receipt>>& receipts)
    {
        QSet<QUuid> ids;
        for (const auto& r : receipts)
            ids.insert(r->id());
        return ids;
    }

    // Built in SetUp and not in a constructor, because it needs container_ to exist.
    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// The rules and their order

using ReadingRulesOrder = ReadingRulesTest;

// The pairs of order and creation are (1, 100), (0, 300) and (0, 200). Sorted they read (0, 200),
// (0, 300), (1, 100), so the earliest creation loses to a lower sort order and decides only
// between the two rules of order 0.
TEST_F(ReadingRulesOrder, lowerSortOrderWinsThenEarlierCreation)
{
    // Given: all three match; the one created first has the highest order.
    rule("shell", "First made", 1, 100);
    rule("shell", "Made last", 0, 300);
    rule("shell", "Made second", 0, 200);
    save();

    // When: read back through a fresh context.
    ModelContext reading(*container_);
    auto all = ReadingRules::rules(reading);
    ASSERT_TRUE(all.ok());

    // Then
    QStringList order;
    for (const auto& each : *all)
        order.append(each->merchantName().value_or(QString()));
    EXPECT_EQ(order, QStringList({q("Made second"), q("Made last"), q("First made")}));
    // firstMatch fetches the rules itself, so this checks that it follows the same order as
    // rules().
    const auto first = ReadingRules::firstMatch(q("SHELL"), reading);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->merchantName(), q("Made second"));
}

// The disabled rule has the lower sort order and would win if the flag were ignored. It still
// counts towards the size of 2, so whoever calls rules() sees disabled rules and must look at the
// flag.
TEST_F(ReadingRulesOrder, disabledRulesAreListedButNeverMatch)
{
    auto off = rule("shell", "Off", 0);
    off->setIsEnabled(false);
    rule("shell", "On", 1);
    save();

    ModelContext reading(*container_);
    auto all = ReadingRules::rules(reading);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 2);
    const auto first = ReadingRules::firstMatch(q("Shell"), std::nullopt, reading);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->merchantName(), q("On"));
}

// The two functions treat the same failure differently. rules() hands back an error, while
// firstMatch returns null, which its caller cannot tell from a search that found nothing.
TEST_F(ReadingRulesOrder, aFailedFetchIsReportedByRulesAndMeansNoMatch)
{
    rule("shell", "Shell");
    save();
    drop("ZREADINGRULE");

    ModelContext reading(*container_);
    EXPECT_FALSE(ReadingRules::rules(reading).ok());
    EXPECT_EQ(ReadingRules::firstMatch(q("Shell"), q("shell.pdf"), reading), nullptr);
}

// ---------------------------------------------------------------------------
// A receipt's file name

using ReadingRulesFileName = ReadingRulesTest;

// In the first receipt a.pdf wins by order 0 against 1 although it was created later, at 50
// against 0. In the second the orders tie and creation at 10 beats 20. An attachment without a
// name gives the same absent result as no attachment.
TEST_F(ReadingRulesFileName, isTheFirstAttachmentsByOrderThenCreation)
{
    auto byOrder = receipt("By order");
    attach(byOrder, "b.pdf", 1, 0);
    attach(byOrder, "a.pdf", 0, 50);
    auto byCreation = receipt("By creation");
    attach(byCreation, "later.pdf", 0, 20);
    attach(byCreation, "earlier.pdf", 0, 10);
    auto unnamed = receipt("Unnamed");
    attach(unnamed, nullptr, 0);
    auto bare = receipt("Bare");
    save();

    ModelContext reading(*container_);
    auto read = [&](const std::shared_ptr<Receipt>& r) {
        // Looks the receipt up by its persistent id in the reading context, so its attachments are
        // those of the stored receipt and not the objects made above.
        return ReadingRules::firstFileName(*reading.model<Receipt>(r->persistentModelID()));
    };
    EXPECT_EQ(read(byOrder), q("a.pdf"));
    EXPECT_EQ(read(byCreation), q("earlier.pdf"));
    EXPECT_EQ(read(unnamed), std::nullopt);
    EXPECT_EQ(read(bare), std::nullopt);
}

// With equal order and equal creation there is no further tie-break, and the attachment that comes
// first in attachments() has to stay first.
TEST_F(ReadingRulesFileName, amongEqualAttachmentsTheListDecides)
{
    auto r = receipt("Tied");
    attach(r, "one.pdf", 0, 5);
    attach(r, "two.pdf", 0, 5);
    // The expected name is taken from the list and not written out, so the test does not assume
    // which of the two files the relationship puts first.
    const QString expected = r->attachments().constFirst()->originalFilename().value_or(QString());
    EXPECT_EQ(ReadingRules::firstFileName(*r), expected);
}

// ---------------------------------------------------------------------------
// Applying a rule

class ReadingRulesApply : public ReadingRulesTest {
protected:
    // The base SetUp must come first because category() and book() insert into the context it
    // creates. These objects are not saved yet, so a test that opens another context has to save
    // them.
    void SetUp() override
    {
        ReadingRulesTest::SetUp();
        meals_ = category("Meals", TaxLine::scheduleCMeals);
        travel_ = book("Travel");
        old_ = book("Old");
    }

    // A rule that sets the name "ACME", the category Meals and the book Travel.
    std::shared_ptr<ReadingRule> acmeRule()
    {
        // The blanks around the name are there on purpose: the tests expect "ACME", so they also
        // check that apply and wouldChange trim the rule's name.
        auto made = rule("acme", " ACME ");
        // A rule holds the id of a category or book and no link to it. The id therefore stays in
        // the rule when the object is deleted, a state that later tests set up.
        made->setCategoryID(meals_->id());
        made->setBookID(travel_->id());
        return made;
    }

    std::shared_ptr<ReceiptCategory> meals_;
    std::shared_ptr<Book> travel_;
    // A book the rule does not name, so that a move to Travel can be told from a book left alone.
    std::shared_ptr<Book> old_;
};

// raw is a sum of field bits, and expected is the receipt in the notation of fieldsOf.
struct FieldsCase {
    const char* name;
    int raw;
    const char* expected;
};

// The fixture is already a testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class ReadingRulesApplyFields : public ReadingRulesApply, public testing::WithParamInterface<FieldsCase> {};

// The starting state is "Shop|Shop|-|Old", which differs from the rule in every part. A field that
// is written without being chosen, or chosen without being written, therefore shows in the result.
TEST_P(ReadingRulesApplyFields, setsOnlyTheChosenFields)
{
    // Given: a receipt with another name, linked, without a category, in
    // another book.
    auto shop = merchant("Shop");
    auto r = receipt("Shop");
    r->setMerchant(shop);
    r->setBook(old_);
    const auto ruleToApply = acmeRule();

    ReadingRules::apply(*ruleToApply, r, Fields::fromInt(GetParam().raw), context());

    EXPECT_EQ(fieldsOf(*r), GetParam().expected);
}

// The merchant bit covers both the name and the link. For raw 5, which is 1 + 4, these become ACME
// and the book becomes Travel, while the category stays "-".
INSTANTIATE_TEST_SUITE_P(Cases, ReadingRulesApplyFields,
                         testing::Values(FieldsCase{"none", 0, "Shop|Shop|-|Old"},
                                         FieldsCase{"merchant", 1, "ACME|ACME|-|Old"},
                                         FieldsCase{"category", 2, "Shop|Shop|Meals|Old"},
                                         FieldsCase{"book", 4, "Shop|Shop|-|Travel"},
                                         FieldsCase{"merchantAndBook", 5, "ACME|ACME|-|Travel"},
                                         FieldsCase{"all", 7, "ACME|ACME|Meals|Travel"}),
                         [](const testing::TestParamInfo<FieldsCase>& info) {
                             return std::string(info.param.name);
                         });

// An equal name counts as nothing to do, so a link that somebody chose by hand survives although
// the merchant is called something else.
TEST_F(ReadingRulesApply, theSameNameKeepsTheReceiptsMerchantLink)
{
    // Given: a receipt named exactly as the trimmed rule name, linked to a
    // merchant of another name.
    auto elsewhere = merchant("Acme Holdings");
    auto r = receipt("ACME");
    r->setMerchant(elsewhere);

    ReadingRules::apply(*acmeRule(), r, Field::merchant, context());

    EXPECT_EQ(fieldsOf(*r), "ACME|Acme Holdings|-|-");
}

// Two comparisons of different strictness meet here. The receipt's name is compared with case, so
// "Acme" is replaced by "ACME". The merchant is then looked up without case, so the existing
// "Acme" is found and linked.
TEST_F(ReadingRulesApply, anotherNameIsRenamedAndLinkedAgain)
{
    // Given: "Acme" differs from "ACME" by case; a merchant with that name
    // (folded) exists, and the receipt is linked elsewhere.
    auto acme = merchant("Acme");
    auto shop = merchant("Shop");
    auto r = receipt("Acme");
    r->setMerchant(shop);

    ReadingRules::apply(*acmeRule(), r, Field::merchant, context());

    EXPECT_EQ(r->merchantName(), q("ACME"));
    EXPECT_EQ(r->merchant(), acme);
}

TEST_F(ReadingRulesApply, aNameNoMerchantHasMakesANewMerchant)
{
    auto r = receipt(nullptr);
    ReadingRules::apply(*acmeRule(), r, Field::merchant, context());
    // Saves the receipt together with the merchant that apply made, so both can be read back from
    // the store.
    save();

    ModelContext reading(*container_);
    auto stored = reading.model<Receipt>(r->persistentModelID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(fieldsOf(*stored), "ACME|ACME|-|-");
    // The store held no merchant before, so a count of 1 shows that apply made exactly one.
    auto merchants = reading.fetch<Merchant>(FetchDescriptor::of<Merchant>());
    ASSERT_TRUE(merchants.ok());
    EXPECT_EQ(merchants->size(), 1);
}

// The two spellings of the name differ in their code units but count as equal, so the receipt is
// neither renamed nor linked again. QString compares code units, so the check of the name would
// fail if apply had written the precomposed spelling.
TEST_F(ReadingRulesApply, canonicallyEquivalentNamesAreTheSameName)
{
    auto cafe = merchant("Somewhere else");
    auto r = receipt(decomposedCafe);
    r->setMerchant(cafe);
    auto ruleToApply = rule("cafe", precomposedCafe);

    EXPECT_FALSE(ReadingRules::wouldChange(*r, *ruleToApply));
    ReadingRules::apply(*ruleToApply, r, Field::all, context());

    EXPECT_EQ(r->merchantName(), q(decomposedCafe));
    EXPECT_EQ(r->merchant(), cafe);
}

// A name that is empty after trimming counts as not set. Otherwise a rule with a blank name would
// wipe the names of the receipts it is applied to.
TEST_F(ReadingRulesApply, blankMerchantNamesChangeNothing)
{
    auto r = receipt("Shop");
    for (const char* blank : {" \n ", ""}) {
        auto ruleToApply = rule("shop", blank);
        EXPECT_FALSE(ReadingRules::wouldChange(*r, *ruleToApply)) << blank;
        ReadingRules::apply(*ruleToApply, r, Field::all, context());
        EXPECT_EQ(fieldsOf(*r), "Shop|-|-|-") << blank;
    }
}

// Unlike an equal merchant name, an equal category is not skipped. Applying it again brings the
// business flag back in line with the category's tax line, here from false to true.
TEST_F(ReadingRulesApply, settingTheSameCategoryAlignsTheBusinessFlag)
{
    // Given: the receipt has the rule's business category, and the person
    // turned the business flag off by hand.
    auto r = receipt("ACME");
    r->setCategory(meals_);
    // Set after the category, so that the flag is off at the start whatever setCategory does to
    // it.
    r->setIsBusiness(false);

    ReadingRules::apply(*acmeRule(), r, Field::category, context());

    EXPECT_EQ(r->category(), meals_);
    EXPECT_TRUE(r->isBusiness());
}

// A medical line turns the flag off and a Schedule C line turns it on, while a category without a
// tax line leaves it alone.
TEST_F(ReadingRulesApply, theCategorysTaxLineDecidesTheBusinessFlag)
{
    struct Case {
        const char* category;
        std::optional<TaxLine> line;
        bool before;
        bool after;
    };
    // With a tax line the flag starts at the opposite of the expected value, so a missing update
    // shows. Without one both starting values are tried, as a single one could not tell
    // "unchanged" from "set to that value".
    for (const Case& c :
         {Case{"Doctor", TaxLine::medical, true, false},
          Case{"Office", TaxLine::scheduleCOffice, false, true}, Case{"Misc", std::nullopt, true, true},
          Case{"Misc too", std::nullopt, false, false}}) {
        auto filed = category(c.category, c.line);
        auto ruleToApply = rule("x");
        ruleToApply->setCategoryID(filed->id());
        auto r = receipt("Shop");
        r->setIsBusiness(c.before);

        ReadingRules::apply(*ruleToApply, r, Field::category, context());

        EXPECT_EQ(r->category(), filed) << c.category;
        EXPECT_EQ(r->isBusiness(), c.after) << c.category;
    }
}

// The rule still holds both ids but the lookups find nothing. Each such field is skipped and the
// receipt keeps what it had; it is not cleared, and the fields that can still be set are set.
TEST_F(ReadingRulesApply, aDeletedCategoryOrBookLeavesTheFieldAsItWas)
{
    // Given: the rule names a category and a book that were deleted since.
    auto gone = category("Gone");
    auto goneBook = book("Gone book");
    auto kept = category("Kept");
    auto ruleToApply = rule("acme", "ACME");
    ruleToApply->setCategoryID(gone->id());
    ruleToApply->setBookID(goneBook->id());
    auto r = receipt("Shop");
    r->setCategory(kept);
    r->setBook(old_);
    save();
    // Deleted only after the first save, so that the category and the book really were in the
    // store before the rule's ids lost their targets.
    context().deleteObject(gone);
    context().deleteObject(goneBook);
    save();

    ReadingRules::apply(*ruleToApply, r, Field::all, context());

    // Then: the name still changes.
    EXPECT_EQ(fieldsOf(*r), "ACME|ACME|Kept|Old");
}

// The name is set even though no merchant can be looked up. The old link to "Shop" is removed,
// since it would no longer fit the name, and the category and the book, whose tables still exist,
// are set as usual.
TEST_F(ReadingRulesApply, aFailedMerchantLookupKeepsTheNameUnlinkedAndGoesOn)
{
    auto shop = merchant("Shop");
    auto r = receipt("Shop");
    r->setMerchant(shop);
    const auto ruleToApply = acmeRule();
    save();
    drop("ZMERCHANT");

    // A new context holds none of the merchants that context_ has, so the lookup has to reach the
    // dropped table.
    ModelContext editing(*container_);
    auto stored = editing.model<Receipt>(r->persistentModelID());
    auto storedRule = editing.model<ReadingRule>(ruleToApply->persistentModelID());
    ASSERT_TRUE(stored && storedRule);

    ReadingRules::apply(*storedRule, stored, Field::all, editing);

    EXPECT_EQ(stored->merchantName(), q("ACME"));
    EXPECT_FALSE(stored->merchant());
    ASSERT_TRUE(stored->category());
    // Compared by id, because meals_ belongs to the other context.
    EXPECT_EQ(stored->category()->id(), meals_->id());
    ASSERT_TRUE(stored->book());
    EXPECT_EQ(stored->book()->id(), travel_->id());
}

// apply does not ask whether the rule is enabled or whether it matches. That choice lies with the
// caller, who must test it before if it matters.
TEST_F(ReadingRulesApply, ignoresWhetherTheRuleIsEnabledAndWhatItLooksFor)
{
    auto ruleToApply = acmeRule();
    ruleToApply->setIsEnabled(false);
    ruleToApply->setText(QString());
    auto r = receipt("Shop", "nothing like it");

    ReadingRules::apply(*ruleToApply, r, Field::all, context());

    EXPECT_EQ(fieldsOf(*r), "ACME|ACME|Meals|Travel");
}

// ---------------------------------------------------------------------------
// Whether a rule would change a receipt

TEST_F(ReadingRulesApply, wouldChangeComparesEachFieldTheRuleSets)
{
    // A category the rule does not name, for the row where the receipt is filed under something
    // else.
    auto other = category("Other");
    struct Case {
        const char* name;
        const char* merchantName;
        std::shared_ptr<ReceiptCategory> category;
        std::shared_ptr<Book> book;
        bool changes;
    };
    // The first row equals what the rule sets, and each other row departs from it in one field,
    // either by another value or by none. One difference is enough for true, and "Acme" against
    // "ACME" counts as one.
    const Case cases[] = {
        {"allTheSame", "ACME", meals_, travel_, false}, {"nameByCase", "Acme", meals_, travel_, true},
        {"noName", nullptr, meals_, travel_, true},     {"otherCategory", "ACME", other, travel_, true},
        {"noCategory", "ACME", nullptr, travel_, true}, {"otherBook", "ACME", meals_, old_, true},
        {"noBook", "ACME", meals_, nullptr, true},
    };
    const auto ruleToApply = acmeRule();
    for (const Case& c : cases) {
        auto r = receipt(c.merchantName);
        r->setCategory(c.category);
        r->setBook(c.book);
        EXPECT_EQ(ReadingRules::wouldChange(*r, *ruleToApply), c.changes) << c.name;
    }

    // A rule that sets nothing changes nothing.
    auto empty = rule("acme");
    // Even a receipt without a name, category or book has nothing to gain from a rule that sets
    // none of them.
    EXPECT_FALSE(ReadingRules::wouldChange(*receipt(nullptr), *empty));
}

// ---------------------------------------------------------------------------
// Existing receipts a rule would change

using ReadingRulesExisting = ReadingRulesApply;

TEST_F(ReadingRulesExisting, listsLiveMatchingReceiptsThatWouldChange)
{
    // Given
    auto ruleToApply = acmeRule();
    // Its form is "acme store". The text of the first receipt has a line break between the words,
    // and still matches because it is folded in the same way.
    ruleToApply->setText(q("  Acme   Store "));
    auto needsAll = receipt("Needs all", "Thanks for shopping at ACME\nSTORE");
    auto done = receipt("ACME", "acme store");
    done->setCategory(meals_);
    done->setBook(travel_);
    auto deleted = receipt("Deleted", "ACME STORE");
    // The text matches and the name would change, so the deletion date alone keeps this receipt
    // off the list.
    deleted->setDeletedAt(Date(1000));
    receipt("Elsewhere", "Other Store");
    receipt("No text");
    auto onlyFile = receipt("Only file");
    // The file name would match, but the rule targets the text, and this receipt has none.
    attach(onlyFile, "acme store.pdf", 0);
    // Has the name and the category already; the missing book is enough to have it listed.
    auto needsBook = receipt("ACME", "acme store #12");
    needsBook->setCategory(meals_);
    save();

    // When
    ModelContext reading(*container_);
    auto storedRule = reading.model<ReadingRule>(ruleToApply->persistentModelID());
    ASSERT_TRUE(storedRule);
    auto listed = ReadingRules::matchingReceipts(*storedRule, reading);

    // Then
    const QSet<QUuid> expected{needsAll->id(), needsBook->id()};
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(idsOf(*listed), expected);

    // A disabled rule lists the same receipts.
    storedRule->setIsEnabled(false);
    // The flag is changed on the object that is passed in, so no save is needed. Listing ignores
    // it, whereas firstMatch skips disabled rules.
    auto listedWhenOff = ReadingRules::matchingReceipts(*storedRule, reading);
    ASSERT_TRUE(listedWhenOff.ok());
    EXPECT_EQ(idsOf(*listedWhenOff), expected);
}

// Just one attachment counts, the one that firstFileName would choose. "First" has the invoice at
// order 0 and is listed. "Second" has it at order 1 behind cover.pdf and is not, and "Bare"
// matches only in its text, which this rule does not read.
TEST_F(ReadingRulesExisting, aFileNameRuleLooksAtTheFirstAttachment)
{
    auto ruleToApply = acmeRule();
    ruleToApply->setText(q("ACME invoice"));
    ruleToApply->setTarget(ReadingRule::Target::fileName);
    auto first = receipt("First", "no text match");
    attach(first, "scan.pdf", 1);
    attach(first, "acme  INVOICE 7.pdf", 0);
    auto second = receipt("Second");
    attach(second, "acme invoice 8.pdf", 1);
    attach(second, "cover.pdf", 0);
    receipt("Bare", "acme invoice");
    auto deleted = receipt("Deleted");
    attach(deleted, "acme invoice 9.pdf", 0);
    deleted->setDeletedAt(Date(5));
    save();

    ModelContext reading(*container_);
    auto storedRule = reading.model<ReadingRule>(ruleToApply->persistentModelID());
    ASSERT_TRUE(storedRule);
    auto listed = ReadingRules::matchingReceipts(*storedRule, reading);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(namesOf(*listed), "First");
}

// The rule's category id equals neither receipt's category, so both count as receipts that would
// change. Applying the rule cannot find the category and leaves them as they were, which is why
// they are listed again afterwards.
TEST_F(ReadingRulesExisting, aDeletedCategoryKeepsReceiptsListedAndUnchanged)
{
    // Given: the rule's category is gone; one receipt has another category,
    // one none; both already have the rule's name and book.
    auto gone = category("Gone");
    auto other = category("Other");
    auto ruleToApply = rule("acme", "ACME");
    ruleToApply->setCategoryID(gone->id());
    auto filed = receipt("ACME", "acme");
    filed->setCategory(other);
    receipt("ACME", "ACME");
    save();
    context().deleteObject(gone);
    save();

    // When: listed, then applied as the settings pane does.
    auto listed = ReadingRules::matchingReceipts(*ruleToApply, context());
    ASSERT_TRUE(listed.ok());
    // Name and book give no reason to list these receipts, so both are here because of the
    // category alone.
    ASSERT_EQ(listed->size(), 2);
    for (const auto& r : *listed)
        ReadingRules::apply(*ruleToApply, r, Field::all, context());
    save();

    // Then: still listed, category unchanged.
    ModelContext reading(*container_);
    auto again = ReadingRules::matchingReceipts(*reading.model<ReadingRule>(ruleToApply->persistentModelID()),
                                                reading);
    ASSERT_TRUE(again.ok());
    QStringList categories;
    for (const auto& r : *again)
        categories.append(r->category() ? r->category()->name() : QStringLiteral("-"));
    categories.sort();
    EXPECT_EQ(categories, QStringList({QStringLiteral("-"), QStringLiteral("Other")}));
}

// The form of the rule's text is empty, and an empty pattern gives an empty list before the store
// is asked. The receipt holds the very same white space, so a literal comparison would have found
// it.
TEST_F(ReadingRulesExisting, aRuleOfWhiteSpaceListsNothingEvenWhenTheStoreFails)
{
    auto blank = rule("  \t ", "ACME");
    receipt("Shop", "  \t ");
    save();
    drop("ZRECEIPT");

    ModelContext reading(*container_);
    auto storedBlank = reading.model<ReadingRule>(blank->persistentModelID());
    ASSERT_TRUE(storedBlank);
    // Nothing is fetched for an empty pattern, so the missing table is not met.
    auto listed = ReadingRules::matchingReceipts(*storedBlank, reading);
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->isEmpty());

    // The counterpart: with a real pattern the same rule and context do reach the missing table.
    // The failure is reported, and not turned into an empty list.
    storedBlank->setText(q("shop"));
    EXPECT_FALSE(ReadingRules::matchingReceipts(*storedBlank, reading).ok());
}

} // namespace
} // namespace qb::core
