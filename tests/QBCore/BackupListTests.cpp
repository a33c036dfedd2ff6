#include "QBCore/Storage/LibraryBackup.h"

#include "Platform/Foundation/Calendar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "ScopedLocale.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qb::core {
namespace {

namespace Backups = LibraryBackup;
using Backups::Backup;
using Backups::Info;
using Backups::Kind;
using foundation::Calendar;
using foundation::Date;

Date utc(const char* iso)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(parsed.isValid()) << iso;
    return Date::fromUnixSeconds(static_cast<double>(parsed.toSecsSinceEpoch()));
}

Backup backup(const QString& name, Date createdAt, Kind kind)
{
    return Backup{QStringLiteral("/backups/") + name, Info{1, createdAt, kind, 0, 0}};
}

std::vector<std::string> namesOf(const QList<Backup>& backups)
{
    std::vector<std::string> names;
    for (const Backup& b : backups)
        names.push_back(QDir(b.path).dirName().toStdString());
    return names;
}

// --- Listing -------------------------------------------------------------------------

class BackupList : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A folder `name` with `info` as "Info.json" (or the given bytes).
    void makeFolder(const QString& name, const QByteArray& info)
    {
        ASSERT_TRUE(QDir(dir_.path()).mkdir(name));
        if (info.isNull())
            return;
        QFile file(dir_.filePath(name + QStringLiteral("/Info.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(info);
    }
    static QByteArray infoOf(Date date, Kind kind) { return Backups::encodeInfo(Info{1, date, kind, 3, 4}); }

    QTemporaryDir dir_;
};

TEST_F(BackupList, listsBackupFoldersWithReadableInfoNewestFirst)
{
    // Given backups, and beside them what is no backup,
    const Date day = utc("2025-06-01T10:00:00Z");
    makeFolder(QStringLiteral("older.qbbackup"), infoOf(day, Kind::automatic));
    makeFolder(QStringLiteral("newer.qbbackup"), infoOf(day.addingSeconds(60), Kind::manual));
    makeFolder(QStringLiteral(".hidden.qbbackup"), infoOf(day.addingSeconds(30), Kind::beforeRestore));
    makeFolder(QStringLiteral(".0F8FAD5B-D9CB-469F-A165-70867728950E.partial"), infoOf(day, Kind::automatic));
    makeFolder(QStringLiteral("shouting.QBBACKUP"), infoOf(day, Kind::automatic));
    makeFolder(QStringLiteral("Library before restore, not verified"), infoOf(day, Kind::automatic));
    makeFolder(QStringLiteral("no info.qbbackup"), QByteArray());
    makeFolder(QStringLiteral("no kind.qbbackup"),
               R"({"attachmentFileCount":3,"createdAt":"2025-06-01T10:00:00Z","format":1,"receiptCount":2})");
    makeFolder(
        QStringLiteral("odd kind.qbbackup"),
        R"({"attachmentFileCount":3,"createdAt":"2025-06-01T10:00:00Z","format":1,"kind":"weekly","receiptCount":2})");
    makeFolder(QStringLiteral("broken.qbbackup"), "{");
    makeFolder(QStringLiteral("pipe.qbbackup"), QByteArray());
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("pipe.qbbackup/Info.json"))).constData(),
                 0600),
        0);
    makeFolder(QStringLiteral("nested"), QByteArray());
    makeFolder(QStringLiteral("nested/inner.qbbackup"), infoOf(day, Kind::automatic));
    QFile file(dir_.filePath(QStringLiteral("file.qbbackup")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // then only the three backups are listed, newest first, with their infos.
    const QList<Backup> listed = Backups::listBackups(dir_.path());
    EXPECT_EQ(namesOf(listed),
              (std::vector<std::string>{"newer.qbbackup", ".hidden.qbbackup", "older.qbbackup"}));
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].path, dir_.filePath(QStringLiteral("newer.qbbackup")));
    EXPECT_EQ(listed[0].info, (Info{1, day.addingSeconds(60), Kind::manual, 3, 4}));
}

