#pragma once

#include "ReceiptFact.h"

#include "QBCore/Model/TaxLine.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>

#include <optional>

namespace qb::core {

// The spending of one calendar year in one currency, computed from receipt
// facts: the total and count of the receipts it counts, the spending by
// category and the tax summary by tax line. A plain value computed once by
// its constructor from its arguments alone (no store, no clock), so any
// thread may make one; copyable on purpose.
//
// Which facts count: those of the options' kind, dated (by their effective
// date) in the options' year in the options' calendar, in exactly the
// report's currency (text equality, no conversion), and, unless the options
// include them, not waiting in Needs Review. No amount is rounded except
// the tax summary's lines, each once.
//
// This holds what the exports print of a year; the Insights screen's
// months, comparison, book, merchant and payment figures are not part of it.
class InsightsReport {
public:
    enum class Kind { all, business, personal };

    struct Options {
        int year = 0;
        Kind kind = Kind::all;
        bool includesNeedsReview = false;
        // Years are taken in this calendar (already Gregorian here).
        foundation::Calendar calendar = foundation::Calendar::current();
    };

    // The receipts of one category, or those without a category (key and
    // name absent).
    struct Group {
        // The category's id as upper-case UUID text.
        std::optional<QString> key;
        std::optional<QString> name;
        std::optional<QString> symbolName;
        std::optional<QString> colorHex;
        foundation::Decimal total;
        qint64 count = 0;
        friend bool operator==(const Group&, const Group&) = default;
    };

    // One tax line with receipts: their totals and deductible parts, each
    // summed exactly and rounded once to the currency's fraction digits.
    struct TaxLineTotal {
        TaxLine line = TaxLine::scheduleCOther;
        qint64 count = 0;
        foundation::Decimal spent;
        // Always 0 on a personal line.
        foundation::Decimal deductible;
        // The one percent every receipt of the line was counted at; none
        // when they differ, and always none on a personal line.
        std::optional<foundation::Decimal> deductiblePercent;
        friend bool operator==(const TaxLineTotal&, const TaxLineTotal&) = default;
    };

    // Receipts the summary leaves out: how many and their exact total.
    struct Excluded {
        qint64 count = 0;
        foundation::Decimal total;
        friend bool operator==(const Excluded&, const Excluded&) = default;
    };

    // The counted receipts by the tax line of their category: the business
    // (Schedule C) lines and the personal ones, each in the order of the
    // tax lines, and the receipts left out because their category has no
    // line or their business flag and the line disagree.
    struct TaxSummary {
        QList<TaxLineTotal> business;
        QList<TaxLineTotal> personal;
        // Business receipts without category or in one without a tax line.
        Excluded businessWithoutLine;
        // Personal receipts in a category of a business line.
        Excluded personalInBusinessLine;
        // Business receipts in a category of a personal line.
        Excluded businessInPersonalLine;

        static TaxSummary of(const QList<ReceiptFact>& facts, const QString& currencyCode);
        // The sum of the business lines' deductible amounts, not rounded
        // again; 0 without business lines.
        foundation::Decimal scheduleCTotal() const;
        bool hasExclusions() const;
        friend bool operator==(const TaxSummary&, const TaxSummary&) = default;
    };

    InsightsReport(const QList<ReceiptFact>& facts, const QString& currencyCode, const Options& options);

    // The distinct calendar years of the facts' dates in `calendar`, newest
    // first; empty for no facts.
    static QList<int> availableYears(const foundation::Calendar& calendar, const QList<ReceiptFact>& facts);

    const Options& options() const { return options_; }
    const QString& currencyCode() const { return currencyCode_; }
    // The sum of the counted receipts' totals.
    const foundation::Decimal& total() const { return total_; }
    // How many receipts the report counts; 0 means the year shows nothing.
    qint64 count() const { return count_; }
    // Largest total first; equal totals by name in code-point order.
    const QList<Group>& categories() const { return categories_; }
    const TaxSummary& taxSummary() const { return taxSummary_; }

private:
    Options options_;
    QString currencyCode_;
    foundation::Decimal total_;
    qint64 count_ = 0;
    QList<Group> categories_;
    TaxSummary taxSummary_;
};

} // namespace qb::core
