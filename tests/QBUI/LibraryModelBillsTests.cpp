/*
 * Checks how the receipt actions date, file, skip, stop, link and schedule recurring bills,
 * working on a real store in a temporary folder. A test makes a merchant that repeats monthly,
 * takes its line for one month, calls an action on that line or merchant, and compares the outcome
 * in memory and in the database file. The model's debounced save is set too long to fire, so
 * whatever reaches the file was written by the action itself. Tests fix the time zone before they
 * take the calendar, since month and day limits are local midnights.
 */
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/RecurringBills.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "QtPrinting.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace qb::ui {
namespace {

namespace RecurringBills = core::RecurringBills;
using namespace std::chrono_literals;
using core::Merchant;
using core::Receipt;
using foundation::Date;
using foundation::Decimal;

// Sets the device's time zone for one test.
class ScopedTimeZone {
public:
    // Declare it before the calendar in a test: the calendar is then taken in this zone, and the
    // old zone returns only after the test's other locals are gone. The fixture's own members
    // outlive it.
    explicit ScopedTimeZone(const char* zone)
        : previous_(qgetenv("TZ"))
        , had_(qEnvironmentVariableIsSet("TZ"))
    {
        // Changing the variable is not enough by itself; tzset makes the C library take up the new
        // zone.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset variable and an empty one both read as an empty array, so the flag decides
        // between restoring and removing it.
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    // A copy would restore the old zone a second time, perhaps in the middle of another test.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray previous_;
    bool had_;
};

// A record's `id` as the store keeps it, for the sqlite3 shell.
QString idLiteral(const QUuid& id)
{
    // The 16 bytes of the id become 32 hex digits in an SQL blob literal, so the comparison is
    // with bytes and not with text.
    return QStringLiteral("X'%1'").arg(QString::fromLatin1(id.toRfc4122().toHex()));
}

// The result is dereferenced unchecked, so pass only days that exist: 29 February works for 2024,
// not for 2023.
Date at(const foundation::Calendar& calendar, int year, int month, int day)
{
    return *calendar.date(year, month, day);
}

class LibraryModelBillsTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        auto opened =
            core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Library")), std::nullopt);
        // A fatal failure here ends the set-up and keeps the test body from running, so the result
        // is unwrapped only when it holds a container.
        ASSERT_TRUE(opened.ok());
        container_ = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        LibraryModel::Timing timing;
        // Long enough that only an operation saving at once can have saved.
        timing.saveDelay = 1h;
        model_ = std::make_unique<LibraryModel>(container_, false, QString(), *defaults_, timing);
        actions_ = std::make_unique<ReceiptActions>(*model_);
    }

    objectstore::ModelContext& context() { return model_->mainContext(); }
    // Reads the database file and not the context, so a change that is still unsaved does not
    // show.
    QString shell(const QString& sql) { return testsupport::sqliteShell(container_->path(), sql); }

    // The bill runs from January 2024 and is already saved, so the context holds no changes when a
    // test begins its own step.
    std::shared_ptr<Merchant> monthlyBill(const QString& name, const foundation::Calendar& calendar)
    {
        auto merchant = Merchant::make(name);
        merchant->setRepeatMonths(1);
        merchant->setRepeatsFrom(calendar.date(2024, 1));
        context().insert(merchant);
        EXPECT_TRUE(context().save().ok());
        return merchant;
    }

    // The line of `merchant` for the month of `year`/`month`.
    RecurringBills::Line lineOf(const std::shared_ptr<Merchant>& merchant, int year, int month,
                                const foundation::Calendar& calendar)
    {
        // Ask only for months in which the bill falls due, from January 2024 on; the period is
        // dereferenced below even when the expectation fails.
        const auto period = RecurringBills::period(*merchant, *calendar.date(year, month), calendar);
        EXPECT_TRUE(period.has_value());
        return RecurringBills::line(merchant, *period, {}, *calendar.date(year, month, 2), calendar);
    }

