// Changing recurring bills: starting one from a receipt, counting receipts
// as bills, learning and declining names, skipping, stopping and removing
// bills, and sorting templates into bills.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/RecurringBills.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "StoreAssertions.h"
#include "StoreTest.h"
#include "TestCalendars.h"

#include <optional>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using RecurringBills::Schedule;
using RecurringBills::Status;
using testsupport::at;
using testsupport::dec;
using testsupport::local;
using testsupport::newYork;

// Keeps order and duplicates, so an expected list must match entry by entry. Plain std::string
// values also print legibly when a comparison fails.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Writes the moment with New York's offset, so an expected text pins both the local day and the
// daylight saving state. An absent date becomes "none", which lets one comparison cover set and
// unset dates alike.
std::string optionalLocal(const std::optional<Date>& date)
{
    return date ? local(newYork(), *date) : "none";
}

// A stored reading whose merchant value is `name` from `source`.
ExtractedReceipt readingOf(const char* name, ExtractedReceipt::Source source = ExtractedReceipt::Source::ocr)
{
    // Each reading carries the same 0.9, so table rows differ only in the name and its source.
    ExtractedReceipt reading;
    reading.setValue(ExtractedReceipt::Value{QString::fromUtf8(name), 0.9, source},
                     ExtractedReceipt::Field::merchant);
    return reading;
}

// The helpers below insert into the shared context_ but do not save. A test has to call save()
// before a fresh ModelContext on container_ can see what it built; reading through such a fresh
// context then checks the stored values and not the objects still in memory.
class RecurringBillEditsTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base class goes first, because the context is built on the container_ checked right
        // after it. If that check fails, GoogleTest does not run the test body, so no test meets
        // an empty context_.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    // With the default of 0 the merchant does not recur. A recurring one still has no first month,
    // so tests that need a schedule also call setRepeatsFrom.
    std::shared_ptr<Merchant> merchant(const char* name, qint64 repeatMonths = 0)
    {
        auto made = Merchant::make(QString::fromUtf8(name));
        made->setRepeatMonths(repeatMonths);
        context_->insert(made);
        return made;
    }

    // Only the merchant's name is written on the receipt; the link to a Merchant is left for the
    // test to set or for the tested call to make. A null `name` leaves the name unset, which is a
    // different case from an empty text.
    std::shared_ptr<Receipt> receipt(const char* name, const char* date, const char* total = "0")
    {
        auto made = Receipt::make(dec(total), QStringLiteral("USD"));
        if (name)
            made->setMerchantName(QString::fromUtf8(name));
        made->setPurchaseDate(at(date));
        context_->insert(made);
        return made;
    }

    std::shared_ptr<ReceiptCategory> category(const char* name)
    {
        // Symbol and colour are fixed because the tests look only at the category's name.
        auto made =
            ReceiptCategory::make(QString::fromUtf8(name), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        context_->insert(made);
        return made;
    }

    std::shared_ptr<Book> book(const char* name)
    {
        auto made = Book::make(QString::fromUtf8(name), std::nullopt);
        context_->insert(made);
        return made;
    }

    // The assertion ends only this helper, not the test that called it: a failed save is recorded
    // and the test runs on.
    void save() { ASSERT_TRUE(testsupport::succeeded(context_->save())); }

    // The saved merchants, read through a fresh context, by name.
    QList<std::shared_ptr<Merchant>> storedMerchants(ModelContext& reading)
    {
        // Sorting by name gives the rows a fixed order, which the tests that compare whole lists
        // depend on. A failed fetch is recorded as a test failure and yields an empty list.
        auto fetched = reading.fetch<Merchant>(FetchDescriptor::of<Merchant>(
            std::nullopt, {objectstore::SortDescriptor{QStringLiteral("name")}}));
        EXPECT_TRUE(fetched.ok());
        return fetched.ok() ? *fetched : QList<std::shared_ptr<Merchant>>{};
    }

    // Makes later reads of that table fail, to test how errors are reported. It works on a
    // connection of its own, and the tests open a new context afterwards, so nothing loaded
    // earlier can answer in place of the store.
    void dropTable(const char* table)
    {
        auto connection = container_->connect();
        ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
        ASSERT_TRUE(testsupport::succeeded(
            (*connection)->execute(QStringLiteral("DROP TABLE %1;").arg(QString::fromLatin1(table)))));
    }

    // GoogleTest builds a new fixture object for each test, so unsaved changes never carry over
    // from one test to the next.
    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// Expect Every Month

TEST_F(RecurringBillEditsTest, startFromReceiptMakesTheReceiptsMerchantAMonthlyBillFromItsMonth)
{
    // Given a receipt of a merchant not known yet, dated March 12, paying
    // another month
    auto utilities = category("Utilities");
    auto year = book("2025");
    // The blanks around the name are there to be trimmed: the merchant made from it must be called
    // "Power Co".
    auto paid = receipt("  Power Co ", "2025-03-12T09:00:00-04:00", "80.25");
    paid->setCategory(utilities);
    paid->setBook(year);
    paid->setIsBusiness(true);
    paid->setMerchantTaxID(QStringLiteral("EL123"));
    // A period that disagrees with the purchase date, so the test can tell that starting the bill
    // replaces it: 2025-01 must become 2025-03.
    paid->setBillPeriod(QStringLiteral("2025-01"));

    auto started = RecurringBills::startFromReceipt(paid, *context_, newYork());
    // Two separate outcomes are checked: the call can fail, or succeed with a null merchant when
    // the receipt has no usable name. Only a non-null merchant means a bill was started.
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(*started);
    save();

    ModelContext reading(*container_);
    const auto merchants = storedMerchants(reading);
    ASSERT_EQ(merchants.size(), 1);
    const Merchant& bill = *merchants.first();
    EXPECT_EQ(bill.name(), QStringLiteral("Power Co"));
    EXPECT_EQ(bill.repeatMonths(), 1);
    // The first of the receipt's month at local midnight. New York changed its clocks on March 9,
    // so the receipt of March 12 has the offset -04:00 while the start of its month has -05:00;
    // adding a fixed offset would miss it by an hour.
    EXPECT_EQ(optionalLocal(bill.repeatsFrom()), "2025-03-01T00:00:00-05:00");
    EXPECT_EQ(optionalLocal(bill.repeatsUntil()), "none");
    ASSERT_TRUE(bill.defaultCategory());
    EXPECT_EQ(bill.defaultCategory()->name(), QStringLiteral("Utilities"));
    ASSERT_TRUE(bill.defaultBook());
    EXPECT_EQ(bill.defaultBook()->name(), QStringLiteral("2025"));
    EXPECT_EQ(bill.defaultIsBusiness(), std::optional(true));
    EXPECT_EQ(bill.defaultAmount(), std::optional(dec("80.25")));
    const auto receipts = bill.receipts();
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts.first()->billPeriod(), std::optional(QStringLiteral("2025-03")));
}

