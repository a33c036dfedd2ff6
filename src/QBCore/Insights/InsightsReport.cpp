/*
 * Turns a flat list of receipt facts into one year's report in a single pass of filtering followed
 * by several of summing. The constructor sorts facts into the report's year and the year before,
 * then adds up the year's totals, months and groups, then compares the years, and last derives the
 * tax summary. That order matters: the whole-year comparison reads the total that the adding step
 * leaves in the report. Between the steps the facts travel as pointers into the caller's list, so
 * nothing of them may outlive the constructor. Two static helpers work apart from this, listing
 * the years present and gathering small groups.
 */
#include "InsightsReport.h"

#include "QBCore/Model/Money.h"
#include "QBCore/Queries/TextMatching.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace qb::core {

namespace {

using foundation::Date;
using foundation::Decimal;

// Tests the business flag alone; year, currency and review state are tested later in keep(). The
// return after the switch serves a value that is none of the enumerators.
bool counts(InsightsReport::Kind kind, const ReceiptFact& fact)
{
    switch (kind) {
    case InsightsReport::Kind::all:
        return true;
    case InsightsReport::Kind::business:
        return fact.isBusiness;
    case InsightsReport::Kind::personal:
        return !fact.isBusiness;
    }
    return true;
}

// Plain text order: Unicode scalars after canonical composition, case
// counting, no locale (so "Zeta" goes before "alpha").
bool plainLess(const QString& a, const QString& b)
{
    // Compared as whole code points because QString's own order goes by UTF-16 units, which would
    // put characters above U+FFFF before those from U+E000 to U+FFFF.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// Largest total first. The sort is stable, so groups equal in both total and name keep the order
// in which their first receipts came.
void sortGroups(QList<InsightsReport::Group>& groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const InsightsReport::Group& a, const InsightsReport::Group& b) {
                         if (a.total != b.total)
                             return a.total > b.total;
                         // A group without a name compares as empty text and so comes before named
                         // groups of the same total.
                         return plainLess(a.name.value_or(QString()), b.name.value_or(QString()));
                     });
}

// Spaces, tabs and the other space separators; line breaks stay.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Strips blanks at both ends only. A name made of blanks gives empty text, which addMerchant()
// then drops.
QString trimmedName(const QString& name)
{
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && isBlank(name.at(from)))
        ++from;
    while (to > from && isBlank(name.at(to - 1)))
        --to;
    return from == 0 && to == name.size() ? name : name.mid(from, to - from);
}

// Groups facts by key in the order their keys first come, then sorts.
class Grouping {
public:
    // Finds the group of `key`, calling `make` only when the key is new. The reference points into
    // the list, and a later new key may move its elements, so use it before the next call.
    InsightsReport::Group& groupFor(const QString& key, const auto& make)
    {
        auto found = index_.constFind(key);
        if (found != index_.constEnd())
            return groups_[*found];
        // The index holds positions, not pointers, because they stay right when the list grows.
        // The size before the append is the new group's position.
        index_.insert(key, groups_.size());
        groups_.append(make());
        return groups_.last();
    }
    void add(InsightsReport::Group& group, const ReceiptFact& fact)
    {
        group.total += fact.total;
        ++group.count;
    }
    // Callable only on an rvalue: it gives the list away, and sorting leaves the positions in the
    // index out of date, so the grouping is finished afterwards.
    QList<InsightsReport::Group> sorted() &&
    {
        sortGroups(groups_);
        return std::move(groups_);
    }

private:
    QHash<QString, qsizetype> index_;
    QList<InsightsReport::Group> groups_;
};

