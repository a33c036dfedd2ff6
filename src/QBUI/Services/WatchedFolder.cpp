/*
 * Watches one folder and hands the files that appear in it to the library, then moves them into a
 * subfolder. A timer, folder notices and delayed calls all lead to check(), which lists the folder
 * in the background; step() then walks the names, reads one file at a time in the background and
 * is called again by each answer until finish() ends the scan. running_ allows one scan at a time,
 * and generation_ marks the answers and delayed checks of a watching that has ended. A scan's
 * state is shared by its callbacks, and its open folder descriptor lives as long as they do.
 */
#include "WatchedFolder.h"

#include "ReceiptFolderSync.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/ChosenFiles.h"

#include "QBCapture/Attachments/FileHashing.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::ui {

namespace {

namespace FolderIntake = capture::FolderIntake;

// Stamps are compared for equality, so both places that build one, listed() and moveAside(), must
// convert the time through here. 1700000000 s and 500000000 ns give 1700000000.5.
foundation::Date dateOf(const struct timespec& time)
{
    return foundation::Date::fromUnixSeconds(static_cast<double>(time.tv_sec) +
                                             static_cast<double>(time.tv_nsec) / 1e9);
}

// A file as read: its bytes and digest, and which file it was (device and
// inode), so that only that file is moved aside afterwards.
struct ReadFile {
    QByteArray bytes;
    QString sha256;
    std::pair<quint64, quint64> file;
};

// The regular file `name` beside the open folder, read whole when it still
// has the stamp the scan saw; links are not followed and a pipe is not
// waited on.
std::optional<ReadFile> readBeside(int folder, const QByteArray& name, const FolderIntake::Stamp& stamp)
{
    // Opened relative to the descriptor the scan listed, so the name is looked up in that same
    // folder even if its path has come to mean another one.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<ReadFile> result;
    struct stat info;
    // Asks the open descriptor and not the name, so the checks and the bytes read below concern
    // the same file. The size limit comes before the buffer, which bounds the memory one file can
    // take.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == stamp.size &&
        info.st_size <= WatchedFolder::sizeLimit) {
        // May start uninitialized, because the loop either fills every byte or marks the read as
        // failed and the buffer is dropped.
        QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        bool failed = false;
        // One read may return less than was asked for: 1000 bytes can come as 600 and then 400,
        // with done as the offset for the next. An empty file skips the loop and counts as read.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the file ended before the size seen above, so it was cut short meanwhile;
            // part of a file is never handed on.
            if (n <= 0) {
                failed = true;
                break;
            }
            done += n;
        }
        if (!failed)
            result = ReadFile{bytes,
                              capture::FileHashing::sha256Hex(bytes),
                              {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)}};
    }
    ::close(fd);
    return result;
}

} // namespace

// One pass over the folder, held by shared pointer from each callback and background read. The
// descriptor closes when the last of them lets go, so a read still running after the watching
// ended has a valid one.
struct WatchedFolder::Scan {
    QString folder;
    foundation::Date start;
    // Stays -1 when the folder could not be opened or listed; check() takes that as unreachable.
    int fd = -1;
    QStringList names;
    // The regular files among `names` as listed, with their stamps then.
    QHash<QString, Stamp> listed;
    // Index of the next name to look at, which lets step() go on where it stopped before a
    // background read.
    qsizetype next = 0;
    // Stamps of the listed files step() has come to so far. They become seen_ at the end, for the
    // next scan to compare with.
    QHash<QString, Stamp> stamps;
    // The contents this scan handed to the library, by SHA-256.
    QSet<QString> takenIn;