// The merchant begins with a value in each setting that matters, so the test shows which ones
// starting a bill replaces (interval, first month, end) and which it leaves alone (expected day,
// skips, pin, and the amount, category and book the receipt has no good value for).
TEST_F(RecurringBillEditsTest, startFromReceiptKeepsTheMerchantsDefaultsTheReceiptCannotGive)
{
    for (const char* total : {"0.00", "-12.00"}) {
        auto known = merchant("Gym");
        known->setDefaultAmount(dec("49.99"));
        known->setDefaultCategory(category("Health"));
        known->setDefaultBook(book("Personal"));
        known->setRepeatMonths(3);
        // This end lies before the receipt's month. Were it kept, the bill restarted in June 2025
        // would already be over, so it has to be cleared.
        known->setRepeatsUntil(at("2025-01-01T00:00:00-05:00"));
        known->setExpectedDay(5);
        known->setSkippedPeriods({QStringLiteral("2024-10")});
        known->setIsPinned(true);
        // A refund, or a receipt of nothing, without category or book.
        auto refund = receipt("GYM", "2025-06-30T23:30:00-04:00", total);

        auto started = RecurringBills::startFromReceipt(refund, *context_, newYork());
        ASSERT_TRUE(started.ok());
        // Compares pointers: "GYM" must find the existing "Gym" and not create a second merchant
        // that differs only in letter case.
        EXPECT_EQ(*started, known) << total;
        EXPECT_EQ(known->repeatMonths(), 1);
        // The receipt's 23:30 on June 30 in New York is already 03:30 on July 1 in UTC. Getting
        // June here proves that the month comes from the calendar passed in.
        EXPECT_EQ(optionalLocal(known->repeatsFrom()), "2025-06-01T00:00:00-04:00");
        EXPECT_EQ(optionalLocal(known->repeatsUntil()), "none");
        // Neither 0.00 nor -12.00 is a usable expected amount, so the earlier 49.99 stays.
        EXPECT_EQ(known->defaultAmount(), std::optional(dec("49.99"))) << total;
        EXPECT_EQ(known->defaultCategory()->name(), QStringLiteral("Health"));
        EXPECT_EQ(known->defaultBook()->name(), QStringLiteral("Personal"));
        // Neither the merchant nor the receipt had this flag set by the test, yet the result has
        // to be a definite false and not an empty optional.
        EXPECT_EQ(known->defaultIsBusiness(), std::optional(false));
        EXPECT_EQ(known->expectedDay(), std::optional<qint64>(5));
        EXPECT_EQ(strings(known->skippedPeriods()), (std::vector<std::string>{"2024-10"}));
        EXPECT_TRUE(known->isPinned());
        EXPECT_EQ(refund->merchant(), known);
        EXPECT_EQ(refund->billPeriod(), std::optional(QStringLiteral("2025-06")));
        // Drops the merchant, its category and book, and the receipt, none of which was saved.
        // Otherwise the second total would meet two merchants named "Gym".
        context_->rollback();
    }
}

