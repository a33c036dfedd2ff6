#pragma once

#include "QBCore/Storage/LibraryBackup.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

class BackupCoordinator;

// The Backups pane of the settings: the daily automatic backup, the list of
// a library's backups, backing up now, revealing and restoring, and the
// last failure. What the pane does goes through the coordinator; failures
// show only in its error line. GUI thread only.
class BackupsSettings : public QWidget {
    Q_OBJECT

public:
    using Backup = core::LibraryBackup::Backup;

    // What the pane asks of the desktop; tests give their own.
    struct Actions {
        // Shows the file or folder in the file manager.
        std::function<void(const QString& path)> reveal;
        // Asks for a backup folder anywhere and hands it over, window-modal;
        // nothing is handed over when the person cancels.
        std::function<void(QWidget* parent, std::function<void(const QString& folder)> chosen)> chooseFolder;

        static Actions standard();
    };

    // `folderCopies`, the main library's section of folder copies, comes
    // first when given (none for a library file); the pane takes it over.
    // `defaults` is read for whether cloud sync is on.
    BackupsSettings(BackupCoordinator& coordinator, QWidget* folderCopies, foundation::Defaults& defaults,
                    Actions actions, QWidget* parent = nullptr);

    const std::optional<QString>& selection() const { return selection_; }
    void setSelection(std::optional<QString> path);
    // The backup whose restore waits for the person's answer.
    const std::optional<Backup>& confirming() const { return confirming_; }

    // "Automatic", "Made by you", "Saved before a restore".
    static QString kindLabel(core::LibraryBackup::Kind kind);
    // The list row's date: year, abbreviated month, day, hour and minute in
    // the person's locale.
    static QString dateText(const Backup& backup);
    // The confirmation's message for `backup`; the cloud sentence only for
    // the main library while it syncs.
    static QString confirmationText(const Backup& backup, bool syncsWithICloud, bool isLibraryFile);
    static QString fileConfirmationText(const QString& folderName);

    // The buttons, for the pane's own tests and the screens.
    QPushButton* backUpNowButton() const { return backUpNow_; }
    QPushButton* revealButton() const { return reveal_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* restoreFromFileButton() const { return restoreFromFile_; }
    QListWidget* list() const { return list_; }

    // Asks for a backup folder, then whether to restore it.
    void chooseBackupToRestore();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The constructor's parts. Whether backups are made every day.
    QWidget* makeAutomaticSection();
    // The list of backups and what can be done with them.
    QWidget* makeBackupsSection();
    QHBoxLayout* makeButtons(QWidget& backupsSection);
    void rebuildList();
    void refreshState();
    void confirmRestore();
    void restoreChosen(const QString& folder);
    // "Restore this backup?", window-modal; `answered` gets whether the
    // person chose to restore.
    void askToRestore(const QString& informative, std::function<void(bool confirmed)> answered);

    BackupCoordinator& coordinator_;
    foundation::Defaults& defaults_;
    Actions actions_;
    std::optional<QString> selection_;
    std::optional<Backup> confirming_;
    bool rebuilding_ = false;

    QCheckBox* automatic_ = nullptr;
    QLabel* empty_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* backUpNow_ = nullptr;
    QProgressBar* working_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* restoreFromFile_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* error_ = nullptr;
    QPointer<QMessageBox> question_;
};

} // namespace qb::ui
