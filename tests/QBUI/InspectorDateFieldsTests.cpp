/*
 * Drives the inspector's purchase date, bill, return, warranty and reimbursement fields and checks
 * the dates they write to a receipt. Switches are clicked, while calendar picks and combo box
 * choices are made by emitting the signal that a user's action would send. Dates are mostly
 * compared as ISO day texts, so the time of day matters only where a test names it. Most fields
 * are never put on screen, so visibility is asked relative to the field itself with isVisibleTo.
 * Defaults that depend on the current day are compared with today(), and the other dates are
 * fixed.
 */
#include "QBUI/Inspector/Fields/DayPicker.h"
#include "QBUI/Inspector/Fields/PayByField.h"
#include "QBUI/Inspector/Fields/PurchaseDateField.h"
#include "QBUI/Inspector/Fields/ReimbursementField.h"
#include "QBUI/Inspector/Fields/ReturnField.h"
#include "QBUI/Inspector/Fields/WarrantyField.h"

#include "InspectorFieldFixture.h"
#include "ScopedLocale.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qb::ui {
namespace {

using core::Reimbursement;
using core::ReturnState;
using foundation::Calendar;
using foundation::Date;

class InspectorDateFieldsTest : public testsupport::InspectorFieldFixture {
protected:
    static QString today() { return dayText(Date::now()); }
    static QString pickerDay(const DayPicker& picker) { return picker.date().toString(Qt::ISODate); }
    // A day picked in the picker's calendar.
    static void pickDay(DayPicker& picker, const QDate& day) { Q_EMIT picker.calendar()->clicked(day); }
};

// Without a purchase date the picker falls back to the creation date, but that is display only.
// Finishing an edit on an unchanged day must not turn the fallback into a stored date, while a
// click in the calendar is a choice even when it lands on the same day.
TEST_F(InspectorDateFieldsTest, thePurchaseDateShowsTheCreationDateUntilADayIsPicked)
{
    auto receipt = made(QStringLiteral("10"));
    receipt->setCreatedAt(day(2025, 3, 14, 9));
    saveSetUp();
    PurchaseDateField field(model());
    field.setReceipt(receipt);
    EXPECT_EQ(pickerDay(*field.picker()), QStringLiteral("2025-03-14"));

    // Leaving the picker on the day shown writes nothing.
    Q_EMIT field.picker()->editingFinished();
    EXPECT_EQ(receipt->purchaseDate(), std::nullopt);
    EXPECT_FALSE(model().hasScheduledSave());

    // Picking the same day in the calendar does, at the shown time of day.
    pickDay(*field.picker(), QDate(2025, 3, 14));
    // The calendar supplies only a day. The hour 9 comes from the creation date that the picker
    // was showing.
    EXPECT_EQ(receipt->purchaseDate(), std::optional(day(2025, 3, 14, 9)));
    EXPECT_TRUE(model().hasScheduledSave());

    // Set after the field was built and filled, so the picker has to read the locale at the time
    // of the edit. Month first, 4/2/2025 is 2 April; day first it would be 4 February.
    testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    field.picker()->setText(QStringLiteral("4/2/2025"));
    Q_EMIT field.picker()->editingFinished();
    EXPECT_EQ(dayText(receipt->purchaseDate()), QStringLiteral("2025-04-02"));
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_NE(stored(*receipt, QStringLiteral("ZPURCHASEDATE")), QStringLiteral("-"));
}

TEST_F(InspectorDateFieldsTest, textThatIsNoDateNeverReachesTheReceipt)
{
    auto receipt = made(QStringLiteral("10"));
    receipt->setPurchaseDate(day(2025, 3, 14));
    saveSetUp();
    PurchaseDateField field(model());
    field.setReceipt(receipt);
    field.picker()->setFocus();
    // Taken before typing, so the check compares with the picker's own wording of the day and
    // needs no fixed locale.
    const QString shown = field.picker()->text();
    QTest::keyClicks(field.picker(), QStringLiteral("zz/qq"));
    QTest::keyClick(field.picker(), Qt::Key_Return);
    EXPECT_EQ(dayText(receipt->purchaseDate()), QStringLiteral("2025-03-14"));
    EXPECT_EQ(field.picker()->text(), shown) << "the day shown comes back";
    EXPECT_FALSE(model().hasScheduledSave());
}

// A date typed in the person's own short format, over the whole text, is
// the date chosen, as Return or leaving the field commits it; the field then
// writes it as the list does.
TEST_F(InspectorDateFieldsTest, aDateTypedInTheLocalesFormatSetsIt)
{
    // 4/3/2026 is 4 March in en_GB, which would be 3 April if read month first. The two-digit year
    // 26 must become 2026, not 1926. The shows column differs from what was typed, because the
    // field rewrites the text in its display form.
    const struct {
        const char* locale;
        const char* typed;
        const char* stored;
        bool byReturn;
        const char* shows;
    } cases[] = {{"en_GB", "14/03/2026", "2026-03-14", true, "14 Mar 2026"},
                 {"en_GB", "4/3/2026", "2026-03-04", false, "4 Mar 2026"},
                 {"en_GB", "4/3/26", "2026-03-04", true, "4 Mar 2026"},
                 {"en_US", "3/14/2026", "2026-03-14", true, "Mar 14, 2026"},
                 {"en_US", "12/1/2025", "2025-12-01", false, "Dec 1, 2025"},
                 {"en_US", "3/14/26", "2026-03-14", true, "Mar 14, 2026"},
                 {"de_DE", "14.03.2026", "2026-03-14", true, "14. März 2026"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        testsupport::ScopedLocale locale(QString::fromLatin1(c.locale));
        auto receipt = made(QStringLiteral("10"));
        // A day that none of the cases types, so each case has to change the receipt to pass.
        receipt->setPurchaseDate(day(2025, 6, 2, 9));
        saveSetUp();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new PurchaseDateField(model());
        // Gives the focus somewhere to go in the cases that commit by leaving the picker.
        auto* other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(other);
        field->setReceipt(receipt);
        window.show();
        // Focus changes take effect only in an active window, so the commit on leaving the picker
        // depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        field->picker()->setFocus();
        // Selects the whole text, so the typed date replaces the one shown and is not inserted
        // into it.
        QTest::keyClick(field->picker(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field->picker(), QString::fromLatin1(c.typed));
        if (c.byReturn)
            QTest::keyClick(field->picker(), Qt::Key_Return);
        else
            other->setFocus();
        // Lets events still queued by the commit run before the results are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(dayText(receipt->purchaseDate()), QString::fromLatin1(c.stored));
        EXPECT_EQ(pickerDay(*field->picker()), QString::fromLatin1(c.stored));
        // The expected text is decoded as UTF-8 because of the "ä" in "März", which Latin-1
        // decoding would split into two characters.
        EXPECT_EQ(field->picker()->text(), QString::fromUtf8(c.shows));
        ASSERT_TRUE(model().saveNow().ok());
        EXPECT_EQ(dayText(receipt->purchaseDate()), QString::fromLatin1(c.stored));
    }
}

// The default is thirty days, not a calendar month: from 31 January 2025, 28 days reach 28
// February and two more reach 2 March. In the leap year 2024 the same count ends on 1 March.
TEST_F(InspectorDateFieldsTest, toPayStartsThirtyDaysAfterTheReceiptAndTurningItOffClearsThePayment)
{
    const struct {
        Date bought;
        QString due;
    } cases[] = {{day(2025, 1, 31), QStringLiteral("2025-03-02")},
                 {day(2024, 1, 31), QStringLiteral("2024-03-01")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.due.toStdString());
        auto receipt = made(QStringLiteral("10"));
        receipt->setPurchaseDate(c.bought);
        saveSetUp();
        PayByField field(model());
        field.setReceipt(receipt);
        EXPECT_FALSE(field.payByPicker()->isVisibleTo(&field));
        field.toPaySwitch()->click();
        EXPECT_EQ(dayText(receipt->payBy()), c.due);
        EXPECT_FALSE(field.paidSwitch()->isChecked());
        EXPECT_EQ(pickerDay(*field.payByPicker()), c.due);
        EXPECT_TRUE(field.overdueNote()->isVisibleTo(&field)) << "long past due";

        // Paying ends the overdue state although the due date is still past, and the payment is
        // dated today.
        field.paidSwitch()->click();
        EXPECT_TRUE(receipt->paidAt().has_value());
        EXPECT_FALSE(field.overdueNote()->isVisibleTo(&field));
        EXPECT_EQ(pickerDay(*field.paidOnPicker()), today());

        // Switching off removes the due date and the payment together. Otherwise the bill would
        // come back as already paid when it is switched on again.
        field.toPaySwitch()->click();
        EXPECT_EQ(receipt->payBy(), std::nullopt);
        EXPECT_EQ(receipt->paidAt(), std::nullopt);
        field.toPaySwitch()->click();
        EXPECT_EQ(receipt->paidAt(), std::nullopt) << "on again, it starts unpaid";
        ASSERT_TRUE(model().saveNow().ok());
        EXPECT_EQ(stored(*receipt, QStringLiteral("ZPAIDAT")), QStringLiteral("-"));
    }
}

// The comparison is by day, not by moment. A bill due at the start of today is already earlier
// than the present time, yet it is not overdue until tomorrow.
TEST_F(InspectorDateFieldsTest, aBillIsOverdueOnlyAfterItsDueDay)
{
    const Calendar calendar = Calendar::current();
    const Date startOfToday = calendar.startOfDay(Date::now());
    const struct {
        const char* label;
        Date due;
        bool overdue;
    } cases[] = {{"due today", startOfToday, false},
                 {"due yesterday", *calendar.addingDays(startOfToday, -1), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto receipt = made(QStringLiteral("10"));
        receipt->setPayBy(c.due);
        PayByField field(model());
        field.setReceipt(receipt);
        EXPECT_EQ(field.overdueNote()->isVisibleTo(&field), c.overdue);
        EXPECT_EQ(field.overdueNote()->text(), QStringLiteral("The Pay By date has passed."));
    }
}

// Deciding sets a return deadline thirty days after the purchase, so 1 May gives 31 May. Awaiting
// Refund dates the return today but leaves the refund date empty, and it hides the deadline
// without removing it.
TEST_F(InspectorDateFieldsTest, returnStatesBringTheirDates)
{
    auto receipt = made(QStringLiteral("10"));
    receipt->setPurchaseDate(day(2025, 5, 1));
    saveSetUp();
    ReturnField field(model());
    field.setReceipt(receipt);
    EXPECT_EQ(field.statePicker()->count(), 5);
    EXPECT_EQ(field.statePicker()->itemText(3), QStringLiteral("Awaiting Refund"));
    EXPECT_FALSE(field.returnByPicker()->isVisibleTo(&field));

    // Setting the combo box index in code would not emit activated, which Qt sends for a user's
    // choice, so the tests emit it themselves.
    Q_EMIT field.statePicker()->activated(1); // Deciding
    EXPECT_EQ(receipt->returnState(), ReturnState::deciding);
    EXPECT_EQ(dayText(receipt->returnBy()), QStringLiteral("2025-05-31"));
    EXPECT_TRUE(field.returnByPicker()->isVisibleTo(&field));
    EXPECT_TRUE(field.overdueNote()->isVisibleTo(&field));
    EXPECT_EQ(field.overdueNote()->text(), QStringLiteral("The return deadline has passed."));

    Q_EMIT field.statePicker()->activated(3); // Awaiting Refund
    EXPECT_EQ(dayText(receipt->returnedAt()), today());
    EXPECT_EQ(receipt->refundedAt(), std::nullopt);
    EXPECT_TRUE(field.returnedOnPicker()->isVisibleTo(&field));
    EXPECT_FALSE(field.returnByPicker()->isVisibleTo(&field));
    EXPECT_FALSE(field.overdueNote()->isVisibleTo(&field));

    Q_EMIT field.statePicker()->activated(1);
    EXPECT_EQ(dayText(receipt->returnBy()), QStringLiteral("2025-05-31")) << "the earlier date is kept";
    EXPECT_TRUE(model().hasScheduledSave());
}

TEST_F(InspectorDateFieldsTest, aReturnWithoutItsDateShowsTodayAndARefundShowsNoReturn)
{
    auto waiting = made(QStringLiteral("10"));
    waiting->setReturnState(ReturnState::toReturn);
    // The negative total is what makes this receipt a refund, for which the return controls are
    // hidden.
    auto refund = made(QStringLiteral("-10"));
    ReturnField field(model());
    field.setReceipt(waiting);
    EXPECT_EQ(pickerDay(*field.returnByPicker()), today());
    EXPECT_FALSE(field.overdueNote()->isVisibleTo(&field));
    EXPECT_EQ(waiting->returnBy(), std::nullopt) << "showing writes nothing";
    field.setReceipt(refund);
    EXPECT_FALSE(field.statePicker()->isVisibleTo(&field));
    EXPECT_FALSE(field.returnByPicker()->isVisibleTo(&field));
}

// Pairs each picker with the reader of the one date it should change, so a picker connected to
// another date fails its own case.
TEST_F(InspectorDateFieldsTest, eachDatePickerWritesItsOwnDate)
{
    using Read = std::optional<Date> (*)(const core::Receipt&);
    const QDate picked(2027, 6, 15);
    auto receipt = made(QStringLiteral("10"));
    // The bill's two dates start on days other than the one picked, so a pick that wrote nothing
    // would be noticed.
    receipt->setPayBy(day(2027, 1, 1));
    receipt->setPaidAt(day(2027, 1, 2));
    receipt->setReturnState(ReturnState::refunded);
    saveSetUp();
    PayByField bill(model());
    ReturnField returns(model());
    bill.setReceipt(receipt);
    returns.setReceipt(receipt);
    const struct {
        const char* label;
        DayPicker* picker;
        Read read;
    } cases[] = {
        {"pay by", bill.payByPicker(), [](const core::Receipt& r) { return r.payBy(); }},
        {"paid on", bill.paidOnPicker(), [](const core::Receipt& r) { return r.paidAt(); }},
        {"return by", returns.returnByPicker(), [](const core::Receipt& r) { return r.returnBy(); }},
        {"returned on", returns.returnedOnPicker(), [](const core::Receipt& r) { return r.returnedAt(); }},
        {"refunded on", returns.refundedOnPicker(), [](const core::Receipt& r) { return r.refundedAt(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the save scheduled by the previous pick, so the check at the end of the pass can
        // only be met by this one.
        ASSERT_TRUE(model().saveNow().ok());
        pickDay(*c.picker, picked);
        EXPECT_EQ(dayText(c.read(*receipt)), QStringLiteral("2027-06-15"));
        EXPECT_EQ(pickerDay(*c.picker), QStringLiteral("2027-06-15"));
        EXPECT_TRUE(model().hasScheduledSave());
    }
    ASSERT_TRUE(model().saveNow().ok());
    // Each keeps the time of day its picker showed; all of them are saved.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT COUNT(*) FROM ZRECEIPT WHERE ZPAYBY IS NOT NULL AND ZPAIDAT IS NOT NULL "
                  "AND ZRETURNBY IS NOT NULL AND ZRETURNEDAT IS NOT NULL AND ZREFUNDEDAT IS NOT NULL")),
              QStringLiteral("1"));
}

// The year is counted on the calendar. 29 February 2024 has no counterpart in 2025, so the
// warranty ends on the last day of that February. The switch only proposes this end date: the
// picker can move it, and switching off removes it.
TEST_F(InspectorDateFieldsTest, aWarrantyRunsOneCalendarYear)
{
    auto receipt = made(QStringLiteral("10"));
    receipt->setPurchaseDate(day(2024, 2, 29));
    saveSetUp();
    WarrantyField field(model());
    field.setReceipt(receipt);
    EXPECT_FALSE(field.untilPicker()->isVisibleTo(&field));
    field.warrantySwitch()->click();
    EXPECT_EQ(dayText(receipt->warrantyUntil()), QStringLiteral("2025-02-28"));
    EXPECT_TRUE(field.untilPicker()->isVisibleTo(&field));
    pickDay(*field.untilPicker(), QDate(2027, 1, 5));
    EXPECT_EQ(dayText(receipt->warrantyUntil()), QStringLiteral("2027-01-05"));
    field.warrantySwitch()->click();
    EXPECT_EQ(receipt->warrantyUntil(), std::nullopt);
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(stored(*receipt, QStringLiteral("ZWARRANTYUNTIL")), QStringLiteral("-"));
}

// The picker's entries are 0 for not reimbursable, 1 for pending and 2 for reimbursed. Choosing 2
// on a receipt without a date sets today, and going back to 1 must remove that date, or a pending
// receipt would still carry one.
TEST_F(InspectorDateFieldsTest, reimbursedKeepsOrSetsItsDateAndTheOtherStatesClearIt)
{
    auto receipt = made(QStringLiteral("10"));
    saveSetUp();
    ReimbursementField field(model());
    field.setReceipt(receipt);
    EXPECT_EQ(field.picker()->currentText(), QStringLiteral("Not Reimbursable"));
    Q_EMIT field.picker()->activated(2);
    EXPECT_EQ(receipt->reimbursement(), Reimbursement::reimbursed);
    EXPECT_EQ(dayText(receipt->reimbursedAt()), today());
    Q_EMIT field.picker()->activated(1);
    EXPECT_EQ(receipt->reimbursement(), Reimbursement::pending);
    EXPECT_EQ(receipt->reimbursedAt(), std::nullopt);
    // Only the signal was emitted, so the new text shows that the field set the combo box from the
    // receipt.
    EXPECT_EQ(field.picker()->currentText(), QStringLiteral("To Be Reimbursed"));
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(stored(*receipt, QStringLiteral("ZREIMBURSEMENTRAW")), QStringLiteral("pending"));
}

} // namespace
} // namespace qb::ui
