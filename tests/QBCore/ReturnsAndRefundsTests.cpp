// Return, reimbursement and payment states with their dates, the overdue
// tests, refund arithmetic per currency, the purchases a refund may belong
// to, and linking a refund to its purchase.

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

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
using testsupport::at;
using testsupport::athens;
using testsupport::dec;
using testsupport::newYork;
using testsupport::succeeded;

// Exercises LibraryActions and Refunds on receipts kept in a test store. The fixture opens a
// context on the store's container, receipt() builds and inserts a purchase or refund, and a test
// then sets fields directly or through the actions and compares short strings, dates or decimals.
// Tests about stored results save first and read again through a second context on the same
// container, so the save has to come before the reread. The current moment and the calendar are
// passed in as arguments, so expectations do not depend on the machine's clock or time zone.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A missing date becomes "-", which keeps its place in the joined strings, so a cleared date
// cannot be mistaken for a neighbouring one.
std::string local(const std::optional<Date>& date)
{
    return date ? testsupport::local(athens(), *date) : "-";
}

// "state returnBy returnedAt refundedAt", dates as they read in Athens.
std::string returnFields(const Receipt& receipt)
{
    // The offset is part of the text: Athens dates read +02:00 in early March and +03:00 after the
    // change to summer time on 29 March 2026, so a result that is an hour off shows up in the
    // comparison.
    return receipt.returnStateRaw().toStdString() + " " + local(receipt.returnBy()) + " " +
           local(receipt.returnedAt()) + " " + local(receipt.refundedAt());
}

// Shared by the state, overdue, arithmetic and linking tests, and extended further down for the
// candidate tests. The base supplies container_, built for the SchemaV4 schema.
class ReturnsAndRefundsTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as the context is built on container_. The assertion
        // ends the set-up before an absent container could be dereferenced.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    // The receipt is inserted but not saved. A test that reads it through another context must
    // save context_ itself.
    std::shared_ptr<Receipt> receipt(const char* total, const char* currency = "EUR")
    {
        auto made = Receipt::make(dec(total), text(currency));
        context_->insert(made);
        return made;
    }

    // Looks the receipt up by id in the given context instead of reusing the object the test
    // already holds. Anything but exactly one match records a failure and gives null.
    std::shared_ptr<Receipt> reread(ModelContext& context, const std::shared_ptr<Receipt>& object)
    {
        auto fetched =
            context.fetch<Receipt>(FetchDescriptor::of<Receipt>(Receipt::idPredicate(object->id())));
        EXPECT_TRUE(fetched.ok() && fetched->size() == 1);
        return fetched && fetched->size() == 1 ? fetched->first() : nullptr;
    }

    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// Return state and its dates

struct ReturnCase {
    const char* what;
    // Raw text rather than a ReturnState, so that a case can start from a state the program does
    // not know, such as "sent back".
    const char* startState;
    std::optional<Date> purchaseDate;
    std::optional<Date> returnBy;
    std::optional<Date> returnedAt;
    std::optional<Date> refundedAt;
    ReturnState state;
    const char* expected; // returnFields after the change
};

// The moment most tests pass as now. It is in summer time, so 30 calendar days from it is 10 May
// at 18:30+03:00, as the case without a purchase date expects.
const Date kNow = at("2026-04-10T18:30:00+03:00");

