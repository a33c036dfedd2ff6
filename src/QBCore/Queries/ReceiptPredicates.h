#pragma once

#include "QBCore/Queries/ReceiptDatePredicates.h"
#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

// The store predicate over Receipt that a ReceiptFilter stands for: a receipt
// is selected when it lies in the filter's scope, contains every search word
// and satisfies every token. Every test is an expression tree the store runs
// inside its own query (so readers count and page in SQL) and that evaluates
// the same in memory on unsaved receipts.
//
// Card references must be resolved before a filter gets here
// (ReceiptFilter::resolvingCards): a `card` token selects nothing.
//
// Nothing here fails, reads the store or keeps state. A predicate holds
// copies of the ids, texts, amounts and dates it compares with, so it may be
// built on one thread and run on another. The operations that take no `now`
// read the clock once per call, for the tokens relative to today.
namespace qb::core::ReceiptPredicates {

// A span of totals a search word stands for: `low` included, `high`
// excluded. A plain value, copyable on purpose.
struct AmountRange {
    foundation::Decimal low;
    foundation::Decimal high;

    friend bool operator==(const AmountRange&, const AmountRange&) = default;
};

// How combine() joins two predicates.
enum class Joining { conjunction, disjunction };

// A test of a string expression against a text, as containsText() is.
using StringTest =
    std::function<objectstore::Expression(const objectstore::Expression& string, const QString& text)>;

// The whole filter: its scope, then each search word in order, then each
// token in order, joined from the left by conjunction. Date tokens are
// counted in `calendar` (the Gregorian equivalent of the person's); `now` is
// the moment today and the deadlines are measured from. The filter's
// `version` plays no part.
objectstore::Predicate predicate(const ReceiptFilter& filter, const foundation::Calendar& calendar,
                                 foundation::Date now);
objectstore::Predicate predicate(const ReceiptFilter& filter, const foundation::Calendar& calendar);

// predicate(), limited to confirmed receipts (`reviewStateRaw` 0) unless
// `includesNeedsReview`, in which case it is predicate() unchanged.
objectstore::Predicate confirmedPredicate(const ReceiptFilter& filter, bool includesNeedsReview,
                                          const foundation::Calendar& calendar, foundation::Date now);
objectstore::Predicate confirmedPredicate(const ReceiptFilter& filter, bool includesNeedsReview,
                                          const foundation::Calendar& calendar);

// The scope's test. Every scope but `recentlyDeleted` requires a live
// receipt (`deletedAt` absent); `recentlyDeleted` selects only the others.
// `folder` tests membership and never reads the folder's stored filter.
objectstore::Predicate scopePredicate(const ReceiptFilter::Scope& scope);

// One search word, found ignoring case and diacritics in `merchantName`,
// `notes`, `documentNumber`, `merchantTaxID` or `recognizedText`, in the
// category's `name`, or in the `text` of any custom value; and, when the word
// reads as an amount (amountRange()), the amount test of amountPredicates().
// The word is used as typed: "%", "_" and quotes are ordinary characters.
objectstore::Predicate wordPredicate(const QString& word);

// The totals a word stands for, or nothing when it is no amount. Leading and
// trailing "$", "€", "£", "¥" and "+" are dropped; a comma followed by at most
// two characters (and no point in the word) is the decimal separator, every
// other comma a grouping separator; what remains must be digits with at most
// two after an optional point. The span is one unit of the last digit
// written: "12" is [12, 13), "12.5" [12.5, 12.6), "12.50" [12.50, 12.51).
std::optional<AmountRange> amountRange(QStringView word);

// No predicate for a word that is no amount; otherwise one: the total lies in
// the word's span, or in its mirror below zero, so refunds (negative totals)
// are found by the same number.
std::vector<objectstore::Predicate> amountPredicates(QStringView word);

// One token's test. Dates and deadlines as ReceiptDatePredicates.h; a
// `condition` is SmartCondition::predicate() with the same calendar and
// moment; an empty `anyOf` restricts nothing. No token reads `deletedAt`.
objectstore::Predicate tokenPredicate(const ReceiptFilter::Token& token, const foundation::Calendar& calendar,
                                      foundation::Date now);
objectstore::Predicate tokenPredicate(const ReceiptFilter::Token& token,
                                      const foundation::Calendar& calendar);

// True when both (either) predicates hold for the receipt; `a` is the left
// operand.
objectstore::Predicate conjunction(const objectstore::Predicate& a, const objectstore::Predicate& b);
objectstore::Predicate disjunction(const objectstore::Predicate& a, const objectstore::Predicate& b);
objectstore::Predicate combine(const objectstore::Predicate& a, const objectstore::Predicate& b,
                               Joining joining);

// True for every receipt, and false for every receipt: built once and shared.
const objectstore::Predicate& matchAll();
const objectstore::Predicate& matchNone();

// The receipt's optional string `field` passes `test` with `text`; false when
// the field is absent. The test is applied to the field itself, unwrapped by
// nothing, so a containment test keeps the shape the store's search index
// recognises; `test` must therefore be false for an absent string, as
// containment and equality with a text are.
objectstore::Expression fieldContains(const QString& field, const QString& text, const StringTest& test);

// `string` contains `text` by localized standard containment (case,
// diacritics and width ignored); false when `string` is absent or `text` is
// empty.
objectstore::Expression containsText(const objectstore::Expression& string, const QString& text);

// The receipt's string `field` equals `raw` exactly.
objectstore::Expression rawValueEquals(const QString& field, const QString& raw);

// The `idField` of the related object `object`.
objectstore::Expression keyPathValue(const objectstore::Expression& object, const QString& idField);

} // namespace qb::core::ReceiptPredicates
