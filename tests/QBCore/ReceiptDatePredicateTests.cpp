// Receipts selected by their date and by their deadlines, with the same
// answer from the store's SQL and from the in-memory evaluation of unsaved
// receipts.

#include "QBCore/Queries/ReceiptDatePredicates.h"
#include "QBCore/Queries/TokenDateRanges.h"

#include <gtest/gtest.h>

#include "ReceiptSelection.h"

#include <optional>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::Expression;
using objectstore::Predicate;
using testsupport::at;
using testsupport::athens;
using testsupport::newYork;

// Passes an interval on as its two bounds. The start belongs to the selection and the end does
// not, so neighbouring years or months never share a receipt.
Predicate dateIn(const DateInterval& interval)
{
    return ReceiptPredicates::dateIn(interval.start, interval.end);
}

// Receipts labelled like the shared selection fixture's, with a purchase
// date and a creation moment of the test's choosing.
class ReceiptDatePredicateTest : public testsupport::ReceiptSelectionTest {
protected:
    // Hides the fixture's own add, hence the qualified call. The default creation in June 2020
    // lies outside the bounded ranges tested below, so a receipt that is wrongly placed by its
    // creation would be missing from the expected labels.
    std::shared_ptr<Receipt> add(const char* label, std::optional<Date> purchased,
                                 Date created = at("2020-06-01T12:00:00Z"))
    {
        auto receipt = ReceiptSelectionTest::add(label, "10");
        receipt->setPurchaseDate(purchased);
        receipt->setCreatedAt(created);
        return receipt;
    }
};

// The year 2025 in Athens runs from 22:00 UTC on 31 December 2024 to the same hour a year later.
// Receipt b lies exactly on the start and is included; d lies exactly on the end and belongs to
// 2026.
TEST_F(ReceiptDatePredicateTest, aYearIncludesItsFirstInstantAndNotTheNextYears)
{
    add("a-last-of-2024", at("2024-12-31T23:59:59+02:00"));
    add("b-first-of-2025", at("2025-01-01T00:00:00+02:00"));
    add("c-last-of-2025", at("2025-12-31T23:59:59+02:00"));
    add("d-first-of-2026", at("2026-01-01T00:00:00+02:00"));
    // 1 January 2025 02:00 in Athens is still 2024 in New York.
    add("e-athens-morning", at("2025-01-01T02:00:00+02:00"));

    // Each row has a title, a predicate and the labels it should select, written in alphabetical
    // order and separated by blanks. Labels must therefore not contain blanks. In New York the
    // year begins at 07:00 by Athens' clock, which moves b and e into 2024 and d into 2025.
    expectSelections({
        {"2025 in Athens", dateIn(TokenDateRanges::year(2025, athens())),
         "b-first-of-2025 c-last-of-2025 e-athens-morning"},
        {"2026 in Athens", dateIn(TokenDateRanges::year(2026, athens())), "d-first-of-2026"},
        {"2024 in New York", dateIn(TokenDateRanges::year(2024, newYork())),
         "a-last-of-2024 b-first-of-2025 e-athens-morning"},
        {"2025 in New York", dateIn(TokenDateRanges::year(2025, newYork())),
         "c-last-of-2025 d-first-of-2026"},
        {"unbounded", dateIn(TokenDateRanges::unbounded()),
         "a-last-of-2024 b-first-of-2025 c-last-of-2025 d-first-of-2026 e-athens-morning"},
    });
}

// The creation moment is a substitute for a missing purchase date and not a second chance to
// match. The receipt bought on 2 March and created on 27 February must be selected for March and
// not for February as well.
TEST_F(ReceiptDatePredicateTest, aReceiptWithoutPurchaseDateIsPlacedByItsCreationOnly)
{
    // Created on 5 March: once with no purchase date, once bought on 28
    // February.
    add("created-5-march", std::nullopt, at("2026-03-05T10:00:00+02:00"));
    add("bought-28-february", at("2026-02-28T18:00:00+02:00"), at("2026-03-05T10:00:00+02:00"));
    // Bought in March, created in February (entered ahead of time).
    add("bought-march-created-february", at("2026-03-02T09:00:00+02:00"), at("2026-02-27T09:00:00+02:00"));

    // quarter returns an optional, which is dereferenced directly because quarter 1 exists.
    expectSelections({
        {"March", dateIn(TokenDateRanges::month(2026, 3, athens())),
         "bought-march-created-february created-5-march"},
        {"February", dateIn(TokenDateRanges::month(2026, 2, athens())), "bought-28-february"},
        {"first quarter", dateIn(*TokenDateRanges::quarter(2026, 1, athens())),
         "bought-28-february bought-march-created-february created-5-march"},
    });
}