TEST_F(ReturnsAndRefundsTest, eachReturnStateLeavesItsOwnDates)
{
    // For the first case, 1 March 10:15+02:00 plus 30 calendar days is 31 March 10:15+03:00, while
    // 30 x 24 hours would give 11:15. The rest pin down which dates a state fills, keeps or
    // clears: returned and refunded fill in now only where their date is missing, and refunded
    // leaves a missing return-by date missing.
    const Date bought = at("2026-03-01T10:15:00+02:00");
    const Date by = at("2026-03-20T12:00:00+02:00");
    const Date went = at("2026-03-05T09:00:00+02:00");
    const Date came = at("2026-03-09T09:00:00+02:00");
    const ReturnCase cases[] = {
        // 30 calendar days across the change to summer time: the same clock
        // time, not 30 x 24 hours.
        {"to return, bought on the 1st", "none", bought, std::nullopt, std::nullopt, std::nullopt,
         ReturnState::toReturn, "toReturn 2026-03-31T10:15:00+03:00 - -"},
        {"deciding without purchase date counts from now", "none", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, ReturnState::deciding, "deciding 2026-05-10T18:30:00+03:00 - -"},
        {"deciding keeps a return-by date and clears the others", "refunded", bought, by, went, came,
         ReturnState::deciding, "deciding 2026-03-20T12:00:00+02:00 - -"},
        {"none clears all three", "refunded", bought, by, went, came, ReturnState::none, "none - - -"},
        {"returned keeps its date and clears the refund", "refunded", bought, by, went, came,
         ReturnState::returned, "returned 2026-03-20T12:00:00+02:00 2026-03-05T09:00:00+02:00 -"},
        {"returned for the first time", "toReturn", bought, by, std::nullopt, std::nullopt,
         ReturnState::returned, "returned 2026-03-20T12:00:00+02:00 2026-04-10T18:30:00+03:00 -"},
        {"refunded without having been returned", "deciding", bought, by, std::nullopt, std::nullopt,
         ReturnState::refunded,
         "refunded 2026-03-20T12:00:00+02:00 2026-04-10T18:30:00+03:00 "
         "2026-04-10T18:30:00+03:00"},
        {"refunded keeps both dates", "refunded", bought, std::nullopt, went, came, ReturnState::refunded,
         "refunded - 2026-03-05T09:00:00+02:00 2026-03-09T09:00:00+02:00"},
        {"refunded over an unreadable state", "sent back", std::nullopt, std::nullopt, went, std::nullopt,
         ReturnState::refunded, "refunded - 2026-03-05T09:00:00+02:00 2026-04-10T18:30:00+03:00"},
    };
    for (const ReturnCase& c : cases) {
        auto r = receipt("10");
        // The starting fields are written through the plain setters, so a case can begin with
        // combinations the action would not produce, such as "none" next to whatever dates it
        // needs.
        r->setReturnStateRaw(text(c.startState));
        r->setPurchaseDate(c.purchaseDate);
        r->setReturnBy(c.returnBy);
        r->setReturnedAt(c.returnedAt);
        r->setRefundedAt(c.refundedAt);
        LibraryActions::setReturnState(c.state, kNow, athens(), *r);
        EXPECT_EQ(returnFields(*r), c.expected) << c.what;
        // The return-by date may be worked out from the purchase date, but changing the state must
        // not alter the purchase date itself.
        EXPECT_EQ(r->purchaseDate(), c.purchaseDate) << c.what;
    }
}

TEST_F(ReturnsAndRefundsTest, aReturnByDateOnceSetSurvivesLaterStatesAndIsStored)
{
    auto r = receipt("10");
    r->setPurchaseDate(at("2026-03-01T10:15:00+02:00"));
    LibraryActions::setReturnState(ReturnState::toReturn, kNow, athens(), *r);
    // Now is moved 40 days on, to 20 May. A deadline counted afresh from that moment would be 19
    // June, so the unchanged 31 March shows that the later now has no effect.
    LibraryActions::setReturnState(ReturnState::deciding, kNow.addingSeconds(86400 * 40), athens(), *r);
    EXPECT_EQ(returnFields(*r), "deciding 2026-03-31T10:15:00+03:00 - -");
    // Neither a return nor a refund date is set at this point, so both take kNow, while the
    // return-by date from the first step stays.
    LibraryActions::setReturnState(ReturnState::refunded, kNow, athens(), *r);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    EXPECT_EQ(returnFields(*reread(reader, r)),
              "refunded 2026-03-31T10:15:00+03:00 2026-04-10T18:30:00+03:00 2026-04-10T18:30:00+03:00");
}

// ---------------------------------------------------------------------------
// Reimbursement and payment