TEST_F(RecurringBillEditsTest, startFromReceiptWithoutAUsableNameChangesNothing)
{
    // The cast is needed because a bare nullptr has its own type, and the loop's list could not
    // then be deduced as one of const char*.
    for (const char* name : {"", " \t\n", static_cast<const char*>(nullptr)}) {
        auto nameless = receipt(name, "2025-03-12T09:00:00-04:00", "10");
        nameless->setBillPeriod(QStringLiteral("2025-01"));
        // Saving first leaves the context without changes, so hasChanges() below reports only what
        // startFromReceipt did.
        save();

        auto started = RecurringBills::startFromReceipt(nameless, *context_, newYork());
        ASSERT_TRUE(started.ok());
        // A receipt without a name is no error: the result is ok and holds a null merchant.
        EXPECT_FALSE(*started);
        EXPECT_FALSE(context_->hasChanges());
        EXPECT_EQ(nameless->billPeriod(), std::optional(QStringLiteral("2025-01")));
    }
    // Read after all three names, to show that no merchant with a blank name reached the store
    // either.
    ModelContext reading(*container_);
    EXPECT_TRUE(storedMerchants(reading).isEmpty());
}

// The call has to look up merchants before it touches the receipt. With the merchant table gone
// that lookup fails, and an unchanged context shows that no half-made edit is left for a later
// save to write.
TEST_F(RecurringBillEditsTest, startFromReceiptFailsBeforeChangingAnything)
{
    auto paid = receipt("Power", "2025-03-12T09:00:00-04:00", "10");
    save();
    // Dropped only after the receipt is saved, so the receipt itself can still be fetched below
    // and the failure comes from the merchants.
    dropTable("ZMERCHANT");

    ModelContext failing(*container_);
    auto again = failing.fetch<Receipt>(FetchDescriptor::of<Receipt>());
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(again->size(), 1);
    EXPECT_FALSE(RecurringBills::startFromReceipt(again->first(), failing, newYork()).ok());
    EXPECT_FALSE(failing.hasChanges());
    EXPECT_FALSE(again->first()->billPeriod());
}

// ---------------------------------------------------------------------------
// Count as Bill From