// The month slot of a date: 0-11 the year before, 12-23 the report's year,
// -1 any other year. Month starts are found once; each fact then costs a
// binary search instead of a time-zone conversion.
class MonthSlots {
public:
    MonthSlots(const foundation::Calendar& calendar, int year)
        : calendar_(calendar)
        , year_(year)
    {
        // Twenty-five starts bound twenty-four months. For 2025, k = 0 is January 2024, k = 12
        // January 2025, and k = 24 January 2026, which serves only as the end of the last month.
        for (int k = 0; k <= 24; ++k) {
            const std::optional<Date> start = calendar.date(year - 1 + k / 12, k % 12 + 1, 1);
            if (!start) {
                // One start that cannot be made rules out the search, since the array would hold a
                // gap; slot() then asks the calendar for every date.
                exact_ = false;
                return;
            }
            starts_[k] = *start;
        }
    }
    int slot(Date date) const
    {
        if (!exact_) {
            // Gives the same numbering as the search: March of the report's year is (0 + 1) * 12 +
            // 3 - 1 = 14.
            const auto parts = calendar_.components(date);
            if (parts.year == year_ - 1 || parts.year == year_)
                return (parts.year - year_ + 1) * 12 + parts.month - 1;
            return -1;
        }
        // Leaves only dates within the two years, so the search below can yield nothing outside 0
        // to 23.
        if (date < starts_[0] || !(date < starts_[24]))
            return -1;
        // Finds the first start after the date; the month before it holds the date. A date exactly
        // at starts_[12] gets position 13 and so slot 12, the first month of the report's year.
        const auto* upper = std::upper_bound(starts_.begin(), starts_.end(), date);
        return static_cast<int>(upper - starts_.begin()) - 1;
    }

private:
    const foundation::Calendar& calendar_;
    int year_;
    bool exact_ = true;
    std::array<Date, 25> starts_{};
};

// Running sums of one tax line, kept unrounded until every receipt is in. The percents matter only
// as one or several: a single one can be shown for the whole line.
struct LineSums {
    qint64 count = 0;
    Decimal spent;
    Decimal deductible;
    QList<Decimal> percents; // distinct by value
};

// The key is never empty, so empty text is free to stand for receipts without a category or book.
QString uuidKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

std::optional<double> InsightsReport::Comparison::change() const
{
    // Also covers a negative previous total, as refunds can give, where a ratio would have a
    // misleading sign. With 120 before and 150 now the result is 0.25.
    if (!(previousTotal > Decimal(0)))
        return std::nullopt;
    return ((total - previousTotal) / previousTotal).toDouble();
}

// Sorts each fact into a line, one of three exclusions, or nothing, then rounds the lines. Expects
// facts already filtered to one currency, as it adds totals without looking at their codes.
InsightsReport::TaxSummary InsightsReport::TaxSummary::of(const QList<ReceiptFact>& facts,
                                                          const QString& currencyCode)
{
    TaxSummary summary;
    QHash<TaxLine, LineSums> lines;
    const auto exclude = [](Excluded& excluded, const ReceiptFact& fact) {
        ++excluded.count;
        excluded.total += fact.total;
    };
    for (const ReceiptFact& fact : facts) {
        const std::optional<TaxLine> line = fact.category ? fact.category->taxLine : std::nullopt;
        // A personal receipt without a tax line is simply passed over: it is no exclusion, since
        // nothing about it was expected in the summary.
        if (!line) {
            if (fact.isBusiness)
                exclude(summary.businessWithoutLine, fact);
            continue;
        }
        const bool personalLine = isPersonal(*line);
        if (fact.isBusiness && personalLine) {
            exclude(summary.businessInPersonalLine, fact);
            continue;
        }
        if (!fact.isBusiness && !personalLine) {
            exclude(summary.personalInBusinessLine, fact);
            continue;
        }
        // A personal line ignores the category's own percent, which keeps its deductible at 0.
        const Decimal percent = personalLine ? Decimal(0) : fact.category->deductiblePercent;
        LineSums& sums = lines[*line];
        ++sums.count;
        sums.spent += fact.total;
        // Each receipt uses its own category's percent, so one line can mix them: 80 at 50 percent
        // and 20 at 100 percent give 40 + 20 = 60.
        sums.deductible += fact.total * percent / Decimal(100);
        if (std::none_of(sums.percents.begin(), sums.percents.end(),
                         [&](const Decimal& known) { return known == percent; }))
            sums.percents.append(percent);
    }
    // Walks the enumeration rather than the hash, whose order is unspecified, so the lines come
    // out in the same order each time.
    for (const TaxLine line : foundation::allCases<TaxLine>()) {
        const auto found = lines.constFind(line);
        if (found == lines.constEnd())
            continue;
        const bool personalLine = isPersonal(line);
        TaxLineTotal total;
        total.line = line;
        total.count = found->count;
        // Rounded only after summing; rounding receipt by receipt would let the small differences
        // add up.
        total.spent = Money::rounded(found->spent, currencyCode);
        total.deductible = Money::rounded(found->deductible, currencyCode);
        if (!personalLine && found->percents.size() == 1)
            total.deductiblePercent = found->percents.first();
        (personalLine ? summary.personal : summary.business).append(total);
    }
    return summary;
}

