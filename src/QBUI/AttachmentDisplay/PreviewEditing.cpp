/*
 * Hands out copies of attachments for editing in another program, takes saved changes back into
 * the library, and puts the original bytes back on request. editingCopy() writes a copy and
 * records a session with its file time; checkForChanges() compares that stamp with the file, has
 * changed copies read in the background, and applyIntakes() stores them. The sessions live in the
 * defaults and are loaded anew at each step, because copies can finish between the steps. busy_
 * lets one background check or revert run at a time; becomeIdle() then starts what was asked for
 * meanwhile. Libraries must be registered before their attachments are found.
 */
#include "PreviewEditing.h"

#include "EditingFiles.h"

#include "QBUI/AttachmentDisplay/AttachmentOpeners.h"
#include "QBUI/AttachmentDisplay/AttachmentPictures.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/OpenFailureAlert.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCapture/Attachments/FileHashing.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Storage/FileOperations.h"
#include "QBCore/Storage/LibraryLocation.h"

#include "Platform/Desktop/FileViewer.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <mutex>
#include <new>

namespace qb::ui {

namespace {

using core::ReceiptAttachment;
namespace files = foundation::files;
namespace fileops = core::FileOperations;

constexpr QFileDevice::Permissions ownerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Undo registration of a context off for a scope: changes taken back from
// the editor and reverts are no steps of the person's.
class UndoPause : public foundation::UndoRegistrationPause {
public:
    explicit UndoPause(objectstore::ModelContext& context)
        : UndoRegistrationPause(context.undoManager())
    {}
};

// Three answers matter to the callers: a failed fetch, an empty list and a list of one.
// checkForChanges() leaves a session alone after a failed fetch but ends it when the list is
// empty.
objectstore::StoreResult<QList<std::shared_ptr<ReceiptAttachment>>>
fetchAttachment(objectstore::ModelContext& context, const QUuid& id)
{
    auto descriptor = objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(id));
    descriptor.fetchLimit = 1;
    return context.fetch<ReceiptAttachment>(descriptor);
}

// The folder of the kept originals beside the container's store; none for
// a store in memory.
std::optional<QString> originalsFolder(const objectstore::ModelContainer& container)
{
    if (container.path().isEmpty())
        return std::nullopt;
    return core::LibraryLocation{QFileInfo(container.path()).path()}.originalsFolder();
}

} // namespace

// What an attachment's bytes are, read off the GUI thread.
struct PreviewEditing::Prepared {
    QByteArray bytes;
    capture::FileKind kind = capture::FileKind::unknown;
    QString sha256;
    qint64 pageCount = 1;
    std::optional<QByteArray> thumbnail;

    // Decides the kind from the bytes themselves, not from a file name, and derives the page
    // count, thumbnail and digest from them. It can take a while for a large file, so it is called
    // from background jobs.
    static Prepared of(QByteArray bytes)
    {
        Prepared prepared;
        prepared.kind = capture::detect(bytes);
        const capture::FileParser::Summary summary =
            capture::Thumbnailer::summary(bytes, prepared.kind, capture::Thumbnailer::maximumPixelSize);
        prepared.pageCount = summary.pageCount;
        prepared.thumbnail = summary.thumbnailJPEG;
        prepared.sha256 = capture::FileHashing::sha256Hex(bytes);
        // Moved last, since the steps above still read the bytes.
        prepared.bytes = std::move(bytes);
        return prepared;
    }

    // The attachment's bytes and what follows from them; its name, turn,
    // crop and receipt stay. The SHA-256 names the bytes it now holds, while
    // the receipt's `contentHash` keeps the digest of the file as it came
    // in, which is what duplicate detection compares.
    void storeInto(ReceiptAttachment& attachment) const
    {
        // The blob is not checked here: both callers make sure that the attachment has one.
        attachment.blob()->setData(bytes);
        attachment.setContentType(capture::contentType(kind));
        attachment.setPageCount(pageCount);
        attachment.setThumbnail(thumbnail);
        attachment.setSha256(sha256);
    }
};

// An attachment together with the library it was found in and that library's key. Holding the
// container keeps the library open while the attachment is in use.
struct PreviewEditing::Found {
    QString key;
    std::shared_ptr<objectstore::ModelContainer> container;
    std::shared_ptr<ReceiptAttachment> attachment;
};

// A copy saved since its stamp, as the GUI thread saw it.
struct PreviewEditing::Intake {
    QString sessionKey;
    QUuid id;
    QString libraryKey;
    QString file;
    QString copyPath;
    foundation::Date modified;
    bool hasBlob = false;
    // Where the stored bytes, an external file of up to the intake limit,
    // are read off the GUI thread in a context of their own.
    std::shared_ptr<objectstore::ModelContainer> container;
    // Empty for a store in memory, which has no folder for originals; a change is then not taken.
    std::optional<QString> originalPath;
};

