// The Recurring Bills screen: the month's lines and the bills still
// missing, the count, months, Skip All, the line's summary, amounts and
// buttons, and the sheet that adds a bill's receipt; lines kept while their
// menu or a drag is under way, the templates' ticks kept across reloads,
// amounts in their own currency, the reading queue shown in place.

#include "QBUI/Capture/CaptureCoordinator.h"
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

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using core::RecurringBills::Status;
using foundation::Date;
using foundation::Decimal;

// Used where a test hands a locale in itself, to a sheet, a row or a month title. The view is
// given none, so the amounts expected of it are formatted with Locale::current() instead.
const foundation::Locale english(QStringLiteral("en_US"));

// Years and months here are Gregorian numbers whatever calendar the machine is set to, since the
// period keys and the bills' start dates are built from them.
foundation::Calendar calendar()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

// Fixture for a library with monthly bills placed relative to today. A test inserts its bills and
// receipts first, calls saveAndReload(), and only then builds the view, which reads the saved
// state. Since the dates move with the clock, expectations that depend on the day of the month
// need a guard.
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

    // Inserts a merchant that repeats every month. Without a day or an amount those fields stay
    // unset, which is itself a case the tests use. Nothing is saved here, and the amount text must
    // parse, as the result is dereferenced unchecked.
    std::shared_ptr<core::Merchant> bill(const char* name, std::optional<int> day,
                                         const char* amount = nullptr)
    {
        auto merchant = core::Merchant::make(QString::fromLatin1(name));
        merchant->setRepeatMonths(1);
        // The start is 1 January of last year, so even a run in January has twelve earlier months
        // in which an unpaid bill can be missing. Run in 2030, the bill repeats from 1 January
        // 2029.
        merchant->setRepeatsFrom(*calendar().date(year_ - 1, 1, 1));
        if (day)
            merchant->setExpectedDay(*day);
        if (amount)
            merchant->setDefaultAmount(*Decimal::fromString(std::string_view(amount)));
        model_->mainContext().insert(merchant);
        return merchant;
    }

    // Inserts a receipt that settles one month of the bill: 0 is the current month, 1 the month
    // before. Run in March with 1, it is dated on 1 February and carries February's period key.
    // Like bill(), it leaves the saving to the caller.
    std::shared_ptr<core::Receipt> pay(const std::shared_ptr<core::Merchant>& merchant, int monthsBack,
                                       const char* total, const char* currency = "USD")
    {
        auto receipt =
            core::Receipt::make(*Decimal::fromString(std::string_view(total)), QString::fromLatin1(currency));
        // Months are subtracted from the first of the month, a day that every month has. Counting
        // back from today would be ambiguous on the 31st.
        const Date start = *calendar().addingMonths(
            core::RecurringBills::startOfMonth(Date::now(), calendar()), -monthsBack);
        // One hour past the start puts the purchase clearly inside the period and not on its
        // boundary.
        receipt->setPurchaseDate(start.addingSeconds(3600));
        receipt->setMerchant(merchant);
        receipt->setMerchantName(merchant->name());
        // The key, built from the same start as the purchase date, says which month the receipt
        // pays for.
        receipt->setBillPeriod(core::RecurringBills::periodKey(start, calendar()));
        model_->mainContext().insert(receipt);
        return receipt;
    }

    // Saves what the test inserted and lets the model read it, then runs the queued work this
    // caused. A failed ASSERT leaves only this helper, and the test itself goes on.
    void saveAndReload()
    {
        ASSERT_TRUE(model_->saveNow().ok());
        model_->reload();
        QCoreApplication::processEvents();
    }

    // Phone and Power, both due this month, saved and on a screen shown;
    // gives Phone's line.
    BillRow* showPhoneAndPower()
    {
        bill("Phone", 1, "40");
        // Kept in a member so that a test can change Power and save while something holds Phone's
        // line, which makes a save unrelated to that line.
        power_ = bill("Power", 1);
        saveAndReload();
        shown_ = std::make_unique<RecurringBillsView>(*model_, *actions_, nullptr);
        shown_->resize(900, 600);
        // The view is really shown, because the tests using this helper open a popup menu on a row
        // or drag over it.
        shown_->show();
        return rowOf(*shown_, QStringLiteral("Phone"));
    }

    // Lets queued work and deletions run, a few turns, without waiting.
    static void turns()
    {
        // Several turns are needed because work run in one turn can queue more for the next.
        // Deferred deletions are sent explicitly, as processEvents() alone can leave deleteLater()
        // objects alive, and the tests tell a rebuilt line by its deletion.
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens the row's context menu as a right click does, and runs `during`
    // once the menu is up, from within the menu's event handling.
    static void whileMenuIsOpen(BillRow& row, const std::function<void(QMenu*)>& during)
    {
        bool ran = false;
        // The timer is set before the event is sent: if showing the menu runs its own event loop,
        // sendEvent() does not return until the menu closes. With the row as context, the callback
        // is dropped if the row dies, and the wait below then fails.
        QTimer::singleShot(0, &row, [&] {
            // Gives a null pointer when no popup is up or the popup is no QMenu, so the callback
            // must cope with null.
            during(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            ran = true;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), row.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&row, &event);
        // Covers a menu that opens without blocking, where the timer fires only after sendEvent()
        // has returned. It also keeps `ran`, captured by reference, alive until then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    }

    // Finds a line by its merchant's name. One bill can have several lines, so the period decides:
    // with March on screen, March's line answers to false and February's to true. The first match
    // is returned, or null if there is none. The pointer is good only until the view rebuilds its
    // rows.
    static BillRow* rowOf(RecurringBillsView& view, const QString& name, bool stillMissing = false)
    {
        for (BillRow* row : view.rows()) {
            if (row->line().merchant->name() == name &&
                (row->line().period.start != view.month()) == stillMissing)
                return row;
        }
        return nullptr;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // view goes before the actions and the model it refers to.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
    std::shared_ptr<core::Merchant> power_;
    std::unique_ptr<RecurringBillsView> shown_;
    // Today's year and month, read once in SetUp(), from which the tests build the current
    // period's key.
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
    // Gym was paid last month and is skipped for the current one, so it should leave the number of
    // bills due and not count as missing.
    gym->setSkippedPeriods({core::RecurringBills::periodKey(year_, month_)});
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    ASSERT_TRUE(view.checklist());
    EXPECT_TRUE(view.showsThisMonth());
    // Power received, Phone missing (due on the 2nd at the latest), Gym skipped.
    if (calendar().components(Date::now()).day >= 2) {
        // Three bills fall in the month, but the skipped one is not counted as due: Power of Power
        // and Phone makes 1 of 2.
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
    // The amount paid, 84.20, differs from the default of 80, so the line shows both, the paid one
    // first.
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
    // Asks for an earlier month's line, not the current one, since skipAll() is checked on the
    // bills still missing.
    BillRow* missing = rowOf(view, QStringLiteral("Phone"), true);
    ASSERT_TRUE(missing);
    view.skipAll();
    // The view loads again on the turn after the store tells of the save.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rowOf(view, QStringLiteral("Phone"), true); }))
        << "skipped bills no longer count as missing";
    EXPECT_FALSE(model_->mainContext().hasChanges()) << "saved at once";
    view.moveMonths(-1);
    // The same bill is now looked up without the still-missing flag, because after moving back its
    // period is the month on screen. The row is fetched anew, as the earlier pointer does not
    // outlive the reload.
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
    // Each of the five bills misses at least one earlier month, which reaches the five lines at
    // which the section starts collapsed.
    ASSERT_GE(view.checklist()->stillMissing.size(), 5);
    EXPECT_FALSE(view.showsStillMissing());
    view.setShowsStillMissing(true);
    view.load();
    EXPECT_TRUE(view.showsStillMissing()) << "the same month keeps the person's choice";
}

TEST_F(RecurringBillsViewTest, theAddSheetTypesAReceiptInTheLibraryCurrencyForTheLinesPeriod)
{
    auto settings = core::LibrarySettings::make(core::RegionProfile::unitedStates);
    // The library's currency is set apart from the USD handed to the sheet and used by the old
    // receipt, so that the new receipt's EUR can only come from the settings.
    settings->setBaseCurrencyCode(QStringLiteral("EUR"));
    model_->mainContext().insert(settings);
    auto phone = bill("Phone", 1, "45.00");
    auto old = pay(phone, 3, "45");
    // The bill's one earlier receipt was paid by card, and the sheet should carry that method over
    // to the receipt it adds.
    old->setPaymentMethod(core::PaymentMethod::card);
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    BillRow* missing = rowOf(view, QStringLiteral("Phone"), true);
    ASSERT_TRUE(missing);
    // A copy, not a reference: the row is deleted when the view reloads after the add, and the
    // period is still compared after that.
    const core::RecurringBills::Line line = missing->line();
    AddBillReceiptSheet sheet(line, *actions_, nullptr, QStringLiteral("USD"), english);
    EXPECT_EQ(AddBillReceiptSheet::latestPaymentMethod(*phone), core::PaymentMethod::card);
    EXPECT_TRUE(sheet.addButton()->isEnabled()) << "the expected amount stands for an empty total";
    EXPECT_EQ(sheet.total(), Decimal(45));
    sheet.totalField()->setText(QStringLiteral("12.345"));
    // The total is rounded to two decimals with the half going up: 12.345 becomes 12.35, where
    // rounding half to even would give 12.34.
    EXPECT_EQ(sheet.total(), *Decimal::fromString(std::string_view("12.35")));
    sheet.totalField()->setText(QStringLiteral("abc"));
    // Only an empty field falls back to the expected 45. Text that is no number, or a negative
    // one, disables the button instead.
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.totalField()->setText(QStringLiteral("-3"));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.totalField()->setText(QStringLiteral("41.50"));
    // Notes of nothing but white space are stored as no notes at all, checked on the saved receipt
    // below.
    sheet.notesField()->setText(QStringLiteral("  \n "));
    EXPECT_FALSE(sheet.takeDrop(QMimeData())) << "no capture coordinator: the drop is refused";
    sheet.addTyped();
    EXPECT_FALSE(model_->mainContext().hasChanges());
    auto receipts =
        model_->mainContext().fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>());
    ASSERT_TRUE(receipts.ok());
    std::shared_ptr<core::Receipt> added;
    for (const auto& receipt : *receipts) {
        // The typed 41.50 tells the new receipt from the old one of 45, the only other receipt in
        // the library.
        if (receipt->total() == *Decimal::fromString(std::string_view("41.50")))
            added = receipt;
    }
    ASSERT_TRUE(added);
    EXPECT_EQ(added->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(added->billPeriod(), line.period.key);
    // The end of a period is exclusive, as it is the start of the next one.
    EXPECT_TRUE(*added->purchaseDate() >= line.period.start && *added->purchaseDate() < line.period.end);
    EXPECT_EQ(added->paymentMethod(), core::PaymentMethod::card);
    EXPECT_FALSE(added->notes());
    // Reads the checklist afresh on each call, because a reload replaces its contents while the
    // wait below is polling.
    const auto stillMissing = [&] {
        const auto& missing = view.checklist()->stillMissing;
        return std::any_of(missing.begin(), missing.end(),
                           [&](const auto& still) { return still.period.key == line.period.key; });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stillMissing(); }));
    for (const auto& still : view.checklist()->stillMissing)
        EXPECT_NE(still.period.key, line.period.key) << "the bill came";
}

TEST_F(RecurringBillsViewTest, noRecurringMerchantsShowsTheTemplatesAboveTheEmptyState)
{
    auto pinned = core::Merchant::make(QStringLiteral("Window Cleaning"));
    // A pinned merchant without a repeat is what the panel offers as a template. Being no bill
    // yet, it leaves the screen in its empty state.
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
    // Setting the index in code does not emit activated(), which QComboBox keeps for a choice by
    // the user, so the test emits it to stand for one.
    Q_EMIT panel->picker(0)->activated(2);
    EXPECT_EQ(panel->schedules().at(pinned), core::RecurringBills::Schedule::yearly);
    panel->checkBox(0)->setChecked(false);
    panel->checkBox(0)->setChecked(true);
    // Unticking forgets the yearly choice, and ticking again starts from monthly.
    EXPECT_EQ(panel->schedules().at(pinned), core::RecurringBills::Schedule::monthly);
    actions_->setBillSchedule({pinned}, panel->schedules());
    model_->reload();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.findChild<TemplatesPanel*>(); }));
    EXPECT_FALSE(pinned->isPinned());
    EXPECT_EQ(pinned->repeatMonths(), 1);
    EXPECT_FALSE(view.findChild<TemplatesPanel*>()) << "nothing left to offer";
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("noRecurringBills")));
}

