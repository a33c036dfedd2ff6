// The Insights screen: it reads at once and then only after 150 ms of quiet,
// keeps the report shown until the next one is stored, drops results that
// are out of date, picks the year by its rules, words its summary, and shows
// its sections from the report.

#include "QBUI/InsightsView/InsightsView.h"
#include "QBUI/InsightsView/MerchantBar.h"
#include "QBUI/InsightsView/MonthlyChart.h"
#include "QBUI/InsightsView/TaxSummaryTable.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using core::InsightsReport;
using foundation::Date;
using foundation::Decimal;
using Token = core::ReceiptFilter::Token;

// Fixed so that expected strings such as "+10%" and "$1,000" do not depend on the machine's
// settings. The tax table test compares against Locale::current() instead, because no locale is
// passed to the view it builds.
const foundation::Locale english(QStringLiteral("en_US"));

// The result of date() is dereferenced without a check, so callers must pass a day that exists in
// the current calendar.
Date day(int year, int month, int d)
{
    return *foundation::Calendar::current().date(year, month, d);
}

// Tests place receipts relative to this year, because the screen's default year depends on today:
// a fixed year would change its meaning as time passes.
int thisYear()
{
    return foundation::Calendar::current().components(Date::now()).year;
}

// The tests built on this fixture share one order: insert objects into the main context, save,
// build a view over the model, then settle. The view is a local of the test body and model_ a
// member of the fixture, so the view is gone before the model it refers to.
class InsightsViewTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // This override replaces the base set-up, so the base has to be called by hand, and before
        // the model is made.
        LibraryFixture::SetUp();
        model_ = makeModel();
    }

    // Inserts the receipt without saving it, so a test can still set its category, business flag
    // or review state through the returned pointer before calling save(). The total must be text
    // that parses as a decimal, since the parsed value is dereferenced unchecked.
    std::shared_ptr<core::Receipt> add(const char* total, Date date, const char* merchant = "Shop",
                                       const char* currency = "USD")
    {
        auto receipt =
            core::Receipt::make(*Decimal::fromString(std::string_view(total)), QString::fromLatin1(currency));
        receipt->setPurchaseDate(date);
        receipt->setMerchantName(QString::fromLatin1(merchant));
        model_->mainContext().insert(receipt);
        return receipt;
    }

    // A fatal assertion leaves just the function it stands in: if saving fails the test is marked
    // as failed, but its body carries on after this call.
    void save() { ASSERT_TRUE(model_->mainContext().save().ok()); }

    // Waits (at most 10 s) until the screen has nothing due or under way.
    static void settle(InsightsView& view)
    {
        // Polls instead of waiting for one signal, as a change may lead to a delayed read, a
        // computation or both. isBusy() has to cover the quiet time before a read too: otherwise
        // the loop would end right after a key press and the typing test would look at the old
        // report.
        QElapsedTimer timer;
        timer.start();
        // qWait() runs the event loop, so timers fire and finished results reach the view between
        // two checks. A plain sleep would block both and the loop would run into its limit.
        while ((view.isWaiting() || view.isBusy()) && timer.elapsed() < 10'000)
            QTest::qWait(5);
        // Turns a timeout into a failure at this point, apart from whatever the test goes on to
        // expect of the report.
        ASSERT_FALSE(view.isBusy());
    }

    std::unique_ptr<LibraryModel> model_;
};

// The counter is checked before the event loop has had a turn, so the read must be started by the
// constructor itself and not by a timer. After settling, the first stored read leaves the snapshot
// version at 1.
TEST_F(InsightsViewTest, theFirstReadStartsAtOnceAndTheScreenWaitsForBothValues)
{
    add("12.50", day(thisYear(), 2, 3));
    save();
    InsightsView view(*model_, nullptr);
    EXPECT_TRUE(view.isWaiting());
    EXPECT_EQ(view.readsStarted(), 1u) << "no wait before the first read";
    settle(view);
    ASSERT_TRUE(view.report());
    EXPECT_EQ(view.report()->count(), 1);
    // 125 / 10 gives 12.5 in decimal arithmetic, without passing through a binary floating-point
    // literal.
    EXPECT_EQ(view.report()->total(), Decimal(125) / Decimal(10));
    EXPECT_EQ(view.snapshotVersion(), 1);
}