// The answer to one Intake. It repeats the session key, the ids and the file name, so that
// applyIntakes() can look everything up again instead of relying on what was true before the read.
struct PreviewEditing::IntakeResult {
    enum class Outcome {
        notTaken,  // tried again at the next check
        unchanged, // the same bytes as stored: taken, nothing to change
        changed,   // `prepared` goes into the attachment
    };
    QString sessionKey;
    QUuid id;
    QString libraryKey;
    QString file;
    foundation::Date modified;
    Outcome outcome = Outcome::notTaken;
    std::optional<Prepared> prepared;

    // Runs off the GUI thread: reads the copy, keeps the original when this
    // is the first change, and prepares the new bytes.
    static IntakeResult read(const Intake& intake, qint64 maximumBytes)
    {
        IntakeResult result;
        result.sessionKey = intake.sessionKey;
        result.id = intake.id;
        result.libraryKey = intake.libraryKey;
        result.file = intake.file;
        result.modified = intake.modified;
        std::optional<QByteArray> bytes = files::readAtMost(intake.copyPath, maximumBytes);
        // A copy that cannot be read, is of no known kind (one half written, for example) or has
        // no blob to go into stays notTaken. Its stamp does not move, so the next check looks at
        // it again.
        if (!bytes || capture::detect(*bytes) == capture::FileKind::unknown || !intake.hasBlob)
            return result;
        const std::optional<QByteArray> stored =
            AttachmentPictures::storedBytes(*intake.container, intake.id);
        // A save without a change, or one that only touched the file's time, moves the stamp on
        // but leaves the attachment as it is.
        if (stored && *bytes == *stored) {
            result.outcome = Outcome::unchanged;
            return result;
        }
        if (!intake.originalPath)
            return result;
        // Written just once, while nothing is at that path. With A stored, a first save of B keeps
        // A here; when C is saved later the stored bytes are B, but the file exists and A stays
        // the original. If A cannot be kept, the change is not taken either, so the original is
        // not lost to it.
        if (files::kindAt(*intake.originalPath) == files::Kind::none) {
            if (!stored || !fileops::makeFolders(QFileInfo(*intake.originalPath).path()) ||
                !fileops::writeAtomically(*intake.originalPath, *stored, ownerReadWrite))
                return result;
        }
        result.prepared = Prepared::of(std::move(*bytes));
        result.outcome = Outcome::changed;
        return result;
    }
};

PreviewEditing& PreviewEditing::shared()
{
    // Made on first use and kept until exit, past the last window.
    static PreviewEditing* const instance = [] {
        // What is left unset here, such as the clock and the save status, is filled in by the
        // constructor.
        Environment environment;
        environment.open = systemOpener();
        environment.beep = [] { QApplication::beep(); };
        environment.alert = [](const QString& title, const QString& text) {
            OpenFailureAlert::show(nullptr, title, text);
        };
        return new PreviewEditing(std::move(environment));
    }();
    return *instance;
}

std::function<bool(const QString& path)> PreviewEditing::systemOpener()
{
    return [](const QString& path) {
        // Captured by value for the failure handler, which names the file in its alert.
        const QString name = QFileInfo(path).fileName();
        return desktop::FileViewer::open(QUrl::fromLocalFile(path),
                                         [name](desktop::FileViewer::Failure failure) {
                                             OpenFailureAlert::show(nullptr, OpenFailureAlert::title(),
                                                                    OpenFailureAlert::text(failure, name));
                                         });
    };
}

PreviewEditing::PreviewEditing(Environment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment))
    , defaults_(env_.defaults ? env_.defaults : &foundation::Defaults::standard())
{
    // The clock, forgetPicture and saveStatus get defaults because they are used without a check.
    // The open, beep, alert and markEdited members may stay empty and are tested where they are
    // called.
    if (!env_.now)
        env_.now = [] { return foundation::Date::now(); };
    if (!env_.forgetPicture)
        env_.forgetPicture = [](const QUuid& id) { AttachmentPictures::imageCache().remove(id); };
    if (!env_.saveStatus)
        env_.saveStatus = &SaveStatus::shared();
    (void)resolveBaseFolder();
}

// Finds the folder for the copies, once. While there is none, another call tries again, so after
// the person has put the folder right the next editingCopy() works without a restart. On failure
// refusal_ keeps the text that openInPreview() shows.
bool PreviewEditing::resolveBaseFolder()
{
    if (!env_.baseFolder.isEmpty())
        return true;
    const auto base = EditingFiles::defaultBaseFolder();
    if (!base.ok()) {
        // The reason names the folder, but only in English: the person is
        // told in their language, with the folder named in full.
        qWarning("%s", qUtf8Printable(base.error().reason));
        refusal_ = tr("Copies to edit in another program are kept in a folder only you can reach, and "
                      "“%1” cannot be used: another user owns it or may reach it. Remove it, or make a "
                      "Downloads folder in your home folder, then try again.")
                       .arg(EditingFiles::privateTemporaryFolder());
        return false;
    }
    env_.baseFolder = *base;
    refusal_.clear();
    return true;
}

