// The Insights screen's figures of a year: months beside the year before,
// the comparison, books, merchants, payment methods, business and personal,
// the counts of what is left out, the donut's small shares and the book
// forecast; and the sums that must agree however the facts are made.

#include "QBCore/Insights/InsightsReport.h"
#include "QBCore/Reader/BookForecast.h"

#include <QRandomGenerator>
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

// A fixed zone keeps the year and day boundaries the same on every machine. newYork is built from
// it, so zone must stay defined first.
const QTimeZone zone("America/New_York");
const Calendar newYork(zone);

// The default hour is noon, well away from midnight, so tests that do not care about the time
// cannot slip into a neighbouring day.
Date day(int year, int month, int d, int hour = 12, int minute = 0)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, d), QTime(hour, minute), zone));
}

using testfacts::fact;

// The fact is taken by value, so the caller's copy stays as it was and calls can be nested. The
// name is read as UTF-8 because some tests use accented letters.
ReceiptFact named(ReceiptFact f, const char* merchant)
{
    f.merchantName = QString::fromUtf8(merchant);
    return f;
}

ReceiptFact paid(ReceiptFact f, PaymentMethod method)
{
    f.paymentMethod = method;
    return f;
}

// The default today lies in 2030, so the years tested here are long over and are compared as whole
// years. Tests of a running year pass their own today.
Report::Options options(int y, Date today = day(2030, 6, 1), bool includesNeedsReview = false,
                        Report::Kind kind = Report::Kind::all)
{
    Report::Options o;
    o.year = y;
    o.kind = kind;
    o.includesNeedsReview = includesNeedsReview;
    o.today = today;
    o.calendar = newYork;
    return o;
}

const QString usd = QStringLiteral("USD");

TEST(InsightsFiguresTest, theTurnOfTheYearSplitsMonthsBetweenTheYearAndTheYearBefore)
{
    // For 2025 the 10 falls in December of the year before by one minute and the 20 opens January.
    // The 5 is January of the year before, while the 40 and the 1 lie outside both years.
    const QList<ReceiptFact> facts{fact("10", day(2024, 12, 31, 23, 59)), fact("20", day(2025, 1, 1, 0, 0)),
                                   fact("40", day(2026, 1, 1, 0, 0)), fact("5", day(2024, 1, 1, 0, 0)),
                                   fact("1", day(2023, 12, 31, 23, 59))};
    const Report report(facts, usd, options(2025));
    // ASSERT, because the lines below index the list.
    ASSERT_EQ(report.months().size(), 12);
    EXPECT_EQ(report.months()[0], (Report::MonthTotal{1, dec("20"), dec("5")}));
    EXPECT_EQ(report.months()[11], (Report::MonthTotal{12, dec("0"), dec("10")}));
    EXPECT_EQ(report.total(), dec("20"));
    ASSERT_TRUE(report.comparison());
    // The year before adds up to 10 + 5 = 15. The last value is false because the year is over and
    // no cut-off applies.
    EXPECT_EQ(*report.comparison(), (Report::Comparison{dec("20"), dec("15"), false}));
}

TEST(InsightsFiguresTest, anUndatedReceiptCountsInTheMonthItWasAdded)
{
    // The fact still carries a date when isDated is false; that date decides the month and the
    // year. The 9 is placed in 2024 and so adds nothing to either count for 2025.
    ReceiptFact undated = fact("7", day(2025, 3, 9));
    undated.isDated = false;
    ReceiptFact elsewhere = fact("9", day(2024, 3, 9));
    elsewhere.isDated = false;
    const Report report({undated, elsewhere, fact("1", day(2025, 5, 5))}, usd, options(2025));
    EXPECT_EQ(report.count(), 2);
    EXPECT_EQ(report.undatedCount(), 1);
    // Months are stored from index 0, so index 2 is March.
    EXPECT_EQ(report.months()[2].total, dec("7"));
}