// Four changes 20 ms apart fit inside the 150 ms of quiet, so the burst costs one read, made with
// the final text "cafe". The total goes from 30 (both shops) to 10 (Cafe alone), and must still be
// 30 after each key.
TEST_F(InsightsViewTest, typingReadsOnceAfterTheLastKeyAndTheOldReportStaysMeanwhile)
{
    add("10", day(thisYear(), 1, 5), "Cafe");
    add("20", day(thisYear(), 1, 6), "Bakery");
    save();
    InsightsView view(*model_, nullptr);
    settle(view);
    const quint64 reads = view.readsStarted();
    // A copy, because the view's own report is replaced when the next one is stored.
    const InsightsReport before = *view.report();
    for (const char* text : {"c", "ca", "caf", "cafe"}) {
        model_->setSearchText(QString::fromLatin1(text));
        QTest::qWait(20);
        EXPECT_FALSE(view.isWaiting()) << "the screen never goes back to waiting";
        EXPECT_EQ(view.report()->total(), before.total()) << "the old report stays until the new one";
    }
    settle(view);
    EXPECT_EQ(view.readsStarted(), reads + 1) << "one read for the burst";
    EXPECT_EQ(view.report()->total(), Decimal(10));
    EXPECT_NE(view.summaryText().indexOf(QStringLiteral("Only receipts matching the search.")), -1);
}

// This year holds 10 personal, 30 business and 5 personal that waits for review; last year holds
// 7. Business gives 30, and still 30 with waiting receipts included, as the 5 is personal. All
// kinds then give 10 + 30 + 5 = 45, and last year gives 7. The read counter must not move through
// any of this.
TEST_F(InsightsViewTest, theYearKindAndNeedsReviewComputeAgainWithoutReading)
{
    add("10", day(thisYear(), 1, 5));
    auto business = add("30", day(thisYear(), 1, 6));
    business->setIsBusiness(true);
    auto waiting = add("5", day(thisYear(), 1, 7));
    // Raw state 1 is the one the view treats as still in Needs Review; it must be set before
    // save() so that the read picks it up.
    waiting->setReviewStateRaw(1);
    add("7", day(thisYear() - 1, 3, 3));
    save();
    InsightsView view(*model_, nullptr);
    settle(view);
    const quint64 reads = view.readsStarted();
    view.setKind(InsightsReport::Kind::business);
    settle(view);
    EXPECT_EQ(view.report()->total(), Decimal(30));
    view.setIncludesNeedsReview(true);
    settle(view);
    EXPECT_EQ(view.report()->total(), Decimal(30)) << "the waiting receipt is personal";
    view.setKind(InsightsReport::Kind::all);
    settle(view);
    EXPECT_EQ(view.report()->total(), Decimal(45));
    view.setChosenYear(thisYear() - 1);
    settle(view);
    EXPECT_EQ(view.report()->options().year, thisYear() - 1);
    EXPECT_EQ(view.report()->total(), Decimal(7));
    EXPECT_EQ(view.readsStarted(), reads) << "nothing was read again";
}

// The two choices follow each other with no turn of the event loop between them, so a result for
// "business" cannot be delivered before "personal" is chosen. It must then be dropped when it
// arrives, not shown briefly.
TEST_F(InsightsViewTest, aComputationOvertakenByAnotherChoiceIsDropped)
{
    add("10", day(thisYear(), 1, 5));
    auto business = add("30", day(thisYear(), 1, 6));
    business->setIsBusiness(true);
    save();
    InsightsView view(*model_, nullptr);
    settle(view);
    int shown = 0;
    // Connected after the first settle(), so the report from opening the screen is not counted.
    QObject::connect(&view, &InsightsView::reportShown, [&] { ++shown; });
    view.setKind(InsightsReport::Kind::business);
    view.setKind(InsightsReport::Kind::personal);
    settle(view);
    EXPECT_EQ(view.report()->options().kind, InsightsReport::Kind::personal);
    EXPECT_EQ(shown, 1) << "only the report of the last choice is stored";
}

