#include "LibraryBackup.h"

#include "FileOperations.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace qb::core::LibraryBackup {

namespace {

// "Info.json" is a few lines; anything far larger is no backup's.
constexpr qint64 kLargestInfo = 64 * 1024;

std::optional<Info> readInfo(const QString& backupFolder)
{
    // Only a regular file: opening a pipe put there would wait for ever.
    const QString path = backupFolder + QStringLiteral("/Info.json");
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const std::optional<QByteArray> bytes = FileOperations::readAtMost(path, kLargestInfo);
    if (!bytes)
        return std::nullopt;
    return decodeInfo(*bytes);
}

void sortNewestFirst(QList<Backup>& backups)
{
    std::stable_sort(backups.begin(), backups.end(),
                     [](const Backup& a, const Backup& b) { return a.info.createdAt > b.info.createdAt; });
}

} // namespace

QList<Backup> listBackups(const QString& backupsFolder)
{
    const QString folder = QDir::cleanPath(backupsFolder);
    // Immediate entries only, hidden ones included, in the folder's own order.
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QString extension = QStringLiteral(".qbbackup");
    QList<Backup> backups;
    for (const QString& name : names) {
        // The extension exactly, letter case included; a name that is only
        // the extension has none.
        if (!name.endsWith(extension, Qt::CaseSensitive) || name.size() == extension.size())
            continue;
        const QString path = folder + u'/' + name;
        if (const std::optional<Info> info = readInfo(path))
            backups.append(Backup{path, *info});
    }
    sortNewestFirst(backups);
    return backups;
}

bool isBackupDue(const QList<Backup>& newestFirst, foundation::Date now, double intervalSeconds)
{
    // A backup made just before a restore says nothing about the library
    // as it is now being used.
    const auto last = std::find_if(newestFirst.begin(), newestFirst.end(), [](const Backup& backup) {
        return backup.info.kind != Kind::beforeRestore;
    });
    if (last == newestFirst.end())
        return true;
    const double age =
        now.timeIntervalSinceReferenceDate() - last->info.createdAt.timeIntervalSinceReferenceDate();
    return age >= intervalSeconds;
}

QList<Backup> pruneOldBackups(const QList<Backup>& backups, const foundation::Calendar& calendar)
{
    constexpr std::size_t kDays = 7;
    constexpr std::size_t kWeeks = 4;

    QList<Backup> automatic;
    for (const Backup& backup : backups) {
        if (backup.info.kind == Kind::automatic)
            automatic.append(backup);
    }
    sortNewestFirst(automatic);

    std::set<std::tuple<int, int, int>> days;
    std::set<std::pair<int, int>> weeks;
    QSet<QString> kept;
    for (const Backup& backup : std::as_const(automatic)) {
        const foundation::Calendar::Components c = calendar.components(backup.info.createdAt);
        const std::tuple<int, int, int> day{c.year, c.month, c.day};
        if (days.size() < kDays) {
            if (days.insert(day).second)
                kept.insert(backup.path);
            continue;
        }
        if (days.count(day) > 0 || weeks.size() >= kWeeks)
            continue;
        // Weeks as the person's calendar counts them: where they begin and
        // which is a year's first depend on the locale.
        const foundation::Calendar::Week week = calendar.week(backup.info.createdAt);
        if (weeks.insert({week.yearForWeekOfYear, week.weekOfYear}).second)
            kept.insert(backup.path);
    }

    QList<Backup> doomed;
    for (const Backup& backup : std::as_const(automatic)) {
        if (!kept.contains(backup.path))
            doomed.append(backup);
    }
    return doomed;
}

} // namespace qb::core::LibraryBackup
