// The yearly report the exports print: which receipts a year counts, its
// categories in order, and the tax summary by tax line with the receipts
// it leaves out.

#include "QBCore/Insights/InsightsReport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "MadeFacts.h"
#include "QtPrinting.h"

namespace qb::core {
namespace {

using foundation::Calendar;
using foundation::Date;
using foundation::Decimal;
using testsupport::dec;
using Report = InsightsReport;

// Receipt facts are built in memory, handed to InsightsReport or its TaxSummary, and the results
// compared with figures worked out by hand. The helpers share this one calendar: day() makes its
// dates in the zone in which year() later asks for the cut, so a date near New Year falls on a
// known side. The report tests each build their own list of facts. The tax tests are instead rows
// of a table, all run through one parameterized body, so a new tax rule usually needs a row and
// not a new test.
const Calendar athens(QTimeZone("Europe/Athens"));

// The hour matters at the turn of the year. Midnight on 1 January 2025 in Athens is 22:00 UTC on
// 31 December 2024, so a year counted in UTC would put that receipt in 2024. The default of noon
// keeps other dates well away from midnight.
Date day(int year, int month, int d, int hour = 12)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, d), QTime(hour, 0), QTimeZone("Europe/Athens")));
}

using testfacts::fact;

// Each call makes a new id, so two calls with the same name give two different categories. To put
// several receipts in one category, make it once and reuse the value, as the ordering test does
// with Groceries.
ReceiptFact::CategoryInfo category(const char* name, std::optional<TaxLine> line = std::nullopt,
                                   const char* percent = "100")
{
    return ReceiptFact::CategoryInfo{
        QUuid::createUuid(), QString::fromUtf8(name), QStringLiteral("tag"), QStringLiteral("#8E8E93"), line,
        dec(percent)};
}

Report::Options year(int y, bool includesNeedsReview = true, Report::Kind kind = Report::Kind::all)
{
    Report::Options options;
    options.year = y;
    options.kind = kind;
    options.includesNeedsReview = includesNeedsReview;
    // This has to be the zone day() uses, or the receipts made at the edges of a year would be
    // counted in a neighbouring one.
    options.calendar = athens;
    return options;
}

TEST(InsightsReportTest, aYearCountsItsOwnReceiptsInItsOwnCurrencyOnly)
{
    // Given receipts around the turn of the year, in two currencies, one
    // waiting in Needs Review.
    QList<ReceiptFact> facts{fact("10", day(2024, 12, 31, 23)), fact("20", day(2025, 1, 1, 0)),
                             fact("40", day(2025, 6, 1), "EUR"), fact("80", day(2026, 1, 1, 1))};
    ReceiptFact waiting = fact("5", day(2025, 3, 3));
    waiting.needsReview = true;
    facts.append(waiting);

    // Then the year holds its own dollar receipts, the waiting one only
    // when asked to.
    const Report with(facts, QStringLiteral("USD"), year(2025));
    // The two are the 20 at the first moment of 2025 and the waiting 5, together 25. The 10 and
    // the 80 lie in the years on either side, and the 40 is in euros.
    EXPECT_EQ(with.count(), 2);
    EXPECT_EQ(with.total(), dec("25"));
    const Report without(facts, QStringLiteral("USD"), year(2025, false));
    EXPECT_EQ(without.count(), 1);
    EXPECT_EQ(without.total(), dec("20"));
    // A year without receipts still gives a usable report, with a count of zero.
    EXPECT_EQ(Report(facts, QStringLiteral("USD"), year(2023)).count(), 0);
}

TEST(InsightsReportTest, theKindChoosesBusinessOrPersonalReceipts)
{
    ReceiptFact business = fact("30", day(2025, 2, 2));
    business.isBusiness = true;
    // The second receipt keeps the business flag that fact() gives it, and the personal total of
    // 12 depends on that being false.
    const QList<ReceiptFact> facts{business, fact("12", day(2025, 2, 3))};
    EXPECT_EQ(Report(facts, QStringLiteral("USD"), year(2025, true, Report::Kind::business)).total(),
              dec("30"));
    EXPECT_EQ(Report(facts, QStringLiteral("USD"), year(2025, true, Report::Kind::personal)).total(),
              dec("12"));
    EXPECT_EQ(Report(facts, QStringLiteral("USD"), year(2025, true, Report::Kind::all)).total(), dec("42"));
}