// Walks down the order of precedence: a year in the search, then the year picked by hand, then the
// book's own year, then the newest year with receipts when this year has none. effectiveYear() is
// checked straight after each change, without settling, so it must follow the choices themselves
// and not the stored report.
TEST_F(InsightsViewTest, theYearFollowsTheSearchThePickTheBookAndTheNewestReceipts)
{
    auto book = core::Book::make(QStringLiteral("Old"), 2020);
    model_->mainContext().insert(book);
    add("5", day(thisYear() - 2, 5, 5));
    add("6", day(thisYear() - 3, 5, 5));
    save();
    InsightsView view(*model_, nullptr);
    settle(view);
    // No receipt this year: the newest year with receipts.
    EXPECT_EQ(view.effectiveYear(), thisYear() - 2);
    // Newest first, and this year is left out because it has no receipts and is not the chosen
    // year.
    EXPECT_EQ(view.yearChoices(), QList<int>({thisYear() - 2, thisYear() - 3}));
    view.setChosenYear(thisYear() - 3);
    EXPECT_EQ(view.effectiveYear(), thisYear() - 3);
    // The search overrides the pick without erasing it, which is why removing the token below
    // brings the picked year back. 2019 has no receipts, yet it must be offered so that the year
    // in effect is among the choices.
    model_->setTokens({Token::year(2019)});
    EXPECT_EQ(view.effectiveYear(), 2019) << "the search's year wins";
    EXPECT_TRUE(view.yearChoices().contains(2019));
    model_->setTokens({});
    EXPECT_EQ(view.effectiveYear(), thisYear() - 3) << "the pick comes back";
    // Unlike a search, a change of book does erase the pick; the book's year, 2020, takes over. No
    // receipt was put in this book, so the report ends up empty while 2020 is still offered as a
    // choice.
    view.setBookID(book->id());
    EXPECT_FALSE(view.chosenYear()) << "another book clears the pick";
    EXPECT_EQ(view.effectiveYear(), 2020);
    settle(view);
    EXPECT_TRUE(view.report()->isEmpty());
    EXPECT_TRUE(view.yearChoices().contains(2020));
}

// A year token moves the report to that year but is taken out of the fetch filter, so both 2021
// receipts are read. A month token stays in the filter: March leaves the receipt of 5 and drops
// the one from April, with the year still 2021.
TEST_F(InsightsViewTest, aYearTokenChoosesTheYearButDoesNotNarrowTheRead)
{
    add("5", day(2021, 3, 5));
    add("6", day(2021, 4, 5));
    save();
    model_->setTokens({Token::year(2021)});
    InsightsView view(*model_, nullptr);
    EXPECT_TRUE(view.fetchFilter().tokens.isEmpty());
    settle(view);
    EXPECT_EQ(view.report()->count(), 2);
    // With the year token removed nothing narrows the receipts, so the note about matching the
    // search would be misleading.
    EXPECT_EQ(view.summaryText().indexOf(QStringLiteral("matching the search")), -1)
        << "a search of a year token alone is no search";
    model_->setTokens({Token::month(2021, 3)});
    settle(view);
    EXPECT_EQ(view.report()->count(), 1) << "a month token narrows the read";
    EXPECT_EQ(view.report()->options().year, 2021);
}

