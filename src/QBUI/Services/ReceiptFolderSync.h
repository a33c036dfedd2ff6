#pragma once

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace qb::foundation {
class Defaults;
}
namespace qb::objectstore {
class ModelContainer;
}

namespace qb::ui {

// Keeps a copy of every receipt's files, with a Receipts.csv index, in a
// folder the person chose: owns the choice (stored under
// "receiptFolderBookmark"), decides when the folder is brought up to date
// (10 seconds after the last save of any library context, 3 seconds after
// start, at once on request), runs one writer at a time on a worker and
// publishes its status. A request during a run leads to one more run 2
// seconds after it ends.
//
// Marks of edited and deleted-for-good attachments that arrive while a run
// is under way wait for its end and then go into the manifest, so the run
// writing its manifest back never loses them; a run asked for while marks
// are written waits for them. Nothing here touches the folder or the
// manifest on the GUI thread: whether the folder is there (a network folder
// can hang) and every rewrite of the manifest happen on a worker, one job
// at a time, in the order they were asked for.
//
// GUI thread only. The container must outlive it.
class ReceiptFolderSync : public QObject {
    Q_OBJECT

public:
    struct Status {
        enum class Kind {
            done,
            off,
            working,
            // The folder was not set, not found or not a folder.
            unreachable,
            // The folder was there but the copies could not be updated (the
            // library could not be read or the manifest not saved).
            failed,
        };
        Kind kind = Kind::off;
        qint64 files = 0;
        qint64 failedFiles = 0;
        foundation::Date at;
        friend bool operator==(const Status&, const Status&) = default;
    };

    // What it asks of the desktop; tests give their own.
    struct Environment {
        // Asks for a folder, answers it or nothing when cancelled.
        std::function<std::optional<QString>(QWidget* parent)> chooseFolder;
        // Tells that the chosen folder overlaps one in use.
        std::function<void(QWidget* parent)> showFolderInUse;
        // Where the manifest lives; manifestPath() when empty.
        QString manifestPath;
        // Whether the folder is there to write to; asked on a worker. A test
        // for a folder when empty.
        std::function<bool(const QString& folder)> reachable;
        // Adds marks to the manifest at `path`; on a worker. The manifest's
        // own markEdited and markPurged when empty.
        std::function<void(const QList<QUuid>& edited, const QList<QUuid>& purged, const QString& path)>
            writeMarks;
        // Every wait multiplied by this (tests shorten them).
        double delayScale = 1.0;
        static Environment standard();
    };

    static inline const QString settingKey = QStringLiteral("receiptFolderBookmark");

    ReceiptFolderSync(std::shared_ptr<objectstore::ModelContainer> container, foundation::Defaults& defaults,
                      Environment environment, QObject* parent = nullptr);
    ~ReceiptFolderSync() override;

    const std::optional<QString>& folder() const { return folder_; }
    const Status& status() const { return status_; }
    bool isRunning() const { return running_; }
    // A run is asked for and waits for its time.
    bool hasPendingRun() const { return pending_.isActive(); }
    // Runs that reached the folder (for tests and benchmarks).
    int runsStarted() const { return runsStarted_; }
    // Marks are being written into the manifest, or wait to be.
    bool isMarking() const { return marking_ || !waitingEdited_.isEmpty() || !waitingPurged_.isEmpty(); }

    // Folders the copies folder must not overlap, asked when one is chosen.
    void setOtherFolders(std::function<QStringList()> provider) { otherFolders_ = std::move(provider); }

    // Restores the folder and follows saves; a first run 3 seconds later.
    void start();
    // A run after `seconds`, replacing any waiting request; nothing while
    // copies are off.
    void schedule(double seconds);
    void updateNow() { schedule(0); }
    // Lets the person choose (or change) the folder; an overlapping one is
    // refused with the alert and the previous choice stays.
    void chooseFolder(QWidget* parent = nullptr);
    // Takes `path` as the folder, as chooseFolder does after the panel;
    // false when it overlaps a folder in use (the alert shown).
    bool useFolder(const QString& path, QWidget* parent = nullptr);
    void stop();

    void markEdited(const QList<QUuid>& attachments);
    void markPurged(const QList<QUuid>& attachments);

    // "Quillbin3/ReceiptFolder.json" in the application's data folder.
    static QString manifestPath();
    QString effectiveManifestPath() const;

    // The alert that refuses a folder in use, not yet shown.
    static QMessageBox* makeFolderInUseAlert(QWidget* parent);

    // Hour and minute of `at` in the person's time zone, as `locale` writes them.
    static QString timeText(foundation::Date at, const QLocale& locale);

    // The section's status line for `status`, the time in `locale`.
    static QString statusText(const Status& status, const QLocale& locale);

Q_SIGNALS:
    void folderChanged();
    void statusChanged();
    // A run ended (for tests and benchmarks).
    void runFinished();
    // Marks were written into the manifest (for tests).
    void marksWritten();

private:
    void run();
    void setStatus(Status status);
    void setFolder(std::optional<QString> folder);
    std::optional<QString> storedFolder() const;
    void applyMarks();

    std::shared_ptr<objectstore::ModelContainer> container_;
    foundation::Defaults& defaults_;
    Environment environment_;
    std::function<QStringList()> otherFolders_;
    std::optional<QString> folder_;
    Status status_;
    QTimer pending_;
    bool running_ = false;
    bool marking_ = false;
    bool runAgain_ = false;
    bool started_ = false;
    int runsStarted_ = 0;
    QList<QUuid> waitingEdited_;
    QList<QUuid> waitingPurged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qb::ui