TEST_F(RecurringBillEditsTest, linkReceiptLinksAndNamesThePeriodHoldingTheReceipt)
{
    // Every three months from February 2025 makes February, May and August due months, and each
    // period runs until the next one begins. March 15 therefore belongs to 2025-02, and July 31
    // still to 2025-05, while August 1 opens 2025-08.
    auto rates = merchant("Rates", 3);
    rates->setRepeatsFrom(at("2025-02-01T00:00:00-05:00"));
    merchant("Kiosk");

    // `otherNames` is the merchant's whole list after the row, not what the row added. The rows
    // share one merchant, so their order matters: "Town Rates", learnt in the fourth, is still
    // expected in the last two.
    struct Case {
        const char* name;
        const char* date;
        std::optional<QString> billPeriod;
        std::vector<std::string> otherNames;
    };
    const Case table[] = {
        // A name that folds to the merchant's own.
        {"  RÁTES ", "2025-03-15T12:00:00-04:00", QStringLiteral("2025-02"), {}},
        // Before the first due month: linked, period cleared.
        {"Rates", "2025-01-31T23:59:59-05:00", std::nullopt, {}},
        // Another merchant's name is not learnt.
        {"kiosk", "2025-05-01T00:00:00-04:00", QStringLiteral("2025-05"), {}},
        // A new name is learnt, trimmed.
        {" Town Rates\n", "2025-07-31T12:00:00-04:00", QStringLiteral("2025-05"), {"Town Rates"}},
        {"TOWN RATES", "2025-08-01T12:00:00-04:00", QStringLiteral("2025-08"), {"Town Rates"}},
        {nullptr, "2025-08-02T12:00:00-04:00", QStringLiteral("2025-08"), {"Town Rates"}},
    };
    for (const Case& c : table) {
        auto paid = receipt(c.name, c.date);
        // A period no row expects, so a value left untouched cannot pass for one that was set or
        // cleared.
        paid->setBillPeriod(QStringLiteral("1999-01"));
        RecurringBills::linkReceipt(paid, rates, newYork());
        EXPECT_EQ(paid->merchant(), rates) << c.date;
        EXPECT_EQ(paid->billPeriod(), c.billPeriod) << c.date;
        // Linking leaves the name on the receipt exactly as it was, with its blanks and letter
        // case; only the copy learnt by the merchant is trimmed.
        EXPECT_EQ(paid->merchantName(), c.name ? std::optional(QString::fromUtf8(c.name)) : std::nullopt);
        EXPECT_EQ(strings(rates->otherNames()), c.otherNames) << c.date;
    }
    save();
}

// The merchant is never inserted, so there is no context through which other merchants' names
// could be looked up.
TEST(RecurringBillNames, rememberNameWithoutAContextOnlyComparesTheMerchantsOwnNames)
{
    auto loose = Merchant::make(QStringLiteral("Power"));
    loose->setOtherNames({QStringLiteral("Strom")});
    loose->setDeclinedNames({QStringLiteral("Power Station")});
    // The blank adds nothing, "POWER" folds to the merchant's own name and "strom " to the other
    // name it already has. The last two are added, "Power Station" even though it was declined
    // before.
    for (const char* name : {" ", "POWER", "strom ", "Power Station", "Ｐｏｗｅｒ Grid"})
        RecurringBills::rememberName(QString::fromUtf8(name), *loose);
    // Declined names play no part; the full-width name is new.
    EXPECT_EQ(strings(loose->otherNames()),
              (std::vector<std::string>{"Strom", "Power Station", "Ｐｏｗｅｒ Grid"}));
}

// ---------------------------------------------------------------------------
// Read names