TEST(InsightsFiguresTest, otherCurrenciesAndNeedsReviewAreCountedApart)
{
    ReceiptFact waiting = fact("4", day(2025, 2, 2));
    waiting.needsReview = true;
    ReceiptFact waitingEuro = fact("4", day(2025, 2, 2), "EUR");
    waitingEuro.needsReview = true;
    const QList<ReceiptFact> facts{fact("1", day(2025, 1, 1), "EUR"),
                                   fact("1", day(2025, 2, 1), "EUR"),
                                   waitingEuro,
                                   fact("2", day(2025, 2, 1)),
                                   fact("3", day(2024, 2, 1), "EUR"),
                                   fact("3", day(2025, 2, 1), "GBP"),
                                   waiting};
    const Report without(facts, usd, options(2025));
    EXPECT_EQ(without.count(), 1);
    EXPECT_EQ(without.total(), dec("2"));
    // Three EUR receipts of 2025 are counted, the one waiting for review among them although such
    // receipts are left out here. The EUR receipt of 2024 is not.
    EXPECT_EQ(without.otherCurrencies(), (QMap<QString, qint64>{{u"EUR"_qs, 3}, {u"GBP"_qs, 1}}));
    // Just the USD receipt counts as waiting; the EUR one has already been set aside by its
    // currency.
    EXPECT_EQ(without.needsReviewCount(), 1);
    const Report with(facts, usd, options(2025, day(2030, 1, 1), true));
    EXPECT_EQ(with.count(), 2);
    // Including receipts that need review adds the 4 to the 2. The count of those waiting stays 1,
    // so it tells how many there are, not how many were left out.
    EXPECT_EQ(with.total(), dec("6"));
    EXPECT_EQ(with.needsReviewCount(), 1);
}

TEST(InsightsFiguresTest, theRunningYearIsComparedUpToTheSameDay)
{
    const QList<ReceiptFact> facts{fact("100", day(2025, 3, 15, 23, 0)), fact("50", day(2025, 3, 20)),
                                   fact("30", day(2024, 3, 15, 22, 0)), fact("70", day(2024, 3, 16, 0, 30))};
    // Today is 15 March at 9:00, yet the comparison takes in the whole day: the 100 at 23:00
    // counts, and so does the 30 at 22:00 a year back. The 70, half an hour into 16 March, does
    // not.
    const Report running(facts, usd, options(2025, day(2025, 3, 15, 9)));
    ASSERT_TRUE(running.comparison());
    EXPECT_EQ(*running.comparison(), (Report::Comparison{dec("100"), dec("30"), true}));
    // The cut-off applies to the comparison alone; the 50 of 20 March still belongs to the year's
    // total.
    EXPECT_EQ(running.total(), dec("150"));
    // The change is a fraction of the earlier total, (100 - 30) / 30, and not a percentage.
    EXPECT_NEAR(*running.comparison()->change(), 70.0 / 30.0, 1e-12);

    // With today in the next year the same facts are compared in full: 100 + 50 against 30 + 70.
    const Report past(facts, usd, options(2025, day(2026, 1, 2)));
    EXPECT_EQ(*past.comparison(), (Report::Comparison{dec("150"), dec("100"), false}));
}

TEST(InsightsFiguresTest, aLeapDayCutOffBecomesTheLastDayOfFebruaryAYearBack)
{
    // The day after 28 February 2024 is 29 February; a year back that is 28
    // February 2023, so a receipt of 28 February 2023 is not compared.
    const QList<ReceiptFact> facts{fact("10", day(2024, 2, 1)), fact("3", day(2023, 2, 27)),
                                   fact("4", day(2023, 2, 28))};
    const Report report(facts, usd, options(2024, day(2024, 2, 28)));
    EXPECT_EQ(*report.comparison(), (Report::Comparison{dec("10"), dec("3"), true}));
}

