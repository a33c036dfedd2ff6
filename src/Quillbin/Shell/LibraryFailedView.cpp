/*
 * Builds the view shown when a library could not be opened: the error message, advice that fits
 * the case, and buttons for restoring a backup or showing the library's folder. The public
 * constructor and readOnly() both lead to the private constructor, which decides once, from the
 * backups, the folder and the read-only flag, what appears. The view restores and reveals nothing
 * itself; a click passes the backup or the path to the function it was given.
 */
#include "LibraryFailedView.h"

#include "QBCore/Storage/CloudSync.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "Platform/Foundation/DateFormat.h"

#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

namespace qb::app {

namespace {

// An abbreviated date with a short time ("Mar 4, 2025, 8:05 PM").
QString backupDate(const core::LibraryBackup::Backup& backup)
{
    return foundation::formatDate(backup.info.createdAt.toDateTime(), u"yMMMdjmm");
}

} // namespace

// Picks the backup for the main button: the first in the list's order that was not made before a
// restore. For a list of beforeRestore, A, B it gives A. The list is not sorted here, so the
// caller's order decides which backup is offered.
std::optional<LibraryFailedView::Backup> LibraryFailedView::suggestedBackup(const QList<Backup>& backups)
{
    for (const Backup& backup : backups) {
        if (backup.info.kind != core::LibraryBackup::Kind::beforeRestore)
            return backup;
    }
    // Only backups made before a restore are left; the first of them is still better than offering
    // none.
    if (!backups.isEmpty())
        return backups.first();
    return std::nullopt;
}

LibraryFailedView::LibraryFailedView(const QString& message, QList<Backup> backups,
                                     std::optional<QString> folder,
                                     std::function<void(const Backup&)> restore,
                                     std::function<void(const QString&)> reveal,
                                     const foundation::Defaults& defaults, QWidget* parent)
    : LibraryFailedView(message, std::move(backups), std::move(folder), std::move(restore), std::move(reveal),
                        defaults, false, parent)
{}

// The variant without restoring: the empty backup list and the empty restore function leave out
// both restore buttons, and the flag leaves out the advice. The parent owns the returned view;
// without a parent, the caller does.
LibraryFailedView* LibraryFailedView::readOnly(const QString& message, std::optional<QString> folder,
                                               std::function<void(const QString&)> reveal,
                                               const foundation::Defaults& defaults, QWidget* parent)
{
    return new LibraryFailedView(message, {}, std::move(folder), {}, std::move(reveal), defaults, true,
                                 parent);
}

LibraryFailedView::LibraryFailedView(const QString& message, QList<Backup> backups,
                                     std::optional<QString> folder,
                                     std::function<void(const Backup&)> restore,
                                     std::function<void(const QString&)> reveal,
                                     const foundation::Defaults& defaults, bool readOnly, QWidget* parent)
    : EmptyContentView(u"externaldrive.badge.exclamationmark", tr("Tallyworth could not open its library"),
                       parent)
    , backups_(std::move(backups))
    , folder_(std::move(folder))
    , onRestore_(std::move(restore))
    , onReveal_(std::move(reveal))
{
    // Used for the receipt counts, so that 1234 reads "1,234" in an English locale.
    const QLocale locale = ui::ScreenStyle::locale();
    message_ = addDescription(message);
    if (readOnly) {
        // Nothing is wrong with the library: no talk of damage or backups.
    } else if (backups_.isEmpty()) {
        addDescription(tr("The library may be damaged, or saved by a newer version of Tallyworth. Nothing "
                          "has been changed."));
    } else {
        addDescription(
            tr("The library may be damaged, or saved by a newer version of Tallyworth. You can restore "
               "a backup: the library as it is now is kept as a backup too, so nothing is lost."));
        // Only a library that a cloud holds has sync to speak of.
        if (core::CloudSync::syncsWithICloud(defaults) && core::CloudSync::hasContainerEntitlement())
            addDescription(
                tr("Restoring turns iCloud sync off on this computer. Turn it back on in Settings > General "
                   "when you are sure the library is right."));
    }

    // Reads the member, since the parameter was moved from in the initialiser list. An empty list
    // gives no suggestion, so the read-only view skips this whole part.
    const std::optional<Backup> suggested = suggestedBackup(backups_);
    if (suggested) {
        // The count goes in twice: as an int, by which tr picks the singular or plural wording,
        // and as locale text for %2. The two-argument arg() fills both places in one pass, so a
        // percent sign in the date could not be taken for a placeholder.
        restore_ = new QPushButton(
            tr("Restore Backup of %1 (%2 receipts)", nullptr, static_cast<int>(suggested->info.receiptCount))
                .arg(backupDate(*suggested), locale.toString(suggested->info.receiptCount)));
        ui::ScreenStyle::makeDefault(restore_);
        // The lambda keeps its own copy of the backup, because the suggestion is a local that ends
        // with the constructor.
        connect(restore_, &QPushButton::clicked, this, [this, backup = *suggested] {
            if (onRestore_)
                onRestore_(backup);
        });
        addAction(restore_);

        // A single backup is already on the main button, and the menu would be empty.
        if (backups_.size() >= 2) {
            others_ = new QPushButton(tr("Other Backups"));
            others_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // setMenu() does not take ownership, so the button is made the menu's parent and
            // deletes it.
            auto* menu = new QMenu(others_);
            for (const Backup& backup : backups_) {
                // Backups are told apart by path. With three of them, the menu lists the two that
                // are not on the main button.
                if (backup.path == suggested->path)
                    continue;
                const QString date = backupDate(backup);
                const QString count = locale.toString(backup.info.receiptCount);
                const int n = static_cast<int>(backup.info.receiptCount);
                // A backup made before a restore is marked as such, since it may hold the very
                // library that someone wanted to replace.
                const QString label =
                    backup.info.kind == core::LibraryBackup::Kind::beforeRestore
                        ? tr("%1, %2 receipts, before a restore", nullptr, n).arg(date, count)
                        : tr("%1, %2 receipts", nullptr, n).arg(date, count);
                QAction* action = menu->addAction(label);
                // The path identifies the entry to code that inspects the menu; the click handler
                // uses its captured copy instead.
                action->setData(backup.path);
                connect(action, &QAction::triggered, this, [this, backup] {
                    if (onRestore_)
                        onRestore_(backup);
                });
            }
            others_->setMenu(menu);
            addAction(others_);
        }
    }

    // The button needs both a folder and a function to open it. As both are tested here, the
    // handler uses them without testing again, so neither may be cleared while the button exists.
    if (folder_ && onReveal_) {
        // There is no Finder here; the button names what it opens.
        reveal_ = new QPushButton(tr("Show Library in Files"));
        connect(reveal_, &QPushButton::clicked, this, [this] { onReveal_(*folder_); });
        addAction(reveal_);
    }
}

} // namespace qb::app