// Adds the lines as already rounded, so the result agrees with the amounts listed, though it may
// differ slightly from rounding the exact sum.
Decimal InsightsReport::TaxSummary::scheduleCTotal() const
{
    Decimal sum;
    for (const TaxLineTotal& line : business)
        sum += line.deductible;
    return sum;
}

bool InsightsReport::TaxSummary::hasExclusions() const
{
    // Tests counts, not totals, because a purchase of 20 and a refund of -20 would cancel to 0 and
    // hide two excluded receipts.
    return businessWithoutLine.count + personalInBusinessLine.count + businessInPersonalLine.count > 0;
}

namespace {

// The report year's facts added up by category, by book, by merchant and by
// payment method.
class YearGroups {
    using Group = InsightsReport::Group;

public:
    // Enters one fact in every grouping. Names, symbols and colours are taken from the first fact
    // of a group; later ones add only to its total and count.
    void add(const ReceiptFact& fact)
    {
        const QString categoryKey = fact.category ? uuidKey(fact.category->id) : QString();
        categories.add(categories.groupFor(categoryKey,
                                           [&] {
                                               Group group;
                                               // Without a category the group keeps an absent key,
                                               // though it is indexed under empty text.
                                               if (fact.category) {
                                                   group.key = categoryKey;
                                                   group.name = fact.category->name;
                                                   group.symbolName = fact.category->symbolName;
                                                   group.colorHex = fact.category->colorHex;
                                               }
                                               return group;
                                           }),
                       fact);

        const QString bookKey = fact.book ? uuidKey(fact.book->id) : QString();
        books.add(books.groupFor(bookKey,
                                 [&] {
                                     Group group;
                                     if (fact.book) {
                                         group.key = bookKey;
                                         group.name = fact.book->name;
                                     }
                                     return group;
                                 }),
                  fact);

        // Receipts without a merchant name join no merchant group, so the merchants' totals can
        // add up to less than the year's.
        if (fact.merchantName)
            addMerchant(trimmedName(*fact.merchantName), fact);

        for (std::size_t m = 0; m < methods.size(); ++m) {
            if (methods[m] == fact.paymentMethod) {
                byMethod[m].first += fact.total;
                ++byMethod[m].second;
                break;
            }
        }
    }

    // The payment methods used, the largest total first.
    QList<InsightsReport::PaymentTotal> paymentTotals() const
    {
        QList<InsightsReport::PaymentTotal> totals;
        for (std::size_t m = 0; m < methods.size(); ++m) {
            // Chosen by count, so a method whose receipts sum to 0 still appears.
            if (byMethod[m].second > 0)
                totals.append(
                    InsightsReport::PaymentTotal{methods[m], byMethod[m].first, byMethod[m].second});
        }
        std::stable_sort(totals.begin(), totals.end(),
                         [](const auto& a, const auto& b) { return a.total > b.total; });
        return totals;
    }

    Grouping categories;
    Grouping books;
    Grouping merchants;

private:
    // Spellings that fold to the same key share one group, named by the spelling met first; the
    // order of the input therefore decides the name shown.
    void addMerchant(const QString& name, const ReceiptFact& fact)
    {
        if (name.isEmpty())
            return;
        auto known = folded.constFind(name);
        if (known == folded.constEnd())
            known = folded.insert(name, foldForMatching(name));
        merchants.add(merchants.groupFor(*known,
                                         [&] {
                                             Group group;
                                             group.key = *known;
                                             group.name = name;
                                             return group;
                                         }),
                      fact);
    }

