#pragma once

#include "QBCore/Storage/LibraryBackup.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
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

    const std::optional<QString>& selection() const { return m_selection; }
    void setSelection(std::optional<QString> path);
    // The backup whose restore waits for the person's answer.
    const std::optional<Backup>& confirming() const { return m_confirming; }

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
    QPushButton* backUpNowButton() const { return m_backUpNow; }
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* restoreFromFileButton() const { return m_restoreFromFile; }
    QListWidget* list() const { return m_list; }

    // Asks for a backup folder, then whether to restore it.
    void chooseBackupToRestore();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildList();
    void refreshState();
    void confirmRestore();
    void restoreChosen(const QString& folder);
    // "Restore this backup?", window-modal; `answered` gets whether the
    // person chose to restore.
    void askToRestore(const QString& informative, std::function<void(bool confirmed)> answered);

    BackupCoordinator& m_coordinator;
    foundation::Defaults& m_defaults;
    Actions m_actions;
    std::optional<QString> m_selection;
    std::optional<Backup> m_confirming;
    bool m_rebuilding = false;

    QCheckBox* m_automatic = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_backUpNow = nullptr;
    QProgressBar* m_working = nullptr;
    QPushButton* m_reveal = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_restoreFromFile = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_error = nullptr;
    QPointer<QMessageBox> m_question;
};

} // namespace qb::ui