// With one waiting receipt the checkbox is offered and the summary says the receipt is not counted
// yet. Under the needs-review scope waiting receipts are counted anyway, so the checkbox goes and
// the summary says "Includes" instead.
TEST_F(InsightsViewTest, theNeedsReviewCheckboxShowsOnlyWhenSomethingWaits)
{
    auto waiting = add("5", day(thisYear(), 1, 7));
    waiting->setReviewStateRaw(1);
    save();
    InsightsView view(*model_, nullptr);
    // isVisible() is false for a child of a window that is not shown, so without this the check on
    // the box would fail whatever the view decided.
    view.show();
    settle(view);
    auto* box = view.findChild<QCheckBox*>(QStringLiteral("includesNeedsReview"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_NE(
        view.summaryText().indexOf(QStringLiteral("1 receipt still in Needs Review is not counted yet.")),
        -1);
    model_->setScope(core::ReceiptFilter::Scope::needsReview());
    settle(view);
    EXPECT_FALSE(box->isVisible());
    EXPECT_NE(view.summaryText().indexOf(QStringLiteral("Includes 1 receipt still in Needs Review.")), -1);
}

// The name becomes part of the gtest case name, so it must be unique in the suite and hold only
// letters, digits and underscores.
struct SummaryCase {
    const char* name;
    InsightsView::SummaryInputs inputs;
    const char* expected;
};

class InsightsSummaryTest : public testing::TestWithParam<SummaryCase> {
protected:
    // This suite does not derive from LibraryFixture, so it asks for the widget application
    // itself.
    void SetUp() override { testsupport::widgetApplication(); }
};

TEST_P(InsightsSummaryTest, readsAsOneParagraph)
{
    EXPECT_EQ(InsightsView::summaryText(GetParam().inputs, english), QString::fromUtf8(GetParam().expected));
}

// Sets the fields every case needs and leaves the rest at their defaults, so a case without with()
// expects a single sentence with no notes.
InsightsView::SummaryInputs inputs(int year, std::optional<QString> book, InsightsReport::Kind kind,
                                   qint64 count, const char* code)
{
    InsightsView::SummaryInputs in;
    in.year = year;
    in.bookName = std::move(book);
    in.kind = kind;
    in.count = count;
    in.currencyCode = QString::fromLatin1(code);
    return in;
}

// Takes the inputs by value, so the change is made to a copy and a case can be built inside one
// expression.
InsightsView::SummaryInputs with(InsightsView::SummaryInputs in,
                                 const std::function<void(InsightsView::SummaryInputs&)>& change)
{
    change(in);
    return in;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsightsSummaryTest,
    testing::Values(
        SummaryCase{"allBooks", inputs(2024, std::nullopt, InsightsReport::Kind::all, 12, "EUR"),
                    "2024, all books, business and personal: 12 receipts in EUR."},
        SummaryCase{"bookAndKind",
                    inputs(2024, QStringLiteral("Travel"), InsightsReport::Kind::business, 12, "EUR"),
                    "2024, Travel, business only: 12 receipts in EUR."},
        SummaryCase{
            "otherCurrencies",
            with(inputs(2025, std::nullopt, InsightsReport::Kind::personal, 3, "USD"),
                 [](auto& in) {
                     // The counts add up, 2 + 1 = 3 receipts, and the codes are expected in
                     // alphabetical order although GBP is given first.
                     in.otherCurrencies = {{QStringLiteral("GBP"), 2}, {QStringLiteral("CHF"), 1}};
                 }),
            "2025, all books, personal only: 3 receipts in USD. 3 receipts in other currencies (CHF and "
            "GBP) are not included."},
        SummaryCase{"everyNote",
                    with(inputs(2025, std::nullopt, InsightsReport::Kind::all, 9, "USD"),
                         [](auto& in) {
                             // With several notes switched on, the case also fixes their order:
                             // search, then receipts without a date, then Needs Review.
                             in.matchesSearch = true;
                             in.undatedCount = 2;
                             in.needsReviewCount = 3;
                             in.includesNeedsReview = true;
                         }),
                    "2025, all books, business and personal: 9 receipts in USD. Only receipts matching the "
                    "search. 2 receipts have no purchase date and use the day they were added. Includes 3 "
                    "receipts still in Needs Review."}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

TEST(InsightsFormatsTest, sharesChangesFractionsAndBars)
{
    testsupport::widgetApplication();
    EXPECT_EQ(InsightsView::changeText(0.1, english), QStringLiteral("+10%"));
    EXPECT_EQ(InsightsView::changeText(-0.1, english), QStringLiteral("-10%"));
    // No change still carries a plus sign.
    EXPECT_EQ(InsightsView::changeText(0, english), QStringLiteral("+0%"));
    EXPECT_EQ(InsightsView::share(Decimal(50), Decimal(100)), 0.5);
    // Dividing by a zero total must give 0, not infinity or NaN. The merchant fraction below
    // follows the same rule, and also turns a negative amount into 0 so that a bar never gets a
    // negative length.
    EXPECT_EQ(InsightsView::share(Decimal(50), Decimal(0)), 0);
    EXPECT_EQ(InsightsView::merchantFraction(Decimal(100), Decimal(200)), 0.5);
    EXPECT_EQ(InsightsView::merchantFraction(Decimal(-5), Decimal(200)), 0);
    EXPECT_EQ(InsightsView::merchantFraction(Decimal(5), Decimal(0)), 0);
    EXPECT_EQ(MerchantBar::barWidth(0.5, 200), 100);
    // 0.001 of 200 is 0.2 pixels, which would vanish, so a small share is raised to 3. At the
    // other end 1.7 of 200 would be 340 and is held to the full width of 200.
    EXPECT_EQ(MerchantBar::barWidth(0.001, 200), 3);
    EXPECT_EQ(MerchantBar::barWidth(1.7, 200), 200);
    EXPECT_EQ(TaxSummaryTable::percentText(Decimal(50), english), QStringLiteral("50%"));
    // At most two decimals are kept and none are padded: 33.333 becomes 33.33%, while 12.5 and 50
    // stay as they are.
    EXPECT_EQ(TaxSummaryTable::percentText(*Decimal::fromString(std::string_view("33.333")), english),
              QStringLiteral("33.33%"));
    EXPECT_EQ(TaxSummaryTable::percentText(*Decimal::fromString(std::string_view("12.5")), english),
              QStringLiteral("12.5%"));
}

// The first chart has a single fact in 2025, so 2024 is named but not drawn. The second adds one
// from July 2024, and a total of 1 beside 1,200 is enough for the earlier year to appear.
TEST(InsightsChartTest, theMonthlyChartNamesItsYearsAndLabelsWholeDollars)
{
    testsupport::widgetApplication();
    core::ReceiptFact fact;
    fact.date = day(2025, 3, 3);
    fact.isDated = true;
    fact.total = Decimal(1200);
    fact.currencyCode = QStringLiteral("USD");
    InsightsReport::Options options;
    options.year = 2025;
    options.calendar = foundation::Calendar::current();
    const InsightsReport bars({fact}, QStringLiteral("USD"), options);
    const MonthlyChart chart(bars, english);
    EXPECT_EQ(chart.yearName(), QStringLiteral("2025"));
    EXPECT_EQ(chart.previousYearName(), QStringLiteral("2024"));
    EXPECT_FALSE(chart.drawsPreviousYear());
    EXPECT_EQ(chart.axisLabel(1000), QStringLiteral("$1,000"));
    EXPECT_EQ(chart.monthLabels().first(), QStringLiteral("Jan"));
    core::ReceiptFact before = fact;
    before.date = day(2024, 7, 1);
    before.total = Decimal(1);
    // The report is a temporary that ends with this statement, so the chart has to hold for itself
    // whatever it needs later.
    const MonthlyChart line(InsightsReport({fact, before}, QStringLiteral("USD"), options), english);
    EXPECT_TRUE(line.drawsPreviousYear());
}

// Lunch costs 100 in a category that is 50% deductible, so the Schedule C total is 50. The other
// business receipt, 40, has no category and so no tax line: it must stay out of that total and
// appear in the one warning.
TEST_F(InsightsViewTest, theTaxTableShowsItsLinesTotalAndWarnings)
{
    auto meals = core::ReceiptCategory::make(QStringLiteral("Meals"), QStringLiteral("tag"),
                                             QStringLiteral("#FF9500"));
    meals->setTaxLineRaw(QStringLiteral("scheduleC.meals"));
    meals->setDeductiblePercent(Decimal(50));
    model_->mainContext().insert(meals);
    auto lunch = add("100", day(thisYear(), 2, 2));
    lunch->setCategory(meals);
    lunch->setIsBusiness(true);
    auto loose = add("40", day(thisYear(), 2, 3));
    loose->setIsBusiness(true);
    save();
    InsightsView view(*model_, nullptr);
    view.resize(1100, 800);
    view.show();
    settle(view);
    auto* table = view.findChild<TaxSummaryTable*>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->grid());
    auto* total = table->findChild<QLabel*>(QStringLiteral("scheduleCTotal"));
    ASSERT_TRUE(total);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    // The grid is asked where the label sits, because the right amount in the wrong column would
    // pass a check of the text alone.
    table->grid()->getItemPosition(table->grid()->indexOf(total), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(column, 4) << "under Deductible, not Spent";
    const foundation::Locale locale = foundation::Locale::current();
    EXPECT_EQ(total->text(), core::MoneyInput::format(Decimal(50), u"USD", locale));
    ASSERT_EQ(table->warnings().size(), 1);
    // Only the start is compared, so the rest of the warning can be reworded without breaking the
    // test.
    EXPECT_TRUE(table->warnings().first()->text().startsWith(
        QStringLiteral("1 business receipt (%1)")
            .arg(core::MoneyInput::format(Decimal(40), u"USD", locale))));
    EXPECT_FALSE(table->findChild<QLabel*>(QStringLiteral("medicalNote")));
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("deductibleTile")));
}

// With no receipts at all the year falls back to this one, which is then the sole choice. The
// empty state replaces the sections.
TEST_F(InsightsViewTest, anEmptyYearShowsTheEmptyStateUnderTheChoices)
{
    InsightsView view(*model_, nullptr);
    view.show();
    settle(view);
    EXPECT_TRUE(view.report()->isEmpty());
    EXPECT_EQ(view.report()->options().year, thisYear());
    EXPECT_EQ(view.yearChoices(), QList<int>({thisYear()}));
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("insightsEmpty")));
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("insightsSections")));
}