    // An edit waiting for the debounced save, which no test lets run.
    void pendingEdit(const std::shared_ptr<Receipt>& receipt)
    {
        // This text is the marker that expectSavedAtOnce looks for in the file, so the two must
        // agree.
        receipt->setNotes(QStringLiteral("edited"));
        model_->scheduleSave();
        ASSERT_TRUE(model_->hasScheduledSave());
    }

    // Call it right after the action. No save may still be scheduled, the context must be clean,
    // and the file must hold the note. When one receipt is edited repeatedly, the note is in the
    // file from the first round on, and the first two checks tell the later rounds apart.
    void expectSavedAtOnce(const std::shared_ptr<Receipt>& edited)
    {
        EXPECT_FALSE(model_->hasScheduledSave());
        EXPECT_FALSE(context().hasChanges());
        EXPECT_EQ(
            shell(QStringLiteral("SELECT ZNOTES FROM ZRECEIPT WHERE ZID = %1").arg(idLiteral(edited->id()))),
            QStringLiteral("edited"))
            << "the pending edit went with the operation's save";
    }

    // Sets only the merchant's name, no merchant record, and saves, so that a later pending edit
    // is the one change waiting.
    std::shared_ptr<Receipt> receipt(const QString& merchant, Date date)
    {
        auto made = Receipt::make(Decimal(42), QStringLiteral("EUR"));
        made->setMerchantName(merchant);
        made->setPurchaseDate(date);
        context().insert(made);
        EXPECT_TRUE(context().save().ok());
        return made;
    }

    // Members are destroyed in reverse order: the actions before the model they were made from,
    // then the container and the settings, and the folder last.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::shared_ptr<objectstore::ModelContainer> container_;
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
};