TEST_F(BackupList, equalDatesKeepTheFoldersOrder)
{
    const Date day = utc("2025-06-01T10:00:00Z");
    for (const char* name : {"a.qbbackup", "b.qbbackup", "c.qbbackup", "d.qbbackup"})
        makeFolder(QString::fromLatin1(name), infoOf(day, Kind::automatic));
    std::vector<std::string> folderOrder;
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        folderOrder.push_back(name.toStdString());
    EXPECT_EQ(namesOf(Backups::listBackups(dir_.path())), folderOrder);
}

TEST_F(BackupList, missingFolderIsAnEmptyListAndABackupIsDue)
{
    const QList<Backup> listed = Backups::listBackups(dir_.filePath(QStringLiteral("not yet")));
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_TRUE(Backups::isBackupDue(listed, Date::now(), 72000));
}

// --- Due check ----------------------------------------------------------------------

struct DueCase {
    const char* what;
    std::vector<std::pair<double, Kind>> hoursAgoNewestFirst;
    bool due;
};

class BackupDue : public testing::TestWithParam<DueCase> {};

TEST_P(BackupDue, answersFromTheNewestAutomaticOrManualBackup)
{
    const Date now = utc("2025-06-01T12:00:00Z");
    QList<Backup> list;
    for (const auto& [hours, kind] : GetParam().hoursAgoNewestFirst)
        list.append(backup(QString::number(hours), now.addingSeconds(-hours * 3600), kind));
    EXPECT_EQ(Backups::isBackupDue(list, now, 72000), GetParam().due);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupDue,
    testing::Values(
        DueCase{"noBackups", {}, true},
        DueCase{"onlyBeforeRestore", {{1, Kind::beforeRestore}, {30, Kind::beforeRestore}}, true},
        DueCase{"manual19HoursAgo", {{19, Kind::manual}, {40, Kind::automatic}}, false},
        DueCase{"manual20HoursAgo", {{20, Kind::manual}}, true},
        DueCase{"automaticJustUnder20Hours", {{19.99, Kind::automatic}}, false},
        DueCase{"beforeRestoreDoesNotPostpone", {{1, Kind::beforeRestore}, {21, Kind::automatic}}, true},
        DueCase{"inTheFuture", {{-5, Kind::automatic}}, false}),
    [](const testing::TestParamInfo<DueCase>& info) { return std::string(info.param.what); });

// --- Pruning ------------------------------------------------------------------------

const Calendar& athens()
{
    static const Calendar calendar(QTimeZone("Europe/Athens"));
    return calendar;
}

const Calendar& newYork()
{
    static const Calendar calendar(QTimeZone("America/New_York"));
    return calendar;
}

// The kept automatic backups, named by their day in `calendar`.
std::vector<std::string> keptDays(const QList<Backup>& all, const QList<Backup>& doomed,
                                  const Calendar& calendar)
{
    std::vector<std::string> days;
    for (const Backup& b : all) {
        if (b.info.kind != Kind::automatic || doomed.contains(b))
            continue;
        const Calendar::Components c = calendar.components(b.info.createdAt);
        days.push_back(QDate(c.year, c.month, c.day).toString(Qt::ISODate).toStdString());
    }
    std::sort(days.begin(), days.end());
    return days;
}

struct YearCase {
    const char* what;
    const Calendar& (*calendar)();
    std::vector<std::string> kept;
};

class BackupPruningOverAYear : public testing::TestWithParam<YearCase> {};