// By amount the list runs 50, 30, 10, with the receipt without a category (shown here as "-") in
// the middle. By name that group comes first, and "item 2" precedes "Item 10" because case is
// ignored and digits compare as numbers; plain text order would reverse the two.
TEST_F(InsightsViewTest, sortingByNameReordersOnlyTheList)
{
    auto zebra = core::ReceiptCategory::make(QStringLiteral("Item 10"), QStringLiteral("tag"),
                                             QStringLiteral("#8E8E93"));
    auto apple = core::ReceiptCategory::make(QStringLiteral("item 2"), QStringLiteral("tag"),
                                             QStringLiteral("#8E8E93"));
    model_->mainContext().insert(zebra);
    model_->mainContext().insert(apple);
    add("50", day(thisYear(), 1, 1))->setCategory(zebra);
    add("10", day(thisYear(), 1, 2))->setCategory(apple);
    add("30", day(thisYear(), 1, 3));
    save();
    InsightsView view(*model_, nullptr);
    settle(view);
    const quint64 reports = view.reportsStarted();
    QStringList byAmount;
    for (const auto& group : view.listedCategories())
        byAmount.append(group.name.value_or(QStringLiteral("-")));
    EXPECT_EQ(byAmount,
              QStringList({QStringLiteral("Item 10"), QStringLiteral("-"), QStringLiteral("item 2")}));
    // The new order is read back without settling, and the report counter must stay put: sorting
    // works on the report already stored.
    view.setCategoryOrder(InsightsView::CategoryOrder::name);
    QStringList byName;
    for (const auto& group : view.listedCategories())
        byName.append(group.name.value_or(QStringLiteral("-")));
    EXPECT_EQ(byName,
              QStringList({QStringLiteral("-"), QStringLiteral("item 2"), QStringLiteral("Item 10")}));
    EXPECT_EQ(view.reportsStarted(), reports);
}

