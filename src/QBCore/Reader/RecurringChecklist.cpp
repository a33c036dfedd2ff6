/*
 * Builds the monthly checklist of recurring bills by matching receipts to merchants and judging
 * each bill's period. The checklist call loads the merchants that recur, narrows the receipts down
 * in stages, groups them by merchant, then runs the same grouping through the line builder for
 * three earlier months and for the month asked for. The name index has to exist before receipts
 * are filtered or grouped, because unlinked receipts find their merchant only through it.
 * Merchants are matched by object identity, so the merchants, index and receipts passed together
 * must come from the same context. Nothing here changes a model object.
 */
#include "RecurringBills.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/ReceiptDatePredicates.h"
#include "QBCore/Queries/TextMatching.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/FieldValues.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace qb::core::RecurringBills {

using foundation::Calendar;
using foundation::Date;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::StoreResult;
using Comparison = Expression::Comparison;

namespace {

using MerchantSet = std::unordered_set<const Merchant*>;

Expression field(const char* name)
{
    return Expression::root().member(QString::fromLatin1(name));
}

// A link decides alone: a receipt linked to a merchant outside the set gives null even when its
// name would match a listed one. Membership is tested by object address, so an equal id on a
// different object does not count.
std::shared_ptr<Merchant> merchantOf(const Receipt& receipt, const MerchantSet& listed,
                                     const NameIndex& index)
{
    if (auto linked = receipt.merchant())
        return listed.contains(linked.get()) ? linked : nullptr;
    const QString key = foldForMatching(receipt.merchantName().value_or(QString()));
    // The index may hold an empty key, since nameIndex enters folded names without checking them.
    // Without this test a receipt with no name could land on a merchant whose name folds to
    // nothing.
    if (key.isEmpty())
        return nullptr;
    return index.value(key);
}

// An explicit billPeriod overrides the date completely: a receipt dated March 30 with billPeriod
// "2025-04" counts for April and not for March. Without one the span is half-open, so a receipt
// dated exactly at the end belongs to the next period and never to both.
bool counts(const Receipt& receipt, const Period& period)
{
    if (const auto billPeriod = receipt.billPeriod())
        return *billPeriod == period.key;
    const Date date = receipt.effectiveDate();
    return period.start <= date && date < period.end;
}

// The first instant of the month `months` away from the month of `monthStart`,
// or `fallback` when the calendar cannot form it.
Date monthsFrom(Date monthStart, qint64 months, Date fallback, const Calendar& calendar)
{
    // No calendar forms a date this far away; beyond it the sum below could
    // overflow for a stored repeatMonths of any size.
    constexpr qint64 monthLimit = 1'000'000'000;
    if (months > monthLimit || months < -monthLimit)
        return fallback;
    const Calendar::Components month = calendar.components(monthStart);
    return calendar.date(month.year, qint64(month.month) + months, 1).value_or(fallback);
}

} // namespace

QString Line::id() const
{
    Q_ASSERT(merchant);
    // The UUID text has a fixed length, so the period key can follow it directly without making
    // two ids ambiguous.
    return merchant->id().toString(QUuid::WithoutBraces).toUpper() + period.key;
}

// Amounts of 10 EUR, 5 USD and 7 EUR, in that order, give 17 EUR and then 5 USD.
QList<CurrencyAmount> Line::receivedTotal() const
{
    // A line holds a few receipts: a linear search keeps the order of first
    // appearance without a map.
    QList<CurrencyAmount> totals;
    for (const auto& receipt : receipts) {
        const QString code = receipt->currencyCode();
        const auto found = std::find_if(totals.begin(), totals.end(), [&](const CurrencyAmount& total) {
            return total.currencyCode == code;
        });
        if (found == totals.end())
            totals.push_back({code, receipt->total()});
        else
            found->amount += receipt->total();
    }
    return totals;
}

qsizetype Checklist::missingCount() const
{
    // Only the month's own lines need testing, because checklist puts nothing but missing lines
    // into stillMissing.
    return std::count_if(lines.begin(), lines.end(),
                         [](const Line& l) { return l.status == Status::missing; }) +
           stillMissing.size();
}

NameIndex nameIndex(const QList<std::shared_ptr<Merchant>>& merchants)
{
    NameIndex index;
    for (const auto& merchant : merchants) {
        const QStringList others = merchant->otherNames();
        for (const QString& other : others)
            index.insert(foldForMatching(other), merchant);
    }
    // This needs its own pass after all the other names are in. In a single loop, a later
    // merchant's other name could replace an earlier merchant's own name.
    for (const auto& merchant : merchants)
        index.insert(foldForMatching(merchant->name()), merchant);
    return index;
}

std::shared_ptr<Merchant>
merchantOf(const Receipt& receipt, const QList<std::shared_ptr<Merchant>>& merchants, const NameIndex& index)
{
    if (auto linked = receipt.merchant()) {
        const bool listed = std::any_of(merchants.begin(), merchants.end(),
                                        [&](const auto& merchant) { return merchant == linked; });
        return listed ? linked : nullptr;
    }
    // Only unlinked receipts get here, so the empty set is never consulted and the name lookup
    // alone decides.
    return merchantOf(receipt, MerchantSet(), index);
}

