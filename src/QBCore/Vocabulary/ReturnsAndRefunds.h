#pragma once

#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>

#include <memory>

namespace qb::core {

class Receipt;

// Returns, reimbursement and payment of a receipt: each state changes
// together with the dates that belong to it, so a receipt that is no longer
// being returned carries no return dates and a refunded one carries a refund
// date. Plus the two overdue tests.
//
// Callers pass the current time and, where asked, the Gregorian equivalent of
// the person's calendar. Nothing here saves or registers an undo step: the
// caller does both. Use on the thread of the receipt's context.
namespace LibraryActions {

// Stores `state` and makes the return dates agree with it:
//   none               clears returnBy, returnedAt and refundedAt;
//   deciding, toReturn keeps returnBy, or sets it 30 calendar days (same
//                      clock time) after the purchase date, or after `now`
//                      without one; clears returnedAt and refundedAt;
//   returned           keeps returnedAt or sets it to `now`; clears refundedAt;
//   refunded           keeps returnedAt and refundedAt or sets them to `now`.
// returnBy is kept for returned and refunded. When the calendar cannot add
// the 30 days, returnBy stays absent and the state is still set.
void setReturnState(ReturnState state, foundation::Date now, const foundation::Calendar& calendar,
                    Receipt& receipt);

// Stores `state`; reimbursed keeps `reimbursedAt` or sets it to `now`, the
// other states clear it.
void setReimbursement(Reimbursement state, foundation::Date now, Receipt& receipt);

// Paid keeps `paidAt` or sets it to `now`; not paid clears it. `payBy` is
// never touched.
void setPaid(bool paid, foundation::Date now, Receipt& receipt);

// True when the receipt awaits return (deciding or toReturn) and its
// `returnBy` is an earlier instant than `now`.
bool isReturnOverdue(foundation::Date now, const Receipt& receipt);

// True when the receipt is unpaid and its `payBy` lies before the start of
// the day that holds `now` in `calendar`: a bill due today is not overdue.
bool isPaymentOverdue(foundation::Date now, const foundation::Calendar& calendar, const Receipt& receipt);

} // namespace LibraryActions

// What a purchase's refunds add up to, the purchases a refund may belong to,
// and linking a refund to its purchase. Amounts in different currencies are
// never added together: a purchase counts only the refunds in its own
// currency. Use on the thread of the receipts' context.
namespace Refunds {

// The magnitudes of the totals of the receipt's refunds that are not in
// Recently Deleted and are in the receipt's currency (codes compared trimmed
// and ignoring case), added up. Never negative.
foundation::Decimal refundedAmount(const Receipt& receipt);

// True when the refunded amount is above 0 and below the receipt's total.
bool isPartiallyRefunded(const Receipt& receipt);

// The total less the refunded amount; 0 when that is not above 0.
foundation::Decimal remainingAmount(const Receipt& receipt);

// The purchases `refund` may belong to, best first, at most `limit`: live
// receipts other than the refund with a total above 0, newest purchase date
// first, then newest creation; a refunded one only while partially refunded.
// Ranked, keeping that order within a rank: in a return (deciding, toReturn,
// returned) with the same merchant, in a return with another merchant, any
// other state with the same merchant; the rest are left out. The same
// merchant: both names trimmed of spaces and tabs and lower-cased are equal,
// and the refund's is not empty. Fails with the store's fetch error.
// Requires: limit >= 0.
objectstore::StoreResult<QList<std::shared_ptr<Receipt>>>
candidateOriginals(const Receipt& refund, objectstore::ModelContext& context, qsizetype limit);

// Links `refund` to `purchase` and marks the purchase refunded: its
// `refundedAt` becomes the refund's purchase date (or `now`), its
// `returnedAt` is kept or becomes `now`, its `returnBy` stays.
void linkRefund(const std::shared_ptr<Receipt>& refund, const std::shared_ptr<Receipt>& purchase,
                foundation::Date now);

} // namespace Refunds

} // namespace qb::core