TEST_F(RecurringBillsViewTest, aSaveWhileALinesMenuIsOpenKeepsTheLineAndItsMenuUntilItCloses)
{
    // A QPointer turns null when the row is deleted, which is how the test tells a kept line from
    // a rebuilt one.
    QPointer<BillRow> row = showPhoneAndPower();
    ASSERT_TRUE(row);
    RecurringBillsView& view = *shown_;
    const auto power = power_;
    ASSERT_NE(row->line().status, Status::skipped);
    QPointer<QMenu> menu;
    bool rowKept = false;
    bool menuKept = false;
    whileMenuIsOpen(*row, [&](QMenu* shown) {
        menu = shown;
        // Another save in the process, as when a file from the watched
        // folder is taken in.
        power->setExpectedDay(9);
        EXPECT_TRUE(model_->saveNow().ok());
        // Gives a reload every chance to run while the menu is open. If the view rebuilt its lines
        // now, the row would be gone and both flags would stay false.
        turns();
        rowKept = row && view.rows().contains(row.data());
        menuKept = menu && menu->isVisible() && row && row->openMenu() == menu;
    });
    ASSERT_TRUE(menu) << "the menu was shown";
    EXPECT_TRUE(rowKept) << "no reload under an open menu";
    EXPECT_TRUE(menuKept);
    EXPECT_EQ(view.checklist()->lines.size(), 2) << "the data was read meanwhile";

    // The person picks "Skip": the menu closes, the skip is saved and the
    // lines are made again.
    QAction* skip = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Skip"))
            skip = action;
    }
    ASSERT_TRUE(skip);
    // The menu is hidden before the action is triggered, the order in which a click in a QMenu
    // does it.
    menu->hide();
    skip->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up by name on each poll, since the line that shows the skip is a new row and
            // not the one the menu belonged to.
            BillRow* now = rowOf(view, QStringLiteral("Phone"));
            return now && now->line().status == Status::skipped;
        },
        5000))
        << "rebuilt with the skip once the menu closed";
    EXPECT_FALSE(row);
    EXPECT_FALSE(menu) << "the menu is let go with its line";
    EXPECT_FALSE(model_->mainContext().hasChanges());
}