TEST(InsightsFiguresTest, noComparisonWithoutTheYearBeforeAndNoChangeWithoutAPositiveTotal)
{
    EXPECT_FALSE(Report({fact("5", day(2025, 1, 1))}, usd, options(2025)).comparison());
    // A receipt in the year before is enough for a comparison, even with a total of -2. A change
    // relative to a negative or zero total has no useful meaning, so it is left empty.
    const Report negative({fact("5", day(2025, 1, 1)), fact("-2", day(2024, 1, 1))}, usd, options(2025));
    ASSERT_TRUE(negative.comparison());
    EXPECT_FALSE(negative.comparison()->change());
    const Report zero({fact("5", day(2025, 1, 1)), fact("0", day(2024, 1, 1))}, usd, options(2025));
    EXPECT_FALSE(zero.comparison()->change());
}

TEST(InsightsFiguresTest, merchantsFoldTheirNamesAndKeepTheLargest)
{
    // The first three names fold to one key once outer white space, case and accents are ignored,
    // giving 1 + 2 + 3 = 6. A name of spaces and a missing name make no merchant.
    QList<ReceiptFact> facts{named(fact("1", day(2025, 1, 1)), " Bakery"),
                             named(fact("2", day(2025, 1, 2)), "bakery"),
                             named(fact("3", day(2025, 1, 3)), "BÄKERY\t"),
                             named(fact("100", day(2025, 1, 4)), "   "), fact("100", day(2025, 1, 5))};
    // Eleven shops and the bakery make twelve merchants, two more than the limit of 10 passed
    // below, so the cut is really exercised.
    for (int i = 0; i < 11; ++i)
        facts.append(
            named(fact("0.5", day(2025, 2, 1 + i)), QStringLiteral("Shop %1").arg(i).toUtf8().constData()));
    const Report report(facts, usd, options(2025), 10);
    ASSERT_EQ(report.merchants().size(), 10);
    // The name shown is trimmed but keeps its capital, as in the first fact; the key is the folded
    // form.
    EXPECT_EQ(report.merchants()[0].name, u"Bakery"_qs);
    EXPECT_EQ(report.merchants()[0].key, u"bakery"_qs);
    EXPECT_EQ(report.merchants()[0].total, dec("6"));
    EXPECT_EQ(report.merchants()[0].count, 3);
    // The blank name counts everywhere else.
    EXPECT_EQ(report.total(), dec("211.5"));
    EXPECT_TRUE(Report(facts, usd, options(2025), 0).merchants().isEmpty());
}

TEST(InsightsFiguresTest, paymentMethodsGoLargestFirstAndEqualTotalsInTheMethodsOrder)
{
    // Card comes before cash in the input and both total 50, so the expected order can't come from
    // the input order.
    const QList<ReceiptFact> facts{paid(fact("50", day(2025, 1, 1)), PaymentMethod::card),
                                   paid(fact("10", day(2025, 1, 1)), PaymentMethod::other),
                                   paid(fact("50", day(2025, 1, 1)), PaymentMethod::cash)};
    const Report report(facts, usd, options(2025));
    QList<PaymentMethod> methods;
    for (const auto& total : report.paymentMethods())
        methods.append(total.method);
    EXPECT_EQ(methods,
              QList<PaymentMethod>({PaymentMethod::cash, PaymentMethod::card, PaymentMethod::other}));
}

TEST(InsightsFiguresTest, theKindLeavesTheOtherSideAtZero)
{
    ReceiptFact business = fact("30", day(2025, 2, 2));
    business.isBusiness = true;
    const QList<ReceiptFact> facts{business, fact("12", day(2025, 2, 3))};
    // The filter drops facts of the other kind before they are added up, so the other side is zero
    // rather than missing.
    const Report onlyBusiness(facts, usd, options(2025, day(2030, 1, 1), false, Report::Kind::business));
    EXPECT_EQ(onlyBusiness.businessTotal(), dec("30"));
    EXPECT_EQ(onlyBusiness.personalTotal(), dec("0"));
    const Report onlyPersonal(facts, usd, options(2025, day(2030, 1, 1), false, Report::Kind::personal));
    EXPECT_EQ(onlyPersonal.businessTotal(), dec("0"));
    EXPECT_EQ(onlyPersonal.personalTotal(), dec("12"));
}

