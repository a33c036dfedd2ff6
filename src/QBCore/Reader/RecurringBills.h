#pragma once

#include "CurrencyAmount.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {

class Merchant;
class Receipt;

// Recurring bills. A bill is not a record of its own: it is a Merchant whose
// `repeatMonths` is above 0, with `repeatsFrom` as the anchor of its due
// months (January 2000 when absent), `repeatsUntil` as its last due month,
// `expectedDay` as the day the bill usually arrives and `skippedPeriods` as
// the periods the person said have no bill. A receipt pays a period when its
// `billPeriod` names it, or, without a `billPeriod`, when it is dated in it.
//
// Every month computation is Gregorian in the calendar's time zone: a month
// starts at the first instant of its first day there.
//
// Three groups of operations:
// - periods and keys: pure functions of a merchant's fields; they never fail,
//   write or touch a context;
// - the monthly checklist: reads a context (two fetches) and changes nothing;
// - edits: change merchants and receipts of one context and never save; the
//   caller saves and owns the undo step. Only startFromReceipt and templates
//   can fail, with the store's error.
//
// Lines hold the model objects of the context they were computed in. Use
// everything that takes model objects on the thread of their context.
namespace RecurringBills {

// How often a bill comes; the raw value is the number of months one period
// spans, 0 for no recurring bill. The raw values are stored: never change.
enum class Schedule { never = 0, monthly = 1, quarterly = 3, yearly = 12 };

constexpr auto rawCases(Schedule)
{
    return std::array{foundation::RawCase{Schedule::never, 0}, foundation::RawCase{Schedule::monthly, 1},
                      foundation::RawCase{Schedule::quarterly, 3}, foundation::RawCase{Schedule::yearly, 12}};
}

// Feeds the raw value, so a QHash or QSet keyed by it hashes what is stored.
inline size_t qHash(Schedule value, size_t seed = 0)
{
    return ::qHash(foundation::rawValue(value), seed);
}

// Where the bill of one period stands, decided in this order: `received`
// when a receipt counts for it (even when skipped), `skipped` when its key is
// among the merchant's `skippedPeriods`, `missing` once the due instant has
// come, `expected` before.
enum class Status { received, skipped, missing, expected };

// One span covered by one bill: from `start` (inclusive) to `end` (the first
// moment after it), named by `key`. A plain value, copyable on purpose.
struct Period {
    foundation::Date start;
    foundation::Date end;
    QString key;

    friend bool operator==(const Period&, const Period&) = default;
};

// The key of the period that begins in `month` (1-12) of `year`: "%04d-%02d"
// without a locale, e.g. "2024-03". A period of several months is named by its
// first month.
QString periodKey(int year, int month);

// ---------------------------------------------------------------------------
// Periods

// The first instant of the month that holds `date`; `date` itself when the
// calendar cannot form that instant.
foundation::Date startOfMonth(foundation::Date date, const foundation::Calendar& calendar);

// The key of the month that holds `monthStart` (any date of the month gives
// the same key).
QString periodKey(foundation::Date monthStart, const foundation::Calendar& calendar);

// The merchant's period that begins in the month of `month`. Nothing when the
// merchant does not recur (`repeatMonths` below 1), when the month lies
// before the anchor's month or after the month of `repeatsUntil`, or when it
// is not a due month (the anchor's month and every `repeatMonths`-th month
// after it). Any positive `repeatMonths` works, not only a Schedule's.
std::optional<Period> period(const Merchant& merchant, foundation::Date month,
                             const foundation::Calendar& calendar);

// The merchant's period whose span holds `date`, or nothing.
std::optional<Period> periodContaining(const Merchant& merchant, foundation::Date date,
                                       const foundation::Calendar& calendar);

// From when the bill of `period` counts as missing: the period's end without
// an `expectedDay`; otherwise the start of the day after the expected day in
// the period's first month, the day raised to 1 and cut to the month's last
// day (an expected day 31 in February 2025 gives March 1).
foundation::Date dueDate(const Merchant& merchant, const Period& period,
                         const foundation::Calendar& calendar);

// ---------------------------------------------------------------------------
// The monthly checklist

// One bill of one merchant for one period. A plain value, copyable on
// purpose; it shares the model objects and shows them as they were when it
// was computed.
struct Line {
    std::shared_ptr<Merchant> merchant;
    Period period;
    Status status = Status::expected;
    // The receipts that count for the period, oldest first.
    QList<std::shared_ptr<Receipt>> receipts;
    // The merchant's `defaultAmount`, else the total of its latest receipt
    // dated before the period with that receipt's currency code, else
    // nothing. A default amount is kept without a currency: its code is
    // empty, and it stands for an amount in whatever currency the bill is
    // shown in. Compare it only with an amount of the same code.
    std::optional<CurrencyAmount> expectedAmount;
    foundation::Date dueDate;

