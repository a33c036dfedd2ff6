// The Recurring Bills screen: the month's lines and the bills still
// missing, the count, months, Skip All, the line's summary, amounts and
// buttons, and the sheet that adds a bill's receipt.

#include "QBUI/RecurringBillsView/AddBillReceiptSheet.h"
#include "QBUI/RecurringBillsView/BillRow.h"
#include "QBUI/RecurringBillsView/RecurringBillsView.h"
#include "QBUI/RecurringBillsView/TemplatesPanel.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using core::RecurringBills::Status;
using foundation::Date;
using foundation::Decimal;

const foundation::Locale english(QStringLiteral("en_US"));

foundation::Calendar calendar()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

class RecurringBillsViewTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        model_ = makeModel();
        actions_ = makeActions(*model_);
        const auto today = calendar().components(Date::now());
        year_ = today.year;
        month_ = today.month;
    }

    std::shared_ptr<core::Merchant> bill(const char* name, std::optional<int> day,
                                         const char* amount = nullptr)
    {
        auto merchant = core::Merchant::make(QString::fromLatin1(name));
        merchant->setRepeatMonths(1);
        merchant->setRepeatsFrom(*calendar().date(year_ - 1, 1, 1));
        if (day)
            merchant->setExpectedDay(*day);
        if (amount)
            merchant->setDefaultAmount(*Decimal::fromString(std::string_view(amount)));
        model_->mainContext().insert(merchant);
        return merchant;
    }

    std::shared_ptr<core::Receipt> pay(const std::shared_ptr<core::Merchant>& merchant, int monthsBack,
                                       const char* total)
    {
        auto receipt =
            core::Receipt::make(*Decimal::fromString(std::string_view(total)), QStringLiteral("USD"));
        const Date start = *calendar().addingMonths(
            core::RecurringBills::startOfMonth(Date::now(), calendar()), -monthsBack);
        receipt->setPurchaseDate(start.addingSeconds(3600));
        receipt->setMerchant(merchant);
        receipt->setMerchantName(merchant->name());
        receipt->setBillPeriod(core::RecurringBills::periodKey(start, calendar()));
        model_->mainContext().insert(receipt);
        return receipt;
    }

    void saveAndReload()
    {
        ASSERT_TRUE(model_->saveNow().ok());
        model_->reload();
        QCoreApplication::processEvents();
    }

    static BillRow* rowOf(RecurringBillsView& view, const QString& name, bool stillMissing = false)
    {
        for (BillRow* row : view.rows()) {
            if (row->line().merchant->name() == name &&
                (row->line().period.start != view.month()) == stillMissing)
                return row;
        }
        return nullptr;
    }

    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
    int year_ = 0;
    int month_ = 0;
};

TEST_F(RecurringBillsViewTest, theMonthCountsReceivedOfDueAndListsWhatIsStillMissing)
{
    auto power = bill("Power", 1, "80");
    auto phone = bill("Phone", 1, "40");
    auto gym = bill("Gym", 1);
    pay(power, 0, "84.20");
    pay(power, 1, "80");
    pay(gym, 1, "20");
    gym->setSkippedPeriods({core::RecurringBills::periodKey(year_, month_)});
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    ASSERT_TRUE(view.checklist());
    EXPECT_TRUE(view.showsThisMonth());
    // Power received, Phone missing (due on the 2nd at the latest), Gym skipped.
    if (calendar().components(Date::now()).day >= 2) {
        EXPECT_EQ(view.countText(), QStringLiteral("1 of 2 received"));
        ASSERT_TRUE(rowOf(view, QStringLiteral("Phone")));
        EXPECT_EQ(rowOf(view, QStringLiteral("Phone"))->line().status, Status::missing);
    }
    const QString lastMonth =
        core::RecurringBills::periodKey(*calendar().addingMonths(view.month(), -1), calendar());
    EXPECT_TRUE(
        std::any_of(view.checklist()->stillMissing.begin(), view.checklist()->stillMissing.end(),
                    [&](const auto& line) { return line.merchant == phone && line.period.key == lastMonth; }))
        << "last month's phone bill never came";
    // Phone, Gym and Power each miss earlier months: 5 or more open collapsed.
    EXPECT_GE(view.checklist()->stillMissing.size(), 5);
    EXPECT_FALSE(view.showsStillMissing());
    BillRow* power0 = rowOf(view, QStringLiteral("Power"));
    ASSERT_TRUE(power0);
    const auto money = [](const char* amount) {
        return core::MoneyInput::format(*Decimal::fromString(std::string_view(amount)), u"USD",
                                        foundation::Locale::current());
    };
    EXPECT_EQ(power0->amountTexts(), QStringList({money("84.20"), QStringLiteral("usually ") + money("80")}));
    ASSERT_EQ(power0->quickButtons().size(), 1);
    EXPECT_EQ(power0->quickButtons().first()->text(), QStringLiteral("Show"));
    BillRow* gym0 = rowOf(view, QStringLiteral("Gym"));
    ASSERT_TRUE(gym0);
    EXPECT_EQ(gym0->line().status, Status::skipped);
    EXPECT_EQ(gym0->quickButtons().first()->text(), QStringLiteral("Undo Skip"));
    EXPECT_TRUE(gym0->menuItems().contains(QStringLiteral("Stop After ") +
                                           BillRow::monthTitle(view.month(), english)));
}