// The set of addresses is built once, which makes the link test one lookup per receipt. The raw
// pointers stay valid because the merchants list owns the objects for the whole call.
ReceiptsByMerchant groupByMerchant(const QList<std::shared_ptr<Receipt>>& receipts,
                                   const QList<std::shared_ptr<Merchant>>& merchants, const NameIndex& index)
{
    MerchantSet listed;
    for (const auto& merchant : merchants)
        listed.insert(merchant.get());
    ReceiptsByMerchant grouped;
    for (const auto& receipt : receipts) {
        if (auto merchant = merchantOf(*receipt, listed, index))
            grouped[merchant].push_back(receipt);
    }
    return grouped;
}

Line line(const std::shared_ptr<Merchant>& merchant, const Period& period,
          const QList<std::shared_ptr<Receipt>>& receipts, Date today, const Calendar& calendar)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    Line result;
    result.merchant = merchant;
    result.period = period;

    // Each receipt's date is read once; the sort and the amount compare them.
    struct Dated {
        Date date;
        std::shared_ptr<Receipt> receipt;
    };
    QList<Dated> counting;
    std::optional<Dated> latestBefore;
    for (const auto& receipt : receipts) {
        const Date date = receipt->effectiveDate();
        if (counts(*receipt, period))
            counting.push_back({date, receipt});
        // The strict comparison keeps the first receipt given when several share the latest date.
        // A receipt dated exactly at the period's start is not before it and cannot supply the
        // expected amount.
        if (date < period.start && (!latestBefore || latestBefore->date < date))
            latestBefore = Dated{date, receipt};
    }
    // Stable, so receipts with the same date keep the order they were given in.
    std::stable_sort(counting.begin(), counting.end(),
                     [](const Dated& a, const Dated& b) { return a.date < b.date; });
    result.receipts.reserve(counting.size());
    for (const Dated& dated : std::as_const(counting))
        result.receipts.push_back(dated.receipt);

    result.dueDate = dueDate(*merchant, period, gregorian);
    // The order of these tests is the rule: a receipt beats a skip, and a skip beats the due date.
    // The due instant itself already counts as missing: with expected day 10 in March, the bill
    // turns missing at the first instant of March 11.
    if (!result.receipts.isEmpty())
        result.status = Status::received;
    else if (merchant->skippedPeriods().contains(period.key))
        result.status = Status::skipped;
    else if (today >= result.dueDate)
        result.status = Status::missing;
    else
        result.status = Status::expected;

    // The presence of a default is tested, not its value, so a stored default of 0 still takes
    // precedence over the latest receipt.
    if (const auto amount = merchant->defaultAmount())
        result.expectedAmount = CurrencyAmount{QString(), *amount};
    else if (latestBefore)
        result.expectedAmount =
            CurrencyAmount{latestBefore->receipt->currencyCode(), latestBefore->receipt->total()};
    return result;
}

QList<Line> lines(Date month, const QList<std::shared_ptr<Merchant>>& merchants,
                  const ReceiptsByMerchant& receipts, Date today, const Calendar& calendar)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    // A lasting empty list lets the choice below bind by reference, so a merchant's receipts are
    // not copied just to be read.
    static const QList<std::shared_ptr<Receipt>> none;
    QList<Line> result;
    for (const auto& merchant : merchants) {
        // Merchants that have no period beginning in this month get no line, even when a longer
        // period of theirs covers it.
        const auto due = period(*merchant, month, gregorian);
        if (!due)
            continue;
        const auto found = receipts.find(merchant);
        result.push_back(
            line(merchant, *due, found == receipts.end() ? none : found->second, today, gregorian));
    }
    // Names are read once, not once per comparison.
    QList<QString> names;
    names.reserve(result.size());
    for (const Line& l : std::as_const(result))
        names.push_back(l.merchant->name());
    // Positions are sorted instead of the lines, so that names and lines keep matching indexes
    // while the comparison runs.
    QList<qsizetype> order(result.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return foundation::text::localizedStandardCompare(names[a], names[b]) < 0;
    });
    QList<Line> sorted;
    sorted.reserve(result.size());
    // Each position occurs once in the order, so every line is moved out exactly once; result must
    // not be read afterwards.
    for (qsizetype i : std::as_const(order))
        sorted.push_back(std::move(result[i]));
    return sorted;
}