    // Folding is the costly part of a merchant; names repeat a lot.
    QHash<QString, QString> folded;
    // The enumeration's order, which paymentTotals() keeps between equal totals.
    const decltype(foundation::allCases<PaymentMethod>()) methods = foundation::allCases<PaymentMethod>();
    // Matched to `methods` by index, so it needs at least as many slots as PaymentMethod has
    // cases; a sixth case needs a larger array.
    std::array<std::pair<Decimal, qint64>, 5> byMethod{};
};

} // namespace

// The kept facts of the report's year and of the year before, each with its
// month slot, in input order.
struct InsightsReport::KeptFacts {
    // Copies of the report year's facts, because TaxSummary::of() takes a list of facts rather
    // than pointers.
    QList<ReceiptFact> counted;
    // Points into the caller's list, not into `counted`, whose elements may move as it grows. The
    // int is 0 to 11 in both lists.
    QList<std::pair<const ReceiptFact*, int>> thisYear;
    QList<std::pair<const ReceiptFact*, int>> yearBefore;
};

InsightsReport::InsightsReport(const QList<ReceiptFact>& facts, const QString& currencyCode,
                               const Options& options, int merchantLimit)
    : options_(options)
    , currencyCode_(currencyCode)
{
    const KeptFacts kept = keep(facts);
    addYear(kept, merchantLimit);
    compareYears(kept);
    taxSummary_ = TaxSummary::of(kept.counted, currencyCode);
}

// The order of the tests defines the side counts: a receipt in another currency is counted there
// and never reaches the Needs Review count, whatever its state.
InsightsReport::KeptFacts InsightsReport::keep(const QList<ReceiptFact>& facts)
{
    const MonthSlots slots(options_.calendar, options_.year);
    KeptFacts kept;
    for (const ReceiptFact& fact : facts) {
        if (!counts(options_.kind, fact))
            continue;
        const int slot = slots.slot(fact.date);
        if (slot < 0)
            continue;
        // Side counts are for the report's year only; facts of the year before are dropped
        // silently when they fail a test.
        const bool inYear = slot >= 12;
        if (fact.currencyCode != currencyCode_) {
            if (inYear)
                ++otherCurrencies_[fact.currencyCode];
            continue;
        }
        if (fact.needsReview) {
            if (inYear)
                ++needsReviewCount_;
            // The same choice applies to both years, so the comparison sets like against like.
            if (!options_.includesNeedsReview)
                continue;
        }
        if (inYear) {
            kept.counted.append(fact);
            kept.thisYear.append({&fact, slot - 12});
        } else {
            kept.yearBefore.append({&fact, slot});
        }
    }
    return kept;
}

void InsightsReport::addYear(const KeptFacts& kept, int merchantLimit)
{
    std::array<Decimal, 12> monthTotals{};
    std::array<Decimal, 12> previousTotals{};
    YearGroups groups;
    for (const auto& [fact, month] : kept.thisYear) {
        total_ += fact->total;
        ++count_;
        if (!fact->isDated)
            ++undatedCount_;
        monthTotals[month] += fact->total;
        if (fact->isBusiness)
            businessTotal_ += fact->total;
        groups.add(*fact);
    }
    // Taken as the remainder, so business and personal always make up the total without a second
    // sum.
    personalTotal_ = total_ - businessTotal_;

    for (const auto& [fact, month] : kept.yearBefore)
        previousTotals[month] += fact->total;
    months_.reserve(12);
    for (int m = 0; m < 12; ++m)
        months_.append(MonthTotal{m + 1, monthTotals[m], previousTotals[m]});

    // Each grouping is emptied here. The payment totals read further down live in an array of
    // their own and are unaffected.
    categories_ = std::move(groups.categories).sorted();
    books_ = std::move(groups.books).sorted();
    merchants_ = std::move(groups.merchants).sorted();
    // Cut only after sorting, so the largest stay; a negative limit counts as 0.
    if (merchants_.size() > std::max(merchantLimit, 0))
        merchants_.resize(std::max(merchantLimit, 0));
    paymentMethods_ = groups.paymentTotals();
}