    // The merchant's id as upper-case UUID text with hyphens, then the period
    // key: unique within a checklist. Requires: merchant.
    QString id() const;
    // The receipts' totals summed per currency code (exactly as stored, an
    // empty code included), never across codes: one entry per code, in the
    // order the codes first appear among `receipts`, so the first entry is
    // in the oldest receipt's currency. Empty without receipts.
    QList<CurrencyAmount> receivedTotal() const;
};

// The bills of one month. A plain value, copyable on purpose.
struct Checklist {
    // The first instant of the month asked for.
    foundation::Date month;
    // One line per recurring merchant with a period beginning in `month`, by
    // merchant name.
    QList<Line> lines;
    // The missing lines of the earlierMonths months before `month`: the
    // oldest month first, by merchant name within a month.
    QList<Line> stillMissing;

    // The missing `lines` plus every `stillMissing` line.
    qsizetype missingCount() const;
};

// How many months before the checklist's month are searched for bills still
// missing.
inline constexpr int earlierMonths = 3;

// Folded name (foldForMatching) to the merchant it stands for.
using NameIndex = QHash<QString, std::shared_ptr<Merchant>>;
// A merchant's receipts, keyed by the merchant object (identity, not id).
using ReceiptsByMerchant = std::unordered_map<std::shared_ptr<Merchant>, QList<std::shared_ptr<Receipt>>>;

// Every merchant's other names, then every merchant's own name, each folded
// and entered in list order, a later entry replacing an earlier one of the
// same key: a merchant's own name wins over another's other name, and among
// equal names the later merchant wins.
NameIndex nameIndex(const QList<std::shared_ptr<Merchant>>& merchants);

// The merchant of `merchants` that the receipt belongs to: the one it is
// linked to when that is among `merchants` (the same object), nothing when it
// is linked to any other merchant; an unlinked receipt goes by its folded
// `merchantName` in `index` (an absent or blank name gives nothing). Compares
// the link with each listed merchant; groupByMerchant does one lookup.
std::shared_ptr<Merchant>
merchantOf(const Receipt& receipt, const QList<std::shared_ptr<Merchant>>& merchants, const NameIndex& index);

// The receipts, in the order given, under the merchant each belongs to
// (merchantOf); receipts of no merchant are left out, and a merchant without
// receipts has no entry.
ReceiptsByMerchant groupByMerchant(const QList<std::shared_ptr<Receipt>>& receipts,
                                   const QList<std::shared_ptr<Merchant>>& merchants, const NameIndex& index);

// The line of `merchant` for `period`, from the merchant's receipts: those
// whose `billPeriod` is the period's key, or that have no `billPeriod` and
// are dated in the period, count. All of `receipts` may give the expected
// amount. `today` is compared with the due instant.
Line line(const std::shared_ptr<Merchant>& merchant, const Period& period,
          const QList<std::shared_ptr<Receipt>>& receipts, foundation::Date today,
          const foundation::Calendar& calendar);

// The lines of the merchants with a period beginning in the month of `month`,
// sorted by merchant name in the localized standard order (stable, so equal
// names keep the list's order).
QList<Line> lines(foundation::Date month, const QList<std::shared_ptr<Merchant>>& merchants,
                  const ReceiptsByMerchant& receipts, foundation::Date today,
                  const foundation::Calendar& calendar);

// The checklist of the month that holds `month`, with due instants compared
// with `today`. Exactly two fetches: the recurring merchants, then (only when
// there are any) the receipts not in Recently Deleted that have a
// `billPeriod` or are dated from 2·M + 3 months before the month to M months
// after it, M the largest `repeatMonths`. Fails with the error of either
// fetch; there is no partial checklist.
objectstore::StoreResult<Checklist> checklist(foundation::Date month, objectstore::ModelContext& context,
                                              foundation::Date today, const foundation::Calendar& calendar);

// ---------------------------------------------------------------------------
// Edits

// Which schedule the person chose for which merchant (by object identity).
using ScheduleChoices = std::unordered_map<std::shared_ptr<Merchant>, Schedule>;

// "Expect Every Month": the receipt's merchant (LibraryActions::
// findOrCreateMerchant, which may insert one) becomes a monthly bill from the
// month of the receipt's date, its stop cleared; it takes the receipt's
// category and book when the receipt has them, its business flag, and its
// total when above 0. The receipt pays that month (`billPeriod`). Nothing,
// and nothing changed, when the receipt has no usable merchant name. Fails
// with the lookup's error before anything changed.
objectstore::StoreResult<std::shared_ptr<Merchant>> startFromReceipt(const std::shared_ptr<Receipt>& receipt,
                                                                     objectstore::ModelContext& context,
                                                                     const foundation::Calendar& calendar);

// "Count as Bill From": offers the receipt's merchant name to the merchant
// (rememberName), links the receipt to it and sets its `billPeriod` to the
// period holding its date, or clears it when no period does. The receipt's
// `merchantName` stays.
void linkReceipt(const std::shared_ptr<Receipt>& receipt, const std::shared_ptr<Merchant>& merchant,
                 const foundation::Calendar& calendar);

// Appends `name`, trimmed, to the merchant's `otherNames`, unless its folded
// form is empty, is already the merchant's name or one of its other names, or
// (when the merchant is in a context) another merchant's
// (MerchantAutofill::matchingMerchant; a failed lookup counts as none).
// Declined names play no part.
void rememberName(const QString& name, Merchant& merchant);

// The name the line's receipts were read under that may be learnt for its
// merchant: the first, oldest receipt first, of a receipt linked to the
// line's merchant whose stored reading has a merchant value not filled in
// from merchant memory, trimmed, whose folded form is not empty, not the
// merchant's name, other name or declined name, and not another merchant's.
// Requires: line.merchant.
std::optional<QString> readNameToOffer(const Line& line);

// Accepted: rememberName. Declined: the name is appended as given to
// `declinedNames`, unless one that folds the same is already there.
void answerReadName(const QString& name, bool accepted, Merchant& merchant);

// "Stop After": the last due month becomes the month of `date`.
void endSchedule(Merchant& merchant, foundation::Date date);

// Makes the merchant an ordinary one: no schedule, no stop, no expected day,
// no skips, not pinned. Its receipts, names and defaults stay.
void removeFromBills(Merchant& merchant);

// Afterwards the period's key is in `skippedPeriods` exactly once when
// `skipped` (at the end when it was not there), and not at all otherwise;
// other entries keep their order.
void setSkipped(bool skipped, Merchant& merchant, const Period& period);

// Skips the period of every `missing` line, in order; other lines are left
// alone.
void skipAllMissing(const QList<Line>& lines);

// The merchants waiting for the person to say whether they are bills (pinned,
// not recurring), by name in the localized standard order. Fails with the
// fetch's error.
objectstore::StoreResult<QList<std::shared_ptr<Merchant>>> templates(objectstore::ModelContext& context);

// For each merchant: a monthly, quarterly or yearly choice makes it a bill of
// that schedule from the month of `today`, its stop cleared (expected day and
// skips stay); `never` or no choice leaves its schedule as it is. Every
// listed merchant is unpinned.
void setSchedule(const QList<std::shared_ptr<Merchant>>& merchants, const ScheduleChoices& choices,
                 foundation::Date today, const foundation::Calendar& calendar);

} // namespace RecurringBills

} // namespace qb::core