    ~Scan()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

WatchedFolder::Environment WatchedFolder::Environment::standard(decltype(importer) intake,
                                                                decltype(known) holds,
                                                                decltype(attaching) stillAttaching)
{
    Environment environment;
    environment.importer = std::move(intake);
    environment.known = std::move(holds);
    environment.attaching = std::move(stillAttaching);
    environment.chooseFolder = [](QWidget* parent) -> std::optional<QString> {
        QFileDialog dialog(
            parent,
            WatchedFolder::tr("Choose the folder your scanner saves to. Files in it become receipts."));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, WatchedFolder::tr("Choose"));
        startChooser(dialog, ChoiceKind::folders);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    environment.showFolderInUse = [](QWidget* parent) {
        // The maker returns a plain pointer; holding it here deletes the alert after it closes
        // instead of leaving it with the parent until that goes.
        std::unique_ptr<QMessageBox> alert(ReceiptFolderSync::makeFolderInUseAlert(parent));
        alert->exec();
    };
    environment.showWatchedElsewhere = [](QWidget* parent, const QString& name) {
        std::unique_ptr<QMessageBox> alert(makeWatchedElsewhereAlert(parent, name));
        alert->exec();
    };
    environment.now = [] { return foundation::Date::now(); };
    return environment;
}

QMessageBox* WatchedFolder::makeWatchedElsewhereAlert(QWidget* parent, const QString& libraryName)
{
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("watchedElsewhereAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setText(tr("Choose another folder"));
    alert->setInformativeText(tr("“%1” already watches this folder, or a folder around or inside it. Each "
                                 "folder adds its files to one "
                                 "library.")
                                  .arg(libraryName));
    alert->setStandardButtons(QMessageBox::Ok);
    return alert;
}

WatchedFolder::WatchedFolder(foundation::Defaults& defaults, QString keySuffix, Environment environment,
                             QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , keySuffix_(std::move(keySuffix))
    , environment_(std::move(environment))
{
    // check() calls this without testing it, so an environment that leaves it out gets the real
    // clock.
    if (!environment_.now)
        environment_.now = [] { return foundation::Date::now(); };
    if (const std::optional<QString> book = defaults_.text(key("watchedFolderBook")))
        bookID_ = foundation::uuid::fromString(*book);
    if (const std::optional<QVariantList> kinds = defaults_.list(key("watchedFolderIgnoredKinds"))) {
        // Stored names that match no known kind are passed over. As the list holds the ignored
        // kinds and not the wanted ones, a kind missing from it is imported.
        for (const QVariant& raw : *kinds)
            if (const std::optional<Kind> kind = foundation::fromRaw<Kind>(raw.toString()))
                ignoredKinds_.insert(*kind);
    }
    // The timer is only connected here. Nothing is watched until restore() or useFolder() starts
    // it.
    connect(&timer_, &QTimer::timeout, this, &WatchedFolder::check);
}

WatchedFolder::~WatchedFolder() = default;

// The suffix keeps the settings of several watchers apart in the same defaults. The static
// functions below build the same names without an object, so a new setting must be added to
// removeSettings() as well.
QString WatchedFolder::key(const char* name) const
{
    return QString::fromLatin1(name) + keySuffix_;
}

void WatchedFolder::setBookID(std::optional<QUuid> book)
{
    // Written before the comparison, so the stored value is set even when the book in memory is
    // already the same.
    if (book)
        defaults_.setValue(key("watchedFolderBook"), foundation::uuid::toString(*book));
    else
        defaults_.remove(key("watchedFolderBook"));
    if (book == bookID_)
        return;
    bookID_ = book;
    Q_EMIT changed();
}

void WatchedFolder::setImports(Kind kind, bool on)
{
    if (on)
        ignoredKinds_.remove(kind);
    else
        ignoredKinds_.insert(kind);
    QStringList names;
    for (Kind ignored : std::as_const(ignoredKinds_))
        names.append(foundation::rawValue(ignored));
    // The set has no fixed order; sorting stores the same choice as the same list each time.
    std::sort(names.begin(), names.end());
    defaults_.setValue(key("watchedFolderIgnoredKinds"), names);
    // Files of a kind now switched on may have been left alone, so the next scan must look at all
    // of them again. This also gives files that could not be moved another try.
    leftAlone_.clear();
    Q_EMIT changed();
}

std::optional<QString> WatchedFolder::bookmarkedFolder(const foundation::Defaults& defaults,
                                                       const QString& suffix)
{
    // An empty stored text counts as no folder.
    std::optional<QString> stored = defaults.text(QStringLiteral("watchedFolderBookmark") + suffix);
    if (stored && stored->isEmpty())
        return std::nullopt;
    return stored;
}

void WatchedFolder::removeSettings(foundation::Defaults& defaults, const QString& suffix)
{
    for (const char* name : {"watchedFolderBookmark", "watchedFolderBook", "watchedFolderIgnoredKinds"})
        defaults.remove(QString::fromLatin1(name) + suffix);
}

void WatchedFolder::restore()
{
    if (const std::optional<QString> stored = bookmarkedFolder(defaults_, keySuffix_)) {
        // Set before watching starts, because check() does nothing without a folder.
        folder_ = stored;
        startWatching(*stored);
        Q_EMIT changed();
    }
}

void WatchedFolder::choose(QWidget* parent)
{
    if (!environment_.chooseFolder)
        return;
    if (const std::optional<QString> chosen = environment_.chooseFolder(parent))
        useFolder(*chosen, parent);
}

// Makes every check before it changes anything: a folder that overlaps one in use, or a setting
// that could not be stored, returns false and leaves the present watching as it was.
bool WatchedFolder::useFolder(const QString& path, QWidget* parent)
{
    // Gives an absolute path without dots or a trailing slash, so "/scans/new/../in/" is stored as
    // "/scans/in". Links in the path are not resolved.
    const QString chosen = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& inUse : otherFolders_ ? otherFolders_() : QStringList()) {
        if (FolderIntake::foldersOverlap(inUse, chosen, environment_.sameEntry)) {
            if (environment_.showFolderInUse)
                environment_.showFolderInUse(parent);
            return false;
        }
    }
    for (const auto& [watched, name] :
         otherLibrariesFolders_ ? otherLibrariesFolders_() : QList<std::pair<QString, QString>>()) {
        if (FolderIntake::foldersOverlap(watched, chosen, environment_.sameEntry)) {
            if (environment_.showWatchedElsewhere)
                environment_.showWatchedElsewhere(parent, name);
            return false;
        }
    }
    if (!defaults_.setValue(key("watchedFolderBookmark"), chosen))
        return false;
    // The old watching ends before folder_ changes, so its late answers are already stale when the
    // new folder is scanned.
    tearDown();
    folder_ = chosen;
    startWatching(chosen);
    Q_EMIT changed();
    return true;
}

void WatchedFolder::stopWatching()
{
    tearDown();
    defaults_.remove(key("watchedFolderBookmark"));
    folder_.reset();
    // Set directly and not through setStatus(), so that changed() is sent once, when the folder is
    // gone too.
    status_ = Status::off;
    Q_EMIT changed();
}

// Unlike stopWatching(), this keeps the folder and its stored setting, so restore() can take the
// watching up again.
void WatchedFolder::close()
{
    tearDown();
    setStatus(Status::off);
}

void WatchedFolder::startWatching(const QString& folder)
{
    setStatus(Status::watching);
    // Must run before the first check(), which refuses to work while the timer is inactive. At
    // least 1 ms, since an interval of 0 would fire on every turn of the event loop; a scale of
    // 0.01 gives 100 ms.
    timer_.start(std::max(1, static_cast<int>(10'000 * environment_.delayScale)));
    events_ = std::make_unique<QFileSystemWatcher>();
    // If the folder can't be observed, the timer alone still finds new files.
    if (events_->addPath(folder)) {
        connect(events_.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
            // A scanner may still be writing when the folder's notice comes. The first look
            // records the file's stamp and the second can compare with it, without waiting for the
            // timer.
            checkLater(1.0);
            checkLater(5.0);
        });
    }
    check();
    checkLater(4.0);
}

void WatchedFolder::tearDown()
{
    timer_.stop();
    events_.reset();
    // Both are kept by bare file name, so entries from one folder would be taken for files of the
    // next. handedIn_ goes by content and may stay.
    seen_.clear();
    leftAlone_.clear();
    // A scan under way belongs to the watching that ends here: its answers
    // find themselves stale and do nothing, and the next watching scans at
    // once.
    ++generation_;
    running_ = false;
}

void WatchedFolder::checkLater(double seconds)
{
    // The generation is taken now and compared when the time is up, so a check asked for by an
    // earlier watching does not run in a later one.
    QTimer::singleShot(std::max(0, static_cast<int>(seconds * 1000 * environment_.delayScale)), this,
                       [this, generation = generation_] {
                           if (generation == generation_)
                               check();
                       });
}

void WatchedFolder::setStatus(Status status)
{
    if (status == status_)
        return;
    status_ = status;
    Q_EMIT changed();
}

// The folder's listing and its files' stamps, read off the GUI thread: a
// folder on a network drive or a sleeping disk can take seconds to answer.
std::shared_ptr<WatchedFolder::Scan> WatchedFolder::listed(const QString& folder, foundation::Date start)
{
    auto scan = std::make_shared<Scan>();
    scan->folder = folder;
    scan->start = start;
    scan->fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // closedir() also closes the descriptor it reads from. The duplicate is given up for that, and
    // the scan's own stays open for reading and moving files later.
    DIR* listing = scan->fd >= 0 ? ::fdopendir(::dup(scan->fd)) : nullptr;
    if (!listing) {
        if (scan->fd >= 0)
            ::close(scan->fd);
        // Keeps the destructor from closing the same descriptor a second time.
        scan->fd = -1;
        return scan;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u"..")
            scan->names.append(name);
    }
    ::closedir(listing);
    // The directory gives its names in no set order; sorted, the files are taken in by name.
    std::sort(scan->names.begin(), scan->names.end());
    for (const QString& name : std::as_const(scan->names)) {
        if (FolderIntake::shouldSkip(name))
            continue;
        struct stat info;
        // Links are looked at as links and so are left out, as are folders, including the
        // subfolders the files are moved to. A file that vanished since it was listed fails here
        // and is left out too.
        if (::fstatat(scan->fd, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            scan->listed.insert(name, Stamp{static_cast<qint64>(info.st_size), dateOf(info.st_mtim)});
    }
    return scan;
}

void WatchedFolder::check()
{
    // The timer tells whether watching is on: after close() the folder is still set, but no scan
    // may start. A check that comes during a scan is dropped, not queued.
    if (!folder_ || running_ || !timer_.isActive())
        return;
    running_ = true;
    BackgroundWork::runInBackground(
        this, QThread::LowPriority,
        [folder = *folder_, start = environment_.now()] { return listed(folder, start); },
        [this, generation = generation_](std::shared_ptr<Scan> scan) {
            // Watching ended or moved on while the folder was listed.
            if (generation != generation_)
                return;
            if (scan->fd < 0) {
                // The timer goes on, so the folder is tried again at the next turn and a drive
                // that comes back needs no action.
                setStatus(Status::unreachable);
                running_ = false;
                Q_EMIT scanned();
                return;
            }
            // Paused is left out on purpose: being able to list the folder does not mean the
            // library takes files again, so only finish() ends a pause.
            if (status_ == Status::unreachable || status_ == Status::off)
                setStatus(Status::watching);
            step(scan);
        });
}

// Goes through names until one needs reading, starts that and returns; the answer calls step()
// again. With "Imported", "a.pdf" and "b.pdf", the folder is passed over, a.pdf is read with next
// at 2, and its answer goes on to b.pdf and then to finish().
void WatchedFolder::step(const std::shared_ptr<Scan>& scan)
{
    // What the library has attached is known to it from now on.
    if (!environment_.attaching || !environment_.attaching())
        handedIn_.clear();
    while (scan->next < scan->names.size()) {
        const QString name = scan->names[scan->next++];
        if (FolderIntake::shouldSkip(name))
            continue;
        const auto found = scan->listed.constFind(name);
        if (found == scan->listed.cend())
            continue;
        const QByteArray encoded = QFile::encodeName(name);
        const Stamp stamp = *found;
        // Recorded before the file is judged, so that one still being written has a stamp to
        // compare with at the next scan.
        scan->stamps.insert(name, stamp);
        // A file left alone stays so only while its stamp is the same; once changed, it is looked
        // at as new.
        if (const auto left = leftAlone_.constFind(name); left != leftAlone_.cend() && *left == stamp)
            continue;
        const auto previous = seen_.constFind(name);
        if (!stamp.isSettled(previous == seen_.cend() ? std::nullopt : std::optional<Stamp>(*previous),
                             scan->start, settlingSeconds))
            continue;
        // Too large to be read at all, so it is moved on its stamp alone, without the device and
        // inode a read would give.
        if (stamp.size > sizeLimit) {
            moveAside(*scan, name, FolderIntake::notImportedLabel, stamp);
            continue;
        }
        BackgroundWork::runInBackground(
            this, QThread::LowPriority,
            [scan, encoded, stamp] { return readBeside(scan->fd, encoded, stamp); },
            [this, scan, name, stamp, generation = generation_](std::optional<ReadFile> read) {
                // Watching ended or moved to another folder while the file
                // was read: the answer is no one's to act on.
                if (generation != generation_)
                    return;
                if (read) {
                    const std::optional<Kind> kind = FolderIntake::classify(read->bytes, sizeLimit);
                    if (!kind) {
                        moveAside(*scan, name, FolderIntake::notImportedLabel, stamp, read->file);
                    } else if (ignoredKinds_.contains(*kind)) {
                        // The file stays in the folder, and noting its stamp saves reading it
                        // again at each scan.
                        leftAlone_.insert(name, stamp);
                    } else if (isTakenIn(*scan, read->sha256)) {
                        // The content is already in the library or on its way there, so the file
                        // is put with the imported ones and makes no second receipt.
                        moveAside(*scan, name, FolderIntake::importedLabel, stamp, read->file);
                    } else if (environment_.importer) {
                        // Moved into "Imported" only once its receipt is saved.
                        const QPointer<WatchedFolder> self(this);
                        const Taken what{read->sha256, read->file, generation};
                        environment_.importer(read->bytes, name, bookID_,
                                              [self, scan, name, stamp, what](bool taken) {
                                                  if (self)
                                                      self->imported(scan, name, stamp, what, taken);
                                              });
                        // The scan waits for the importer here; imported() calls step() again when
                        // it answers.
                        return;
                    } else {
                        // Without an importer the file counts as refused, which pauses the
                        // watching and leaves the file where it is.
                        imported(scan, name, stamp, Taken{read->sha256, read->file, generation}, false);
                        return;
                    }
                }
                // Reached by files dealt with above and by one that could not be read. The latter
                // stays in the folder, unmarked, for a later scan to try.
                step(scan);
            });
        return;
    }
    finish(scan);
}

void WatchedFolder::imported(const std::shared_ptr<Scan>& scan, const QString& name, const Stamp& stamp,
                             const Taken& what, bool taken)
{
    // Watching ended or moved on while the library took the file in: the
    // scan was let go with it, and what it listed is no one's to act on.
    if (what.generation != generation_) {
        // running_ is left as it is, because it may already belong to the scan of a newer
        // watching.
        Q_EMIT scanned();
        return;
    }
    // The folder changed while the library took the file in: this scan's
    // names are another folder's.
    if (!folder_ || *folder_ != scan->folder) {
        running_ = false;
        Q_EMIT scanned();
        return;
    }
    if (!taken) {
        // The library took nothing: the rest wait for a later scan.
        setStatus(Status::paused);
        // The refused file is not marked as left alone, so a later scan offers it again.
        seen_ = scan->stamps;
        running_ = false;
        Q_EMIT scanned();
        return;
    }
    // Two sets for two spans: takenIn lasts for this scan, while handedIn_ reaches into later
    // scans until step() finds nothing being attached. If a.pdf and b.pdf have the same bytes,
    // b.pdf is found here and only moved.
    scan->takenIn.insert(what.sha256);
    handedIn_.insert(what.sha256);
    moveAside(*scan, name, FolderIntake::importedLabel, stamp, what.file);
    ++added_;
    // The time the scan started, so files taken in by the same scan share it.
    lastAdded_ = scan->start;
    Q_EMIT changed();
    step(scan);
}

// Runs when the names are used up without a refusal, which is what ends a pause.
void WatchedFolder::finish(const std::shared_ptr<Scan>& scan)
{
    if (status_ == Status::paused)
        setStatus(Status::watching);
    seen_ = scan->stamps;
    // Forgets files that are gone or have changed, so the notes don't pile up and a new file under
    // an old name gets its own look.
    for (auto it = leftAlone_.begin(); it != leftAlone_.end();) {
        const auto now = scan->stamps.constFind(it.key());
        it = (now != scan->stamps.cend() && *now == *it) ? std::next(it) : leftAlone_.erase(it);
    }
    running_ = false;
    Q_EMIT scanned();
}

bool WatchedFolder::isTakenIn(const Scan& scan, const QString& sha256) const
{
    // The two sets are asked first, and the library only when neither has the digest. Without a
    // known function, the content counts as new.
    return scan.takenIn.contains(sha256) || handedIn_.contains(sha256) ||
           (environment_.known && environment_.known(sha256));
}

void WatchedFolder::moveAside(const Scan& scan, const QString& name, QStringView subfolder,
                              const Stamp& stamp, std::optional<std::pair<quint64, quint64>> file)
{
    // Only the file the scan looked at moves, from the folder it listed: one
    // that has changed or been replaced since stays for a later scan.
    struct stat info;
    if (::fstatat(scan.fd, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || Stamp{static_cast<qint64>(info.st_size), dateOf(info.st_mtim)} != stamp ||
        (file && *file != std::pair{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)}))
        return;
    const QString path = scan.folder + u'/' + name;
    const QString target = scan.folder + u'/' + subfolder.toString();
    // A file that can't be moved is noted, or an imported one would be read again at each scan.
    // The note lasts until its stamp changes, the chosen kinds change or the watching ends.
    if (!FolderIntake::moveIntoSubfolder(path, target).ok())
        leftAlone_.insert(name, stamp);
}

// Static and given all it shows, so it needs no watcher. The count and time appear only while
// watching and only after a first file; 3 files give "Watching. 3 added, the last at" and the
// time.
QString WatchedFolder::statusText(Status status, qint64 added,
                                  const std::optional<foundation::Date>& lastAdded, const QLocale& locale)
{
    switch (status) {
    case Status::off:
        return QString();
    case Status::watching:
        if (!lastAdded)
            return tr("Watching for new files.");
        return tr("Watching. %1 added, the last at %2.")
            .arg(locale.toString(added), ReceiptFolderSync::timeText(*lastAdded, locale));
    case Status::paused:
        return tr("Paused: new receipts can't be added. Files wait in the folder.");
    case Status::unreachable:
        return tr("The folder can't be reached. Connect its drive, or choose another folder.");
    }
    return QString();
}

} // namespace qb::ui