TEST_F(ReceiptDatePredicateTest, relativeDaysAcrossSummerTimeInTwoZones)
{
    // Athens moves to summer time at 03:00 on 29 March 2026.
    add("athens-28-late", at("2026-03-28T23:59:00+02:00"));
    add("athens-29-start", at("2026-03-29T00:00:00+02:00"));
    // The offset is +03:00 after the clock change, so this is one second before the day ends at
    // 21:00 UTC.
    add("athens-29-late", at("2026-03-29T23:59:59+03:00"));
    add("athens-30-start", at("2026-03-30T00:00:00+03:00"));

    // Half an hour into 30 March. Yesterday ran from 22:00 UTC on the 28th to 21:00 UTC on the
    // 29th, which is 23 hours. A range of a fixed 24 hours from the same start would also take in
    // athens-30-start.
    const Date now = at("2026-03-30T00:30:00+03:00");
    expectSelections({
        {"yesterday, 23 hours", dateIn(*TokenDateRanges::yesterday(athens(), now)),
         "athens-29-late athens-29-start"},
        {"last 2 days", dateIn(*TokenDateRanges::lastDays(2, athens(), now)),
         "athens-29-late athens-29-start athens-30-start"},
        {"today", dateIn(*TokenDateRanges::lastDays(1, athens(), now)), "athens-30-start"},
        // The same instant is 29 March 17:30 in New York, whose yesterday
        // runs from 28 March 06:00 to 29 March 07:00 by Athens' clock.
        {"yesterday in New York", dateIn(*TokenDateRanges::yesterday(newYork(), now)),
         "athens-28-late athens-29-start"},
    });
}

// Unlike dateIn, dateBetween has no substitute for an absent date. A receipt without one is left
// out even when the span is unbounded.
TEST_F(ReceiptDatePredicateTest, dateBetweenIncludesTheStartExcludesTheEndAndNeverAnAbsentDate)
{
    const Date start = at("2026-04-01T00:00:00-04:00");
    const Date end = at("2026-05-01T00:00:00-04:00");
    add("due-at-start", std::nullopt)->setPayBy(start);
    add("due-before-start", std::nullopt)->setPayBy(start.addingSeconds(-1));
    // Half a second before the end, so fractions of a second have to survive in the stored date
    // and in the comparison.
    add("due-before-end", std::nullopt)->setPayBy(end.addingSeconds(-0.5));
    add("due-at-end", std::nullopt)->setPayBy(end);
    add("no-due-date", std::nullopt);

    // The property is named by its string, so it must follow a renaming of payBy by hand.
    const Expression payBy = Expression::root().member(QStringLiteral("payBy"));
    // When start and end coincide nothing is selected, not even due-at-start, because the excluded
    // end wins over the included start.
    expectSelections({
        {"April", ReceiptPredicates::dateBetween(payBy, start, end), "due-at-start due-before-end"},
        {"empty span", ReceiptPredicates::dateBetween(payBy, start, start), ""},
        {"unbounded", ReceiptPredicates::dateBetween(payBy, Date::distantPast(), Date::distantFuture()),
         "due-at-end due-at-start due-before-end due-before-start"},
    });
}

// Overdue needs a state of toReturn or deciding and a date strictly before now. The receipt due
// exactly now is therefore not overdue yet, but 120 seconds later it is, together with the one due
// after 60 seconds.
TEST_F(ReceiptDatePredicateTest, aReturnIsOverdueOnceItsMomentHasPassed)
{
    const Date now = at("2026-03-15T12:00:00+02:00");
    const struct {
        const char* label;
        const char* state;
        std::optional<Date> returnBy;
    } receipts[] = {
        {"toReturn-a-minute-ago", "toReturn", now.addingSeconds(-60)},
        {"toReturn-in-a-minute", "toReturn", now.addingSeconds(60)},
        {"toReturn-exactly-now", "toReturn", now},
        {"toReturn-no-date", "toReturn", std::nullopt},
        {"deciding-a-minute-ago", "deciding", now.addingSeconds(-60)},
        {"deciding-no-date", "deciding", std::nullopt},
        {"returned-a-minute-ago", "returned", now.addingSeconds(-60)},
        {"refunded-last-year", "refunded", at("2025-03-15T12:00:00+02:00")},
        {"none-last-year", "none", at("2025-03-15T12:00:00+02:00")},
        {"misspelt-state", "ToReturn", now.addingSeconds(-60)},
    };
    for (const auto& r : receipts) {
        auto receipt = add(r.label, std::nullopt);
        // Written as a raw string, so that the row with the capital T can store a state that does
        // not equal "toReturn". It is not selected, which shows that the comparison respects case.
        receipt->setReturnStateRaw(QString::fromLatin1(r.state));
        receipt->setReturnBy(r.returnBy);
    }

    expectSelections({
        {"overdue now", ReceiptPredicates::returnOverdue(now), "deciding-a-minute-ago toReturn-a-minute-ago"},
        {"overdue two minutes later", ReceiptPredicates::returnOverdue(now.addingSeconds(120)),
         "deciding-a-minute-ago toReturn-a-minute-ago toReturn-exactly-now toReturn-in-a-minute"},
    });
}

