#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/Predicate.h"

// The receipt predicates about dates: a receipt's date in a span of days and
// the three deadline tests. Each is an expression tree over one Receipt that
// the store runs inside its own query and that evaluates the same in memory.
//
// The deadline tests take the current moment (and the calendar that says
// when today began) from the caller, which reads the clock once when it
// builds a query; the moment is a constant of the predicate from then on.
// Nothing here reads the clock, fails or touches a store. Pure functions;
// any thread.
namespace qb::core::ReceiptPredicates {

// start <= date && date < end, for a date expression of any entity; false
// when the date is absent.
objectstore::Predicate dateBetween(const objectstore::Expression& date, foundation::Date start,
                                   foundation::Date end);

// The receipt's date lies in [start, end): `purchaseDate` when it has one,
// otherwise `createdAt`. A receipt with a purchase date is never placed by
// when it was created.
objectstore::Predicate dateIn(foundation::Date start, foundation::Date end);

// The return is still open ("toReturn" or "deciding") and its `returnBy`
// lies before `now`. No return-by date, or any other state, is not overdue.
objectstore::Predicate returnOverdue(foundation::Date now);

// A bill with a due date (`payBy`) that is not paid (`paidAt` absent),
// whenever it is due.
objectstore::Predicate toPay();

// An unpaid bill due before the start of the day that holds `now` in
// `calendar`: a payment is overdue only from the day after its due day. No
// due date is not overdue.
objectstore::Predicate paymentOverdue(const foundation::Calendar& calendar, foundation::Date now);

} // namespace qb::core::ReceiptPredicates