TEST_F(RecurringBillEditsTest, readNameToOfferSkipsKnownNamesMemoryAndOtherMerchants)
{
    // One name of each known kind: its own, a learnt one and a declined one. Kiosk, inserted next,
    // supplies a name that belongs to somebody else.
    auto power = merchant("Power", 1);
    power->setRepeatsFrom(at("2025-01-01T00:00:00-05:00"));
    power->setOtherNames({QStringLiteral("Strom")});
    power->setDeclinedNames({QStringLiteral("Power Station")});
    merchant("Kiosk");

    // A row gives either a reading, stored through setExtracted, or raw bytes that bypass it. The
    // bytes are for data that should not be read at all: broken JSON and a later version.
    struct Case {
        const char* what;
        std::optional<ExtractedReceipt> reading;
        std::optional<QByteArray> rawData;
        bool linked;
    };
    ExtractedReceipt newer = readingOf("Newer Name");
    newer.version = 2;
    const Case table[] = {
        {"own name", readingOf(" POWER "), std::nullopt, true},
        {"other name", readingOf("strom"), std::nullopt, true},
        {"declined name", readingOf("power station"), std::nullopt, true},
        {"from memory", readingOf("Memory Name", ExtractedReceipt::Source::merchantMemory), std::nullopt,
         true},
        {"blank", readingOf(" \n"), std::nullopt, true},
        {"another merchant's", readingOf("KIOSK"), std::nullopt, true},
        {"not linked", readingOf("Unlinked Name"), std::nullopt, false},
        {"no reading", std::nullopt, std::nullopt, true},
        {"not JSON", std::nullopt, QByteArrayLiteral("{not json"), true},
        {"newer version", std::nullopt, ExtractedReceipt::toStoredData(newer), true},
    };
    // The line is put together by hand with just a merchant and receipts, so the rows do not
    // depend on how a checklist is built.
    RecurringBills::Line line;
    line.merchant = power;
    QList<std::shared_ptr<Receipt>> offeringNothing;
    for (const Case& c : table) {
        auto paid = receipt(c.linked ? "Power" : "Elsewhere", "2025-03-10T12:00:00-04:00");
        if (c.linked)
            paid->setMerchant(power);
        if (c.reading)
            paid->setExtracted(c.reading);
        if (c.rawData)
            paid->setExtractionData(c.rawData);
        // One receipt at a time, so a failure points to its row. The receipts are also collected,
        // to show later that a whole run of them does not stop the search.
        line.receipts = {paid};
        EXPECT_EQ(RecurringBills::readNameToOffer(line), std::nullopt) << c.what;
        offeringNothing.push_back(paid);
    }
    save();

    // After all of those, the first receipt with a new name offers it.
    auto first = receipt("Power", "2025-03-11T12:00:00-04:00");
    first->setMerchant(power);
    first->setExtracted(readingOf("  Stadtwerke "));
    auto second = receipt("Power", "2025-03-12T12:00:00-04:00");
    second->setMerchant(power);
    // A different source and a later place in the list: the answer must still be the first
    // receipt's name, trimmed to "Stadtwerke".
    second->setExtracted(readingOf("Later Name", ExtractedReceipt::Source::model));
    line.receipts = offeringNothing;
    line.receipts << first << second;
    EXPECT_EQ(RecurringBills::readNameToOffer(line), std::optional(QStringLiteral("Stadtwerke")));
}

TEST_F(RecurringBillEditsTest, answeringAReadNameStopsItBeingOffered)
{
    // Given a bill whose March receipt was read under two new names
    auto power = merchant("Power", 1);
    power->setRepeatsFrom(at("2025-01-01T00:00:00-05:00"));
    // Two receipts of the same moment, each with its own name. Which is offered first is not
    // settled by their dates, so the rest of the test works with whichever name comes back and not
    // with a fixed one.
    for (const char* name : {"Stadtwerke", "Grid Co"}) {
        auto paid = receipt("Power", "2025-03-10T12:00:00-04:00", "20");
        paid->setMerchant(power);
        paid->setExtracted(readingOf(name));
    }
    save();
    // Reads the store through a new context on each call, so an answer counts only once it has
    // been saved.
    auto offered = [&] {
        ModelContext reading(*container_);
        auto result = RecurringBills::checklist(at("2025-03-01T00:00:00-05:00"), reading,
                                                at("2025-03-20T00:00:00-04:00"), newYork());
        EXPECT_TRUE(result.ok());
        // GoogleTest's ASSERT macros return without a value and cannot be used in a lambda that
        // returns one. The failure is recorded by hand instead, and the explicit optional gives
        // both returns the same type.
        if (!result.ok() || result->lines.size() != 1) {
            ADD_FAILURE() << "one line expected";
            return std::optional<QString>();
        }
        return RecurringBills::readNameToOffer(result->lines.first());
    };
    const auto first = offered();
    ASSERT_TRUE(first);

    // When the first is declined, twice in different letter case
    RecurringBills::answerReadName(*first, false, *power);
    // The second answer folds to a name already declined, so the list keeps one entry, in its
    // first spelling.
    RecurringBills::answerReadName(first->toUpper(), false, *power);
    save();
    EXPECT_EQ(strings(power->declinedNames()), (std::vector<std::string>{first->toStdString()}));

    // Then the other is offered; accepted, nothing is left to offer
    const auto second = offered();
    ASSERT_TRUE(second);
    // Declining one name must uncover the other and not end the offers for the bill.
    EXPECT_NE(*second, *first);
    RecurringBills::answerReadName(*second, true, *power);
    save();
    EXPECT_EQ(strings(power->otherNames()), (std::vector<std::string>{second->toStdString()}));
    EXPECT_EQ(offered(), std::nullopt);
}