TEST_F(RecurringBillsViewTest, aLineADragIsOverStaysUntilTheDragLeaves)
{
    QPointer<BillRow> row = showPhoneAndPower();
    ASSERT_TRUE(row);
    RecurringBillsView& view = *shown_;
    const auto power = power_;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/bill.pdf"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drag is played by sending its events straight to the row. From enter to leave the row
    // counts as targeted, and the view must put off its rebuild for that long.
    QApplication::sendEvent(row, &enter);
    ASSERT_TRUE(row->isTargeted());
    power->setExpectedDay(9);
    ASSERT_TRUE(model_->saveNow().ok());
    turns();
    EXPECT_TRUE(row) << "the line under the drag stays";
    QDragLeaveEvent leave;
    // The row may be null if the expectation above failed, and the test should then report that
    // and not crash.
    if (row)
        QApplication::sendEvent(row, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row; }, 5000)) << "rebuilt once the drag left";
}

TEST_F(RecurringBillsViewTest, theTemplatesTicksSurviveReloadsAndDoneAppliesThem)
{
    bill("Phone", 1, "40");
    for (const char* name : {"Parking Permit", "Window Cleaning"}) {
        auto pinned = core::Merchant::make(QString::fromLatin1(name));
        pinned->setIsPinned(true);
        model_->mainContext().insert(pinned);
    }
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    view.resize(900, 700);
    view.show();
    // The panel is searched for each time, as a reload may replace it and leave a stored pointer
    // dangling.
    const auto panel = [&] { return view.findChild<TemplatesPanel*>(); };
    ASSERT_TRUE(panel());
    ASSERT_EQ(panel()->templates().size(), 2);
    ASSERT_EQ(panel()->checkBox(0)->text(), QStringLiteral("Parking Permit"));
    panel()->checkBox(0)->setChecked(true);
    panel()->picker(0)->setCurrentIndex(1);
    Q_EMIT panel()->picker(0)->activated(1);

    // "Hide" on the bills still missing, then a save elsewhere.
    auto* hide = view.findChild<QPushButton*>(QStringLiteral("stillMissingHide"));
    ASSERT_TRUE(hide);
    hide->click();
    turns();
    // Phone is the only merchant that repeats, so the first line is surely its line.
    auto phone = view.checklist()->lines.first().merchant;
    phone->setExpectedDay(3);
    ASSERT_TRUE(model_->saveNow().ok());
    turns();
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->checkBox(0)->isChecked()) << "the tick survives reloads";
    // Both templates are taken before Done is clicked, because the panel they come from is gone
    // afterwards.
    const auto parking = panel()->templates().at(0);
    const auto cleaning = panel()->templates().at(1);
    ASSERT_EQ(panel()->schedules().size(), 1u);
    EXPECT_EQ(panel()->schedules().at(parking), core::RecurringBills::Schedule::quarterly);

    QPushButton* done = nullptr;
    for (auto* button : panel()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Done"))
            done = button;
    }
    ASSERT_TRUE(done);
    done->click();
    turns();
    // Quarterly, the choice at index 1, is stored as a repeat of 3 months.
    EXPECT_EQ(parking->repeatMonths(), 3) << "the ticked template became a bill";
    EXPECT_EQ(cleaning->repeatMonths(), 0);
    EXPECT_FALSE(parking->isPinned());
    // Done settles the whole offer: the template left unticked loses its pin too, but gets no
    // repeat.
    EXPECT_FALSE(cleaning->isPinned());
    EXPECT_FALSE(panel()) << "nothing left to offer";
}

