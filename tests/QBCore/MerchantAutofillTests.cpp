// Finding the remembered merchant of a name and tax ID, and letting it fill a
// receipt in.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/MerchantAutofill.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"
#include "ReadableText.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <optional>
#include <string>

namespace qb::core {
namespace {

using objectstore::ModelContext;
using testsupport::dec;
using testsupport::readable;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::optional<QString> optionalText(const char* utf8)
{
    if (!utf8)
        return std::nullopt;
    return text(utf8);
}

class MerchantAutofillTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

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

    std::shared_ptr<Receipt> receipt()
    {
        auto made = Receipt::make(dec("0"), QStringLiteral("EUR"));
        context_->insert(made);
        return made;
    }

    void save() { ASSERT_TRUE(testsupport::succeeded(context_->save())); }

    // The name of the merchant found, "none", or "error"; looked up through a
    // fresh context, so the saved merchants are read from the store.
    std::string found(const char* name, const char* taxID)
    {
        ModelContext reading(*container_);
        auto result = MerchantAutofill::matchingMerchant(optionalText(name), optionalText(taxID), reading);
        if (!result)
            return "error";
        return *result ? (*result)->name().toStdString() : "none";
    }

    void dropMerchants()
    {
        auto connection = container_->connect();
        ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
        ASSERT_TRUE(testsupport::succeeded((*connection)->execute(QStringLiteral("DROP TABLE ZMERCHANT;"))));
    }

    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// Matching

struct MatchCase {
    const char* name;
    const char* taxID;
    const char* expected;
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << readable(c.name ? c.name : "(none)") << " / " << readable(c.taxID ? c.taxID : "(none)");
}

class MerchantAutofillMatching : public MerchantAutofillTest, public testing::WithParamInterface<MatchCase> {
protected:
    void SetUp() override
    {
        MerchantAutofillTest::SetUp();
        // In store order: an other name before the merchant of that name, and
        // two merchants of one name.
        merchant("Kiosk")->setOtherNames({text("Zeta Shop"), text("Corner Shop")});
        merchant("CAFE");
        merchant("Corner Shop");
        merchant("Fuel Co", "EL-12345678");
        auto declined = merchant("Bolt");
        declined->setDeclinedNames({text("Bolt"), text("Bolt Oil")});
        declined->setOtherNames({text("Bolt Oil")});
        merchant("Twin", "999");
        merchant("twin", "998");
        merchant("Blank ID", "");
        save();
    }
};

TEST_P(MerchantAutofillMatching, byTaxIDThenNameThenOtherName)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(found(c.name, c.taxID), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MerchantAutofillMatching,
    testing::Values(MatchCase{"  Café  ", nullptr, "CAFE"}, MatchCase{"ＣＡＦＥ", nullptr, "CAFE"},
                    MatchCase{"cafe\n", "", "CAFE"}, MatchCase{"Cafe Nero", nullptr, "none"},
                    // A tax ID's ASCII digits win over any name.
                    MatchCase{"CAFE", "AB 12-345.678", "Fuel Co"}, MatchCase{nullptr, "12345678", "Fuel Co"},
                    MatchCase{"CAFE", "12345679", "CAFE"}, MatchCase{"Unknown", "١٢٣٤٥٦٧٨", "none"},
                    // A merchant's own name wins over another's other name.
                    MatchCase{"corner shop", nullptr, "Corner Shop"},
                    MatchCase{"ZETA SHOP", nullptr, "Kiosk"}, MatchCase{"Bolt Oil", nullptr, "Bolt"},
                    MatchCase{"BOLT", nullptr, "Bolt"},
                    // Within one level the first in store order wins.
                    MatchCase{"TWIN", nullptr, "Twin"}, MatchCase{"TWIN", "998", "twin"},
                    MatchCase{nullptr, nullptr, "none"}, MatchCase{"   ", "--", "none"},
                    MatchCase{"Blank", "", "none"}),
    qb::testsupport::paramNames([](const MatchCase& c) { return qb::testsupport::nameOf(c.name, c.taxID); }));

TEST_F(MerchantAutofillTest, fetchesNothingWithoutANameOrTaxIDDigits)
{
    // Given a store whose merchants cannot be read,
    merchant("Acme", "123");
    save();
    dropMerchants();

    // a lookup without anything to look for does not even try,
    EXPECT_EQ(found(nullptr, "no digits"), "none");
    EXPECT_EQ(found(" \t", nullptr), "none");
    // while one with something to look for reports the failed fetch.
    EXPECT_EQ(found("Acme", nullptr), "error");
    EXPECT_EQ(found(nullptr, "123"), "error");
}

TEST_F(MerchantAutofillTest, seesMerchantsNotYetSaved)
{
    auto acme = merchant("Acme");
    auto result = MerchantAutofill::matchingMerchant(text("ACME"), std::nullopt, *context_);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, acme);
}

// ---------------------------------------------------------------------------
// Defaults

class MerchantAutofillDefaults : public MerchantAutofillTest {
protected:
    void SetUp() override
    {
        MerchantAutofillTest::SetUp();
        food_ = category("Food");
        travel_ = category("Travel");
        full_ = merchant("Acme", "EL123");
        full_->setDefaultCategory(food_);
        full_->setDefaultTaxRate(dec("24"));
        full_->setDefaultNotes(text("Monthly"));
        full_->setDefaultAmount(dec("9.90"));
        full_->setDefaultIsBusiness(true);
        full_->setDefaultBook(Book::make(text("2024"), 2024));
        context_->insert(full_->defaultBook());
        bare_ = merchant("Bare");
    }