PreviewEditing::~PreviewEditing()
{
    stopWatching();
}

foundation::Date PreviewEditing::now() const
{
    return env_.now();
}

// Empty while no base folder is known; callers test for that before they build a path, since a
// path made from an empty folder would be relative to the working directory.
QString PreviewEditing::editingFolder() const
{
    if (env_.baseFolder.isEmpty())
        return {};
    return QDir(env_.baseFolder).filePath(EditingFiles::folderName.toString());
}

bool PreviewEditing::opensFilesInPreview() const
{
    return core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, *defaults_);
}

// True just while the container itself is alive, not merely because its key was once registered.
bool PreviewEditing::isRegistered(const QString& key) const
{
    return container(key) != nullptr;
}

std::shared_ptr<objectstore::ModelContainer> PreviewEditing::container(const QString& key) const
{
    // The table holds weak pointers, so registering a library does not keep it open. An unknown
    // key and a library that is gone both give null.
    return libraries_.value(key).lock();
}

std::optional<QString> PreviewEditing::originalPath(const objectstore::ModelContainer& container,
                                                    const QUuid& attachmentID)
{
    const std::optional<QString> folder = originalsFolder(container);
    if (!folder)
        return std::nullopt;
    // The file's name is the attachment's id and nothing else; pruneOriginals() reads the id back
    // from it.
    return QDir(*folder).filePath(foundation::uuid::toString(attachmentID));
}

// --- Libraries ---------------------------------------------------------------

void PreviewEditing::setMainContainer(const std::shared_ptr<objectstore::ModelContainer>& container)
{
    // Sessions of the main library stay in the table; checks pass over them until a container is
    // registered again.
    if (!container) {
        libraries_.remove(mainKey.toString());
        return;
    }
    registerContainer(container, mainKey.toString());
}

void PreviewEditing::registerContainer(const std::shared_ptr<objectstore::ModelContainer>& container,
                                       const QString& key)
{
    if (!container || key.isEmpty())
        return;
    libraries_.insert(key, container);
    // Comes before the check, because checkForChanges() ends the session of a copy that it does
    // not find in the editing folder.
    if (!env_.baseFolder.isEmpty())
        EditingFiles::moveLegacyFolder(env_.baseFolder);
    checkForChanges();
    // The check updates a watcher that exists but does not make one, so watching is started here.
    // It does nothing when no session is left.
    startWatching();
    pruneOriginals(key);
}

void PreviewEditing::unregisterContainer(const QString& key)
{
    // Changes this check finds for the library are read off the GUI thread;
    // once it is forgotten they wait, with their session, for it to be
    // registered again.
    checkForChanges();
    libraries_.remove(key);
}

// Looks in the main library first, then in the others. A library that is gone, or whose fetch
// fails, is passed over, so an empty answer can also mean that a store could not be read.
std::optional<PreviewEditing::Found> PreviewEditing::findAttachment(const QUuid& id) const
{
    QStringList keys = libraries_.keys();
    if (keys.removeOne(mainKey.toString()))
        keys.prepend(mainKey.toString());
    for (const QString& key : std::as_const(keys)) {
        std::shared_ptr<objectstore::ModelContainer> library = container(key);
        if (!library)
            continue;
        const auto fetched = fetchAttachment(library->mainContext(), id);
        if (!fetched || fetched->isEmpty())
            continue;
        return Found{key, std::move(library), fetched->first()};
    }
    return std::nullopt;
}

// Removes the kept originals whose attachment is no longer in this library. It needs the library's
// main context, so the library has to be registered first.
void PreviewEditing::pruneOriginals(const QString& key)
{
    const std::shared_ptr<objectstore::ModelContainer> library = container(key);
    if (!library)
        return;
    const std::optional<QString> originals = originalsFolder(*library);
    if (!originals)
        return;
    const QDir folder(*originals);
    if (!folder.exists())
        return;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // A file whose name is no id was not put here by originalPath() and is left alone.
        const std::optional<QUuid> id = foundation::uuid::fromString(name);
        if (!id)
            continue;
        auto descriptor =
            objectstore::FetchDescriptor::of<ReceiptAttachment>(ReceiptAttachment::idPredicate(*id));
        // A failed count must not pass for zero, or originals still needed for a revert would be
        // deleted. The whole pass ends instead and is made again at the next registration.
        const auto count = library->mainContext().fetchCount(descriptor);
        if (!count)
            return;
        if (*count == 0)
            (void)QFile::remove(folder.filePath(name));
    }
}