// The backup schedule for a year: each day an automatic backup at 22:30
// UTC (already the next day in Athens, still the same day in New York),
// a manual one every ten days, then pruning and deleting what it returns.
TEST_P(BackupPruningOverAYear, keepsSevenDaysAndFourWeeks)
{
    const Calendar& calendar = GetParam().calendar();
    QList<Backup> folder;
    const Date start = utc("2025-01-01T22:30:00Z");
    for (int day = 0; day < 365; ++day) {
        const Date when = start.addingSeconds(day * 86400.0);
        folder.prepend(backup(QStringLiteral("auto %1").arg(day), when, Kind::automatic));
        if (day % 10 == 0)
            folder.prepend(
                backup(QStringLiteral("manual %1").arg(day), when.addingSeconds(-3600), Kind::manual));

        const QList<Backup> doomed = Backups::pruneOldBackups(folder, calendar);
        for (const Backup& b : doomed) {
            ASSERT_EQ(b.info.kind, Kind::automatic);
            ASSERT_TRUE(folder.removeOne(b));
        }
        // Newest first, and never more than 7 + 4 automatic backups.
        ASSERT_TRUE(std::is_sorted(doomed.begin(), doomed.end(), [](const Backup& a, const Backup& b) {
            return a.info.createdAt > b.info.createdAt;
        }));
        const auto automatic = std::count_if(folder.begin(), folder.end(),
                                             [](const Backup& b) { return b.info.kind == Kind::automatic; });
        if (day < 7) {
            ASSERT_EQ(automatic, day + 1);
        }
        ASSERT_LE(automatic, 11);
        ASSERT_TRUE(folder.contains(backup(QStringLiteral("auto %1").arg(day), when, Kind::automatic)));
    }
    // Every manual backup is still there,
    EXPECT_EQ(std::count_if(folder.begin(), folder.end(),
                            [](const Backup& b) { return b.info.kind == Kind::manual; }),
              37);
    // and the automatic ones are the last 7 days and one for each of the
    // 4 weeks before them.
    EXPECT_EQ(keptDays(folder, {}, calendar), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupPruningOverAYear,
    testing::Values(
        // Last backup 2025-12-31 22:30 UTC: 2026-01-01 in Athens. Days
        // 26 Dec to 1 Jan; then Thursday 25 Dec (ISO week 52), Sunday 21 Dec
        // (week 51), 14 Dec (50), 7 Dec (49).
        YearCase{"athens",
                 &athens,
                 {"2025-12-07", "2025-12-14", "2025-12-21", "2025-12-25", "2025-12-26", "2025-12-27",
                  "2025-12-28", "2025-12-29", "2025-12-30", "2025-12-31", "2026-01-01"}},
        // In New York the same instants fall on 25 to 31 Dec; then
        // Wednesday 24 Dec (week 52), 21, 14 and 7 Dec.
        YearCase{"newYork",
                 &newYork,
                 {"2025-12-07", "2025-12-14", "2025-12-21", "2025-12-24", "2025-12-25", "2025-12-26",
                  "2025-12-27", "2025-12-28", "2025-12-29", "2025-12-30", "2025-12-31"}}),
    [](const testing::TestParamInfo<YearCase>& info) { return std::string(info.param.what); });

struct PruneCase {
    const char* what;
    // Automatic (or other) backups as UTC instants, in any order.
    std::vector<std::pair<const char*, Kind>> backups;
    std::vector<std::string> doomed; // newest first
};

class BackupPruning : public testing::TestWithParam<PruneCase> {};

TEST_P(BackupPruning, returnsWhatTheRuleLetsGo)
{
    QList<Backup> list;
    for (const auto& [when, kind] : GetParam().backups)
        list.append(backup(QString::fromLatin1(when), utc(when), kind));
    EXPECT_EQ(namesOf(Backups::pruneOldBackups(list, athens())), GetParam().doomed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupPruning,
    testing::Values(
        PruneCase{"twoOnAKeptDay",
                  {{"2025-06-10T05:00:00Z", Kind::automatic}, {"2025-06-10T15:00:00Z", Kind::automatic}},
                  {"2025-06-10T05:00:00Z"}},
        PruneCase{"fewerThanSevenDaysKeepOnePerDayAndNothingByWeek",
                  {{"2025-06-01T12:00:00Z", Kind::automatic},
                   {"2025-06-01T08:00:00Z", Kind::automatic},
                   {"2025-03-01T12:00:00Z", Kind::automatic},
                   {"2024-01-01T12:00:00Z", Kind::automatic}},
                  {"2025-06-01T08:00:00Z"}},
        // Off for a month: the last 7 backup days are kept, whatever the clock.
        PruneCase{"sevenDaysAreBackupDaysNotClockDays",
                  {{"2025-01-01T12:00:00Z", Kind::automatic},
                   {"2025-01-02T12:00:00Z", Kind::automatic},
                   {"2025-01-03T12:00:00Z", Kind::automatic},
                   {"2025-01-04T12:00:00Z", Kind::automatic},
                   {"2025-01-05T12:00:00Z", Kind::automatic},
                   {"2025-02-10T12:00:00Z", Kind::automatic},
                   {"2025-02-11T12:00:00Z", Kind::automatic},
                   {"2025-02-11T13:00:00Z", Kind::automatic}},
                  {"2025-02-11T12:00:00Z"}},
        // After the 7 days: the newest of each week, 4 weeks at most; a day
        // already kept does not count for its week.
        PruneCase{"weeksAfterTheDays",
                  {{"2025-06-20T12:00:00Z", Kind::automatic},
                   {"2025-06-19T12:00:00Z", Kind::automatic},
                   {"2025-06-18T12:00:00Z", Kind::automatic},
                   {"2025-06-17T12:00:00Z", Kind::automatic},
                   {"2025-06-16T12:00:00Z", Kind::automatic},
                   {"2025-06-15T12:00:00Z", Kind::automatic},
                   {"2025-06-14T12:00:00Z", Kind::automatic},
                   {"2025-06-13T12:00:00Z", Kind::automatic},
                   {"2025-06-12T12:00:00Z", Kind::automatic},
                   {"2025-06-03T12:00:00Z", Kind::automatic},
                   {"2025-06-02T12:00:00Z", Kind::automatic},
                   {"2025-05-28T12:00:00Z", Kind::automatic},
                   {"2025-05-20T12:00:00Z", Kind::automatic},
                   {"2025-05-01T12:00:00Z", Kind::automatic},
                   {"2025-06-13T11:00:00Z", Kind::manual},
                   {"2020-01-01T00:00:00Z", Kind::beforeRestore}},
                  // Kept: 14 to 20 June (days), 13 June (week 24, which also
                  // holds kept days), 3 June (23), 28 May (22), 20 May (21).
                  {"2025-06-12T12:00:00Z", "2025-06-02T12:00:00Z", "2025-05-01T12:00:00Z"}},
        PruneCase{"manualAndBeforeRestoreNeverGo",
                  {{"2019-01-01T00:00:00Z", Kind::manual}, {"2019-01-02T00:00:00Z", Kind::beforeRestore}},
                  {}}),
    [](const testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.what); });

TEST(BackupPruningTimeZones, dayBoundariesFollowTheCalendar)
{
    // 21:30 and 23:30 UTC on one UTC day: the same day in New York, two days
    // in Athens.
    const QList<Backup> list{backup(QStringLiteral("late"), utc("2025-06-10T23:30:00Z"), Kind::automatic),
                             backup(QStringLiteral("early"), utc("2025-06-10T20:30:00Z"), Kind::automatic)};
    EXPECT_EQ(namesOf(Backups::pruneOldBackups(list, newYork())), (std::vector<std::string>{"early"}));
    EXPECT_EQ(namesOf(Backups::pruneOldBackups(list, athens())), std::vector<std::string>{});
}

TEST(BackupPruningWeeks, weeksBeginOnTheFirstWeekdayOfThePersonsLocale)
{
    // Given 7 days of automatic backups, and before them one on Saturday
    // 7 June 2025 and one on Sunday 8 June 2025 (at noon, the same days in
    // any time zone the tests run in),
    QList<Backup> list;
    for (const char* day : {"2025-06-20", "2025-06-21", "2025-06-22", "2025-06-23", "2025-06-24",
                            "2025-06-25", "2025-06-26", "2025-06-08", "2025-06-07"}) {
        const QString when = QString::fromLatin1(day) + QStringLiteral("T12:00:00Z");
        list.append(backup(when, utc(when.toLatin1().constData()), Kind::automatic));
    }
    const auto doomedIn = [&](const char* locale) {
        const testsupport::ScopedLocale scoped(QString::fromLatin1(locale));
        return namesOf(Backups::pruneOldBackups(list, Calendar::current()));
    };

    // then where weeks begin on Monday both days are one week, whose newer
    // backup is kept; where they begin on Sunday, each is a week of its own.
    EXPECT_EQ(doomedIn("de_DE"), (std::vector<std::string>{"2025-06-07T12:00:00Z"}));
    EXPECT_EQ(doomedIn("en_GB"), (std::vector<std::string>{"2025-06-07T12:00:00Z"}));
    EXPECT_EQ(doomedIn("en_US"), std::vector<std::string>{});
}

} // namespace
} // namespace qb::core