TEST(InsightsReportTest, categoriesGoByTotalThenByNameInCodePointOrder)
{
    // The fact is taken by value, so the caller's fact is untouched and the changed copy is
    // returned for use inside the list.
    const auto in = [](ReceiptFact f, const ReceiptFact::CategoryInfo& c) {
        f.category = c;
        return f;
    };
    const auto groceries = category("Groceries");
    const auto books = category("Books");
    const auto zeta = category("Zeta");
    const auto alpha = category("alpha");
    const QList<ReceiptFact> facts{
        in(fact("5", day(2025, 1, 5)), groceries), in(fact("7", day(2025, 1, 6)), groceries),
        in(fact("12", day(2025, 1, 7)), books),    in(fact("3", day(2025, 1, 8)), alpha),
        in(fact("3", day(2025, 1, 9)), zeta),      fact("50", day(2025, 1, 10))};
    const Report report(facts, QStringLiteral("USD"), year(2025));
    QStringList names;
    // Name, count and total are joined into one text per group, so a single comparison checks the
    // order as well as the contents.
    for (const auto& group : report.categories())
        names.append(group.name.value_or(QStringLiteral("(none)")) +
                     QStringLiteral(" %1/%2").arg(group.count).arg(group.total.toString()));
    // Receipts without a category form a group sorted by its total like the others, here first
    // with 50. Groceries adds up to 5 + 7 = 12 and ties with Books, so the name decides. Zeta
    // comes before alpha at 3 each because capital Z has a lower code point than small a; a
    // comparison ignoring case would swap them.
    EXPECT_EQ(names, QStringList({u"(none) 1/50"_qs, u"Books 1/12"_qs, u"Groceries 2/12"_qs, u"Zeta 1/3"_qs,
                                  u"alpha 1/3"_qs}));
    EXPECT_FALSE(report.categories().first().key.has_value());
}

TEST(InsightsReportTest, availableYearsAreNewestFirstWithoutTheYearsBetween)
{
    // A receipt marked as undated still contributes the year of the date it carries, so 2019 is
    // expected. The two receipts of 2023 give one entry, and 2020 and 2022 are not filled in.
    ReceiptFact undated = fact("1", day(2019, 5, 5));
    undated.isDated = false;
    const QList<ReceiptFact> facts{fact("1", day(2021, 1, 1)), fact("1", day(2023, 3, 1)), undated,
                                   fact("1", day(2023, 7, 1))};
    EXPECT_EQ(Report::availableYears(athens, facts), QList<int>({2023, 2021, 2019}));
    EXPECT_TRUE(Report::availableYears(athens, {}).isEmpty());
}

struct TaxCase {
    // Used as the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    QList<ReceiptFact> facts;
    const char* currency;
    // line raw value, count, spent, deductible, percent ("" for none)
    QList<std::tuple<const char*, int, const char*, const char*, const char*>> business;
    QList<std::tuple<const char*, int, const char*>> personal;
    // Count and total of the receipts left out, in fixed order: business without a line, personal
    // in a business line, business in a personal line.
    std::array<std::pair<int, const char*>, 3> excluded;
};

// Every receipt gets a category with its own id, so rows that expect one line for several receipts
// also show that they are gathered by tax line and not by category.
ReceiptFact taxed(const char* total, bool isBusiness, std::optional<TaxLine> line,
                  const char* percent = "100")
{
    ReceiptFact f = fact(total, day(2025, 4, 4));
    f.isBusiness = isBusiness;
    f.category = category("C", line, percent);
    return f;
}

class TaxSummaryTest : public testing::TestWithParam<TaxCase> {};