// ---------------------------------------------------------------------------
// Skips, stops and removal

TEST(RecurringBillSkips, skippingLeavesTheKeyOnceAndUnskippingRemovesEveryCopy)
{
    auto merchant = Merchant::make(QStringLiteral("Power"));
    // January is listed twice, around March, so the test can see whether all copies are handled
    // and where the key ends up.
    merchant->setSkippedPeriods({QStringLiteral("2025-01"), QStringLiteral("2025-03"),
                                 QStringLiteral("2025-01"), QStringLiteral("2025-02")});
    // The dates are mere fillers; skipping goes by the period's key.
    const RecurringBills::Period january{Date(0), Date(1), QStringLiteral("2025-01")};
    const RecurringBills::Period april{Date(0), Date(1), QStringLiteral("2025-04")};

    // Both copies are taken out and one is put at the end: 01, 03, 01, 02 becomes 03, 02, 01.
    RecurringBills::setSkipped(true, *merchant, january);
    EXPECT_EQ(strings(merchant->skippedPeriods()),
              (std::vector<std::string>{"2025-03", "2025-02", "2025-01"}));
    RecurringBills::setSkipped(true, *merchant, april);
    // Skipping April again changes nothing: its one entry is removed and added back in the last
    // place.
    RecurringBills::setSkipped(true, *merchant, april);
    EXPECT_EQ(strings(merchant->skippedPeriods()),
              (std::vector<std::string>{"2025-03", "2025-02", "2025-01", "2025-04"}));
    RecurringBills::setSkipped(false, *merchant, january);
    // The key is gone by now, so the second call shows that unskipping a period that is not
    // skipped does no harm.
    RecurringBills::setSkipped(false, *merchant, january);
    EXPECT_EQ(strings(merchant->skippedPeriods()),
              (std::vector<std::string>{"2025-03", "2025-02", "2025-04"}));
}

// Skipping works on whole checklist lines, paid ones included, so the call itself has to leave the
// paid line alone.
TEST_F(RecurringBillEditsTest, skipAllMissingSkipsOnlyTheMissingLines)
{
    // Given three bills of February: one paid, two missing
    for (const char* name : {"Gas", "Paid", "Water"})
        merchant(name, 1)->setRepeatsFrom(at("2025-02-01T00:00:00-05:00"));
    // No link to the merchant is set: the receipt counts as payment through its name alone.
    receipt("Paid", "2025-02-10T12:00:00-05:00", "5");
    save();
    ModelContext reading(*container_);
    // Looked at from April 1, when February is over, so its two unpaid bills count as missing.
    auto february = RecurringBills::checklist(at("2025-02-01T00:00:00-05:00"), reading,
                                              at("2025-04-01T00:00:00-04:00"), newYork());
    ASSERT_TRUE(february.ok());
    ASSERT_EQ(february->lines.size(), 3);

    RecurringBills::skipAllMissing(february->lines);
    // The lines hold merchants loaded by `reading`, so the skips are pending there; saving
    // context_ would not write them.
    ASSERT_TRUE(testsupport::succeeded(reading.save()));

    ModelContext after(*container_);
    // A view of April with the same April 1 as today. Earlier unpaid periods are gathered in
    // stillMissing, where a February key would mean that its skip was lost.
    auto again = RecurringBills::checklist(at("2025-04-10T00:00:00-04:00"), after,
                                           at("2025-04-01T00:00:00-04:00"), newYork());
    ASSERT_TRUE(again.ok());
    // March is still missing for all three; February for none.
    std::vector<std::string> missing;
    for (const auto& line : again->stillMissing)
        missing.push_back(line.merchant->name().toStdString() + " " + line.period.key.toStdString());
    EXPECT_EQ(missing, (std::vector<std::string>{"Gas 2025-03", "Paid 2025-03", "Water 2025-03"}));
    for (const auto& merchant : storedMerchants(after)) {
        // The paid bill must have no skip stored for February, since it was never missing.
        const bool paid = merchant->name() == QStringLiteral("Paid");
        EXPECT_EQ(strings(merchant->skippedPeriods()),
                  paid ? std::vector<std::string>{} : std::vector<std::string>{"2025-02"})
            << merchant->name().toStdString();
    }
}