// A date inside the period is kept with its time of day. Otherwise the due day is proposed, or the
// period's last day when the bill has none, in both cases at local midnight.
TEST_F(LibraryModelBillsTest, theProposedDateIsACalendarDayBeforeTheEndAcrossDaylightSavingAndMonthEnds)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const auto calendar = foundation::Calendar::current().gregorianEquivalent();
    const auto at = [&](int year, int month, int day) { return *calendar.date(year, month, day); };
    // Adds elapsed time, not clock time: five hours after midnight on 31 March 2024 is 06:00 in
    // Berlin, still inside March.
    const auto plusHours = [](Date date, double hours) { return date.addingSeconds(hours * 3600); };

    struct Case {
        const char* what;
        int year;
        int month;
        std::optional<qint64> expectedDay;
        Date date;
        Date proposed;
    };
    // The autumn case catches the opposite error: 27 October has 25 hours, so 28 October minus
    // 86,400 s is 27 October, 01:00, and not midnight.
    const Case cases[] = {
        // Summer time begins on 31 March 2024: 1 April minus 86,400 s is 30 March, 23:00.
        {"after a month that ends in summer time", 2024, 3, std::nullopt, at(2024, 4, 20), at(2024, 3, 31)},
        {"before the period", 2024, 3, std::nullopt, at(2024, 2, 10), at(2024, 3, 31)},
        {"inside the period", 2024, 3, std::nullopt, plusHours(at(2024, 3, 31), 5),
         plusHours(at(2024, 3, 31), 5)},
        // Winter time begins on 27 October 2024: the due instant is 28 October, midnight.
        {"a due date just after winter time began", 2024, 10, 27, at(2024, 11, 5), at(2024, 10, 27)},
        {"a due date before the end", 2024, 5, 10, at(2024, 6, 3), at(2024, 5, 10)},
        {"a due date after the month's last day", 2024, 2, 31, at(2024, 3, 15), at(2024, 2, 29)},
        {"a year's end", 2024, 12, std::nullopt, at(2025, 1, 2), at(2024, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto merchant = monthlyBill(QString::fromLatin1(c.what), calendar);
        // Set after the merchant was saved and left unsaved, which suffices because the line is
        // worked out from the object.
        merchant->setExpectedDay(c.expectedDay);
        const auto line = lineOf(merchant, c.year, c.month, calendar);
        const Date proposed = ReceiptActions::billDateInPeriod(c.date, line);
        // The message gives the error in seconds, so a slip over a clock change shows as 3600 or
        // -3600.
        EXPECT_EQ(proposed, c.proposed) << proposed.unixSeconds() - c.proposed.unixSeconds() << " s off";
        // The period includes its start but not its end, which is already the next period's first
        // instant.
        EXPECT_GE(proposed, line.period.start);
        EXPECT_LT(proposed, line.period.end);
    }
}

TEST_F(LibraryModelBillsTest, aDueDateAtThePeriodsStartProposesTheStartNotThePeriodBefore)
{
    const ScopedTimeZone zone("America/New_York");
    const auto calendar = foundation::Calendar::current().gregorianEquivalent();
    auto line = lineOf(monthlyBill(QStringLiteral("Water"), calendar), 2024, 3, calendar);
    // Stepping back one day from here would give 29 February, outside the March period, so the
    // start itself is expected.
    line.dueDate = line.period.start;
    EXPECT_EQ(ReceiptActions::billDateInPeriod(*calendar.date(2024, 5, 1), line), line.period.start);
}

TEST_F(LibraryModelBillsTest, aBillAddedByHandIsSavedAtOnceInTheMerchantsBookAndPaysThePeriod)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const auto calendar = foundation::Calendar::current().gregorianEquivalent();
    auto merchant = monthlyBill(QStringLiteral("Power Co"), calendar);
    auto book = core::Book::make(QStringLiteral("Household"), std::nullopt);
    context().insert(book);
    merchant->setDefaultBook(book);
    merchant->setDefaultNotes(QStringLiteral("meter 7"));
    ASSERT_TRUE(context().save().ok());
    const auto line = lineOf(merchant, 2024, 3, calendar);

    struct Case {
        QString notes;
        QString stored;
    };
    // Notes of nothing but white space give way to the merchant's default notes; others are stored
    // with their ends trimmed.
    for (const Case& c : {Case{QStringLiteral(" \n\t "), QStringLiteral("meter 7")},
                          Case{QStringLiteral("  paid late\n"), QStringLiteral("paid late")}}) {
        const auto made =
            actions_->addBillReceipt(line, at(calendar, 2024, 3, 30), *Decimal::fromString(u"61.20"),
                                     core::PaymentMethod::bankTransfer, c.notes);
        ASSERT_TRUE(made);
        EXPECT_FALSE(context().hasChanges());
        const QString where = QStringLiteral(" FROM ZRECEIPT WHERE ZID = %1").arg(idLiteral(made->id()));
        // The shell separates columns with a bar, and the total 61.20 comes back without its last
        // zero.
        EXPECT_EQ(shell(QStringLiteral("SELECT ZNOTES, ZBILLPERIOD, ZTOTAL, ZPAYMENTMETHODRAW") + where),
                  c.stored + QStringLiteral("|2024-03|61.2|bankTransfer"));
        // The condition built above is reused as a subquery that yields the receipt's book key.
        EXPECT_EQ(shell(QStringLiteral("SELECT ZNAME FROM ZBOOK WHERE Z_PK = (SELECT ZBOOK") + where +
                        QStringLiteral(")")),
                  QStringLiteral("Household"));
        EXPECT_EQ(made->purchaseDate(), at(calendar, 2024, 3, 30));
    }
}

