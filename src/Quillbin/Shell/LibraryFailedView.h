#pragma once

#include "QBCore/Storage/LibraryBackup.h"
#include "QBUI/Shared/EmptyContentView.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;

namespace qb::foundation {
class Defaults;
} // namespace qb::foundation

namespace qb::app {

// The window's content when the main library cannot be opened: why, that
// nothing was changed or will be lost, and the ways out: restoring a backup
// (the most useful one offered first, the others in a menu) or showing the
// library's folder. Restoring and revealing are its maker's actions; the
// view only hands over the chosen backup or the folder. Whether the note
// about iCloud shows comes from the sync setting in `defaults`, read once
// when the view is made. GUI thread only.
class LibraryFailedView : public ui::EmptyContentView {
    Q_OBJECT

public:
    using Backup = core::LibraryBackup::Backup;

    // `backups` newest first; `folder` absent when the library has no known
    // location. Without `reveal` there is no button to show the folder.
    LibraryFailedView(const QString& message, QList<Backup> backups, std::optional<QString> folder,
                      std::function<void(const Backup&)> restore,
                      std::function<void(const QString& folder)> reveal, const foundation::Defaults& defaults,
                      QWidget* parent = nullptr);
    // A library that cannot be opened because its folder is read-only: the
    // message alone, and the folder to reveal; no backup to restore.
    static LibraryFailedView* readOnly(const QString& message, std::optional<QString> folder,
                                       std::function<void(const QString& folder)> reveal,
                                       const foundation::Defaults& defaults, QWidget* parent = nullptr);

    // The backup offered first: the newest that is not of the library as it
    // was before a restore, else the newest; nothing for an empty list.
    static std::optional<Backup> suggestedBackup(const QList<Backup>& backups);

    QLabel* messageLabel() const { return message_; }
    // Absent when the view does not offer them.
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* otherBackupsButton() const { return others_; }
    QPushButton* revealButton() const { return reveal_; }

private:
    LibraryFailedView(const QString& message, QList<Backup> backups, std::optional<QString> folder,
                      std::function<void(const Backup&)> restore,
                      std::function<void(const QString& folder)> reveal, const foundation::Defaults& defaults,
                      bool readOnly, QWidget* parent);

    QList<Backup> backups_;
    std::optional<QString> folder_;
    std::function<void(const Backup&)> onRestore_;
    std::function<void(const QString&)> onReveal_;
    QLabel* message_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* others_ = nullptr;
    QPushButton* reveal_ = nullptr;
};

} // namespace qb::app