// The end is the start of the last period that stays due, so it is inclusive. Ending at March 1
// keeps a period for March 20 and gives none for April 1.
TEST_F(RecurringBillEditsTest, endScheduleKeepsTheLinesPeriodAndEndsTheLaterOnes)
{
    auto power = merchant("Power", 1);
    power->setRepeatsFrom(at("2025-01-01T00:00:00-05:00"));
    // A payment for a period after the end. Ending the schedule must not detach it or clear its
    // bill period.
    auto paid = receipt("Power", "2025-05-10T12:00:00-04:00");
    paid->setMerchant(power);
    paid->setBillPeriod(QStringLiteral("2025-05"));
    const auto march = RecurringBills::period(*power, at("2025-03-01T00:00:00-05:00"), newYork());
    ASSERT_TRUE(march);

    RecurringBills::endSchedule(*power, march->start);
    save();

    ModelContext reading(*container_);
    const auto stored = storedMerchants(reading).first();
    EXPECT_EQ(optionalLocal(stored->repeatsUntil()), "2025-03-01T00:00:00-05:00");
    // A stopped bill keeps its interval; only removeFromBills sets it back to 0.
    EXPECT_EQ(stored->repeatMonths(), 1);
    EXPECT_TRUE(RecurringBills::period(*stored, at("2025-03-20T00:00:00-04:00"), newYork()));
    EXPECT_FALSE(RecurringBills::period(*stored, at("2025-04-01T00:00:00-04:00"), newYork()));
    EXPECT_EQ(stored->receipts().first()->billPeriod(), std::optional(QStringLiteral("2025-05")));
}

// Everything that made the merchant a bill is cleared, the pin included, so it does not turn up
// among the templates instead. What was learnt about it, its names and usual amount, remains.
TEST_F(RecurringBillEditsTest, removeFromBillsLeavesAnOrdinaryMerchantWithItsReceiptsAndNames)
{
    auto gym = merchant("Gym", 3);
    gym->setRepeatsFrom(at("2025-01-01T00:00:00-05:00"));
    gym->setRepeatsUntil(at("2025-12-01T00:00:00-05:00"));
    gym->setExpectedDay(5);
    gym->setSkippedPeriods({QStringLiteral("2025-04")});
    gym->setIsPinned(true);
    gym->setOtherNames({QStringLiteral("Fitness")});
    gym->setDeclinedNames({QStringLiteral("Spa")});
    gym->setDefaultAmount(dec("30"));
    auto paid = receipt("Gym", "2025-01-10T12:00:00-05:00");
    paid->setMerchant(gym);
    paid->setBillPeriod(QStringLiteral("2025-01"));

    RecurringBills::removeFromBills(*gym);
    save();

    ModelContext reading(*container_);
    const auto stored = storedMerchants(reading).first();
    EXPECT_EQ(stored->repeatMonths(), 0);
    EXPECT_FALSE(stored->repeatsFrom());
    EXPECT_FALSE(stored->repeatsUntil());
    EXPECT_FALSE(stored->expectedDay());
    EXPECT_TRUE(stored->skippedPeriods().isEmpty());
    EXPECT_FALSE(stored->isPinned());
    EXPECT_EQ(strings(stored->otherNames()), (std::vector<std::string>{"Fitness"}));
    EXPECT_EQ(strings(stored->declinedNames()), (std::vector<std::string>{"Spa"}));
    EXPECT_EQ(stored->defaultAmount(), std::optional(dec("30")));
    ASSERT_EQ(stored->receipts().size(), 1);
    // Past payments keep the period they were counted for, even though the merchant no longer has
    // a schedule.
    EXPECT_EQ(stored->receipts().first()->billPeriod(), std::optional(QStringLiteral("2025-01")));
}