TEST_F(RecurringBillsViewTest, aBillInAnotherCurrencyIsShownAndAddedInIt)
{
    // A USD library with a bill paid in euros: its default amount has no
    // currency of its own, the bill's receipts say which.
    auto rent = bill("Wohnung", 1, "1265.51");
    pay(rent, 2, "1265.51", "EUR");
    // Parkhaus has no default amount, so both its expected 45 and the currency must come from last
    // month's receipt. Wohnung has a default amount and takes only the currency from its receipt.
    auto parking = bill("Parkhaus", 1);
    pay(parking, 1, "45", "EUR");
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    const auto euros = [](const char* amount) {
        return QStringLiteral("about ") +
               core::MoneyInput::format(*Decimal::fromString(std::string_view(amount)), u"EUR",
                                        foundation::Locale::current());
    };
    BillRow* rentRow = rowOf(view, QStringLiteral("Wohnung"));
    BillRow* parkingRow = rowOf(view, QStringLiteral("Parkhaus"));
    ASSERT_TRUE(rentRow && parkingRow);
    EXPECT_EQ(rentRow->amountTexts(), QStringList({euros("1265.51")}));
    EXPECT_EQ(parkingRow->amountTexts(), QStringList({euros("45")}));

    // The sheet's empty total stands for the expected amount, as shown.
    view.openAddSheet(parkingRow->line());
    AddBillReceiptSheet* sheet = view.addSheet();
    ASSERT_TRUE(sheet);
    // "about " has six characters, so mid(6) leaves the bare amount, which is what the field shows
    // as its placeholder.
    EXPECT_EQ(sheet->totalField()->placeholderText(), euros("45").mid(6));
    EXPECT_EQ(sheet->totalCurrency(), QStringLiteral("EUR"));
    sheet->addTyped();
    std::shared_ptr<core::Receipt> added;
    for (const auto& receipt : parking->receipts()) {
        if (receipt->billPeriod() == core::RecurringBills::periodKey(year_, month_))
            added = receipt;
    }
    ASSERT_TRUE(added);
    EXPECT_EQ(added->total(), Decimal(45));
    EXPECT_EQ(added->currencyCode(), QStringLiteral("EUR")) << "not a $45 receipt";

    // A typed total stays in the library's currency.
    view.openAddSheet(rowOf(view, QStringLiteral("Wohnung"))->line());
    ASSERT_TRUE(view.addSheet());
    view.addSheet()->totalField()->setText(QStringLiteral("1300"));
    // The currency follows the text in the field: empty, the total is the expected amount in
    // euros, while typed digits are taken in the library's USD.
    EXPECT_EQ(view.addSheet()->totalCurrency(), QStringLiteral("USD"));
}