// The limit is the start of the current day in the given zone, not the current moment. In Athens
// that is 00:00 on 15 March, so a payment due at that instant is not overdue at noon. In New York
// the day starts at 06:00 by Athens' clock, so payments due at 00:00 and 03:00 in Athens are
// overdue there.
TEST_F(ReceiptDatePredicateTest, aPaymentIsOverdueFromTheDayAfterItsDueDay)
{
    const Date now = at("2026-03-15T12:00:00+02:00");
    const struct {
        const char* label;
        std::optional<Date> payBy;
        std::optional<Date> paidAt;
    } receipts[] = {
        {"unpaid-due-yesterday", at("2026-03-14T12:00:00+02:00"), std::nullopt},
        {"unpaid-due-last-instant-of-yesterday", at("2026-03-14T23:59:59+02:00"), std::nullopt},
        {"unpaid-due-start-of-today", at("2026-03-15T00:00:00+02:00"), std::nullopt},
        {"unpaid-due-late-today", at("2026-03-15T23:59:00+02:00"), std::nullopt},
        {"unpaid-due-next-month", at("2026-04-15T00:00:00+03:00"), std::nullopt},
        {"unpaid-no-due-date", std::nullopt, std::nullopt},
        {"paid-past-due", at("2026-03-01T00:00:00+02:00"), at("2026-03-02T00:00:00+02:00")},
        {"paid-no-due-date", std::nullopt, at("2026-03-02T00:00:00+02:00")},
        // Early on 15 March in Athens is still 14 March in New York.
        {"unpaid-due-athens-night", at("2026-03-15T03:00:00+02:00"), std::nullopt},
    };
    for (const auto& r : receipts) {
        auto receipt = add(r.label, std::nullopt);
        receipt->setPayBy(r.payBy);
        receipt->setPaidAt(r.paidAt);
    }

    // toPay needs a due date and no payment, whatever the due date is, so it takes no moment and
    // no zone. Both paid receipts and the one without a due date stay out.
    expectSelections({
        {"overdue in Athens", ReceiptPredicates::paymentOverdue(athens(), now),
         "unpaid-due-last-instant-of-yesterday unpaid-due-yesterday"},
        {"overdue in New York", ReceiptPredicates::paymentOverdue(newYork(), now),
         "unpaid-due-athens-night unpaid-due-last-instant-of-yesterday unpaid-due-start-of-today "
         "unpaid-due-yesterday"},
        {"to pay", ReceiptPredicates::toPay(),
         "unpaid-due-athens-night unpaid-due-last-instant-of-yesterday unpaid-due-late-today "
         "unpaid-due-next-month unpaid-due-start-of-today unpaid-due-yesterday"},
    });
}

// The predicates do not look at the deletion date, so a deleted receipt is still selected. A
// caller that wants live receipts has to combine them with a condition of its own.
TEST_F(ReceiptDatePredicateTest, deadlinesIgnoreRecentlyDeleted)
{
    // The scope decides about deleted receipts, not these tests.
    const Date now = at("2026-03-15T12:00:00+02:00");
    // One receipt carries both an unpaid due date and an open return, so the three predicates can
    // be checked on it together.
    auto deleted = add("deleted-unpaid", std::nullopt);
    deleted->setPayBy(at("2026-03-01T00:00:00+02:00"));
    deleted->setDeletedAt(at("2026-03-10T00:00:00+02:00"));
    deleted->setReturnStateRaw(QStringLiteral("toReturn"));
    deleted->setReturnBy(at("2026-03-01T00:00:00+02:00"));

    expectSelections({
        {"payment overdue", ReceiptPredicates::paymentOverdue(athens(), now), "deleted-unpaid"},
        {"to pay", ReceiptPredicates::toPay(), "deleted-unpaid"},
        {"return overdue", ReceiptPredicates::returnOverdue(now), "deleted-unpaid"},
    });
}

} // namespace
} // namespace qb::core
