#pragma once

#include "ReceiptFact.h"

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/TaxLine.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RawEnum.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace qb::core {

// The spending of one calendar year in one currency, computed from receipt
// facts: the total and counts, the twelve months beside the year before, a
// comparison with the year before (for the running year up to the same
// day), the spending by category, book and merchant, by payment method,
// business and personal, and the tax summary by tax line. A plain value
// computed once by its constructor from its arguments alone (no store, no
// clock), so any thread may make one; copyable on purpose.
//
// Which facts count: those of the options' kind, dated (by their effective
// date) in the options' year in the options' calendar, in exactly the
// report's currency (text equality, no conversion), and, unless the options
// include them, not waiting in Needs Review. Receipts of other currencies
// are only counted, per code, never added. No amount is rounded except the
// tax summary's lines, each once.
class InsightsReport {
public:
    enum class Kind { all, business, personal };
    friend constexpr auto rawCases(Kind)
    {
        return std::array{foundation::RawCase{Kind::all, u"all"},
                          foundation::RawCase{Kind::business, u"business"},
                          foundation::RawCase{Kind::personal, u"personal"}};
    }

    struct Options {
        int year = 0;
        Kind kind = Kind::all;
        bool includesNeedsReview = false;
        // What counts as now for the comparison with the year before.
        foundation::Date today;
        // Years, months and days are taken in this calendar (already
        // Gregorian here).
        foundation::Calendar calendar = foundation::Calendar::current();
    };

    // The receipts of one category, book or merchant, or the small shares
    // gathered for the donut (key "other", count the number of groups).
    struct Group {
        // A category's or book's id as upper-case UUID text, a merchant's
        // folded name, or "other"; absent for the receipts without category
        // or book.
        std::optional<QString> key;
        std::optional<QString> name;
        std::optional<QString> symbolName;
        std::optional<QString> colorHex;
        foundation::Decimal total;
        qint64 count = 0;
        QString id() const { return key.value_or(QString()); }
        friend bool operator==(const Group&, const Group&) = default;
    };

    struct PaymentTotal {
        PaymentMethod method = PaymentMethod::unknown;
        foundation::Decimal total;
        qint64 count = 0;
        friend bool operator==(const PaymentTotal&, const PaymentTotal&) = default;
    };

    struct MonthTotal {
        int month = 1; // 1 to 12
        foundation::Decimal total;
        foundation::Decimal previousYear;
        friend bool operator==(const MonthTotal&, const MonthTotal&) = default;
    };

    // This year against the year before: both up to the same day of the
    // year for the running year, else both whole years.
    struct Comparison {
        foundation::Decimal total;
        foundation::Decimal previousTotal;
        bool isYearToDate = false;
        // (total - previous) / previous; none unless previous is above 0.
        std::optional<double> change() const;
        friend bool operator==(const Comparison&, const Comparison&) = default;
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

    // `merchantLimit` (0 or more) is how many of the largest merchants are
    // kept.
    InsightsReport(const QList<ReceiptFact>& facts, const QString& currencyCode, const Options& options,
                   int merchantLimit = 10);

    // The distinct calendar years of the facts' dates in `calendar`, newest
    // first; empty for no facts.
    static QList<int> availableYears(const foundation::Calendar& calendar, const QList<ReceiptFact>& facts);

    // The groups above zero, those whose share of their sum is below
    // `minimumShare` (strictly) gathered into one "other" group put last;
    // empty when no group is above zero.
    static QList<Group> groupingSmallShares(const QList<Group>& groups,
                                            const foundation::Decimal& minimumShare);

    const Options& options() const { return options_; }
    const QString& currencyCode() const { return currencyCode_; }
    // The sum of the counted receipts' totals.
    const foundation::Decimal& total() const { return total_; }
    // How many receipts the report counts; 0 means the year shows nothing.
    qint64 count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    // Counted receipts without a purchase date (dated by when they were added).
    qint64 undatedCount() const { return undatedCount_; }
    // Receipts of the kind, year and currency in Needs Review, counted or not.
    qint64 needsReviewCount() const { return needsReviewCount_; }
    // Receipts of the kind and year in each other currency, by code.
    const QMap<QString, qint64>& otherCurrencies() const { return otherCurrencies_; }
    const std::optional<Comparison>& comparison() const { return comparison_; }
    // Always twelve, January first.
    const QList<MonthTotal>& months() const { return months_; }
    // Largest total first; equal totals by name in code-point order.
    const QList<Group>& categories() const { return categories_; }
    const QList<Group>& books() const { return books_; }
    // At most the merchant limit, the largest first.
    const QList<Group>& merchants() const { return merchants_; }
    // Largest total first, equal totals in the methods' order.
    const QList<PaymentTotal>& paymentMethods() const { return paymentMethods_; }
    const foundation::Decimal& businessTotal() const { return businessTotal_; }
    const foundation::Decimal& personalTotal() const { return personalTotal_; }
    const TaxSummary& taxSummary() const { return taxSummary_; }

private:
    struct KeptFacts;
    // The constructor's steps. The facts of the kind, the currency and the
    // review state asked for, in the report's year or the year before; the
    // others counted where the report names them.
    KeptFacts keep(const QList<ReceiptFact>& facts);
    // The year's totals, months and groups.
    void addYear(const KeptFacts& kept, int merchantLimit);
    // Assumes: the year added. The comparison with the year before, up to
    // the same day while the year is the current one.
    void compareYears(const KeptFacts& kept);

    Options options_;
    QString currencyCode_;
    foundation::Decimal total_;
    qint64 count_ = 0;
    qint64 undatedCount_ = 0;
    qint64 needsReviewCount_ = 0;
    QMap<QString, qint64> otherCurrencies_;
    std::optional<Comparison> comparison_;
    QList<MonthTotal> months_;
    QList<Group> categories_;
    QList<Group> books_;
    QList<Group> merchants_;
    QList<PaymentTotal> paymentMethods_;
    foundation::Decimal businessTotal_;
    foundation::Decimal personalTotal_;
    TaxSummary taxSummary_;
};

} // namespace qb::core