    std::shared_ptr<ReceiptCategory> food_, travel_;
    std::shared_ptr<Merchant> full_, bare_;
};

TEST_F(MerchantAutofillDefaults, fillsEveryEmptyFieldButTheBook)
{
    auto r = receipt();
    MerchantAutofill::applyDefaults(full_, *r, true);
    save();

    ModelContext reading(*container_);
    auto stored = reading.model<Receipt>(r->persistentModelID());
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->merchant());
    EXPECT_EQ(stored->merchant()->id(), full_->id());
    EXPECT_EQ(stored->merchantName(), text("Acme"));
    EXPECT_EQ(stored->merchantTaxID(), text("EL123"));
    ASSERT_TRUE(stored->category());
    EXPECT_EQ(stored->category()->id(), food_->id());
    EXPECT_EQ(stored->taxRate(), dec("24"));
    EXPECT_EQ(stored->notes(), text("Monthly"));
    EXPECT_EQ(stored->total(), dec("9.90"));
    EXPECT_TRUE(stored->isBusiness());
    EXPECT_FALSE(stored->book());
}

TEST_F(MerchantAutofillDefaults, neverOverwritesAValue)
{
    // Given a receipt whose fields hold values, a text of one space among them,
    auto r = receipt();
    r->setMerchantName(text("ACME Store"));
    r->setMerchantTaxID(text("EL999"));
    r->setCategory(travel_);
    r->setTaxRate(dec("0"));
    r->setNotes(text(" "));
    r->setTotal(dec("12.50"));

    MerchantAutofill::applyDefaults(full_, *r, false);

    // only the link and nothing else changes: the business flag was not asked for.
    EXPECT_EQ(r->merchant(), full_);
    EXPECT_EQ(r->merchantName(), text("ACME Store"));
    EXPECT_EQ(r->merchantTaxID(), text("EL999"));
    EXPECT_EQ(r->category(), travel_);
    EXPECT_EQ(r->taxRate(), dec("0"));
    EXPECT_EQ(r->notes(), text(" "));
    EXPECT_EQ(r->total(), dec("12.50"));
    EXPECT_FALSE(r->isBusiness());
}

TEST_F(MerchantAutofillDefaults, fillsEmptyTextsAndAZeroTotal)
{
    auto r = receipt();
    r->setMerchantName(QString());
    r->setMerchantTaxID(QString());
    r->setNotes(QString());
    r->setTotal(dec("0.00"));

    MerchantAutofill::applyDefaults(full_, *r, true);

    EXPECT_EQ(r->merchantName(), text("Acme"));
    EXPECT_EQ(r->merchantTaxID(), text("EL123"));
    EXPECT_EQ(r->notes(), text("Monthly"));
    EXPECT_EQ(r->total(), dec("9.90"));
}