// --- Copies ------------------------------------------------------------------

// What a copy is made from, gathered on the GUI thread.
struct PreviewEditing::CopyJob {
    QString folder;
    std::optional<QString> merchantName;
    std::optional<foundation::Date> purchaseDate;
    std::shared_ptr<objectstore::ModelContainer> container;
    QUuid id;
    // Bytes not saved yet live only in the main context: they come from
    // there (in memory already) instead of from the store.
    std::optional<QByteArray> unsavedBytes;
};

// A copy that is on disk. Without a modification time, finishCopy() stamps the session with the
// present time.
struct PreviewEditing::WrittenCopy {
    QString name;
    QString path;
    std::optional<foundation::Date> modified;

    // Runs off the GUI thread: a file of up to the intake limit is read and
    // written here, never where the windows are drawn.
    static std::optional<WrittenCopy> write(const CopyJob& job)
    {
        std::optional<QByteArray> bytes = job.unsavedBytes;
        if (!bytes)
            bytes = AttachmentPictures::storedBytes(*job.container, job.id);
        // An attachment with empty bytes gets no copy, just like one whose bytes are missing.
        if (!bytes || bytes->isEmpty())
            return std::nullopt;
        // One copy at a time takes its name, so that two copies made at once
        // never get the same one.
        static std::mutex naming;
        // Held until the function returns, so it covers both choosing the name and writing the
        // file under it.
        const std::lock_guard lock(naming);
        if (!fileops::makeFolders(job.folder))
            return std::nullopt;
        const QString name = EditingFiles::uniqueName(
            job.folder, EditingFiles::copyName(job.merchantName, job.purchaseDate, capture::detect(*bytes)));
        const QString path = QDir(job.folder).filePath(name);
        if (!fileops::writeAtomically(path, *bytes, ownerReadWrite))
            return std::nullopt;
        // The time is read after the write and becomes the session's stamp, so the program's own
        // writing does not look like an edit.
        return WrittenCopy{name, path, EditingFiles::modificationTime(path)};
    }
};

// Finds or makes the copy and gives its path to `done`, or nothing on failure. An existing copy is
// answered at once, before this returns; a copy already being made gets one more waiter; otherwise
// a background job writes one and finishCopy() answers.
void PreviewEditing::editingCopy(const QUuid& attachmentID,
                                 std::function<void(std::optional<QString> path)> done)
{
    // Refers to `done` itself, so it may be used just until `done` is moved into the waiting list
    // below.
    const auto answer = [&done](std::optional<QString> path) {
        if (done)
            done(std::move(path));
    };
    // Runs before the table is loaded: it may end a session that has expired or lost its file, and
    // such a session must not be reused.
    checkForChanges();
    const std::optional<Found> found = findAttachment(attachmentID);
    const std::shared_ptr<core::AttachmentBlob> blob = found ? found->attachment->blob() : nullptr;
    if (!blob || !resolveBaseFolder()) {
        answer(std::nullopt);
        return;
    }

    const QString key = foundation::uuid::toString(attachmentID);
    const QDir folder(editingFolder());
    const EditingSessions::Table table = EditingSessions::load(*defaults_);
    if (const auto session = table.constFind(key);
        session != table.constEnd() && EditingSessions::isPlainFileName(session->file)) {
        const QString path = folder.filePath(session->file);
        // A session whose copy is missing or is not a regular file falls through, and finishCopy()
        // replaces it with one for the new copy.
        if (files::kindAt(path) == files::Kind::regular) {
            answer(path);
            return;
        }
    }
    // The job under way answers this caller too. Without this, two quick requests would write two
    // copies, and the session could name only one of them.
    if (const auto waiting = copying_.find(attachmentID); waiting != copying_.end()) {
        waiting->append(std::move(done));
        return;
    }
    CopyJob job;
    job.folder = folder.path();
    if (const std::shared_ptr<core::Receipt> receipt = found->attachment->receipt()) {
        job.merchantName = receipt->merchantName();
        job.purchaseDate = receipt->purchaseDate();
    }
    job.container = found->container;
    job.id = attachmentID;
    // Missing data becomes an empty array, not an empty optional: write() then makes no copy,
    // where an empty optional would send it to the store for the older saved bytes.
    if (found->attachment->hasChanges() || blob->hasChanges())
        job.unsavedBytes = blob->data().value_or(QByteArray());
    // Entered before the job starts, so that the next request for the same attachment joins it.
    copying_[attachmentID].append(std::move(done));
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority,
        [job = std::move(job)]() -> std::optional<WrittenCopy> {
            // Memory running out for a large file is a copy not made: those
            // waiting for it are told.
            try {
                return WrittenCopy::write(job);
            } catch (const std::bad_alloc&) {
                return std::nullopt;
            }
        },
        [this, attachmentID, libraryKey = found->key](std::optional<WrittenCopy> written) {
            finishCopy(attachmentID, libraryKey, written);
        });
}