// This year has two EUR receipts, 40 + 60 = 100, one in GBP and none in USD, so the report
// switches to EUR and mentions the GBP receipt as left out. Last year has a USD receipt, so
// choosing it brings the report back to USD.
TEST_F(InsightsViewTest, aYearOfReceiptsInOtherCurrenciesShowsThemInTheirOwn)
{
    // A USD library whose receipts of this year are all in euros.
    add("40", day(thisYear(), 2, 3), "Café", "EUR");
    add("60", day(thisYear(), 3, 4), "Bäckerei", "EUR");
    add("25", day(thisYear(), 3, 5), "Pub", "GBP");
    add("80", day(thisYear() - 1, 5, 6), "Shop", "USD");
    save();
    InsightsView view(*model_, nullptr);
    view.show();
    settle(view);
    ASSERT_TRUE(view.report());
    EXPECT_EQ(view.report()->options().year, thisYear());
    EXPECT_EQ(view.report()->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(view.report()->count(), 2);
    EXPECT_EQ(view.report()->total(), Decimal(100));
    EXPECT_EQ(view.summaryText(),
              QStringLiteral("%1, all books, business and personal: 2 receipts in EUR. 1 receipt in another "
                             "currency (GBP) is not included.")
                  .arg(thisYear()));
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("insightsEmpty"))) << "the year has receipts";
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("insightsSections")));
    // The year before, in the library's own currency, stays in it.
    view.setChosenYear(thisYear() - 1);
    settle(view);
    EXPECT_EQ(view.report()->currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(view.report()->count(), 1);
}