TEST(InsightsFiguresTest, kindsReadExactlyTheirRawValues)
{
    EXPECT_EQ(foundation::rawValue(Report::Kind::business), u"business"_qs);
    EXPECT_EQ(foundation::fromRaw<Report::Kind>(u"personal"_qs), Report::Kind::personal);
    // Raw values are matched with case, so a capital letter gives no value instead of a near
    // match.
    EXPECT_FALSE(foundation::fromRaw<Report::Kind>(u"Business"_qs));
    EXPECT_EQ(foundation::allCases<Report::Kind>().size(), 3u);
}

TEST(InsightsFiguresTest, anEmptyYearHasTwelveZeroMonthsAndNothingElse)
{
    const Report report({}, usd, options(2025));
    EXPECT_TRUE(report.isEmpty());
    // The twelve months are there even without facts, so code that draws them needs no special
    // case for an empty year.
    EXPECT_EQ(report.months().size(), 12);
    for (const auto& month : report.months())
        EXPECT_TRUE(month.total.isZero() && month.previousYear.isZero());
    EXPECT_TRUE(report.categories().isEmpty() && report.books().isEmpty() && report.merchants().isEmpty() &&
                report.paymentMethods().isEmpty() && report.otherCurrencies().isEmpty());
    EXPECT_FALSE(report.comparison());
    EXPECT_EQ(report.taxSummary(), Report::TaxSummary());
}

struct ShareCase {
    const char* name;
    QList<const char*> totals;
    // The totals drawn, "other" last when there is one.
    QList<const char*> drawn;
    // How many groups were gathered into the last one; 0 means that no such group is expected.
    qint64 otherCount;
};

class SmallSharesTest : public testing::TestWithParam<ShareCase> {};

TEST_P(SmallSharesTest, smallSharesAreGatheredLast)
{
    const ShareCase& c = GetParam();
    QList<Report::Group> groups;
    for (const char* total : c.totals) {
        Report::Group group;
        // A random key cannot be mistaken for "other", the key that marks the gathered group.
        group.key = QUuid::createUuid().toString();
        group.total = dec(total);
        groups.append(group);
    }
    // 0.02 is the smallest share, as a fraction of the whole, that keeps a group of its own.
    const QList<Report::Group> drawn = Report::groupingSmallShares(groups, dec("0.02"));
    QList<Decimal> totals;
    for (const auto& group : drawn)
        totals.append(group.total);
    QList<Decimal> expected;
    for (const char* total : c.drawn)
        expected.append(dec(total));
    EXPECT_EQ(totals, expected);
    if (c.otherCount > 0) {
        EXPECT_EQ(drawn.last().key, u"other"_qs);
        EXPECT_EQ(drawn.last().count, c.otherCount);
        EXPECT_FALSE(drawn.last().name.has_value());
    } else {
        for (const auto& group : drawn)
            EXPECT_NE(group.key, u"other"_qs);
    }
}