void PreviewEditing::finishCopy(const QUuid& id, const QString& libraryKey,
                                const std::optional<WrittenCopy>& written)
{
    // Taken out before anyone is told, so that a callback asking for the same attachment again
    // does not join a list that has already been answered.
    const QList<std::function<void(std::optional<QString>)>> waiting = copying_.take(id);
    std::optional<QString> path;
    if (written) {
        const foundation::Date stamp = written->modified.value_or(now());
        Session session{written->name, stamp.timeIntervalSinceReferenceDate(), std::nullopt};
        // The library's key is recorded just for the others; checkForChanges() reads a session
        // without one as the main library's.
        if (libraryKey != mainKey)
            session.library = libraryKey;
        // Loaded now and not before the write, since other sessions may have changed while the job
        // ran.
        EditingSessions::Table table = EditingSessions::load(*defaults_);
        table.insert(foundation::uuid::toString(id), session);
        EditingSessions::store(*defaults_, table);
        // Adds the new copy to a running watcher. When nothing is being watched yet this does
        // nothing, and openInPreview() starts the watching afterwards.
        watchCopies();
        path = written->path;
    }
    // The waiting callers are told of a failure as well, with no path.
    for (const auto& done : waiting) {
        if (done)
            done(path);
    }
}

// Makes or finds the copy, opens it and tells `done` whether that worked. The work happens in the
// callback, which may run before this returns or after a background write.
void PreviewEditing::openInPreview(const QUuid& attachmentID, std::function<void(bool opened)> done)
{
    editingCopy(attachmentID, [this, done = std::move(done)](std::optional<QString> copy) {
        const bool opened = copy && env_.open && env_.open(*copy);
        // The alert is for the case where no copy was made and a reason is known; otherwise a
        // failure just beeps.
        if (!opened && !copy && !refusal_.isEmpty() && env_.alert)
            env_.alert(tr("The copy could not be made"), refusal_);
        else if (!opened && env_.beep)
            env_.beep();
        // Comes after the copy, because startWatching() does nothing while the table has no
        // session.
        startWatching();
        if (done)
            done(opened);
    });
}

// Takes the session out of the caller's table and moves its copy to the trash. The caller has to
// store the table afterwards, or the session is still there at the next load.
void PreviewEditing::endSession(EditingSessions::Table& table, const QString& key) const
{
    const Session session = table.take(key);
    // A name that is no plain file name could lead out of the folder: the
    // session ends and whatever it names is left alone.
    if (!EditingSessions::isPlainFileName(session.file) || editingFolder().isEmpty())
        return;
    const QString path = QDir(editingFolder()).filePath(session.file);
    // The result is not looked at: the session is over even when the file cannot be moved.
    if (files::kindAt(path) != files::Kind::none)
        (void)QFile::moveToTrash(path);
}

// --- Checking ----------------------------------------------------------------