TEST_F(RecurringBillsViewTest, theReadingQueueIsShownInPlaceWithoutReadingTheChecklistAgain)
{
    auto phone = bill("Phone", 1, "40");
    auto paid = pay(phone, 0, "40");
    saveAndReload();
    CaptureCoordinator capture(*model_);
    capture.setReadsAutomatically(false);
    turns();
    RecurringBillsView view(*model_, *actions_, &capture);
    QPointer<BillRow> row = rowOf(view, QStringLiteral("Phone"));
    ASSERT_TRUE(row);
    // The count is noted after the view has loaded, so that only loads caused by the two signals
    // would change it.
    const quint64 loads = view.loadsDone();
    Q_EMIT capture.queuedCountChanged();
    Q_EMIT capture.preparingRecognitionChanged();
    turns();
    EXPECT_TRUE(row) << "the lines stay";
    EXPECT_EQ(view.loadsDone(), loads) << "nothing was read again";

    auto* count = view.findChild<QLabel*>(QStringLiteral("billsReadingCount"));
    ASSERT_TRUE(count);
    // The view is never shown here, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the label itself is hidden.
    EXPECT_FALSE(count->isVisibleTo(&view));
    capture.enqueueForReading(paid->id());
    // No events are processed after the enqueue, so the label has to change within the call
    // itself.
    EXPECT_TRUE(count->isVisibleTo(&view));
    EXPECT_EQ(count->text(), QStringLiteral("Reading 1"));
    EXPECT_TRUE(row);
}

