// Linking receipts to remembered merchants, learning merchants' defaults,
// renaming and merging merchants.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Reader/MerchantAutofill.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <optional>
#include <string>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::dec;

// Decodes as UTF-8, so literals with accents such as "acmé" and "CAFÉ LUMIÈRE" arrive as the
// letters the name matching is tested on.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Null gives no value at all, while "" gives a present but empty text. Tests below depend on the
// difference: an empty tax ID is kept as it is, a missing one gets filled.
std::optional<QString> optionalText(const char* utf8)
{
    if (!utf8)
        return std::nullopt;
    return text(utf8);
}

// Joining a list lets one comparison check its content, order and inner spaces together. An empty
// list gives "", so comparing with "" means that nothing is there.
std::string joined(const QStringList& names)
{
    return names.join(u'|').toStdString();
}

// Shared base of the store tests. Objects are made and edited in one long-lived context, and what
// really reached the store is checked through further contexts opened on the same container.
// Nothing the helpers insert is written until save() runs, so a test has to save before it reads
// through another context.
class MerchantLinksTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the container is checked and dereferenced right after
        // it, and the context is built on it.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    ModelContext& context() { return *context_; }

    // The merchant is inserted but not saved. A null tax ID leaves it without one, whereas ""
    // stores an empty text.
    std::shared_ptr<Merchant> merchant(const char* name, const char* taxID = nullptr)
    {
        auto made = Merchant::make(text(name));
        made->setTaxID(optionalText(taxID));
        context_->insert(made);
        return made;
    }

    std::shared_ptr<ReceiptCategory> category(const char* name)
    {
        auto made = ReceiptCategory::make(text(name), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        context_->insert(made);
        return made;
    }

    // Sets the merchant's name and tax ID as texts and leaves the link itself empty, so a test
    // that needs a linked receipt calls setMerchant afterwards. The amount and currency are
    // fillers that make a complete receipt.
    std::shared_ptr<Receipt> receipt(const char* merchantName, const char* taxID = nullptr)
    {
        auto made = Receipt::make(dec("10"), QStringLiteral("EUR"));
        made->setMerchantName(optionalText(merchantName));
        made->setMerchantTaxID(optionalText(taxID));
        context_->insert(made);
        return made;
    }

    // ASSERT_TRUE returns from this helper and not from its caller, so after a failed save the
    // test is marked as failed but its next lines still run.
    void save() { ASSERT_TRUE(testsupport::succeeded(context_->save())); }

    // The names of the merchants in a fresh context, in store order.
    std::string storedMerchants()
    {
        // A new context sees what was saved, not the pending edits of context_, which makes this a
        // check of the store itself. The fetch asks for no sorting, and callers compare with the
        // names in the order they were inserted.
        ModelContext reading(*container_);
        auto merchants = reading.fetch<Merchant>(FetchDescriptor::of<Merchant>());
        EXPECT_TRUE(merchants.ok());
        QStringList names;
        if (merchants.ok()) {
            for (const auto& merchant : *merchants)
                names.append(merchant->name());
        }
        return joined(names);
    }

    // The name of the merchant a receipt is linked to, "-" when unlinked.
    static std::string linkOf(const std::shared_ptr<Receipt>& receipt)
    {
        const auto merchant = receipt->merchant();
        return merchant ? merchant->name().toStdString() : "-";
    }

    // Makes every later fetch of merchants fail.
    void dropMerchants()
    {
        // The table is dropped over a separate connection, behind the back of the open contexts.
        // The receipts' table stays, so a test can still load a receipt and then see the merchant
        // lookup alone fail. Objects needed later must be saved before this call.
        auto connection = container_->connect();
        ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
        ASSERT_TRUE(testsupport::succeeded((*connection)->execute(QStringLiteral("DROP TABLE ZMERCHANT;"))));
    }

    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// Finding or creating a receipt's merchant

using MerchantLinksFind = MerchantLinksTest;

// The new merchant gets the trimmed name, "Acme Store" from "  Acme Store \n", together with the
// receipt's tax ID, and the receipt is linked to it in the same call.
TEST_F(MerchantLinksFind, createsAMerchantForANewName)
{
    auto r = receipt("  Acme Store \n", "EL123");
    auto found = LibraryActions::findOrCreateMerchant(r, context());
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(*found);
    EXPECT_EQ(r->merchant(), *found);
    EXPECT_EQ((*found)->taxID(), text("EL123"));
    save();
    EXPECT_EQ(storedMerchants(), "Acme Store");
    // The receipt's own texts are left as they were.
    EXPECT_EQ(r->merchantName(), text("  Acme Store \n"));
}

// Matching by name ignores case, so "acme" finds "ACME". The second receipt has a name no merchant
// bears, yet its tax ID "555" finds the merchant holding "EL-555". The final list shows that
// neither lookup made a new merchant.
TEST_F(MerchantLinksFind, takesTheMerchantTheNameOrTaxIDMatches)
{
    auto acme = merchant("ACME");
    auto fuel = merchant("Fuel Co", "EL-555");
    auto byName = receipt("acme");
    auto byTaxID = receipt("Somebody Else", "555");
    EXPECT_EQ(*LibraryActions::findOrCreateMerchant(byName, context()), acme);
    EXPECT_EQ(*LibraryActions::findOrCreateMerchant(byTaxID, context()), fuel);
    EXPECT_EQ(linkOf(byName), "ACME");
    EXPECT_EQ(linkOf(byTaxID), "Fuel Co");
    save();
    EXPECT_EQ(storedMerchants(), "ACME|Fuel Co");
}

// An existing link is decisive: the receipt reads "Bolt" and a merchant Bolt exists, but the
// linked Acme is returned and the link stays.
TEST_F(MerchantLinksFind, keepsTheLinkedMerchantWhateverTheName)
{
    auto acme = merchant("Acme");
    merchant("Bolt");
    auto r = receipt("Bolt");
    r->setMerchant(acme);
    EXPECT_EQ(*LibraryActions::findOrCreateMerchant(r, context()), acme);
    EXPECT_EQ(linkOf(r), "Acme");
}

TEST_F(MerchantLinksFind, aBlankNameGivesNoMerchantAndKeepsTheLink)
{
    auto acme = merchant("Acme");
    // The cast gives all three list elements the type const char*. A bare nullptr has a type of
    // its own, and the element type of the list could not be deduced.
    for (const char* blank : {static_cast<const char*>(nullptr), "", " \t\n"}) {
        auto r = receipt(blank);
        r->setMerchant(acme);
        auto found = LibraryActions::findOrCreateMerchant(r, context());
        ASSERT_TRUE(found.ok());
        // A blank name is no error: the result is ok and holds an empty pointer, so callers must
        // test both the result and the pointer.
        EXPECT_FALSE(*found);
        EXPECT_EQ(r->merchant(), acme);

        // Relinking drops the link and finds nothing to link to.
        EXPECT_FALSE(LibraryActions::relinkMerchant(r, context()));
        EXPECT_FALSE(r->merchant());
    }
    // Three blank receipts were looked up and relinked by now, and Acme is still alone in the
    // store, so no merchant was made for a blank name.
    save();
    EXPECT_EQ(storedMerchants(), "Acme");
}

// The tax ID is also filled in when the receipt is already linked. Of the three merchants just the
// one with no value takes "EL-999"; the empty text and "111" are both kept. The receipt's own tax
// ID is not changed by the exchange.
TEST_F(MerchantLinksFind, aMerchantWithoutATaxIDTakesTheReceipts)
{
    auto none = merchant("None");
    auto empty = merchant("Empty", "");
    auto own = merchant("Own", "111");
    for (const auto& m : {none, empty, own}) {
        auto r = receipt("x", "EL-999");
        r->setMerchant(m);
        ASSERT_TRUE(LibraryActions::findOrCreateMerchant(r, context()).ok());
        EXPECT_EQ(r->merchantTaxID(), text("EL-999"));
    }
    EXPECT_EQ(none->taxID(), text("EL-999"));
    EXPECT_EQ(empty->taxID(), text("")); // an empty text counts as a tax ID
    EXPECT_EQ(own->taxID(), text("111"));
}

// Relinking has to drop the old link before it looks up the name. With the link still in place the
// lookup would answer Acme, whatever the receipt reads.
TEST_F(MerchantLinksFind, relinkingFollowsANewName)
{
    auto acme = merchant("Acme");
    auto bolt = merchant("Bolt");
    auto r = receipt("Bolt");
    r->setMerchant(acme);
    EXPECT_EQ(LibraryActions::relinkMerchant(r, context()), bolt);
    EXPECT_EQ(linkOf(r), "Bolt");
}

TEST_F(MerchantLinksFind, aFailedLookupChangesNothing)
{
    auto r = receipt("Acme");
    save();
    dropMerchants();

    // Opened after the table is gone, so it holds no merchants from earlier. The receipt was saved
    // before and can be loaded here by its persistent ID.
    ModelContext editing(*container_);
    auto stored = editing.model<Receipt>(r->persistentModelID());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(LibraryActions::findOrCreateMerchant(stored, editing).ok());
    EXPECT_FALSE(LibraryActions::linkMerchant(stored, editing).ok());
    // Relinking returns a plain pointer, so a failed lookup looks the same as finding nobody. The
    // two calls above report the failure in their result.
    EXPECT_FALSE(LibraryActions::relinkMerchant(stored, editing));
    EXPECT_FALSE(stored->merchant());
    // A failed lookup must leave the context without pending edits, or a later save would write a
    // half-done link.
    EXPECT_FALSE(editing.hasChanges());
}

// ---------------------------------------------------------------------------
// Learning a merchant's defaults from a receipt

class MerchantLinksLearn : public MerchantLinksTest {
protected:
    void SetUp() override
    {
        // The base set-up creates context_, into which category() inserts, so it has to run before
        // the two categories are made. They stay unsaved until a test saves.
        MerchantLinksTest::SetUp();
        food_ = category("Food");
        travel_ = category("Travel");
    }

    // Links the receipt to the merchant directly. Since the link outranks the name, the text
    // "Anything" plays no part in which merchant learns.
    std::shared_ptr<Receipt> receiptOf(const std::shared_ptr<Merchant>& m,
                                       const std::shared_ptr<ReceiptCategory>& category, bool business,
                                       std::optional<foundation::Decimal> rate)
    {
        auto r = receipt("Anything");
        r->setMerchant(m);
        r->setCategory(category);
        r->setIsBusiness(business);
        r->setTaxRate(rate);
        return r;
    }

    std::shared_ptr<ReceiptCategory> food_, travel_;
};

// Linking alone does not give a merchant its first category. The new Acme has no default category,
// so the receipt's Food and its business flag are passed over, and the flag stays unset rather
// than false. The rate of 13 is taken all the same.
TEST_F(MerchantLinksLearn, aNewMerchantLearnsOnlyTheTaxRate)
{
    auto r = receipt("Acme");
    r->setCategory(food_);
    r->setIsBusiness(true);
    r->setTaxRate(dec("13"));

    auto linked = LibraryActions::linkMerchant(r, context());
    ASSERT_TRUE(linked.ok());
    ASSERT_TRUE(*linked);
    EXPECT_EQ(r->merchant(), *linked);
    EXPECT_FALSE((*linked)->defaultCategory());
    EXPECT_EQ((*linked)->defaultIsBusiness(), std::nullopt);
    EXPECT_EQ((*linked)->defaultTaxRate(), dec("13"));
}

// Once a merchant has a default category and is neither pinned nor recurring, its defaults follow
// the latest receipt: Food, false and 24 become Travel, true and 13.
TEST_F(MerchantLinksLearn, aMerchantWithACategoryFollowsTheReceipt)
{
    auto acme = merchant("Acme");
    acme->setDefaultCategory(food_);
    acme->setDefaultIsBusiness(false);
    acme->setDefaultTaxRate(dec("24"));

    ASSERT_TRUE(LibraryActions::linkMerchant(receiptOf(acme, travel_, true, dec("13")), context()).ok());
    EXPECT_EQ(acme->defaultCategory(), travel_);
    EXPECT_EQ(acme->defaultIsBusiness(), true);
    EXPECT_EQ(acme->defaultTaxRate(), dec("13"));

    // A receipt without category or rate keeps those; the flag always follows.
    ASSERT_TRUE(LibraryActions::linkMerchant(receiptOf(acme, nullptr, false, std::nullopt), context()).ok());
    EXPECT_EQ(acme->defaultCategory(), travel_);
    EXPECT_EQ(acme->defaultIsBusiness(), false);
    EXPECT_EQ(acme->defaultTaxRate(), dec("13"));
}

// Pinned and recurring merchants are treated alike: a default already set stays, and an empty one
// is taken from the receipt. Unlike an ordinary new merchant, Gaps does get its first category and
// flag through plain linking.
TEST_F(MerchantLinksLearn, aPinnedOrRecurringMerchantOnlyFillsGaps)
{
    for (const bool pinned : {true, false}) {
        // Names the pass in failure messages, as both passes run the same checks.
        SCOPED_TRACE(pinned ? "pinned" : "recurring");
        // The second pass adds another Kept and another Gaps to the same context. Their equal
        // names do no harm, because receiptOf links by object.
        auto kept = merchant("Kept");
        auto gaps = merchant("Gaps");
        for (const auto& m : {kept, gaps}) {
            if (pinned)
                m->setIsPinned(true);
            else
                m->setRepeatMonths(1);
        }
        kept->setDefaultCategory(food_);
        kept->setDefaultIsBusiness(false);
        kept->setDefaultTaxRate(dec("24"));

        ASSERT_TRUE(LibraryActions::linkMerchant(receiptOf(kept, travel_, true, dec("13")), context()).ok());
        ASSERT_TRUE(LibraryActions::linkMerchant(receiptOf(gaps, travel_, true, dec("13")), context()).ok());

        EXPECT_EQ(kept->defaultCategory(), food_);
        EXPECT_EQ(kept->defaultIsBusiness(), false);
        EXPECT_EQ(kept->defaultTaxRate(), dec("24"));
        EXPECT_EQ(gaps->defaultCategory(), travel_);
        EXPECT_EQ(gaps->defaultIsBusiness(), true);
        EXPECT_EQ(gaps->defaultTaxRate(), dec("13"));
    }
}

// The category on the receipt does not matter here. Without a name there is nothing to link, which
// is reported as an ok result with an empty pointer, and the store stays without merchants.
TEST_F(MerchantLinksLearn, linkingWithoutANameDoesNothing)
{
    auto r = receipt("  ");
    r->setCategory(food_);
    auto linked = LibraryActions::linkMerchant(r, context());
    ASSERT_TRUE(linked.ok());
    EXPECT_FALSE(*linked);
    save();
    EXPECT_EQ(storedMerchants(), "");
}

// The missing category stops the call before anything is linked or created, although the receipt
// has a usable name and a tax rate.
TEST_F(MerchantLinksLearn, rememberingDefaultsNeedsACategory)
{
    auto r = receipt("Acme");
    r->setTaxRate(dec("13"));
    auto remembered = LibraryActions::rememberMerchantDefaults(r, context());
    ASSERT_TRUE(remembered.ok());
    EXPECT_FALSE(*remembered);
    EXPECT_FALSE(r->merchant());
    save();
    EXPECT_EQ(storedMerchants(), "");
}

// Remembering is stronger than linking for category and flag: it replaces Food by Travel even
// though Acme is pinned. For the rate it is weaker and just fills a gap, so 24 stays against the
// receipt's 13.
TEST_F(MerchantLinksLearn, rememberingDefaultsSetsCategoryAndFlagButKeepsARate)
{
    auto acme = merchant("Acme");
    acme->setIsPinned(true);
    acme->setDefaultCategory(food_);
    acme->setDefaultTaxRate(dec("24"));
    auto r = receipt("acme");
    r->setCategory(travel_);
    r->setIsBusiness(true);
    r->setTaxRate(dec("13"));

    EXPECT_EQ(*LibraryActions::rememberMerchantDefaults(r, context()), acme);
    EXPECT_EQ(acme->defaultCategory(), travel_);
    EXPECT_EQ(acme->defaultIsBusiness(), true);
    EXPECT_EQ(acme->defaultTaxRate(), dec("24"));

    // A new merchant takes the receipt's rate as its first.
    auto other = receipt("Bolt");
    other->setCategory(food_);
    other->setTaxRate(dec("6"));
    auto bolt = LibraryActions::rememberMerchantDefaults(other, context());
    ASSERT_TRUE(bolt.ok() && *bolt);
    EXPECT_EQ((*bolt)->defaultCategory(), food_);
    // The receipt's flag was not touched, and it is remembered as a definite false, not left
    // unset.
    EXPECT_EQ((*bolt)->defaultIsBusiness(), false);
    EXPECT_EQ((*bolt)->defaultTaxRate(), dec("6"));
}

// The offer needs a category and a name on the receipt, and a merchant that is unknown or has no
// default category yet. A linked merchant is asked before the name is looked at.
TEST_F(MerchantLinksLearn, theFirstCategoryIsOfferedOnlyForAMerchantWithoutOne)
{
    auto withFood = merchant("With Food");
    withFood->setDefaultCategory(food_);
    merchant("Without");

    struct Case {
        const char* name;
        std::shared_ptr<ReceiptCategory> category;
        std::shared_ptr<Merchant> linked;
        bool expected;
    };
    const Case cases[] = {
        {"With Food", nullptr, nullptr, false}, // no category set
        {"  ", food_, nullptr, false},          // no name
        {"Nobody Known", food_, nullptr, true}, // no merchant yet
        {"without", food_, nullptr, true},      // a merchant without a default
        {"WITH FOOD", food_, nullptr, false},   // the same default
        {"With Food", travel_, nullptr, false}, // another default
        {"Without", travel_, withFood, false},  // the link decides, not the name
    };
    for (const Case& c : cases) {
        auto r = receipt(c.name);
        r->setCategory(c.category);
        r->setMerchant(c.linked);
        EXPECT_EQ(LibraryActions::isFirstCategoryForMerchant(r, context()), c.expected) << c.name;
        // Asking must be free of side effects: the link is the same as before, and the list after
        // the loop shows that "Nobody Known" was not created as a merchant.
        EXPECT_EQ(r->merchant(), c.linked) << c.name;
    }
    save();
    EXPECT_EQ(storedMerchants(), "With Food|Without");
}

TEST_F(MerchantLinksLearn, aFailedLookupOffersTheFirstCategory)
{
    auto r = receipt("With Food");
    r->setCategory(food_);
    save();
    dropMerchants();

    ModelContext editing(*container_);
    auto stored = editing.model<Receipt>(r->persistentModelID());
    ASSERT_TRUE(stored);
    // The answer is a plain bool and cannot carry an error, so a failed lookup is treated like an
    // unknown merchant and the offer is made. Remembering, which would have to write, reports the
    // failure instead.
    EXPECT_TRUE(LibraryActions::isFirstCategoryForMerchant(stored, editing));
    EXPECT_FALSE(LibraryActions::rememberMerchantDefaults(stored, editing).ok());
    EXPECT_FALSE(editing.hasChanges());
}

// ---------------------------------------------------------------------------
// Other names and lookups by name

TEST(MerchantLinksOtherNames, areAddedOnceByKeyAsGiven)
{
    // This merchant belongs to no context, as adding a name works on the object alone.
    auto acme = Merchant::make(text("Acme"));
    // Blank names and the lone combining accent are skipped, and "ACME" and " acmé\n" share the
    // key of the merchant's own name. " Acme Inc " is added with its spaces, after which "ACME
    // INC" has a key already present. The last name added keeps its no-break space.
    const char* offered[] = {"  ",    "", "ACME", " acmé\n", " Acme Inc ", "ACME INC", "Acme\u00A0Store",
                             "\u0301"};
    for (const char* name : offered)
        LibraryActions::addOtherName(text(name), *acme);
    EXPECT_EQ(joined(acme->otherNames()), " Acme Inc |Acme\u00A0Store");
}

using MerchantLinksLookup = MerchantLinksTest;

TEST_F(MerchantLinksLookup, existingMerchantIsTheFirstOfThatNameButTheExcludedOne)
{
    auto first = merchant("Acme");
    auto second = merchant("ACMÉ");
    auto other = merchant("Bolt");
    other->setOtherNames({text("Acme Corp")});
    save();

    ModelContext reading(*container_);
    // Gives the name found, or "none". A failed fetch also ends as "none", but is marked as a
    // failure first.
    const auto name = [&](const char* n, const std::shared_ptr<Merchant>& excluding) -> std::string {
        auto found = LibraryActions::existingMerchant(text(n), excluding, reading);
        EXPECT_TRUE(found.ok());
        return found.ok() && *found ? (*found)->name().toStdString() : "none";
    };
    EXPECT_EQ(name(" acme ", nullptr), "Acme");
    // Exclusion goes by object and not by name or ID, so the excluded merchant has to be the
    // instance that belongs to the reading context. With it left out, the next merchant of the
    // same key, "ACMÉ", is the answer.
    const auto firstHere = reading.model<Merchant>(first->persistentModelID());
    EXPECT_EQ(name("acme", firstHere), "ACMÉ");
    // Other names are not consulted, and an object of another context is not excluded.
    EXPECT_EQ(name("Acme Corp", nullptr), "none");
    EXPECT_EQ(name("acme", first), "Acme");

    dropMerchants();
    ModelContext failing(*container_);
    EXPECT_FALSE(LibraryActions::existingMerchant(text("Acme"), nullptr, failing).ok());
}

// A receipt matches by its link or, when unlinked, by the whole folded name or one of the other
// names. So the deleted receipt counts, while "Acme" linked to Bolt and the longer "Acme Store" do
// not.
TEST_F(MerchantLinksLookup, receiptsMatchingAMerchantAreItsOwnAndUnlinkedOnesOfItsNames)
{
    auto acme = merchant("Acme");
    // The blank other name is there on purpose: it must not pull in the receipts whose name is
    // empty or missing.
    acme->setOtherNames({text("Acme Corp"), text("  ")});
    auto bolt = merchant("Bolt");
    auto linked = receipt("Anything");
    linked->setMerchant(acme);
    auto byName = receipt(" ACMÉ ");
    auto byOtherName = receipt("acme corp");
    auto deleted = receipt("Acme");
    deleted->setDeletedAt(Date::now());
    auto elsewhere = receipt("Acme");
    elsewhere->setMerchant(bolt);
    auto unrelated = receipt("Acme Store");
    auto blank = receipt("");
    auto nameless = receipt(nullptr);
    // IDs are compared because the same receipt is a different object in each context. The order
    // expected is the order of insertion.
    const QList<QUuid> expected{linked->id(), byName->id(), byOtherName->id(), deleted->id()};
    const auto matchingIDs = [](ModelContext& context, const std::shared_ptr<Merchant>& m) {
        auto matching = LibraryActions::receiptsMatchingMerchant(m, context);
        EXPECT_TRUE(matching.ok());
        QList<QUuid> ids;
        if (matching.ok()) {
            for (const auto& r : *matching)
                ids.append(r->id());
        }
        return ids;
    };

    // Before and after saving,
    EXPECT_EQ(matchingIDs(context(), acme), expected);
    // The first check ran on objects that were still unsaved; this save lets the second one run
    // the same matching on stored receipts in a new context.
    save();
    ModelContext reading(*container_);
    EXPECT_EQ(matchingIDs(reading, reading.model<Merchant>(acme->persistentModelID())), expected);
    // and nothing was linked.
    EXPECT_FALSE(reading.hasChanges());
}

// ---------------------------------------------------------------------------
// Renaming and merging

class MerchantLinksMerge : public MerchantLinksTest {
protected:
    // Renames through a fresh context and saves, as the merchants manager
    // does; gives the survivor's name and the count moved.
    std::string rename(const std::shared_ptr<Merchant>& m, const char* newName)
    {
        // The new context loads the merchant from the store, so pending edits of the fixture's
        // context have to be written first.
        save();
        ModelContext editing(*container_);
        auto here = editing.model<Merchant>(m->persistentModelID());
        EXPECT_TRUE(here);
        auto merged = LibraryActions::mergeMerchants(here, text(newName), editing);
        EXPECT_TRUE(merged.ok());
        // On an error it returns before saving, so a failed merge is not written to the store.
        // "error" cannot equal any expected text, which has the form "Acme Corp 2".
        if (!merged.ok())
            return "error";
        EXPECT_TRUE(testsupport::succeeded(editing.save()));
        return merged->merchant->name().toStdString() + " " + std::to_string(merged->receiptsMoved);
    }

    std::shared_ptr<Merchant> stored(const std::shared_ptr<Merchant>& m)
    {
        // The context is kept in a member so that it outlives this call and callers can still
        // follow links from the object returned. Both overloads replace it, so tests finish with
        // one result before asking for the next.
        reading_ = std::make_unique<ModelContext>(*container_);
        auto found = reading_->fetch<Merchant>(FetchDescriptor::of<Merchant>(Merchant::idPredicate(m->id())));
        EXPECT_TRUE(found.ok());
        return found.ok() && !found->isEmpty() ? found->first() : nullptr;
    }

    std::shared_ptr<Receipt> stored(const std::shared_ptr<Receipt>& r)
    {
        reading_ = std::make_unique<ModelContext>(*container_);
        return reading_->model<Receipt>(r->persistentModelID());
    }

    std::unique_ptr<ModelContext> reading_;
};

// The new name is compared after trimming, so "  Acme  " counts as unchanged. The same merchant
// comes back with a count of 0, although it has a linked receipt, and the context stays free of
// edits.
TEST_F(MerchantLinksMerge, aBlankOrUnchangedNameChangesNothing)
{
    auto acme = merchant("Acme");
    receipt("Acme")->setMerchant(acme);
    save();
    for (const char* name : {"", " \n ", "Acme", "  Acme  "}) {
        auto merged = LibraryActions::mergeMerchants(acme, text(name), context());
        ASSERT_TRUE(merged.ok());
        EXPECT_EQ(merged->merchant, acme);
        EXPECT_EQ(merged->receiptsMoved, 0);
        EXPECT_FALSE(context().hasChanges()) << name;
    }
}

// "acme" and "ACME" share one key, so the merchant found under the new name is itself and no merge
// takes place. The other name "Acme" goes because it now repeats the name's key, and the old
// spelling is not added for the same reason. The linked receipt is rewritten, which gives the
// count of 1.
TEST_F(MerchantLinksMerge, aChangeOfCaseRenamesInPlace)
{
    auto acme = merchant("acme");
    acme->setOtherNames({text("Acme"), text("Acme Corp")});
    auto r = receipt("acme");
    r->setMerchant(acme);

    EXPECT_EQ(rename(acme, " ACME "), "ACME 1");

    auto renamed = stored(acme);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(joined(renamed->otherNames()), "Acme Corp");
    EXPECT_EQ(stored(r)->merchantName(), text("ACME"));
    EXPECT_EQ(storedMerchants(), "ACME");
}

TEST_F(MerchantLinksMerge, aNewNameKeepsTheOldOneAsAnOtherName)
{
    // Given Acme with a linked receipt and an unlinked one under its name,
    auto acme = merchant("Acme");
    auto linked = receipt("Acme");
    linked->setMerchant(acme);
    auto unlinked = receipt("acme");
    auto other = receipt("Acme Store");

    // renaming it to Acme Corp renames and links both,
    EXPECT_EQ(rename(acme, "Acme Corp"), "Acme Corp 2");
    for (const auto& r : {linked, unlinked}) {
        auto after = stored(r);
        EXPECT_EQ(after->merchantName(), text("Acme Corp"));
        ASSERT_TRUE(after->merchant());
        EXPECT_EQ(after->merchant()->id(), acme->id());
    }
    // "Acme Store" merely begins with the old name; it is neither counted nor linked.
    EXPECT_FALSE(stored(other)->merchant());
    EXPECT_EQ(joined(stored(acme)->otherNames()), "Acme");

    // and a receipt read later as ACME still finds it.
    ModelContext reading(*container_);
    // No tax ID is given, so the match can come from the name alone. It succeeds through the other
    // name "Acme" that the renaming left behind.
    auto found = MerchantAutofill::matchingMerchant(text("ACME"), std::nullopt, reading);
    ASSERT_TRUE(found.ok() && *found);
    EXPECT_EQ((*found)->id(), acme->id());
}

// A merge is decided by merchants' own names. Bolt merely lists "Acme Corp" as an other name, so
// Acme takes that name and both merchants remain.
TEST_F(MerchantLinksMerge, anotherMerchantsOtherNameDoesNotMerge)
{
    auto acme = merchant("Acme");
    auto bolt = merchant("Bolt");
    bolt->setOtherNames({text("Acme Corp")});
    EXPECT_EQ(rename(acme, "Acme Corp"), "Acme Corp 0");
    EXPECT_EQ(storedMerchants(), "Acme Corp|Bolt");
}

TEST_F(MerchantLinksMerge, aTakenNameMergesIntoItsMerchant)
{
    auto food = category("Food");
    auto travel = category("Travel");
    auto book = Book::make(text("2024"), 2024);
    context().insert(book);

    // Given Old Acme, to be merged,
    auto old = merchant("Old Acme", "EL-1");
    // "ACME" has the key of the survivor's own name and "Old Acme Ltd" repeats an other name the
    // survivor already has, so of these three just "OA" is carried over. The old name itself is
    // added ahead of it.
    old->setOtherNames({text("OA"), text("ACME"), text("Old Acme Ltd")});
    old->setDeclinedNames({text("Acme Fuel"), text("acme gas")});
    old->setDefaultCategory(food);
    old->setDefaultBook(book);
    old->setDefaultAmount(dec("5"));
    old->setDefaultTaxRate(dec("24"));
    old->setDefaultNotes(text("old notes"));
    old->setDefaultIsBusiness(true);
    old->setIsPinned(true);
    // and Acme, which keeps its own values,
    auto acme = merchant("Acme");
    acme->setOtherNames({text("old acme ltd")});
    acme->setDeclinedNames({text("acme gas"), text("Acme Oil")});
    acme->setDefaultCategory(travel);
    acme->setDefaultIsBusiness(false);
    // An empty text is a value of its own, so the notes of the merged merchant must not replace
    // it. The same holds for the false flag set above.
    acme->setDefaultNotes(text(""));
    auto linked = receipt("Old Acme");
    linked->setMerchant(old);
    auto unlinked = receipt("OA");
    auto acmes = receipt("Acme");
    acmes->setMerchant(acme);

    // renaming Old Acme to "acme" merges it into Acme,
    EXPECT_EQ(rename(old, " acme "), "Acme 2");

    EXPECT_EQ(storedMerchants(), "Acme");
    auto survivor = stored(acme);
    ASSERT_TRUE(survivor);
    EXPECT_EQ(joined(survivor->otherNames()), "old acme ltd|Old Acme|OA");
    EXPECT_EQ(joined(survivor->declinedNames()), "acme gas|Acme Oil|Acme Fuel");
    EXPECT_EQ(survivor->taxID(), text("EL-1"));
    ASSERT_TRUE(survivor->defaultCategory());
    EXPECT_EQ(survivor->defaultCategory()->name(), text("Travel"));
    ASSERT_TRUE(survivor->defaultBook());
    EXPECT_EQ(survivor->defaultBook()->id(), book->id());
    // Amount, rate, book and tax ID were unset on Acme and are filled from the merged merchant,
    // whereas its own category, notes and flag stand.
    EXPECT_EQ(survivor->defaultAmount(), dec("5"));
    EXPECT_EQ(survivor->defaultTaxRate(), dec("24"));
    EXPECT_EQ(survivor->defaultNotes(), text(""));
    EXPECT_EQ(survivor->defaultIsBusiness(), false);
    // Acme was not pinned itself; the pin comes over from Old Acme.
    EXPECT_TRUE(survivor->isPinned());

    // and its receipts now read Acme and belong to it.
    for (const auto& r : {linked, unlinked, acmes}) {
        auto after = stored(r);
        EXPECT_EQ(after->merchantName(), text("Acme"));
        ASSERT_TRUE(after->merchant());
        EXPECT_EQ(after->merchant()->id(), acme->id());
    }
}

TEST_F(MerchantLinksMerge, theSurvivorTakesARecurringScheduleOnlyWithoutItsOwn)
{
    const Date from = Date::fromUnixSeconds(1704067200); // 2024-01-01
    // This is 2025-01-01 in UTC, 366 days after the start, as 2024 is a leap year.
    const Date until = Date::fromUnixSeconds(1735689600);
    auto schedule = [&](const std::shared_ptr<Merchant>& m, qint64 months, qint64 day, const char* skipped) {
        m->setRepeatMonths(months);
        // The day number doubles as an offset in seconds, so each schedule gets a start of its
        // own: 5 seconds past the base date for Monthly, 20 for Yearly.
        m->setRepeatsFrom(from.addingSeconds(static_cast<double>(day)));
        m->setRepeatsUntil(until);
        m->setExpectedDay(day);
        m->setSkippedPeriods({text(skipped)});
    };

    // A recurring merchant merged into one that is not: its schedule moves.
    auto monthly = merchant("Monthly");
    schedule(monthly, 1, 5, "2024-03");
    auto plain = merchant("Plain");
    // A negative number of months counts as not recurring, so the schedule of Monthly may move in
    // and -1 becomes 1.
    plain->setRepeatMonths(-1);
    EXPECT_EQ(rename(monthly, "Plain"), "Plain 0");
    auto survivor = stored(plain);
    EXPECT_EQ(survivor->repeatMonths(), 1);
    EXPECT_EQ(survivor->repeatsFrom(), from.addingSeconds(5));
    EXPECT_EQ(survivor->repeatsUntil(), until);
    EXPECT_EQ(survivor->expectedDay(), 5);
    EXPECT_EQ(joined(survivor->skippedPeriods()), "2024-03");
    EXPECT_FALSE(survivor->isPinned());

    // Merged into a recurring one: the survivor's schedule stays whole.
    auto yearly = merchant("Yearly");
    // Differs from the survivor's schedule in months, start, day and skipped period, so a partial
    // mix of the two would show up below. The survivor must keep 1, 5 and "2024-03".
    schedule(yearly, 12, 20, "2025-01");
    EXPECT_EQ(rename(yearly, "PLAIN"), "Plain 0");
    survivor = stored(plain);
    EXPECT_EQ(survivor->repeatMonths(), 1);
    EXPECT_EQ(survivor->expectedDay(), 5);
    EXPECT_EQ(joined(survivor->skippedPeriods()), "2024-03");
    EXPECT_EQ(storedMerchants(), "Plain");
}

TEST_F(MerchantLinksMerge, aFailedFetchChangesNothing)
{
    auto acme = merchant("Acme");
    save();
    dropMerchants();
    // Here the context already holds the merchant, but the merge still has to fetch and fails. The
    // name must read "Acme" afterwards, so the failure has to surface before the renaming is
    // applied.
    auto merged = LibraryActions::mergeMerchants(acme, text("Acme Corp"), context());
    EXPECT_FALSE(merged.ok());
    EXPECT_EQ(acme->name(), text("Acme"));
    EXPECT_FALSE(context().hasChanges());
}

// ---------------------------------------------------------------------------
// Linking many receipts at once

class MerchantLinksLinkAll : public MerchantLinksTest {
protected:
    // Runs over the whole library and gives the number of merchants created, not of receipts
    // linked. An error gives -1, which no real count can be.
    qint64 linkAll(bool confirmedOnly, const QSet<QString>& excluded = {})
    {
        auto created = LibraryActions::linkReceiptsToMerchants(context(), confirmedOnly, excluded);
        EXPECT_TRUE(created.ok());
        return created.ok() ? *created : -1;
    }
};

// Both names fold to one key, as case, accents and outer spaces do not count. The first receipt
// supplies the merchant's trimmed spelling and tax ID; the second joins it although it carries
// "EL-2".
TEST_F(MerchantLinksLinkAll, oneNewMerchantPerKey)
{
    auto first = receipt(" Cafe Lumiere ", "EL-1");
    auto second = receipt("CAFÉ LUMIÈRE", "EL-2");
    auto blank = receipt("  ");
    EXPECT_EQ(linkAll(false), 1);
    EXPECT_EQ(linkOf(first), "Cafe Lumiere");
    EXPECT_EQ(first->merchant(), second->merchant());
    EXPECT_EQ(first->merchant()->taxID(), text("EL-1"));
    EXPECT_FALSE(blank->merchant());
    save();
    EXPECT_EQ(storedMerchants(), "Cafe Lumiere");
    // A second run finds nothing left to link.
    EXPECT_EQ(linkAll(false), 0);
    EXPECT_FALSE(context().hasChanges());
}

// With the flag set, the receipt awaiting review is passed over; without it, the receipt is linked
// and brings one new merchant. The deleted receipt is left out both times.
TEST_F(MerchantLinksLinkAll, leavesDeletedAndWithTheFlagUnconfirmedReceipts)
{
    auto review = receipt("Acme");
    review->setReviewState(ReviewState::needsReview);
    auto deleted = receipt("Acme");
    deleted->setDeletedAt(Date::now());

    EXPECT_EQ(linkAll(true), 0);
    EXPECT_FALSE(review->merchant());
    EXPECT_EQ(linkAll(false), 1);
    EXPECT_EQ(linkOf(review), "Acme");
    EXPECT_FALSE(deleted->merchant());
}

// Exclusion stops the creation of a merchant, not the linking to one that exists: both "Gone Shop"
// receipts stay unlinked, while "BOLT" still finds Bolt.
TEST_F(MerchantLinksLinkAll, excludedKeysGetNoNewMerchant)
{
    auto bolt = merchant("Bolt");
    auto excludedAlone = receipt("Gone Shop");
    auto excludedKnown = receipt("BOLT");
    auto excludedAgain = receipt("gone shop");
    // The set holds folded keys, not names as written, so callers have to fold each name first;
    // that is how "gone shop" is covered too.
    const QSet<QString> excluded{foldForMatching(text("Gone Shop")), foldForMatching(text("Bolt"))};
    EXPECT_EQ(linkAll(false, excluded), 0);
    EXPECT_FALSE(excludedAlone->merchant());
    EXPECT_FALSE(excludedAgain->merchant());
    EXPECT_EQ(excludedKnown->merchant(), bolt);
}

// "Shop" is an other name of Kiosk and the name of SHOP, and the name wins although Kiosk comes
// first. "Twin" is an other name of both Kiosk and Zeta, and there the earlier merchant, Kiosk,
// wins.
TEST_F(MerchantLinksLinkAll, aNameWinsOverAnotherMerchantsOtherName)
{
    auto kiosk = merchant("Kiosk", "K-1");
    kiosk->setOtherNames({text("Shop"), text("Twin")});
    auto shop = merchant("SHOP");
    auto zeta = merchant("Zeta");
    zeta->setOtherNames({text("twin")});
    auto linkedElsewhere = receipt("Shop");
    linkedElsewhere->setMerchant(zeta);
    auto toShop = receipt("shop", "S-1");
    auto toKiosk = receipt("TWIN", "T-1");
    save();

    // The receipts are linked even with the flag set, so a receipt whose review state was not
    // touched counts as confirmed. Each finds an existing merchant, hence 0 created.
    EXPECT_EQ(linkAll(true), 0);
    EXPECT_EQ(toShop->merchant(), shop);
    EXPECT_EQ(toKiosk->merchant(), kiosk);
    EXPECT_EQ(linkedElsewhere->merchant(), zeta);
    // A merchant without a tax ID takes the receipt's; others keep theirs.
    EXPECT_EQ(shop->taxID(), text("S-1"));
    EXPECT_EQ(kiosk->taxID(), text("K-1"));
}

// Given the receipts to link (those a caller just made), the same rules
// hold for them, and the library's other receipts are left alone.
TEST_F(MerchantLinksLinkAll, receiptsGivenAloneAreLinkedByTheSameRules)
{
    auto zeta = merchant("Zeta");
    auto confirmed = receipt("Acme", "A-1");
    auto review = receipt("ACME");
    review->setReviewState(ReviewState::needsReview);
    auto deleted = receipt("Acme");
    deleted->setDeletedAt(Date::now());
    auto linkedElsewhere = receipt("Acme");
    linkedElsewhere->setMerchant(zeta);
    auto blank = receipt("  ");
    auto notGiven = receipt("acme");
    // notGiven is left out although it has the same key as the first receipt, which shows that the
    // list and not the name decides who is linked.
    const QList<std::shared_ptr<Receipt>> given = {confirmed, review, deleted, linkedElsewhere, blank};

    auto created = LibraryActions::linkReceiptsToMerchants(context(), given, true, {});
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(*created, 1);
    EXPECT_EQ(linkOf(confirmed), "Acme");
    EXPECT_EQ(confirmed->merchant()->taxID(), text("A-1"));
    EXPECT_FALSE(review->merchant());
    EXPECT_FALSE(deleted->merchant());
    EXPECT_EQ(linkedElsewhere->merchant(), zeta);
    EXPECT_FALSE(blank->merchant());
    EXPECT_FALSE(notGiven->merchant());

    // Without the flag the receipt under review is linked as well. It finds the merchant made by
    // the first call, so the count is 0.
    created = LibraryActions::linkReceiptsToMerchants(context(), given, false, {});
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(*created, 0);
    EXPECT_EQ(review->merchant(), confirmed->merchant());
    EXPECT_FALSE(deleted->merchant());
    EXPECT_FALSE(notGiven->merchant());
}

// This differs from existingMerchant, which answers with the first merchant of a name: the bulk
// linking settles on the last one.
TEST_F(MerchantLinksLinkAll, ofTwoMerchantsOfOneNameTheLaterWins)
{
    merchant("Acme");
    auto later = merchant("ACME");
    auto r = receipt("acme");
    EXPECT_EQ(linkAll(false), 0);
    EXPECT_EQ(r->merchant(), later);
}

TEST_F(MerchantLinksLinkAll, fetchesNoMerchantsWithoutCandidates)
{
    auto acme = merchant("Acme");
    receipt("Acme")->setMerchant(acme);
    receipt(nullptr);
    save();
    // With the table gone, success below proves that merchants are not fetched at all when no
    // receipt needs linking: one receipt is already linked and the other has no name.
    dropMerchants();

    ModelContext editing(*container_);
    auto created = LibraryActions::linkReceiptsToMerchants(editing, false, {});
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(*created, 0);

    // An unlinked receipt with a name makes the fetch necessary, and the same call now fails.
    // Saving it still works, as it refers to no merchant.
    receipt("Bolt");
    save();
    ModelContext failing(*container_);
    EXPECT_FALSE(LibraryActions::linkReceiptsToMerchants(failing, false, {}).ok());
    EXPECT_FALSE(failing.hasChanges());
}

// ---------------------------------------------------------------------------
// New receipts from a merchant

TEST_F(MerchantLinksTest, newReceiptTakesTheMerchantsDefaultsButNotItsBook)
{
    auto food = category("Food");
    auto defaultBook = Book::make(text("Default"), std::nullopt);
    auto chosenBook = Book::make(text("Chosen"), std::nullopt);
    context().insert(defaultBook);
    context().insert(chosenBook);
    auto rent = merchant("Rent", "EL-7");
    rent->setDefaultCategory(food);
    rent->setDefaultBook(defaultBook);
    rent->setDefaultAmount(dec("800"));
    rent->setDefaultIsBusiness(true);
    // A fixed time passed in by the caller lets the purchase date be compared exactly.
    const Date now = Date::fromUnixSeconds(1717200000);

    // The new receipts go into the given context by themselves; the test just saves. Currency,
    // book and date come from the arguments, the rest from the merchant.
    auto withoutBook = LibraryActions::newReceipt(rent, nullptr, text("USD"), context(), now);
    auto inBook = LibraryActions::newReceipt(rent, chosenBook, text("EUR"), context(), now);
    save();

    ModelContext reading(*container_);
    auto first = reading.model<Receipt>(withoutBook->persistentModelID());
    ASSERT_TRUE(first);
    // No book was passed, and the merchant's default book is not used in its place.
    EXPECT_FALSE(first->book());
    EXPECT_EQ(first->currencyCode(), text("USD"));
    EXPECT_EQ(first->purchaseDate(), now);
    EXPECT_EQ(first->total(), dec("800"));
    EXPECT_EQ(first->merchantName(), text("Rent"));
    EXPECT_EQ(first->merchantTaxID(), text("EL-7"));
    ASSERT_TRUE(first->category());
    EXPECT_EQ(first->category()->id(), food->id());
    EXPECT_TRUE(first->isBusiness());
    ASSERT_TRUE(first->merchant());
    EXPECT_EQ(first->merchant()->id(), rent->id());

    auto second = reading.model<Receipt>(inBook->persistentModelID());
    ASSERT_TRUE(second && second->book());
    EXPECT_EQ(second->book()->id(), chosenBook->id());
    EXPECT_EQ(second->currencyCode(), text("EUR"));
}

} // namespace
} // namespace qb::core
