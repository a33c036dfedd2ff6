#include "InsightsReport.h"

#include "QBCore/Model/Money.h"

#include "Platform/Foundation/RawEnum.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace qb::core {

namespace {

using foundation::Decimal;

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
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

struct LineSums {
    qint64 count = 0;
    Decimal spent;
    Decimal deductible;
    QList<Decimal> percents; // distinct by value
};

} // namespace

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
        const Decimal percent = personalLine ? Decimal(0) : fact.category->deductiblePercent;
        LineSums& sums = lines[*line];
        ++sums.count;
        sums.spent += fact.total;
        sums.deductible += fact.total * percent / Decimal(100);
        if (std::none_of(sums.percents.begin(), sums.percents.end(),
                         [&](const Decimal& known) { return known == percent; }))
            sums.percents.append(percent);
    }
    for (const TaxLine line : foundation::allCases<TaxLine>()) {
        const auto found = lines.constFind(line);
        if (found == lines.constEnd())
            continue;
        const bool personalLine = isPersonal(line);
        TaxLineTotal total;
        total.line = line;
        total.count = found->count;
        total.spent = Money::rounded(found->spent, currencyCode);
        total.deductible = Money::rounded(found->deductible, currencyCode);
        if (!personalLine && found->percents.size() == 1)
            total.deductiblePercent = found->percents.first();
        (personalLine ? summary.personal : summary.business).append(total);
    }
    return summary;
}

Decimal InsightsReport::TaxSummary::scheduleCTotal() const
{
    Decimal sum;
    for (const TaxLineTotal& line : business)
        sum += line.deductible;
    return sum;
}

bool InsightsReport::TaxSummary::hasExclusions() const
{
    return businessWithoutLine.count + personalInBusinessLine.count + businessInPersonalLine.count > 0;
}

InsightsReport::InsightsReport(const QList<ReceiptFact>& facts, const QString& currencyCode,
                               const Options& options)
    : options_(options)
    , currencyCode_(currencyCode)
{
    QList<ReceiptFact> counted;
    for (const ReceiptFact& fact : facts) {
        if (!counts(options.kind, fact))
            continue;
        if (options.calendar.components(fact.date).year != options.year)
            continue;
        if (fact.currencyCode != currencyCode)
            continue;
        if (fact.needsReview && !options.includesNeedsReview)
            continue;
        counted.append(fact);
    }
    count_ = counted.size();
    // Groups by category id; those without a category share the empty key.
    QList<QString> order;
    QHash<QString, Group> groups;
    for (const ReceiptFact& fact : counted) {
        total_ += fact.total;
        const QString key =
            fact.category ? fact.category->id.toString(QUuid::WithoutBraces).toUpper() : QString();
        auto found = groups.find(key);
        if (found == groups.end()) {
            Group group;
            if (fact.category) {
                group.key = key;
                group.name = fact.category->name;
                group.symbolName = fact.category->symbolName;
                group.colorHex = fact.category->colorHex;
            }
            found = groups.insert(key, group);
            order.append(key);
        }
        found->total += fact.total;
        ++found->count;
    }
    for (const QString& key : order)
        categories_.append(groups.value(key));
    std::stable_sort(categories_.begin(), categories_.end(), [](const Group& a, const Group& b) {
        if (a.total != b.total)
            return a.total > b.total;
        return plainLess(a.name.value_or(QString()), b.name.value_or(QString()));
    });
    taxSummary_ = TaxSummary::of(counted, currencyCode);
}

QList<int> InsightsReport::availableYears(const foundation::Calendar& calendar,
                                          const QList<ReceiptFact>& facts)
{
    std::map<int, bool, std::greater<int>> years;
    for (const ReceiptFact& fact : facts)
        years[calendar.components(fact.date).year] = true;
    QList<int> result;
    for (const auto& entry : years)
        result.append(entry.first);
    return result;
}

} // namespace qb::core