TEST_F(ReturnsAndRefundsTest, reimbursedKeepsItsFirstDateAndTheOtherStatesCarryNone)
{
    auto r = receipt("10");
    const Date first = at("2026-04-01T09:00:00+03:00");
    LibraryActions::setReimbursement(Reimbursement::reimbursed, first, *r);
    // The second call comes with a later moment, 10 April against 1 April. The date must stay at
    // the first, so repeating the action is harmless to it.
    LibraryActions::setReimbursement(Reimbursement::reimbursed, kNow, *r);
    EXPECT_EQ(r->reimbursementRaw(), text("reimbursed"));
    EXPECT_EQ(r->reimbursedAt(), first);

    LibraryActions::setReimbursement(Reimbursement::pending, kNow, *r);
    EXPECT_EQ(r->reimbursementRaw(), text("pending"));
    EXPECT_FALSE(r->reimbursedAt().has_value());

    // Going to pending dropped the earlier date, so this counts as a first reimbursement again and
    // takes kNow, not the 1 April of before.
    LibraryActions::setReimbursement(Reimbursement::reimbursed, kNow, *r);
    EXPECT_EQ(r->reimbursedAt(), kNow);
    LibraryActions::setReimbursement(Reimbursement::none, kNow, *r);
    EXPECT_EQ(r->reimbursementRaw(), text("none"));
    EXPECT_FALSE(r->reimbursedAt().has_value());
}

TEST_F(ReturnsAndRefundsTest, paidKeepsItsFirstDateAndUnpaidLeavesTheDueDate)
{
    auto r = receipt("10");
    const Date due = at("2026-04-30T00:00:00+03:00");
    const Date first = at("2026-04-01T09:00:00+03:00");
    r->setPayBy(due);
    LibraryActions::setPaid(true, first, *r);
    // Marking a paid bill as paid again must not move the payment date from 1 April to 10 April.
    LibraryActions::setPaid(true, kNow, *r);
    EXPECT_EQ(r->paidAt(), first);
    LibraryActions::setPaid(false, kNow, *r);
    EXPECT_FALSE(r->paidAt().has_value());
    EXPECT_EQ(r->payBy(), due);
    // Unpaid on a bill that is already unpaid changes nothing: there is still no payment date.
    LibraryActions::setPaid(false, kNow, *r);
    EXPECT_FALSE(r->paidAt().has_value());
}

// ---------------------------------------------------------------------------
// Overdue tests

TEST_F(ReturnsAndRefundsTest, aReturnIsOverdueOnlyWhileAwaitedAndFromTheInstantOfItsDate)
{
    // The comparison is strict and works on instants: one second past the date is overdue, the
    // exact instant is not. Only "deciding" and "toReturn" wait for a return, so "returned",
    // "refunded" and "none" are not overdue even a day late. The state is matched with its exact
    // spelling, which is why "ToReturn" gives false.
    const struct {
        const char* state;
        std::optional<Date> returnBy;
        bool overdue;
    } cases[] = {
        {"deciding", kNow.addingSeconds(-1), true},
        {"toReturn", kNow.addingSeconds(-1), true},
        {"toReturn", kNow, false},
        {"toReturn", kNow.addingSeconds(1), false},
        {"toReturn", std::nullopt, false},
        {"returned", kNow.addingSeconds(-86400), false},
        {"refunded", kNow.addingSeconds(-86400), false},
        {"none", kNow.addingSeconds(-86400), false},
        {"ToReturn", kNow.addingSeconds(-86400), false},
    };
    for (const auto& c : cases) {
        auto r = receipt("10");
        r->setReturnStateRaw(text(c.state));
        r->setReturnBy(c.returnBy);
        EXPECT_EQ(LibraryActions::isReturnOverdue(kNow, *r), c.overdue)
            << c.state << " due " << local(c.returnBy);
    }
}