// The steps share one bill and build on each other, so their order matters: the receipt is linked
// while the bill still repeats, and the schedule is set again after its removal.
TEST_F(LibraryModelBillsTest, everyBillEditSavesAtOnceWithWhateverWaitedForTheDebouncedSave)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const auto calendar = foundation::Calendar::current().gregorianEquivalent();
    auto bill = monthlyBill(QStringLiteral("Phone Co"), calendar);
    const auto edited = receipt(QStringLiteral("Corner Shop"), at(calendar, 2024, 3, 4));
    const QString billRow = QStringLiteral(" FROM ZMERCHANT WHERE ZNAME = 'Phone Co'");

    pendingEdit(edited);
    actions_->setBillSkipped(true, lineOf(bill, 2024, 3, calendar));
    expectSavedAtOnce(edited);
    EXPECT_EQ(bill->skippedPeriods(), QStringList{QStringLiteral("2024-03")});

    // None of these lines is missing: nothing changes, and still the save runs.
    pendingEdit(edited);
    actions_->skipAllMissing({lineOf(bill, 2024, 4, calendar)});
    expectSavedAtOnce(edited);
    EXPECT_EQ(bill->skippedPeriods(), QStringList{QStringLiteral("2024-03")});

    pendingEdit(edited);
    actions_->stopBillAfter(lineOf(bill, 2024, 6, calendar));
    expectSavedAtOnce(edited);
    // The bill's end is kept as the start of its last month, here 1 June.
    EXPECT_EQ(bill->repeatsUntil(), calendar.date(2024, 6));

    pendingEdit(edited);
    actions_->decideBillName(QStringLiteral("PhoneCo Ltd"), true, *bill);
    expectSavedAtOnce(edited);
    EXPECT_EQ(bill->otherNames(), QStringList{QStringLiteral("PhoneCo Ltd")});

    pendingEdit(edited);
    actions_->linkToBill(edited, bill);
    expectSavedAtOnce(edited);
    // Looks the receipt up through the bill's key, so one query proves both the link and the
    // period, March for a purchase on 4 March.
    EXPECT_EQ(shell(QStringLiteral("SELECT ZBILLPERIOD FROM ZRECEIPT WHERE ZMERCHANT = (SELECT Z_PK") +
                    billRow + QStringLiteral(")")),
              QStringLiteral("2024-03"));

    pendingEdit(edited);
    actions_->removeFromRecurringBills(*bill);
    expectSavedAtOnce(edited);
    EXPECT_EQ(shell(QStringLiteral("SELECT ZREPEATMONTHS") + billRow), QStringLiteral("0"));

    pendingEdit(edited);
    actions_->setBillSchedule({bill}, {{bill, RecurringBills::Schedule::quarterly}});
    expectSavedAtOnce(edited);
    // The step before left 0 here, so the 3 can only come from the quarterly schedule.
    EXPECT_EQ(shell(QStringLiteral("SELECT ZREPEATMONTHS") + billRow), QStringLiteral("3"));
}

TEST_F(LibraryModelBillsTest, expectEveryMonthMakesTheReceiptsMerchantAMonthlyBillAndSavesAtOnce)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const auto calendar = foundation::Calendar::current().gregorianEquivalent();
    // Dated in the first hour of a month: in UTC still the month before.
    const auto paid = receipt(QStringLiteral("Stream Plus"), at(calendar, 2024, 5, 1).addingSeconds(1800));
    pendingEdit(paid);
    actions_->expectEveryMonth(paid);
    expectSavedAtOnce(paid);
    EXPECT_EQ(shell(QStringLiteral("SELECT ZREPEATMONTHS FROM ZMERCHANT WHERE ZNAME = 'Stream Plus'")),
              QStringLiteral("1"));
    // 00:30 on 1 May in Berlin is 22:30 on 30 April in UTC; a period worked out in UTC would be
    // 2024-04.
    EXPECT_EQ(paid->billPeriod(), QStringLiteral("2024-05"));

    // A receipt without a merchant name changes nothing and still saves.
    const auto unnamed = receipt(QString(), at(calendar, 2024, 5, 2));
    pendingEdit(unnamed);
    actions_->expectEveryMonth(unnamed);
    expectSavedAtOnce(unnamed);
    EXPECT_FALSE(unnamed->billPeriod());
}

} // namespace
} // namespace qb::ui