void PreviewEditing::checkForChanges()
{
    // However many calls come while a job runs, becomeIdle() makes one more check for them.
    if (busy_) {
        checkAgain_ = true;
        return;
    }
    // Without a folder for copies there is nothing to look at; the sessions
    // wait for it.
    if (editingFolder().isEmpty())
        return;
    // The loop walks `before` while sessions are taken out of `table`, which must not happen to
    // the table being walked. The pair also shows at the end whether there is something to store.
    const EditingSessions::Table before = EditingSessions::load(*defaults_);
    EditingSessions::Table table = before;
    const QDir folder(editingFolder());
    const double present = now().timeIntervalSinceReferenceDate();
    QList<Intake> intakes;
    for (auto entry = before.constBegin(); entry != before.constEnd(); ++entry) {
        const QString& key = entry.key();
        const Session& session = entry.value();
        const QString libraryKey = session.library.value_or(mainKey.toString());
        const std::shared_ptr<objectstore::ModelContainer> library = container(libraryKey);
        // The library is not open now. Its sessions and copies wait untouched, even past their
        // expiry.
        if (!library)
            continue;
        const std::optional<QUuid> id = foundation::uuid::fromString(key);
        if (!id || !EditingSessions::isPlainFileName(session.file)) {
            endSession(table, key);
            continue;
        }
        const auto fetched = fetchAttachment(library->mainContext(), *id);
        // A store that cannot be read says nothing about the attachment, so the session stays.
        if (!fetched)
            continue;
        const QString copyPath = folder.filePath(session.file);
        const std::optional<foundation::Date> modified = EditingFiles::modificationTime(copyPath);
        // Either the attachment was deleted or the copy is gone; there is nothing left to take
        // back.
        if (fetched->isEmpty() || !modified) {
            endSession(table, key);
            continue;
        }
        const double changed = modified->timeIntervalSinceReferenceDate();
        // The file's time must be later than the stamp by more than changeMargin. Were the margin
        // 1 and the stamp 1000, a time of 1000.5 would be no change and 1002 would be one; a time
        // before the stamp is no change either.
        if (changed > session.stamp + changeMargin) {
            const std::shared_ptr<ReceiptAttachment>& attachment = fetched->first();
            Intake intake;
            intake.sessionKey = key;
            intake.id = *id;
            intake.libraryKey = libraryKey;
            intake.file = session.file;
            intake.copyPath = copyPath;
            intake.modified = *modified;
            // Asked here because the attachment belongs to the main context; the background job
            // gets the plain answer instead of the object.
            intake.hasBlob = attachment->blob() != nullptr;
            intake.container = library;
            intake.originalPath = originalPath(*library, *id);
            intakes.append(std::move(intake));
        } else if (present > changed + expirySeconds) {
            // The expiry counts from the file's last change, not from when the copy was made. A
            // copy with a change still to be taken goes the other way above and does not expire in
            // this check.
            endSession(table, key);
        }
    }
    // Stored before the job starts, because applyIntakes() loads the table again and would
    // otherwise bring back the sessions ended here.
    if (table != before)
        EditingSessions::store(*defaults_, table);
    // With nothing to read, the check finishes within this call and busy_ is not set.
    if (intakes.isEmpty()) {
        finishCheck(table.isEmpty());
        return;
    }
    busy_ = true;
    // The intakes hold their containers, so a library stays open until its copies have been read,
    // even if it is unregistered meanwhile.
    BackgroundWork::runInBackground(
        this, 0,
        [intakes = std::move(intakes), limit = env_.maximumBytes] {
            QList<IntakeResult> results;
            for (const Intake& intake : intakes)
                results.append(IntakeResult::read(intake, limit));
            return results;
        },
        [this](QList<IntakeResult> results) { applyIntakes(results); });
}

void PreviewEditing::applyIntakes(const QList<IntakeResult>& results)
{
    // The table is read again: copies may have been made meanwhile.
    EditingSessions::Table table = EditingSessions::load(*defaults_);
    bool tableChanged = false;
    QList<std::shared_ptr<objectstore::ModelContainer>> saving;
    for (const IntakeResult& result : results) {
        // The stamp stays as it was, so the next check finds the same change and tries again.
        if (result.outcome == IntakeResult::Outcome::notTaken)
            continue;
        // The session may have ended or been replaced by one for another copy during the read;
        // bytes from the old copy then do not belong to it.
        const auto session = table.find(result.sessionKey);
        if (session == table.end() || session->file != result.file)
            continue;
        const std::shared_ptr<objectstore::ModelContainer> library = container(result.libraryKey);
        if (!library)
            continue;
        objectstore::ModelContext& context = library->mainContext();
        // Lasts to the end of this turn of the loop and so covers the changes made to the
        // attachment below.
        const UndoPause pause(context);
        const auto fetched = fetchAttachment(context, result.id);
        if (!fetched || fetched->isEmpty())
            continue;
        const std::shared_ptr<ReceiptAttachment>& attachment = fetched->first();
        if (result.outcome == IntakeResult::Outcome::changed) {
            // Asked again, since the blob may have gone since the check; storeInto() needs one.
            if (!attachment->blob())
                continue;
            result.prepared->storeInto(*attachment);
        }
        // The time seen before the read, not the present one. If the editor saves again during the
        // read, the file's time is later than this stamp and the next check takes that save too.
        session->stamp = result.modified.timeIntervalSinceReferenceDate();
        tableChanged = true;
        env_.forgetPicture(result.id);
        if (result.libraryKey == mainKey && env_.markEdited)
            env_.markEdited({result.id});
        // A library is listed once, so several changed attachments in it are saved together.
        if (!saving.contains(library))
            saving.append(library);
    }
    if (tableChanged)
        EditingSessions::store(*defaults_, table);
    for (const auto& library : std::as_const(saving))
        (void)env_.saveStatus->save(library->mainContext());
    // Raised once for the whole batch, after the saves.
    if (!saving.isEmpty())
        raiseRevision();
    // Cleared before finishCheck(), which ends in becomeIdle(); that returns at once while busy_
    // is set.
    busy_ = false;
    finishCheck(table.isEmpty());
}