// ---------------------------------------------------------------------------
// Templates

TEST_F(RecurringBillEditsTest, templatesArePinnedMerchantsThatDoNotRecurInNameOrder)
{
    // Inserted out of order, with names that tell a natural sort from a plain one. Comparing
    // characters would put "Water 10" before "Water 9" and the lower-case "banana" after both.
    for (const char* name : {"Water 10", "banana", "Water 9", "Apple"})
        merchant(name)->setIsPinned(true);
    // Pinned but recurring, and the next one neither: each fails one of the two conditions for a
    // template.
    merchant("Pinned Bill", 1)->setIsPinned(true);
    merchant("Ordinary");
    save();

    ModelContext reading(*container_);
    auto found = RecurringBills::templates(reading);
    ASSERT_TRUE(found.ok());
    std::vector<std::string> names;
    for (const auto& merchant : *found)
        names.push_back(merchant->name().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Apple", "banana", "Water 9", "Water 10"}));

    dropTable("ZMERCHANT");
    ModelContext failing(*container_);
    // A store that cannot be read must give an error, not an empty list that looks like having no
    // templates.
    EXPECT_FALSE(RecurringBills::templates(failing).ok());
}

// The list decides who is touched and the choices decide how. "Unanswered" is listed without a
// choice and is only unpinned; "Unlisted" has a choice but is not in the list, so it keeps its pin
// and gets no schedule.
TEST_F(RecurringBillEditsTest, setScheduleStartsChosenBillsThisMonthAndUnpinsEveryListedMerchant)
{
    // Given templates, and a stopped yearly bill with an expected day and skips
    auto monthly = merchant("Monthly");
    auto declined = merchant("Declined");
    auto unanswered = merchant("Unanswered");
    auto stopped = merchant("Stopped", 12);
    // An old start and an end in the past: choosing a schedule again has to replace the first and
    // clear the second, or the bill would stay stopped.
    stopped->setRepeatsFrom(at("2020-01-01T00:00:00-05:00"));
    stopped->setRepeatsUntil(at("2022-01-01T00:00:00-05:00"));
    stopped->setExpectedDay(9);
    stopped->setSkippedPeriods({QStringLiteral("2021-01")});
    auto unlisted = merchant("Unlisted");
    for (const auto& m : {monthly, declined, unanswered, stopped, unlisted})
        m->setIsPinned(true);

    // When the person chooses, on March 31 late in the evening in New York
    RecurringBills::ScheduleChoices choices{{monthly, Schedule::monthly},
                                            {declined, Schedule::never},
                                            {stopped, Schedule::quarterly},
                                            {unlisted, Schedule::yearly}};
    // The moment given is already April 1 in UTC, but the bills must start on March 1, the month
    // it still is in New York.
    RecurringBills::setSchedule({monthly, declined, unanswered, stopped}, choices,
                                at("2025-03-31T23:30:00-04:00"), newYork());
    save();

    ModelContext reading(*container_);
    std::vector<std::string> rows;
    for (const auto& m : storedMerchants(reading)) {
        // Each merchant becomes one line of text: name, interval, first month, end, expected day,
        // skips and pin. A failure then shows the whole state at once.
        rows.push_back(m->name().toStdString() + " " + std::to_string(m->repeatMonths()) + " " +
                       optionalLocal(m->repeatsFrom()) + " " + optionalLocal(m->repeatsUntil()) + " " +
                       (m->expectedDay() ? std::to_string(*m->expectedDay()) : "-") + " [" +
                       m->skippedPeriods().join(QLatin1Char(',')).toStdString() + "] " +
                       (m->isPinned() ? "pinned" : "unpinned"));
    }
    // "Stopped" goes from 12 to 3 months with a new start, but keeps its day 9 and the skip of
    // 2021-01.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Declined 0 none none - [] unpinned",
                        "Monthly 1 2025-03-01T00:00:00-05:00 none - [] unpinned",
                        "Stopped 3 2025-03-01T00:00:00-05:00 none 9 [2021-01] unpinned",
                        "Unanswered 0 none none - [] unpinned",
                        "Unlisted 0 none none - [] pinned",
                    }));
}

} // namespace
} // namespace qb::core