TEST_P(TaxSummaryTest, linesAreRoundedOnceAndDisagreementsAreCounted)
{
    const TaxCase& c = GetParam();
    const Report::TaxSummary summary = Report::TaxSummary::of(c.facts, QString::fromLatin1(c.currency));
    // Stops the test when the sizes differ, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(summary.business.size(), c.business.size());
    for (qsizetype i = 0; i < c.business.size(); ++i) {
        const auto& [raw, count, spent, deductible, percent] = c.business[i];
        const auto& line = summary.business[i];
        EXPECT_EQ(foundation::rawValue(line.line), QString::fromLatin1(raw));
        EXPECT_EQ(line.count, count);
        EXPECT_EQ(line.spent, dec(spent));
        EXPECT_EQ(line.deductible, dec(deductible));
        // An empty text stands for no percent, which is what a line has when its receipts disagree
        // about it.
        EXPECT_EQ(line.deductiblePercent, *percent ? std::optional<Decimal>(dec(percent)) : std::nullopt);
    }
    ASSERT_EQ(summary.personal.size(), c.personal.size());
    for (qsizetype i = 0; i < c.personal.size(); ++i) {
        const auto& [raw, count, spent] = c.personal[i];
        EXPECT_EQ(foundation::rawValue(summary.personal[i].line), QString::fromLatin1(raw));
        EXPECT_EQ(summary.personal[i].count, count);
        EXPECT_EQ(summary.personal[i].spent, dec(spent));
        EXPECT_EQ(summary.personal[i].deductible, dec("0"));
        EXPECT_FALSE(summary.personal[i].deductiblePercent.has_value());
    }
    // The order must match TaxCase::excluded, since the two are compared by index.
    const std::array<Report::Excluded, 3> excluded{
        summary.businessWithoutLine, summary.personalInBusinessLine, summary.businessInPersonalLine};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(excluded[i].count, c.excluded[i].first) << i;
        EXPECT_EQ(excluded[i].total, dec(c.excluded[i].second)) << i;
    }
    // Adds up deductibles already rounded per line, so the total has to agree with the lines as
    // shown.
    Decimal sum;
    for (const auto& line : summary.business)
        sum += line.deductible;
    EXPECT_EQ(summary.scheduleCTotal(), sum);
    EXPECT_EQ(summary.hasExclusions(), c.excluded[0].first + c.excluded[1].first + c.excluded[2].first > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaxSummaryTest,
    testing::Values(
        TaxCase{"mealsAtHalf",
                {taxed("100.00", true, TaxLine::scheduleCMeals, "50")},
                "USD",
                {{"scheduleC.meals", 1, "100.00", "50.00", "50"}},
                {},
                {{{0, "0"}, {0, "0"}, {0, "0"}}}},
        TaxCase{"mixedPercents",
                {taxed("10", true, TaxLine::scheduleCMeals, "50"),
                 taxed("10", true, TaxLine::scheduleCMeals, "100")},
                "USD",
                {{"scheduleC.meals", 2, "20", "15", ""}},
                {},
                {{{0, "0"}, {0, "0"}, {0, "0"}}}},
        TaxCase{"halfAwayFromZero",
                {taxed("33.33", true, TaxLine::scheduleCSupplies, "50")},
                "USD",
                {{"scheduleC.supplies", 1, "33.33", "16.67", "50"}},
                {},
                {{{0, "0"}, {0, "0"}, {0, "0"}}}},
        TaxCase{"roundedOncePerLine",
                {taxed("0.333", true, TaxLine::scheduleCOffice),
                 taxed("0.333", true, TaxLine::scheduleCOffice),
                 taxed("0.333", true, TaxLine::scheduleCOffice)},
                "USD",
                {{"scheduleC.office", 3, "1.00", "1.00", "100"}},
                {},
                {{{0, "0"}, {0, "0"}, {0, "0"}}}},
        TaxCase{"medical",
                {taxed("80.00", false, TaxLine::medical)},
                "USD",
                {},
                {{"personal.medical", 1, "80.00"}},
                {{{0, "0"}, {0, "0"}, {0, "0"}}}},
        TaxCase{"disagreements",
                {taxed("7", true, TaxLine::medical), taxed("9", false, TaxLine::scheduleCSupplies),
                 taxed("11", true, std::nullopt), taxed("13", false, std::nullopt)},
                "USD",
                {},
                {},
                {{{1, "11"}, {1, "9"}, {1, "7"}}}},
        TaxCase{"tableOrder",
                {taxed("1", true, TaxLine::scheduleCTravel), taxed("2", true, TaxLine::scheduleCAdvertising)},
                "USD",
                {{"scheduleC.advertising", 1, "2", "2", "100"}, {"scheduleC.travel", 1, "1", "1", "100"}},
                {},
                {{{0, "0"}, {0, "0"}, {0, "0"}}}},
        TaxCase{"noMinorUnits",
                {taxed("1000.4", true, TaxLine::scheduleCTravel),
                 taxed("1000.1", true, TaxLine::scheduleCTravel)},
                "JPY",
                {{"scheduleC.travel", 2, "2001", "2001", "100"}},
                {},
                {{{0, "0"}, {0, "0"}, {0, "0"}}}}),
    [](const testing::TestParamInfo<TaxCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qb::core
