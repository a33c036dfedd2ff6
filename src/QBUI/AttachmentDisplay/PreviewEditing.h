#pragma once

#include "EditingSessions.h"

#include "QBUI/Capture/ProviderLoader.h"

#include "Platform/Foundation/Date.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QMessageBox;
class QTimer;
class QWidget;

namespace qb::foundation {
class Defaults;
}

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::core {
class ReceiptAttachment;
}

namespace qb::ui {

struct AttachmentOpeners;
class SaveStatus;

// Editing an attachment's file in another program: the person's editor
// opens a copy in the editing folder ("Tallyworth Markup" in Downloads),
// saved changes to that copy are taken back into the attachment, the bytes
// from before the first change are kept once ("Originals" beside the
// library's store, one file per attachment named by its UUID text) and can
// be put back by a revert.
//
// The copies being edited (sessions) live in the settings, so they outlast
// a quit; a session ends when its copy is gone, its attachment is gone, its
// copy has not changed for 48 hours (the copy goes to the Trash) or the
// attachment is reverted. A session whose library is not registered waits.
//
// Making a copy reads the stored bytes and writes the copy off the GUI
// thread. Taking a change back reads the copy (at most maximumBytes), the
// stored bytes, the copy's kind, hash, page count and thumbnail off the GUI
// thread, and writes the kept original there too; the attachment is
// changed and saved on the GUI thread afterwards, with undo registration
// off. Its `sha256` follows the new bytes; the receipt's `contentHash`, the
// digest of the file as it came in that duplicate detection compares, stays
// as it was.
//
// Lives on the GUI thread. Containers are held weakly: a library that closes
// without unregistering reads as unregistered.
class PreviewEditing : public QObject {
    Q_OBJECT

public:
    using Session = EditingSession;

    // What the service uses of the world, so that tests open no program and
    // wait for no clock.
    struct Environment {
        // The settings holding the sessions; the standard ones when none.
        foundation::Defaults* defaults = nullptr;
        // The folder that holds the editing folder; empty for the person's
        // Downloads folder (a private folder in the temporary folder when
        // there is none).
        QString baseFolder;
        // Opens the copy at this absolute path in the person's editor;
        // answers whether it was handed over. Started without a shell.
        std::function<bool(const QString& path)> open;
        std::function<foundation::Date()> now;
        // Tells the folder of copies that these attachments' bytes changed;
        // only the main library's attachments are told.
        std::function<void(const QList<QUuid>& attachmentIDs)> markEdited;
        // Forgets the inspector's picture of an attachment; by default its
        // entry in AttachmentPictures::imageCache().
        std::function<void(const QUuid& attachmentID)> forgetPicture;
        // The alert sound of a copy that cannot be made.
        std::function<void()> beep;
        // Tells the person why no copy can be made when the folder for
        // copies cannot be used; the sound when none.
        std::function<void(const QString& title, const QString& text)> alert;
        // The shared save status when none.
        SaveStatus* saveStatus = nullptr;
        // How often copies are checked while sessions exist.
        std::chrono::milliseconds checkInterval{2000};
        // The wait after the file system tells of a change in the editing
        // folder, so that a save in several steps is read once it is done.
        std::chrono::milliseconds settleDelay{1000};
        // Copies larger than this are not taken back (the intake limit).
        qint64 maximumBytes = ProviderLoader::maximumFileBytes;
    };

    static constexpr QStringView mainKey = u"main";
    // A copy unchanged for longer than this is put in the Trash.
    static constexpr double expirySeconds = 172800;
    // A copy counts as changed when modified more than this after its stamp.
    static constexpr double changeMargin = 0.5;

    // The one instance of the application, with the standard environment
    // (the desktop's default application for the file's kind).
    static PreviewEditing& shared();
    // The standard opener: the desktop's program for the file's kind,
    // through xdg-open; when none can open it, an alert over the active
    // window says why.
    static std::function<bool(const QString& path)> systemOpener();

    explicit PreviewEditing(Environment environment, QObject* parent = nullptr);
    ~PreviewEditing() override;

    // The main library's container ("main"); none removes it and does
    // nothing else. Registers as registerContainer does.
    // Who is told of the main library's attachments whose bytes changed.
    void setMarkEdited(std::function<void(const QList<QUuid>& attachmentIDs)> markEdited)
    {
        env_.markEdited = std::move(markEdited);
    }
    void setMainContainer(const std::shared_ptr<objectstore::ModelContainer>& container);
    // Records a library file's container under its UUID text, moves an
    // older editing folder into place, checks for changes, starts watching
    // when sessions exist and deletes kept originals of attachments that no
    // longer exist.
    void registerContainer(const std::shared_ptr<objectstore::ModelContainer>& container, const QString& key);
    // Checks once more, then forgets the library; its sessions stay.
    void unregisterContainer(const QString& key);