// Common end of a check, with or without a background job. The signal goes out before
// becomeIdle(), which may start the next check, so the signals keep the order of the checks.
void PreviewEditing::finishCheck(bool noSessionLeft)
{
    if (noSessionLeft)
        stopWatching();
    else
        watchCopies();
    Q_EMIT checkFinished();
    becomeIdle();
}

// Starts the work that had to wait for busy_: first one check, if any was asked for, then the
// queued reverts. It has to be called wherever busy_ is cleared, or that work would stay waiting.
void PreviewEditing::becomeIdle()
{
    if (busy_)
        return;
    if (checkAgain_) {
        // Cleared before the call, because the check can finish at once and come back here.
        checkAgain_ = false;
        checkForChanges();
    }
    // A revert that starts its job sets busy_ and stops the loop. Of two queued reverts, the
    // second thus waits until finishRevert() calls this again. Taking an entry out before running
    // it keeps it from running twice.
    while (!busy_ && !deferred_.isEmpty())
        deferred_.takeFirst()();
}

void PreviewEditing::raiseRevision()
{
    ++revision_;
    Q_EMIT revisionChanged();
}

// --- Watching ----------------------------------------------------------------

void PreviewEditing::startWatching()
{
    // timer_ doubles as the sign that watching is on, so repeated calls are harmless.
    if (timer_ || EditingSessions::load(*defaults_).isEmpty())
        return;
    timer_ = new QTimer(this);
    timer_->setInterval(env_.checkInterval);
    connect(timer_, &QTimer::timeout, this, &PreviewEditing::checkForChanges);
    timer_->start();
    if (qGuiApp) {
        activeObserver_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                  [this](Qt::ApplicationState state) {
                                      if (state == Qt::ApplicationActive)
                                          checkForChanges();
                                  });
    }
    // An editor's save often comes in several steps; the check waits until
    // the folder has been quiet for a moment.
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(env_.settleDelay);
    connect(settle_, &QTimer::timeout, this, &PreviewEditing::checkForChanges);
    watcher_ = new QFileSystemWatcher(this);
    // Starting a running timer sets it back to the full delay. With a delay of 500 ms, events at 0
    // and 300 ms lead to one check at 800 ms. The guarded pointer covers the time when the timer
    // is deleted but the watcher still signals.
    const auto settle = [timer = QPointer<QTimer>(settle_)] {
        if (timer)
            timer->start();
    };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, settle);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, settle);
    watchCopies();
}

void PreviewEditing::stopWatching()
{
    // Later, not now: this may run inside one of their own signals.
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        // The null lets a later startWatching() begin again while the old timer still waits to be
        // deleted.
        timer_ = nullptr;
    }
    if (settle_) {
        settle_->stop();
        settle_->deleteLater();
        settle_ = nullptr;
    }
    if (watcher_) {
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
    disconnect(activeObserver_);
}

// Brings the watcher's paths in line with the sessions' copies. It does nothing while watching is
// off, so it may be called after any change to the table.
void PreviewEditing::watchCopies()
{
    if (!watcher_ || editingFolder().isEmpty())
        return;
    const QDir folder(editingFolder());
    QStringList wantedFiles;
    const EditingSessions::Table table = EditingSessions::load(*defaults_);
    for (const Session& session : table) {
        const QString path = folder.filePath(session.file);
        if (EditingSessions::isPlainFileName(session.file) && files::kindAt(path) == files::Kind::regular)
            wantedFiles.append(path);
    }
    // Both lists are sorted, so that the same files in another order do not count as a difference.
    wantedFiles.sort();
    QStringList watchedFiles = watcher_->files();
    watchedFiles.sort();
    // QFileSystemWatcher drops a file that is removed or renamed, as happens when an editor
    // replaces it on saving. The lists then differ, and the copy is added again.
    if (watchedFiles != wantedFiles) {
        if (!watchedFiles.isEmpty())
            watcher_->removePaths(watchedFiles);
        if (!wantedFiles.isEmpty())
            watcher_->addPaths(wantedFiles);
    }
    // The folder may not exist before the first copy is written, so this is tried at each call
    // until it is watched. Watching it also notices files that are replaced rather than written
    // to.
    if (watcher_->directories().isEmpty() && folder.exists())
        watcher_->addPath(folder.path());
}

// --- Originals ---------------------------------------------------------------

bool PreviewEditing::hasOriginal(const QUuid& attachmentID) const
{
    // As the revert finds it: in the attachment's own library only.
    const std::optional<Found> found = findAttachment(attachmentID);
    // Without the attachment there is no library whose folder could be looked in.
    if (!found)
        return false;
    const std::optional<QString> path = originalPath(*found->container, attachmentID);
    return path && files::kindAt(*path) == files::Kind::regular;
}