TEST_F(ReturnsAndRefundsTest, aBillIsOverdueFromTheDayAfterItsDueDayInTheGivenCalendar)
{
    // Five in the morning in Athens, chosen so that the two calendars disagree about which day it
    // is. Whole days are compared, not instants: a bill due at 00:00 today is five hours past and
    // still not overdue, while one due at 23:59 yesterday is, although only five hours and a
    // minute have gone by.
    const Date now = at("2026-04-10T05:00:00+03:00");
    const struct {
        const char* what;
        std::optional<Date> payBy;
        std::optional<Date> paidAt;
        const foundation::Calendar& calendar;
        bool overdue;
    } cases[] = {
        {"due at the start of today", at("2026-04-10T00:00:00+03:00"), std::nullopt, athens(), false},
        {"due late today", at("2026-04-10T23:59:00+03:00"), std::nullopt, athens(), false},
        {"due 23:59 yesterday", at("2026-04-09T23:59:00+03:00"), std::nullopt, athens(), true},
        {"paid, due last month", at("2026-03-01T12:00:00+02:00"), at("2026-03-02T12:00:00+02:00"), athens(),
         false},
        {"no due date", std::nullopt, std::nullopt, athens(), false},
        // In New York it is still 9 April, 22:00: the same instant that is
        // overdue in Athens is due today there.
        {"yesterday in Athens, today in New York", at("2026-04-09T23:59:00+03:00"), std::nullopt, newYork(),
         false},
        {"due late today in New York", at("2026-04-09T23:59:00-04:00"), std::nullopt, newYork(), false},
        {"the day before in New York", at("2026-04-08T23:59:00-04:00"), std::nullopt, newYork(), true},
    };
    for (const auto& c : cases) {
        auto r = receipt("10");
        r->setPayBy(c.payBy);
        r->setPaidAt(c.paidAt);
        EXPECT_EQ(LibraryActions::isPaymentOverdue(now, c.calendar, *r), c.overdue) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Refund arithmetic

TEST_F(ReturnsAndRefundsTest, refundsAddUpPerCurrencyAndOnlyWhileLive)
{
    // Refunds count by size whatever their sign, so -30 gives 30 and 30.50 gives 30.5. The
    // remaining amount stops at zero: 100 less 120 is 0, not -20. Partially refunded means
    // strictly between nothing and the total, so 0, 100 and 120 are all false. Currency codes
    // match regardless of case and surrounding white space, and a refund in another currency is
    // left out, not converted.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> refunds; // total, currency; "!" marks deleted
        const char* refunded;
        bool partially;
        const char* remaining;
    } cases[] = {
        {"no refunds", {}, "0", false, "100"},
        {"one live, one deleted", {{"-30", "EUR"}, {"!-20", "EUR"}}, "30", true, "70"},
        {"in full", {{"-60", "EUR"}, {"-40", "EUR"}}, "100", false, "0"},
        {"beyond the total", {{"-120", "EUR"}}, "120", false, "0"},
        {"entered positive", {{"30.50", "EUR"}}, "30.5", true, "69.5"},
        {"code written otherwise", {{"-30", " eur\n"}}, "30", true, "70"},
        {"another currency is not added", {{"-30", "EUR"}, {"-50", "USD"}}, "30", true, "70"},
        {"only another currency", {{"-100", "USD"}}, "0", false, "100"},
    };
    for (const auto& c : cases) {
        auto purchase = receipt("100");
        for (const auto& [total, currency] : c.refunds) {
            const bool deleted = total[0] == '!';
            // For a deleted refund the pointer moves one character on, so "!-20" is parsed as
            // "-20".
            auto refund = receipt(deleted ? total + 1 : total, currency);
            // The link is set on the refund only. The amounts below are asked of the purchase,
            // which has to find its refunds through the other side of the relation.
            refund->setRefundOf(purchase);
            if (deleted)
                refund->setDeletedAt(kNow);
        }
        ASSERT_TRUE(succeeded(context_->save()));

        ModelContext reader(*container_);
        auto stored = reread(reader, purchase);
        EXPECT_EQ(Refunds::refundedAmount(*stored), dec(c.refunded)) << c.what;
        EXPECT_EQ(Refunds::isPartiallyRefunded(*stored), c.partially) << c.what;
        EXPECT_EQ(Refunds::remainingAmount(*stored), dec(c.remaining)) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Candidate purchases

class ReturnsAndRefundsCandidates : public ReturnsAndRefundsTest {
protected:
    // A purchase labelled in `externalReference`, bought on the given day of
    // March 2026.
    std::shared_ptr<Receipt> purchase(const char* label, const char* merchant, const char* state, int day,
                                      const char* total = "50")
    {
        // Day 1 is 1 March at noon and each further day adds 86400 seconds. The days used here go
        // up to 25, before the clocks change on 29 March, so every purchase falls at noon Athens
        // time. A null merchant leaves the name unset.
        auto r = receipt(total);
        r->setExternalReference(text(label));
        r->setMerchantName(merchant ? std::optional<QString>(text(merchant)) : std::nullopt);
        r->setReturnStateRaw(text(state));
        r->setPurchaseDate(at("2026-03-01T12:00:00+02:00").addingSeconds(86400.0 * (day - 1)));
        return r;
    }

    // Gives the labels of the candidates in the order returned, joined by spaces, so one
    // comparison covers both selection and ranking. The refund is read again in a fresh context,
    // which means the test must have saved it along with the purchases.
    std::string candidates(const std::shared_ptr<Receipt>& refund, qsizetype limit = 8)
    {
        ModelContext context(*container_);
        auto found = Refunds::candidateOriginals(*reread(context, refund), context, limit);
        EXPECT_TRUE(found.ok());
        if (!found)
            return "<failed>";
        std::string out;
        for (const auto& r : *found)
            out += (out.empty() ? "" : " ") + r->externalReference().value_or(QString()).toStdString();
        return out;
    }
};

TEST_F(ReturnsAndRefundsCandidates, rankReturnsOfTheSameMerchantFirstThenOtherReturnsThenTheMerchantsOthers)
{
    auto refund = receipt("-20");
    // The space and the tab around the name, and the different case of "ACME" and "acme", must not
    // prevent a match.
    refund->setMerchantName(text(" Acme\t"));
    purchase("acme-none", "ACME", "none", 9);
    purchase("acme-toReturn", "acme", "toReturn", 2);
    purchase("other-returned", "Other", "returned", 5);
    purchase("other-none", "Other", "none", 8);
    // Left out of the result although the limit of 8 leaves room for it: with a line break after
    // the name it does not count as the same merchant, and its state "none" gives it no other way
    // in.
    purchase("acme-line-break", "Acme\n", "none", 7);
    purchase("nameless-deciding", nullptr, "deciding", 6);
    ASSERT_TRUE(succeeded(context_->save()));

    // Rank goes before date: acme-toReturn leads although it was bought on the 2nd, before the
    // others. Within the other returns the 6th comes before the 5th. Last is acme-none, which has
    // only its merchant in its favour, and other-none has neither merchant nor state.
    EXPECT_EQ(candidates(refund), "acme-toReturn nameless-deciding other-returned acme-none");
    // The limit cuts the ranked list, so the best two remain. A limit of 0 gives an empty list and
    // not an error.
    EXPECT_EQ(candidates(refund, 2), "acme-toReturn nameless-deciding");
    EXPECT_EQ(candidates(refund, 0), "");
}

TEST_F(ReturnsAndRefundsCandidates, leaveOutTheRefundItselfDeletedReceiptsOtherRefundsAndSettledPurchases)
{
    // The refund is made to look like a good candidate, with a positive total, a matching merchant
    // and an awaited return, so that only its being the refund itself can keep it out. Its label
    // would show it in the result if it got through.
    auto refund = receipt("30");
    refund->setMerchantName(text("Acme"));
    refund->setReturnStateRaw(text("toReturn"));
    refund->setExternalReference(text("refund"));
    purchase("deleted", "Acme", "toReturn", 3)->setDeletedAt(kNow);
    purchase("zero", "Acme", "toReturn", 3, "0");
    purchase("negative", "Acme", "toReturn", 3, "-5");

    // The refunded purchases differ in what is left of them: 40 less 40 leaves nothing to refund,
    // while 40 less 10 leaves 30, so the second can still take another refund. The partly refunded
    // one from another merchant is not offered, as "refunded" does not count as an open return.
    auto full = purchase("refunded-in-full", "Acme", "refunded", 4, "40");
    receipt("-40")->setRefundOf(full);
    auto part = purchase("refunded-in-part", "Acme", "refunded", 5, "40");
    receipt("-10")->setRefundOf(part);
    auto otherPart = purchase("other-refunded-in-part", "Other", "refunded", 6, "40");
    receipt("-10")->setRefundOf(otherPart);
    // Refunded in full, but in another currency: nothing of it counts here.
    auto foreign = purchase("refunded-in-dollars", "Acme", "refunded", 7, "40");
    receipt("-40", "USD")->setRefundOf(foreign);
    ASSERT_TRUE(succeeded(context_->save()));

    EXPECT_EQ(candidates(refund), "refunded-in-part");
}

TEST_F(ReturnsAndRefundsCandidates, aRefundWithoutMerchantIsOfferedReturnsNewestPurchaseFirst)
{
    // No merchant name is set. The nameless middle-return gains nothing from that: two missing
    // names are not a match, and it takes its place by date alone.
    auto refund = receipt("-20");
    purchase("old-return", "Acme", "toReturn", 1);
    purchase("new-return", "Other", "returned", 20);
    purchase("middle-return", nullptr, "deciding", 10);
    // The latest purchase of all, yet left out, because without a merchant to match only its
    // return state could bring it in.
    purchase("not-in-return", "Acme", "none", 25);
    // Bought the same day: the newer one first.
    auto sameDayOlder = purchase("same-day-older", "Acme", "deciding", 15);
    // Both purchases carry the same purchase date, so the creation date decides between them: 21
    // March comes before 20 March.
    sameDayOlder->setCreatedAt(at("2026-03-20T00:00:00+02:00"));
    auto sameDayNewer = purchase("same-day-newer", "Acme", "deciding", 15);
    sameDayNewer->setCreatedAt(at("2026-03-21T00:00:00+02:00"));
    ASSERT_TRUE(succeeded(context_->save()));

    EXPECT_EQ(candidates(refund), "new-return same-day-newer same-day-older middle-return old-return");
}

TEST_F(ReturnsAndRefundsCandidates, failWithTheFetchError)
{
    auto refund = receipt("-20");
    ASSERT_TRUE(succeeded(context_->save()));
    // The table is dropped over a connection of its own, behind the context's back, so that the
    // next fetch of receipts fails.
    auto connection = container_->connect();
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(succeeded((*connection)->execute(QStringLiteral("DROP TABLE ZRECEIPT;"))));

    // The refund is passed as already held. The candidates() helper would first read it again from
    // the dropped table and fail before reaching the call under test.
    EXPECT_FALSE(Refunds::candidateOriginals(*refund, *context_, 8).ok());
}

// ---------------------------------------------------------------------------
// Linking

TEST_F(ReturnsAndRefundsTest, linkingARefundMarksThePurchaseRefundedOnTheRefundsDate)
{
    auto bought = receipt("100");
    const Date by = at("2026-03-31T10:15:00+03:00");
    bought->setReturnStateRaw(text("toReturn"));
    bought->setReturnBy(by);
    auto refund = receipt("-100");
    // On a refund the purchase date stands for the day of the refund, and linking copies it to the
    // purchase as its refund date.
    refund->setPurchaseDate(at("2026-04-05T11:00:00+03:00"));
    ASSERT_TRUE(succeeded(context_->save()));

    // Both receipts are already stored here, so the second save has to write the link and the
    // changed state of existing objects.
    Refunds::linkRefund(refund, bought, kNow);
    ASSERT_TRUE(succeeded(context_->save()));

    ModelContext reader(*container_);
    auto purchaseRead = reread(reader, bought);
    // The return date was missing and takes kNow, 10 April, while the refund date comes from the
    // refund, 5 April. The return-by date is left as it was.
    EXPECT_EQ(returnFields(*purchaseRead),
              "refunded 2026-03-31T10:15:00+03:00 2026-04-10T18:30:00+03:00 2026-04-05T11:00:00+03:00");
    ASSERT_TRUE(reread(reader, refund)->refundOf());
    EXPECT_EQ(reread(reader, refund)->refundOf()->id(), bought->id());
    // The purchase read back must list the refund too, since the refunded amount is added up from
    // that side.
    ASSERT_EQ(purchaseRead->refunds().size(), 1);
    EXPECT_EQ(Refunds::refundedAmount(*purchaseRead), dec("100"));
}

TEST_F(ReturnsAndRefundsTest, aRefundWithoutDateIsTakenAsRefundedNowAndAnEarlierReturnIsKept)
{
    auto bought = receipt("100");
    const Date went = at("2026-04-01T09:00:00+03:00");
    bought->setReturnStateRaw(text("returned"));
    bought->setReturnedAt(went);
    // It has no purchase date, so linking falls back on kNow for the refund date. The purchase's
    // own return date of 1 April is already set and stays.
    auto refund = receipt("-40");

    Refunds::linkRefund(refund, bought, kNow);
    EXPECT_EQ(returnFields(*bought), "refunded - 2026-04-01T09:00:00+03:00 2026-04-10T18:30:00+03:00");
    EXPECT_EQ(refund->refundOf(), bought);
    // Nothing has been saved in this test, so the purchase must see the new refund within the same
    // context at once: 40 of 100 is partial and leaves 60.
    EXPECT_TRUE(Refunds::isPartiallyRefunded(*bought));
    EXPECT_EQ(Refunds::remainingAmount(*bought), dec("60"));
}

} // namespace
} // namespace qb::core