TEST_F(MerchantAutofillDefaults, aMerchantWithoutValuesLeavesAbsentFieldsAbsent)
{
    auto r = receipt();
    r->setMerchantTaxID(QString());
    r->setIsBusiness(true);

    MerchantAutofill::applyDefaults(bare_, *r, true);

    EXPECT_EQ(r->merchant(), bare_);
    EXPECT_EQ(r->merchantName(), text("Bare"));
    EXPECT_EQ(r->merchantTaxID(), std::nullopt);
    EXPECT_FALSE(r->category());
    EXPECT_EQ(r->taxRate(), std::nullopt);
    EXPECT_EQ(r->notes(), std::nullopt);
    EXPECT_EQ(r->total(), dec("0"));
    EXPECT_TRUE(r->isBusiness());
}

TEST_F(MerchantAutofillDefaults, theBusinessFlagFollowsTheMerchantOnlyWhenAsked)
{
    bare_->setDefaultIsBusiness(false);
    for (const bool include : {false, true}) {
        auto r = receipt();
        r->setIsBusiness(true);
        MerchantAutofill::applyDefaults(bare_, *r, include);
        EXPECT_EQ(r->isBusiness(), !include) << "include " << include;
    }
}

// Switching a receipt from one merchant to another withdraws the old
// merchant's defaults that are still in place.
TEST_F(MerchantAutofillDefaults, switchingMerchantsWithdrawsTheDefaultsLeftInPlace)
{
    auto other = merchant("Other");
    other->setDefaultCategory(travel_);
    other->setDefaultTaxRate(dec("13"));

    // Given a receipt filled in by Acme,
    auto r = receipt();
    MerchantAutofill::applyDefaults(full_, *r, true);
    r->setTaxRate(dec("24.0")); // the same rate, written differently

    // switching to a merchant with defaults of its own replaces them; the
    // old notes go although the new merchant has none.
    MerchantAutofill::applyDefaults(other, *r, true, full_);
    EXPECT_EQ(r->merchant(), other);
    EXPECT_EQ(r->category(), travel_);
    EXPECT_EQ(r->taxRate(), dec("13"));
    EXPECT_EQ(r->notes(), std::nullopt);
    // What the old merchant filled in and is not withdrawn stays.
    EXPECT_EQ(r->merchantName(), text("Acme"));
    EXPECT_EQ(r->total(), dec("9.90"));
}

TEST_F(MerchantAutofillDefaults, switchingToAMerchantWithoutDefaultsKeepsCategoryAndRate)
{
    auto r = receipt();
    MerchantAutofill::applyDefaults(full_, *r, true);

    MerchantAutofill::applyDefaults(bare_, *r, true, full_);

    EXPECT_EQ(r->merchant(), bare_);
    EXPECT_EQ(r->category(), food_);
    EXPECT_EQ(r->taxRate(), dec("24"));
    EXPECT_EQ(r->notes(), std::nullopt);
}

TEST_F(MerchantAutofillDefaults, valuesThePersonChangedAreNotWithdrawn)
{
    auto other = merchant("Other");
    other->setDefaultCategory(travel_);
    other->setDefaultTaxRate(dec("13"));
    other->setDefaultNotes(text("Other notes"));

    auto r = receipt();
    MerchantAutofill::applyDefaults(full_, *r, true);
    r->setCategory(category("Gifts"));
    r->setTaxRate(dec("6"));
    r->setNotes(text("Monthly!"));

    MerchantAutofill::applyDefaults(other, *r, true, full_);

    EXPECT_EQ(r->category()->name(), text("Gifts"));
    EXPECT_EQ(r->taxRate(), dec("6"));
    EXPECT_EQ(r->notes(), text("Monthly!"));
}

TEST_F(MerchantAutofillDefaults, theSameMerchantAgainWithdrawsNothing)
{
    // Given a receipt of Acme's whose notes are Acme's notes, and Acme again
    // as another object of the same record in a second context,
    auto r = receipt();
    MerchantAutofill::applyDefaults(full_, *r, true);
    save();
    ModelContext editing(*container_);
    auto stored = editing.model<Receipt>(r->persistentModelID());
    ASSERT_TRUE(stored);
    auto acme = stored->merchant();
    ASSERT_TRUE(acme);

    // applying Acme with Acme as the previous merchant leaves it unchanged.
    MerchantAutofill::applyDefaults(acme, *stored, true, acme);
    EXPECT_FALSE(stored->hasChanges());
    EXPECT_EQ(stored->notes(), text("Monthly"));
}

} // namespace
} // namespace qb::core