// Shows the question and returns at once; the revert starts from the button's signal. The box
// deletes itself when closed, so the returned pointer must not be kept beyond that.
QMessageBox* PreviewEditing::confirmRevert(const QUuid& attachmentID, QWidget* parent)
{
    auto* box = new QMessageBox(parent ? parent : QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("Revert to the original file?"));
    box->setInformativeText(
        tr("The changes saved in another program are removed, and the file is as it was when it "
           "came into Tallyworth."));
    QPushButton* revertButton = box->addButton(tr("Revert"), QMessageBox::AcceptRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(revertButton);
    // The box belongs to a window and can outlast this object, so the handler checks before it
    // calls.
    const QPointer<PreviewEditing> self(this);
    connect(box, &QMessageBox::buttonClicked, this,
            [self, attachmentID, revertButton](QAbstractButton* button) {
                if (self && button == revertButton)
                    self->revert(attachmentID);
            });
    box->open();
    return box;
}

// Puts the kept original back into the attachment. The file is read and prepared in the
// background, and finishRevert() stores it. `done` hears false when there is no attachment, blob
// or original.
void PreviewEditing::revert(const QUuid& attachmentID, std::function<void(bool)> done)
{
    if (busy_) {
        // The whole call is repeated later, lookups included, because the check under way may
        // change the attachment or write its first original.
        deferred_.append([this, attachmentID, done] { revert(attachmentID, done); });
        return;
    }
    const auto answer = [&done](bool reverted) {
        if (done)
            done(reverted);
    };
    // The attachment first: only its own library's original may go into it.
    const std::optional<Found> found = findAttachment(attachmentID);
    if (!found || !found->attachment->blob()) {
        answer(false);
        return;
    }
    const std::optional<QString> path = originalPath(*found->container, attachmentID);
    if (!path || files::kindAt(*path) != files::Kind::regular) {
        answer(false);
        return;
    }
    // From here until finishRevert(), checks are put off, so no edit is taken in between reading
    // the original and storing it.
    busy_ = true;
    BackgroundWork::runInBackground(
        this, 0,
        [path = *path, limit = env_.maximumBytes] {
            std::optional<Prepared> original;
            if (std::optional<QByteArray> bytes = files::readAtMost(path, limit))
                original = Prepared::of(std::move(*bytes));
            return original;
        },
        [this, attachmentID, path = *path, done](std::optional<Prepared> original) {
            finishRevert(attachmentID, std::move(original), path, done);
        });
}

void PreviewEditing::finishRevert(const QUuid& id, std::optional<Prepared> original,
                                  const QString& originalFile, const std::function<void(bool)>& done)
{
    // The lambda gathers the ways to fail into one result, so that clearing busy_, telling `done`
    // and becomeIdle() happen whatever the outcome.
    const bool reverted = [&] {
        if (!original)
            return false;
        const std::optional<Found> found = findAttachment(id);
        // Looked up again, as the attachment or its library may have changed during the read. The
        // path must still be the same, or the bytes would come from another library's original.
        if (!found || !found->attachment->blob() || originalPath(*found->container, id) != originalFile)
            return false;
        objectstore::ModelContext& context = found->container->mainContext();
        const UndoPause pause(context);
        const QString key = foundation::uuid::toString(id);
        EditingSessions::Table table = EditingSessions::load(*defaults_);
        // Ends the editing session too: otherwise a later save of the edited copy would be taken
        // in over the original. The next request to edit writes a new copy from the reverted
        // bytes.
        if (table.contains(key)) {
            endSession(table, key);
            EditingSessions::store(*defaults_, table);
        }
        original->storeInto(*found->attachment);
        env_.forgetPicture(id);
        if (found->key == mainKey && env_.markEdited)
            env_.markEdited({id});
        // The original's file is removed just after a save that worked. After a failed one it
        // stays, and the revert can be tried again.
        if (!env_.saveStatus->save(context).ok())
            return false;
        (void)QFile::remove(originalFile);
        raiseRevision();
        if (table.isEmpty())
            stopWatching();
        return true;
    }();
    // Cleared before `done` is told, so that a callback may start another revert directly instead
    // of having it queued.
    busy_ = false;
    if (done)
        done(reverted);
    becomeIdle();
}

// Connects the openers to this object through guarded pointers, since they may be kept longer than
// it lives; they then do nothing, and keepsOriginal answers false. Reverting goes through
// confirmRevert(), so the person is asked first.
void PreviewEditing::fillOpeners(AttachmentOpeners& openers)
{
    const QPointer<PreviewEditing> self(this);
    openers.openInPreview = [self](const QUuid& id) {
        if (self)
            self->openInPreview(id);
    };
    openers.keepsOriginal = [self](const QUuid& id) { return self && self->hasOriginal(id); };
    openers.revertToOriginal = [self](const QUuid& id) {
        if (self)
            self->confirmRevert(id);
    };
}

} // namespace qb::ui