TEST_F(RecurringBillsViewTest, skippingSavesAtOnceAndTheScreenShowsIt)
{
    auto phone = bill("Phone", 1, "40");
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    BillRow* missing = rowOf(view, QStringLiteral("Phone"), true);
    ASSERT_TRUE(missing);
    view.skipAll();
    QTest::qWait(10);
    EXPECT_FALSE(rowOf(view, QStringLiteral("Phone"), true)) << "skipped bills no longer count as missing";
    EXPECT_FALSE(model_->mainContext().hasChanges()) << "saved at once";
    view.moveMonths(-1);
    BillRow* skipped = rowOf(view, QStringLiteral("Phone"));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->line().status, Status::skipped);
    EXPECT_FALSE(view.showsThisMonth());
    view.showThisMonth();
    EXPECT_TRUE(view.showsThisMonth());
}

TEST_F(RecurringBillsViewTest, fiveStillMissingOpenCollapsedAndTheChoiceSurvivesAReload)
{
    for (const char* name : {"A", "B", "C", "D", "E"})
        bill(name, 1);
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    ASSERT_GE(view.checklist()->stillMissing.size(), 5);
    EXPECT_FALSE(view.showsStillMissing());
    view.setShowsStillMissing(true);
    view.load();
    EXPECT_TRUE(view.showsStillMissing()) << "the same month keeps the person's choice";
}

TEST_F(RecurringBillsViewTest, theAddSheetTypesAReceiptInTheLibraryCurrencyForTheLinesPeriod)
{
    auto settings = core::LibrarySettings::make(core::RegionProfile::unitedStates);
    settings->setBaseCurrencyCode(QStringLiteral("EUR"));
    model_->mainContext().insert(settings);
    auto phone = bill("Phone", 1, "45.00");
    auto old = pay(phone, 3, "45");
    old->setPaymentMethod(core::PaymentMethod::card);
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    BillRow* missing = rowOf(view, QStringLiteral("Phone"), true);
    ASSERT_TRUE(missing);
    const core::RecurringBills::Line line = missing->line();
    AddBillReceiptSheet sheet(line, *actions_, nullptr, QStringLiteral("USD"), english);
    EXPECT_EQ(AddBillReceiptSheet::latestPaymentMethod(*phone), core::PaymentMethod::card);
    EXPECT_TRUE(sheet.addButton()->isEnabled()) << "the expected amount stands for an empty total";
    EXPECT_EQ(sheet.total(), Decimal(45));
    sheet.totalField()->setText(QStringLiteral("12.345"));
    EXPECT_EQ(sheet.total(), *Decimal::fromString(std::string_view("12.35")));
    sheet.totalField()->setText(QStringLiteral("abc"));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.totalField()->setText(QStringLiteral("-3"));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.totalField()->setText(QStringLiteral("41.50"));
    sheet.notesField()->setText(QStringLiteral("  \n "));
    EXPECT_FALSE(sheet.takeDrop(QMimeData())) << "no capture coordinator: the drop is refused";
    sheet.addTyped();
    EXPECT_FALSE(model_->mainContext().hasChanges());
    auto receipts =
        model_->mainContext().fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
    ASSERT_TRUE(receipts.ok());
    std::shared_ptr<core::Receipt> added;
    for (const auto& receipt : *receipts) {
        if (receipt->total() == *Decimal::fromString(std::string_view("41.50")))
            added = receipt;
    }
    ASSERT_TRUE(added);
    EXPECT_EQ(added->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(added->billPeriod(), line.period.key);
    EXPECT_TRUE(*added->purchaseDate() >= line.period.start && *added->purchaseDate() < line.period.end);
    EXPECT_EQ(added->paymentMethod(), core::PaymentMethod::card);
    EXPECT_FALSE(added->notes());
    QTest::qWait(10);
    for (const auto& still : view.checklist()->stillMissing)
        EXPECT_NE(still.period.key, line.period.key) << "the bill came";
}

TEST_F(RecurringBillsViewTest, noRecurringMerchantsShowsTheTemplatesAboveTheEmptyState)
{
    auto pinned = core::Merchant::make(QStringLiteral("Window Cleaning"));
    pinned->setIsPinned(true);
    model_->mainContext().insert(pinned);
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    auto* panel = view.findChild<TemplatesPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("noRecurringBills")));
    // Ticked, set to yearly, unticked and ticked again: monthly.
    panel->checkBox(0)->setChecked(true);
    panel->picker(0)->setCurrentIndex(2);
    Q_EMIT panel->picker(0)->activated(2);
    EXPECT_EQ(panel->schedules().at(pinned), core::RecurringBills::Schedule::yearly);
    panel->checkBox(0)->setChecked(false);
    panel->checkBox(0)->setChecked(true);
    EXPECT_EQ(panel->schedules().at(pinned), core::RecurringBills::Schedule::monthly);
    actions_->setBillSchedule({pinned}, panel->schedules());
    model_->reload();
    QTest::qWait(10);
    EXPECT_FALSE(pinned->isPinned());
    EXPECT_EQ(pinned->repeatMonths(), 1);
    EXPECT_FALSE(view.findChild<TemplatesPanel*>()) << "nothing left to offer";
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("noRecurringBills")));
}

} // namespace
} // namespace qb::ui