// A count of 0 has two meanings that need different words: no receipts in the year, or receipts
// that all still wait for review. The empty state must use the second wording here, and including
// the waiting receipt brings the count to 1.
TEST_F(InsightsViewTest, aYearWhoseReceiptsAllWaitInNeedsReviewIsNotCalledEmpty)
{
    add("40", day(thisYear(), 2, 3))->setReviewStateRaw(1);
    save();
    InsightsView view(*model_, nullptr);
    view.show();
    settle(view);
    ASSERT_TRUE(view.report());
    EXPECT_EQ(view.report()->count(), 0);
    auto* empty = view.findChild<QWidget*>(QStringLiteral("insightsEmpty"));
    ASSERT_TRUE(empty);
    QStringList texts;
    for (const auto* label : empty->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_FALSE(texts.contains(QStringLiteral("No receipts in %1").arg(thisYear())))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Nothing counted in %1 yet").arg(thisYear())))
        << texts.join(u'|').toStdString();
    view.setIncludesNeedsReview(true);
    settle(view);
    EXPECT_EQ(view.report()->count(), 1);
}

// The library's currency is kept if the year has no receipts or at least one in that currency,
// even one still in review. Otherwise the currency with the most receipts wins, and on a tie the
// code that sorts first, so CHF beats GBP. Receipts of other years have no say.
TEST(InsightsYearReport, theReportFallsBackToTheCurrencyMostOfTheYearIsIn)
{
    const auto fact = [](const char* code, int year, bool needsReview = false) {
        core::ReceiptFact made;
        made.id = QUuid::createUuid();
        made.date = day(year, 4, 1);
        made.isDated = true;
        made.total = Decimal(10);
        made.currencyCode = QString::fromLatin1(code);
        made.needsReview = needsReview;
        return made;
    };
    InsightsReport::Options options;
    options.year = 2024;
    // A fixed "today" just after the reported year keeps the result independent of the clock.
    options.today = day(2025, 1, 1);
    options.calendar = foundation::Calendar::current().gregorianEquivalent();
    const struct {
        const char* name;
        QList<core::ReceiptFact> facts;
        const char* currency;
    } cases[] = {
        {"no receipts", {}, "USD"},
        {"one in the library's currency", {fact("USD", 2024), fact("EUR", 2024), fact("EUR", 2024)}, "USD"},
        {"the library's only waiting in review", {fact("USD", 2024, true), fact("EUR", 2024)}, "USD"},
        {"most in euros", {fact("GBP", 2024), fact("EUR", 2024), fact("EUR", 2024)}, "EUR"},
        {"equal counts: the first code", {fact("GBP", 2024), fact("CHF", 2024)}, "CHF"},
        {"other years do not count", {fact("USD", 2023), fact("JPY", 2024)}, "JPY"},
    };
    for (const auto& test : cases) {
        // Names the table row in a failure message, since all rows share the same assertion.
        SCOPED_TRACE(test.name);
        EXPECT_EQ(InsightsView::yearReport(test.facts, QStringLiteral("USD"), options).currencyCode(),
                  QString::fromLatin1(test.currency));
    }
}

} // namespace
} // namespace qb::ui