StoreResult<Checklist> checklist(Date month, ModelContext& context, Date today, const Calendar& calendar)
{
    const Calendar gregorian = calendar.gregorianEquivalent();
    auto merchants = context.fetch<Merchant>(FetchDescriptor::of<Merchant>(
        Expression::compare(Comparison::greater, field("repeatMonths"), Expression::constant(qint64{0}))));
    if (!merchants)
        return merchants.error();

    Checklist result;
    result.month = startOfMonth(month, gregorian);
    if (merchants->isEmpty())
        return result;

    qint64 longest = 0;
    for (const auto& merchant : std::as_const(*merchants))
        longest = std::max(longest, merchant->repeatMonths());
    // Far enough back for the earlier months' periods and the receipts that
    // give their expected amounts, far enough ahead for a period that began
    // in the month. Capped so that the arithmetic cannot overflow; no
    // calendar forms a month that far away anyway.
    longest = std::min<qint64>(longest, 1'000'000'000);
    // With a yearly bill as the longest and June 2025 as the month, this goes back 2 * 12 + 3 = 27
    // months to March 2023, and the end below lies 12 months ahead in June 2026.
    const Date from = monthsFrom(result.month, -(2 * longest + 3), month, gregorian);
    const Date to = monthsFrom(result.month, longest, month, gregorian);

    // Receipts with a billPeriod pass whatever their date, because counts matches them by key and
    // they may be dated far from the period they pay.
    const Expression inWindow =
        Expression::either(Expression::notNil(field("billPeriod")), ReceiptPredicates::dateIn(from, to));
    // A receipt linked to a merchant that is no bill never counts for one
    // (merchantOf), so only the bills' own receipts and unlinked ones are
    // read.
    QList<QUuid> billIDs;
    for (const auto& merchant : std::as_const(*merchants))
        billIDs.push_back(merchant->id());
    // The final true is the result for a receipt without a merchant, which lets unlinked receipts
    // through to be matched by name.
    const Expression billsOrUnlinked = Expression::ifPresent(
        field("merchant"),
        [&](const Expression& merchant) {
            return Expression::listContains(Expression::list(billIDs), merchant.member(QStringLiteral("id")));
        },
        true);
    const FetchDescriptor candidates = FetchDescriptor::of<Receipt>(
        Expression::both(Expression::both(Expression::isNil(field("deletedAt")), inWindow), billsOrUnlinked));
    const NameIndex index = nameIndex(*merchants);
    // Their merchants first, from the receipts' summary index, which holds
    // every field the test reads, so a library of any size is not read row
    // by row; then the rows of those that belong to a bill (merchantOf).
    auto keyed =
        context.fetchFieldValues(candidates, {QStringLiteral("merchant"), QStringLiteral("merchantName")});
    if (!keyed)
        return keyed.error();
    QSet<qint64> billKeys;
    for (const auto& merchant : std::as_const(*merchants))
        billKeys.insert(merchant->persistentModelID().primaryKey);
    std::vector<objectstore::PersistentIdentifier> ids;
    for (const objectstore::FieldValues& row : *keyed) {
        // Values come in the order the fields were requested: the merchant's key first, then the
        // name. This must follow the same rule as merchantOf, so a row linked to another merchant
        // is dropped without trying its name; a stricter test here would lose receipts that the
        // grouping expects.
        bool belongs = false;
        if (const auto* linked = std::get_if<qint64>(&row.values[0]))
            belongs = billKeys.contains(*linked);
        else if (const auto* name = std::get_if<QString>(&row.values[1])) {
            const QString key = foldForMatching(*name);
            belongs = !key.isEmpty() && index.contains(key);
        }
        if (belongs)
            ids.push_back(row.id);
    }
    // What the checklist reads of them; the rest loads when first read.
    const QStringList read = {QStringLiteral("merchantName"), QStringLiteral("billPeriod"),
                              QStringLiteral("purchaseDate"), QStringLiteral("createdAt"),
                              QStringLiteral("total"),        QStringLiteral("currencyCode")};
    QList<std::shared_ptr<Receipt>> receipts;
    receipts.reserve(static_cast<qsizetype>(ids.size()));
    // The cast holds because every id comes from a fetch described for Receipt.
    for (auto& object : context.models(ids, read))
        receipts.push_back(std::static_pointer_cast<Receipt>(std::move(object)));

    const ReceiptsByMerchant grouped = groupByMerchant(receipts, *merchants, index);

    // Counting down from 3 puts the oldest month first. For June the first pass looks at March,
    // where a quarterly bill without an expected day falls due on June 1 and can show up as still
    // missing. Early in the year the month number drops to zero or below, as in February, where 2
    // - 3 = -1 stands for November of the year before.
    for (int back = earlierMonths; back >= 1; --back) {
        const Calendar::Components current = gregorian.components(result.month);
        const auto earlier = gregorian.date(current.year, qint64(current.month) - back, 1);
        if (!earlier)
            continue;
        const QList<Line> earlierLines = lines(*earlier, *merchants, grouped, today, gregorian);
        for (const Line& l : earlierLines) {
            if (l.status == Status::missing)
                result.stillMissing.push_back(l);
        }
    }
    result.lines = lines(result.month, *merchants, grouped, today, gregorian);
    return result;
}

} // namespace qb::core::RecurringBills