void InsightsReport::compareYears(const KeptFacts& kept)
{
    // Without kept facts from the year before there is no comparison at all, rather than one
    // against 0.
    if (kept.yearBefore.isEmpty())
        return;
    const foundation::Calendar& calendar = options_.calendar;
    std::optional<Comparison> toDate;
    if (calendar.components(options_.today).year == options_.year) {
        // The limit is the start of the next day, so all of today counts. Going back from there
        // also handles leap years: for 28 February 2025 the limits are 1 March 2025 and 1 March
        // 2024, which takes in 29 February 2024.
        const std::optional<Date> dayAfter = calendar.startOfDay(options_.today, 1);
        const std::optional<Date> yearBack = dayAfter ? calendar.addingMonths(*dayAfter, -12) : std::nullopt;
        if (dayAfter && yearBack) {
            Comparison comparison;
            comparison.isYearToDate = true;
            for (const auto& [fact, month] : kept.thisYear) {
                // Receipts dated later than today are left out here although the report's total
                // includes them, so the two totals can differ.
                if (fact->date < *dayAfter)
                    comparison.total += fact->total;
            }
            for (const auto& [fact, month] : kept.yearBefore) {
                if (fact->date < *yearBack)
                    comparison.previousTotal += fact->total;
            }
            toDate = comparison;
        }
    }
    // Reached for a year other than today's, and also when the calendar could not give one of the
    // two limits.
    if (!toDate) {
        Comparison comparison;
        comparison.total = total_;
        for (const auto& [fact, month] : kept.yearBefore)
            comparison.previousTotal += fact->total;
        toDate = comparison;
    }
    comparison_ = toDate;
}

QList<int> InsightsReport::availableYears(const foundation::Calendar& calendar,
                                          const QList<ReceiptFact>& facts)
{
    // Years are few: each one found is kept as its span, so most facts cost
    // a comparison or two instead of a time-zone conversion.
    struct Span {
        foundation::Date start;
        foundation::Date end;
    };
    QList<Span> spans;
    // The map both removes duplicates and, by its descending order, puts the newest year first.
    std::map<int, bool, std::greater<int>> years;
    for (const ReceiptFact& fact : facts) {
        const auto known = std::find_if(spans.begin(), spans.end(), [&](const Span& span) {
            // The end is the next year's first moment and belongs to that year, so spans never
            // overlap.
            return !(fact.date < span.start) && fact.date < span.end;
        });
        if (known != spans.end())
            continue;
        const int year = calendar.components(fact.date).year;
        years[year] = true;
        const std::optional<foundation::Date> start = calendar.date(year, 1, 1);
        const std::optional<foundation::Date> end = calendar.date(year + 1, 1, 1);
        // A span is kept only if it holds the very date it was made for. Otherwise the year is
        // still listed, and its further facts go through the calendar again.
        if (start && end && !(fact.date < *start) && fact.date < *end)
            spans.append(Span{*start, *end});
    }
    QList<int> result;
    for (const auto& entry : years)
        result.append(entry.first);
    return result;
}

// Needs two passes, as no share is known before the sum is. With totals 80, 15 and 5 and a minimum
// of 0.1, the last has a share of 0.05 and goes into "other".
QList<InsightsReport::Group> InsightsReport::groupingSmallShares(const QList<Group>& groups,
                                                                 const Decimal& minimumShare)
{
    QList<Group> kept;
    Decimal sum;
    for (const Group& group : groups) {
        // Groups at or below zero are left out of the sum too, so the shares of the rest add up to
        // 1.
        if (group.total > Decimal(0)) {
            kept.append(group);
            sum += group.total;
        }
    }
    if (!(sum > Decimal(0)))
        return {};
    Group other;
    other.key = QStringLiteral("other");
    QList<Group> result;
    for (const Group& group : kept) {
        if (group.total / sum < minimumShare) {
            other.total += group.total;
            // Even a single small group is replaced by "other" and loses its own name.
            ++other.count;
        } else {
            result.append(group);
        }
    }
    if (other.count > 0)
        result.append(other);
    return result;
}

} // namespace qb::core