TEST_F(RecurringBillsViewTest, aLineShowsThePreparingNoticeInPlaceWhileItsBillIsRead)
{
    auto phone = bill("Phone", 1, "40");
    auto reading = pay(phone, 0, "40");
    // A receipt whose reading is pending makes the line count as being read, but that alone does
    // not bring up the notice. It takes setPreparingRecognition() as well.
    reading->setExtractionState(core::ExtractionState::pending);
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    BillRow* row = rowOf(view, QStringLiteral("Phone"));
    ASSERT_TRUE(row && row->isBeingRead());
    auto* notice = row->findChild<QLabel*>(QStringLiteral("preparingNotice"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisibleTo(row));
    row->setPreparingRecognition(true);
    EXPECT_TRUE(notice->isVisibleTo(row));
    row->setPreparingRecognition(false);
    EXPECT_FALSE(notice->isVisibleTo(row));
}

TEST_F(RecurringBillsViewTest, chooseFileOpensADialogWhoseButtonSaysAdd)
{
    auto phone = bill("Phone", 1, "40");
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    view.show();
    view.openAddSheet(rowOf(view, QStringLiteral("Phone"))->line());
    AddBillReceiptSheet* sheet = view.addSheet();
    ASSERT_TRUE(sheet);
    QPushButton* choose = nullptr;
    for (auto* button : sheet->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Choose File…"))
            choose = button;
    }
    ASSERT_TRUE(choose);
    QString accept;
    // Starts at a mode other than the expected one, so the check cannot pass without a dialog
    // having been looked at.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool looked = false;
    // Queued before the click, in case the dialog runs its own event loop and click() does not
    // return until it is closed.
    QTimer::singleShot(0, sheet, [&] {
        if (auto* dialog = sheet->findChild<QFileDialog*>()) {
            accept = dialog->labelText(QFileDialog::Accept);
            mode = dialog->fileMode();
            dialog->reject();
        }
        // Set even when no dialog was found. The wait then ends at once and the checks on the
        // button's text and the mode report what is wrong.
        looked = true;
    });
    choose->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }, 5000));
    EXPECT_EQ(accept, QStringLiteral("Add"));
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_TRUE(sheet->isVisible()) << "cancelling the chooser changes nothing";
}

TEST_F(RecurringBillsViewTest, aLongNameReadOnABillWrapsInsteadOfWideningTheLine)
{
    auto phone = bill("Harbour Mobile", 5, "39");
    saveAndReload();
    RecurringBillsView view(*model_, *actions_, nullptr);
    BillRow* shown = rowOf(view, QStringLiteral("Harbour Mobile"));
    ASSERT_TRUE(shown);
    const QString read = QStringLiteral("SAM SAM TRADING COMPANY LIMITED OF THE NORTHERN HARBOUR DISTRICT");
    // A row built directly, with the view's line but a read name far longer than the merchant's,
    // which makes it ask about the name.
    BillRow row(shown->line(), false, QStringLiteral("USD"), english, read, false, {});
    auto* question = row.findChild<QLabel*>(QStringLiteral("nameQuestion"));
    ASSERT_TRUE(question);
    // The row's minimum width must be below the width of the question set on a single line, which
    // holds only if the label may wrap.
    EXPECT_LT(row.minimumSizeHint().width(), question->fontMetrics().horizontalAdvance(question->text()));
}

} // namespace
} // namespace qb::ui