    // Opens the attachment's editing copy in the person's editor and starts
    // watching. The copy is made off the GUI thread, so this returns at
    // once; `done` is told on the GUI thread whether the editor was started,
    // after the alert sound when no copy can be made or the editor cannot
    // be started.
    void openInPreview(const QUuid& attachmentID, std::function<void(bool opened)> done = {});
    // The path of the attachment's editing copy, told to `done` on the GUI
    // thread: the session's copy when it is still there (with whatever was
    // saved into it), else a new one whose bytes are read and written off
    // the GUI thread. None for an unknown attachment, one without bytes, or
    // a folder or file that cannot be written. Asking again for an
    // attachment whose copy is being written waits for that copy.
    void editingCopy(const QUuid& attachmentID, std::function<void(std::optional<QString> path)> done);

    // Takes saved copies back. Ends at once when nothing changed; otherwise
    // the copies are read off the GUI thread and checkFinished() is emitted
    // once the changes are saved. A call while a check runs makes one more
    // check after it.
    void checkForChanges();

    // Whether the attachment's own library keeps an original of it.
    bool hasOriginal(const QUuid& attachmentID) const;
    // Asks, window-modal over `parent` (the active window when none), and
    // reverts on "Revert". Answers the open question.
    QMessageBox* confirmRevert(const QUuid& attachmentID, QWidget* parent = nullptr);
    // Puts the kept original back: the attachment is found first and only
    // its own library's original is used. The original is read off the GUI
    // thread; `done` is told on the GUI thread whether the bytes are back
    // and saved (the original is then deleted). Waits for a running check.
    void revert(const QUuid& attachmentID, std::function<void(bool reverted)> done = {});

    // Rises after every check that took a change in and every revert.
    qint64 revision() const { return revision_; }
    // The setting "opensFilesInPreview".
    bool opensFilesInPreview() const;

    // The folder of the editing copies (it may not exist yet); empty while
    // no folder for copies can be used.
    QString editingFolder() const;
    // Why the folder for copies cannot be used, as the alert says it; empty
    // while it can.
    QString folderRefusal() const { return refusal_; }
    // The path of the kept original of an attachment of this container.
    static std::optional<QString> originalPath(const objectstore::ModelContainer& container,
                                               const QUuid& attachmentID);
    bool isWatching() const { return timer_ != nullptr; }
    bool isRegistered(const QString& key) const;

    // The inspector's ways of opening in the editor and reverting, through
    // this service; the attachment window's opener is left as it is.
    void fillOpeners(AttachmentOpeners& openers);

Q_SIGNALS:
    void revisionChanged();
    // A check ended, with every change it found taken in and saved.
    void checkFinished();

private:
    struct Found;
    struct Intake;
    struct IntakeResult;
    struct Prepared;

    struct CopyJob;
    struct WrittenCopy;
    void finishCopy(const QUuid& id, const QString& libraryKey, const std::optional<WrittenCopy>& written);

    void startWatching();
    void stopWatching();
    void watchCopies();
    std::shared_ptr<objectstore::ModelContainer> container(const QString& key) const;
    std::optional<Found> findAttachment(const QUuid& id) const;
    // Removes the session and puts its copy, when it is a plain name in
    // the editing folder, in the Trash.
    void endSession(EditingSessions::Table& table, const QString& key) const;
    void applyIntakes(const QList<IntakeResult>& results);
    // Watches what is left (or stops), tells of the check and runs what
    // waited for it.
    void finishCheck(bool noSessionLeft);
    void finishRevert(const QUuid& id, std::optional<Prepared> original, const QString& originalFile,
                      const std::function<void(bool)>& done);
    void pruneOriginals(const QString& key);
    void raiseRevision();
    // Runs the work deferred while a check was under way.
    void becomeIdle();
    foundation::Date now() const;
    // Finds the folder for copies when none was given and none was found
    // yet; answers whether there is one.
    bool resolveBaseFolder();

    Environment env_;
    QString refusal_;
    foundation::Defaults* defaults_;
    QMap<QString, std::weak_ptr<objectstore::ModelContainer>> libraries_;
    qint64 revision_ = 0;
    QTimer* timer_ = nullptr;
    QTimer* settle_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QMetaObject::Connection activeObserver_;
    bool busy_ = false;
    bool checkAgain_ = false;
    QList<std::function<void()>> deferred_;
    // Those waiting for a copy being written, by attachment.
    QHash<QUuid, QList<std::function<void(std::optional<QString>)>>> copying_;
};

} // namespace qb::ui
