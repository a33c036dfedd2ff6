#pragma once

#include "QBCapture/Attachments/FolderIntake.h"

#include "Platform/Foundation/Date.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMessageBox;
class QWidget;

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

// One library's watched folder: files saved into it become receipts of that
// library in Needs Review, then move into its "Imported" subfolder; files of
// no kind the library takes, or too large, move into "Not Imported"; files
// of a kind turned off stay. A file is taken only once it stopped changing:
// the same size and date in two scans, not empty, at least 3 seconds old.
// Its content already in the library moves it to "Imported" without a second
// receipt, and so does a file whose content another file of the same scan,
// or one still being attached, brought in. Nothing is ever deleted or
// replaced.
//
// Scans come from a 10-second timer, from the folder's change events (1 and
// 5 seconds later) and at the start of watching (at once and 4 seconds
// later); one at a time. Entries are looked at with lstat and opened with
// O_NOFOLLOW and checked with fstat before reading: links, folders, pipes
// and devices are left alone. Files are read and hashed off the GUI thread;
// what a scan does with a file it read belongs to the folder it listed, and
// a scan whose watching ended meanwhile does nothing more.
//
// Settings: "watchedFolderBookmark", "watchedFolderBook" and
// "watchedFolderIgnoredKinds", each followed by the library's suffix.
// GUI thread only.
class WatchedFolder : public QObject {
    Q_OBJECT

public:
    enum class Status { off, watching, paused, unreachable };
    using Kind = capture::FolderIntake::Kind;
    using Stamp = capture::FolderIntake::Stamp;

    struct Environment {
        // Takes a file in as a receipt and calls `taken` once, on the GUI
        // thread, maybe before returning: true once the receipt is saved
        // with the file, false when the library took nothing (the file
        // then waits).
        std::function<void(const QByteArray& bytes, const QString& name, const std::optional<QUuid>& book,
                           std::function<void(bool taken)> taken)>
            importer;
        // Whether a live receipt holds a file of this SHA-256.
        std::function<bool(const QString& sha256)> known;
        // Whether files handed to `importer` may still be on their way into
        // the library (not yet `known`); none: never.
        std::function<bool()> attaching;
        // Asks for a folder; nothing when cancelled.
        std::function<std::optional<QString>(QWidget* parent)> chooseFolder;
        std::function<void(QWidget* parent)> showFolderInUse;
        std::function<void(QWidget* parent, const QString& libraryName)> showWatchedElsewhere;
        // Every wait multiplied by this (tests shorten them).
        double delayScale = 1.0;
        std::function<foundation::Date()> now;
        // How a folder compares names, for the overlap of folders.
        capture::FolderIntake::SameEntry sameEntry = capture::FolderIntake::sameEntryOnDisk;

        // Desktop panels and alerts around the library's intake (its
        // capture coordinator's addFileData, holdsFile and isAttaching).
        static Environment standard(decltype(importer) intake, decltype(known) holds,
                                    decltype(attaching) stillAttaching = {});
    };

    static constexpr qint64 sizeLimit = 104857600;
    static constexpr double settlingSeconds = 3.0;

    WatchedFolder(foundation::Defaults& defaults, QString keySuffix, Environment environment,
                  QObject* parent = nullptr);
    ~WatchedFolder() override;

    const std::optional<QString>& folder() const { return folder_; }
    Status status() const { return status_; }
    qint64 added() const { return added_; }
    const std::optional<foundation::Date>& lastAdded() const { return lastAdded_; }
    const std::optional<QUuid>& bookID() const { return bookID_; }
    void setBookID(std::optional<QUuid> book);
    const QSet<Kind>& ignoredKinds() const { return ignoredKinds_; }
    bool imports(Kind kind) const { return !ignoredKinds_.contains(kind); }
    void setImports(Kind kind, bool on);
    const QString& keySuffix() const { return keySuffix_; }
    bool isWatching() const { return timer_.isActive(); }
    bool isScanning() const { return running_; }

    void setOtherFolders(std::function<QStringList()> provider) { otherFolders_ = std::move(provider); }
    void setOtherLibrariesFolders(std::function<QList<std::pair<QString, QString>>()> provider)
    {
        otherLibrariesFolders_ = std::move(provider);
    }

    // Watches the stored folder, when there is one.
    void restore();
    // Asks for a folder and watches it when acceptable.
    void choose(QWidget* parent = nullptr);
    // As choose() after the panel: false (an alert shown) when `path`
    // overlaps a folder in use or another library's watched folder.
    bool useFolder(const QString& path, QWidget* parent = nullptr);
    // Forgets the folder; the book and kinds stay.
    void stopWatching();
    // Ends watching when the library closes; the folder stays stored.
    void close();
    // A scan now, unless one is under way or nothing is watched.
    void check();

    static std::optional<QString> bookmarkedFolder(const foundation::Defaults& defaults,
                                                   const QString& suffix);
    static void removeSettings(foundation::Defaults& defaults, const QString& suffix);

    static QString statusText(Status status, qint64 added, const std::optional<foundation::Date>& lastAdded,
                              const QLocale& locale);
    static QMessageBox* makeWatchedElsewhereAlert(QWidget* parent, const QString& libraryName);

Q_SIGNALS:
    void changed();
    // A scan ended (for tests).
    void scanned();

private:
    struct Scan;
    static std::shared_ptr<Scan> listed(const QString& folder, foundation::Date start);
    void startWatching(const QString& folder);
    void tearDown();
    void checkLater(double seconds);
    void setStatus(Status status);
    void step(const std::shared_ptr<Scan>& scan);
    void finish(const std::shared_ptr<Scan>& scan);
    // What a scan handed to the library, for its answer.
    struct Taken {
        QString sha256;
        std::pair<quint64, quint64> file;
        quint64 generation = 0;
    };
    // The library answered for one file of the scan.
    void imported(const std::shared_ptr<Scan>& scan, const QString& name, const Stamp& stamp,
                  const Taken& what, bool taken);
    void moveAside(const Scan& scan, const QString& name, QStringView subfolder, const Stamp& stamp,
                   std::optional<std::pair<quint64, quint64>> file = std::nullopt);
    bool isTakenIn(const Scan& scan, const QString& sha256) const;
    QString key(const char* name) const;

    foundation::Defaults& defaults_;
    QString keySuffix_;
    Environment environment_;
    std::function<QStringList()> otherFolders_;
    std::function<QList<std::pair<QString, QString>>()> otherLibrariesFolders_;
    std::optional<QString> folder_;
    Status status_ = Status::off;
    qint64 added_ = 0;
    std::optional<foundation::Date> lastAdded_;
    std::optional<QUuid> bookID_;
    QSet<Kind> ignoredKinds_;
    QHash<QString, Stamp> seen_;
    QHash<QString, Stamp> leftAlone_;
    // The contents handed to the library while it may still be attaching
    // them, by SHA-256.
    QSet<QString> handedIn_;
    QTimer timer_;
    std::unique_ptr<QFileSystemWatcher> events_;
    bool running_ = false;
    // Bumped by every tear-down, so checks and reads of an earlier watch
    // find themselves stale.
    quint64 generation_ = 0;
};

} // namespace qb::ui