// Of a whole of 100 the limit is 2: 1.5 and 0.5 fall below it and are drawn together as 2, while
// exactly 2 stays. A single group below the limit, 1.99, still becomes "other" with a count of 1.
// Totals of zero or less are not drawn.
INSTANTIATE_TEST_SUITE_P(Cases, SmallSharesTest,
                         testing::Values(ShareCase{"gathered", {"98", "1.5", "0.5"}, {"98", "2"}, 2},
                                         ShareCase{"nothingAboveZero", {"0", "-5"}, {}, 0},
                                         ShareCase{"oneGroup", {"10"}, {"10"}, 0},
                                         ShareCase{"exactlyTwoPercentStays", {"98", "2"}, {"98", "2"}, 0},
                                         ShareCase{"justBelowGoes", {"98.01", "1.99"}, {"98.01", "1.99"}, 1},
                                         ShareCase{"negativesLeftOut", {"50", "-20", "50"}, {"50", "50"}, 0}),
                         [](const testing::TestParamInfo<ShareCase>& info) {
                             // The case name becomes part of the test name, so it must be unique
                             // and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Random facts over three years, three currencies, categories, books,
// merchants and methods: whatever they are, the report's parts add up to
// its total and count.
class InvariantsTest : public testing::TestWithParam<quint32> {};

TEST_P(InvariantsTest, everyBreakdownAddsUpToTheTotal)
{
    // The generator is seeded by the parameter, so a failing case can be repeated with the same
    // facts.
    QRandomGenerator random(GetParam());
    const QList<ReceiptFact::CategoryInfo> categories{
        {QUuid::createUuid(), u"Meals"_qs, u"fork.knife"_qs, u"#FF9500"_qs, TaxLine::scheduleCMeals,
         dec("50")},
        {QUuid::createUuid(), u"Doctor"_qs, u"cross"_qs, u"#FF2D55"_qs, TaxLine::medical, dec("100")},
        {QUuid::createUuid(), u"Home"_qs, u"house"_qs, u"#34C759"_qs, std::nullopt, dec("100")}};
    const QList<ReceiptFact::BookInfo> books{{QUuid::createUuid(), u"2025"_qs},
                                             {QUuid::createUuid(), u"Trip"_qs}};
    // These five texts hold two pairs that differ by case, accent or outer space, and one blank
    // name.
    const QStringList merchants{u"Acme"_qs, u"acme "_qs, u"Café Luna"_qs, u"CAFE LUNA"_qs, u"  "_qs};
    const char* currencies[] = {"USD", "EUR", "JPY"};
    QList<ReceiptFact> facts;
    for (int i = 0; i < 600; ++i) {
        // The dates step by 15.2 days from 20 days before 2023 begins. The largest step is 71,
        // about 1079 days, which reaches late November 2025, so 2024 has facts on both sides.
        ReceiptFact f = fact("0",
                             Date(static_cast<double>(random.bounded(24 * 3)) * 86400.0 * 15.2 +
                                  day(2023, 1, 1, 0).timeIntervalSinceReferenceDate() - 86400.0 * 20),
                             currencies[random.bounded(3)]);
        // Amounts run from -20.000 to 179.999, so there are negative totals and thousandths. The
        // sums below must agree exactly, without rounding.
        f.total = Decimal(static_cast<qint64>(random.bounded(200000)) - 20000) / Decimal(1000);
        f.isDated = random.bounded(5) != 0;
        f.isBusiness = random.bounded(2) == 0;
        f.needsReview = random.bounded(6) == 0;
        // The bound of 5 is the number of methods drawn from; it must not exceed the number of
        // cases, or the index runs past the list.
        f.paymentMethod = foundation::allCases<PaymentMethod>()[random.bounded(5)];
        // About a quarter of the facts get no category and a third no book. The category and book
        // sums below can match the total only if such facts have a place in those lists too.
        if (random.bounded(4) != 0)
            f.category = categories[random.bounded(categories.size())];
        if (random.bounded(3) != 0)
            f.book = books[random.bounded(books.size())];
        if (random.bounded(5) != 0)
            f.merchantName = merchants[random.bounded(merchants.size())];
        facts.append(f);
    }
    for (const Report::Kind kind : foundation::allCases<Report::Kind>()) {
        for (const bool includes : {false, true}) {
            for (const char* currency : currencies) {
                // Today lies inside 2024, so the comparison is cut off on 1 July while the total
                // and the breakdowns still cover the whole year.
                const Report report(facts, QString::fromLatin1(currency),
                                    options(2024, day(2024, 7, 1), includes, kind));
                // Works on each list whose items have a total and a count. Months have no count
                // and are added up separately.
                const auto sum = [](const auto& list) {
                    Decimal total;
                    qint64 count = 0;
                    for (const auto& item : list) {
                        total += item.total;
                        count += item.count;
                    }
                    return std::pair{total, count};
                };
                Decimal months;
                for (const auto& month : report.months())
                    months += month.total;
                EXPECT_EQ(months, report.total());
                EXPECT_EQ(sum(report.categories()), std::pair(report.total(), report.count()));
                EXPECT_EQ(sum(report.books()), std::pair(report.total(), report.count()));
                EXPECT_EQ(sum(report.paymentMethods()), std::pair(report.total(), report.count()));
                EXPECT_EQ(report.businessTotal() + report.personalTotal(), report.total());
                EXPECT_LE(report.undatedCount(), report.count());
                // Merchants are checked for length alone: blank names are left out and the list is
                // cut at the default limit, so their sum may differ from the total.
                EXPECT_LE(report.merchants().size(), 10);
                QSet<PaymentMethod> methods;
                // Each method listed must have at least one receipt and appear once. The comma
                // expression adds the method to the set after the first two conditions hold.
                for (const auto& method : report.paymentMethods())
                    EXPECT_TRUE(method.count > 0 && !methods.contains(method.method) &&
                                (methods.insert(method.method), true));
                // Everything counted is in the report's currency, the rest
                // only in otherCurrencies.
                EXPECT_FALSE(report.otherCurrencies().contains(QString::fromLatin1(currency)));
            }
        }
    }
}

// Each seed gives its own 600 facts, checked in 18 reports: three kinds, with and without those
// needing review, in three currencies.
INSTANTIATE_TEST_SUITE_P(Seeds, InvariantsTest, testing::Values(1u, 7u, 2024u, 99991u));

struct ForecastCase {
    const char* name;
    const char* spent;
    const char* spentInYear; // "" for none
    std::optional<qint64> year;
    Date now;
    // The projection is refused until this many days of the year have passed, today included.
    int minimumDays;
    const char* expected; // "" for none
};

class ForecastTest : public testing::TestWithParam<ForecastCase> {};

TEST_P(ForecastTest, projectsTheRunningYearAtItsPace)
{
    const ForecastCase& c = GetParam();
    BookProgress progress;
    progress.spent = dec(c.spent);
    progress.target = dec("1000");
    progress.year = c.year;
    // Tests the first character, so an empty string leaves spentInYear unset rather than zero.
    if (*c.spentInYear)
        progress.spentInYear = dec(c.spentInYear);
    const auto projected = BookForecast::projection(progress, c.now, newYork, c.minimumDays);
    if (*c.expected)
        EXPECT_EQ(projected, dec(c.expected));
    else
        EXPECT_FALSE(projected.has_value()) << projected->toString().toStdString();
}

// On day 30 the 300 spent in the year projects to 300 / 30 * 365 = 3650, and the 200 spent outside
// it is added unscaled: 3850. On the last day nothing is left to project, so 500 stays 500. Three
// days at 100 give 36500 / 3, rounded to 12166.67. A book of another year, or of none, gets no
// projection.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForecastTest,
    testing::Values(ForecastCase{"tooEarly", "500", "300", 2025, day(2025, 1, 29), 30, ""},
                    ForecastCase{"thirtiethDay", "500", "300", 2025, day(2025, 1, 30), 30, "3850.00"},
                    ForecastCase{"lastDay", "500", "300", 2025, day(2025, 12, 31), 30, "500"},
                    ForecastCase{"leapYear", "366", "366", 2024, day(2024, 12, 31), 1, "366"},
                    ForecastCase{"roundedToCents", "100", "100", 2025, day(2025, 1, 3), 1, "12166.67"},
                    ForecastCase{"lastYearsBook", "100", "100", 2024, day(2025, 6, 1), 1, ""},
                    ForecastCase{"nextYearsBook", "100", "100", 2026, day(2025, 6, 1), 1, ""},
                    ForecastCase{"noYear", "100", "", std::nullopt, day(2025, 6, 1), 1, ""}),
    [](const testing::TestParamInfo<ForecastCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qb::core
