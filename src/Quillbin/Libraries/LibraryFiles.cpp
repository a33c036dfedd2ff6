// Opening, creating, copying, renaming and trashing library files.
#include "LibraryRegistry.h"

#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Storage/FileOperations.h"

#include "Platform/Foundation/Uuid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

namespace qb::app {

namespace {

// The scene name showWindow and the opening functions hand to openWindow_ for a file library,
// together with its id. The main library goes by the scene "library" and no id.
const QString fileLibraryScene = QStringLiteral("file-library");

// The package's name without ".tallyworth".
QString stem(const QString& path)
{
    // cleanPath drops a trailing slash first. Without that, a package path such as "/a/Trips/"
    // would give an empty file name.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    const QString ending = u'.' + core::LibraryFile::packageExtension.toString();
    // Only the ending is cut, whatever its case; a name that lacks it comes back whole, further
    // dots included.
    return name.endsWith(ending, Qt::CaseInsensitive) ? name.chopped(ending.size()) : name;
}

// A name that can stand as one file name in a folder: a name with a slash
// or one of the dot names would put the package somewhere else.
bool usableAsFileName(const QString& name)
{
    // A name refused here can still be the library's name. renameLibrary gives "2024/25" to the
    // library but leaves its package where it is, since the slash would point into a folder
    // "2024".
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) && name != u"." &&
           name != u"..";
}

} // namespace

// --- Opening ---------------------------------------------------------------

void LibraryRegistry::openLibrary(const QString& path)
{
    // Until the window-opening action has been handed over there is nothing to show the library
    // in, so the path waits in pendingOpen_ unchecked.
    if (!openWindow_) {
        pendingOpen_.append(path);
        return;
    }
    openLibraryFile(path);
}

// Checks the package, settles which id and name it goes by, then lists it and asks for its window.
// A failure on the way alerts and returns before remember, so the known list is left as it was.
// openWindow_ is called without a test: openLibrary has made sure it is set.
void LibraryRegistry::openLibraryFile(const QString& path)
{
    const auto cannotOpen = [&](const QString& informative) {
        alert(tr("“%1” can’t be opened.").arg(stem(path)), informative);
    };
    auto checked = core::LibraryFile::checkLibrary(path);
    if (!checked) {
        cannotOpen(openFailureText(checked.error()));
        return;
    }
    core::LibraryFileInfo info = std::move(checked).value();
    const QString canonical = canonicalPath(path);

    // A package whose id is known under another path is the same library
    // moved, or reached through a link, unless the known package is still
    // there and is another file: then it is a copy and gets an id of its own.
    if (const std::optional<Known> known = knownEntry(info.libraryID); known && known->path != canonical) {
        // The known package is looked up where it is now. If it is the same file, or no library is
        // there any more, the id stays and remember below records the new path under it.
        const QString there = locationOfKnown(*known);
        if (!sameFile(there, path) && core::LibraryFile::isLibrary(there)) {
            info.libraryID = foundation::uuid::make();
            // A copy still bearing the original's name needs one that tells them apart. With
            // "Trips" known, a copy whose package is called "Trips 2" becomes "Trips 2"; one also
            // called "Trips", in another folder, becomes "Trips copy", and uniqueName numbers it
            // if that is in use too.
            if (info.name == known->name) {
                const QString fileName = stem(path);
                const QString name = fileName == known->name ? tr("%1 copy").arg(info.name) : fileName;
                info.name = uniqueName(name);
            }
            // The new id has to be in the package itself: kept only in the list, the next opening
            // would read the old id and take the package for a copy once more.
            if (auto written = info.write(path); !written) {
                cannotOpen(openFailureText(written.error()));
                return;
            }
        }
    }
    if (std::optional<QString> refused = checkLocation(path)) {
        cannotOpen(*refused);
        return;
    }
    // Listed before the window is asked for, because openWindow_ gets only the id and no path. The
    // recorded failure goes as well, so that an earlier failed opening doesn't stand against this
    // one.
    remember({info.libraryID, info.name, canonical, bookmarkFor(path)});
    clearFailure(info.libraryID);
    openWindow_(fileLibraryScene, info.libraryID);
}

// Shows the panel and runs `then` only with a non-empty path; a cancelled panel, or an environment
// without panels, does nothing. The answer may come after this function has returned, which is why
// callers capture a QPointer to the registry and test it.
void LibraryRegistry::askForPlace(const Panel& panel, std::function<void(const QString&)> then)
{
    if (!env_.showPanel)
        return;
    env_.showPanel(panel, [then = std::move(then)](const std::optional<QString>& path) {
        if (path && !path->isEmpty())
            then(*path);
    });
}

void LibraryRegistry::showOpenLibraryPanel()
{
    Panel panel;
    panel.kind = Panel::Kind::open;
    panel.title = tr("Open Library");
    if (auto folder = env_.librariesFolder())
        panel.startFolder = *folder;
    QPointer<LibraryRegistry> self(this);
    askForPlace(panel, [self](const QString& path) {
        if (self)
            self->openLibrary(path);
    });
}

void LibraryRegistry::showWindow(const LibraryRef& ref)
{
    if (!openWindow_)
        return;
    if (ref.isMain())
        openWindow_(QStringLiteral("library"), std::nullopt);
    else
        openWindow_(fileLibraryScene, ref.id);
}

// Brings the application forward, then returns the model of the library named by `text`, or null
// if the text is neither the main identifier nor an id, or the library gives no model. The window
// is asked for after the model is there, so a library that fails to open gets none.
ui::LibraryModel* LibraryRegistry::showLibrary(const QString& text)
{
    if (env_.activate)
        env_.activate();
    if (text == LibraryIdentifier::main) {
        showWindow(LibraryRef::main());
        return mainModel ? mainModel() : nullptr;
    }
    const std::optional<QUuid> id = LibraryIdentifier::uuid(text);
    if (!id)
        return nullptr;
    ui::LibraryModel* model = openLibraryWindow(text);
    if (!model)
        return nullptr;
    showWindow(LibraryRef::file(*id));
    return model;
}

std::optional<LibraryRef> LibraryRegistry::frontmostLibrary() const
{
    // The toolkit knows no stacking order: the library windows are taken
    // in the order they were last activated, after the active window.
    QList<quintptr> order;
    // When the environment supplies an order it is used alone, in place of the toolkit's active
    // window and the activation list.
    if (env_.windowsFrontToBack) {
        order = env_.windowsFrontToBack();
    } else {
        if (QWidget* active = QApplication::activeWindow())
            order.append(reinterpret_cast<quintptr>(active));
        order.append(activationOrder_);
    }
    for (quintptr window : std::as_const(order)) {
        // Windows that show no library, such as a dialog in front, are passed over, so the library
        // behind them counts as frontmost. The active window may come up twice in the list; the
        // second lookup only repeats the first.
        const auto found = windowLibraries_.constFind(window);
        if (found != windowLibraries_.constEnd())
            return *found;
    }
    return std::nullopt;
}

// Null when the main library is in front, when no library window is known, and when the front
// library has no open session.
ui::CaptureCoordinator* LibraryRegistry::frontmostFileSession() const
{
    const std::optional<LibraryRef> front = frontmostLibrary();
    if (!front || front->isMain())
        return nullptr;
    LibrarySession* open = session(front->id);
    return open ? &open->capture() : nullptr;
}

QString LibraryRegistry::uniqueName(const QString& name) const
{
    // Names are compared in lower case and the main library's name counts as used. With "Trips"
    // and "trips 2" taken, "Trips" gives "Trips 3". The numbering ends because the known list is
    // finite.
    QSet<QString> used{mainName_.toLower()};
    for (const Known& entry : known_)
        used.insert(entry.name.toLower());
    if (!used.contains(name.toLower()))
        return name;
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 %2").arg(name).arg(number);
        if (!used.contains(candidate.toLower()))
            return candidate;
    }
}

// --- Creating ----------------------------------------------------------------

void LibraryRegistry::showNewLibraryPanel()
{
    Panel panel;
    panel.kind = Panel::Kind::save;
    panel.title = tr("New Library");
    panel.message = tr("New libraries are kept on this computer.");
    panel.prompt = tr("Create");
    panel.proposedName = tr("New Library");
    if (auto folder = env_.librariesFolder())
        panel.startFolder = *folder;
    QPointer<LibraryRegistry> self(this);
    askForPlace(panel, [self](const QString& path) {
        if (!self)
            return;
        // Asked before anything is created, so a refused place is left untouched. newLibrary makes
        // no such check itself.
        if (std::optional<QString> refused = self->checkLocation(path)) {
            self->alert(tr("The library can’t be kept there."), *refused);
            return;
        }
        self->newLibrary(path);
    });
}

// The library takes its name from the package the user chose. Without a window-opening action it
// is created and listed but not shown.
void LibraryRegistry::newLibrary(const QString& path)
{
    auto created = core::LibraryFile::createLibrary(path, stem(path), env_.appVersion, mainRegion(),
                                                    env_.locale(), true, mainCurrency());
    if (!created) {
        alert(tr("The library couldn’t be created."), storageErrorText(created.error()));
        return;
    }
    remember({created->libraryID, created->name, canonicalPath(path), bookmarkFor(path)});
    if (openWindow_)
        openWindow_(fileLibraryScene, created->libraryID);
}

// Creates a library without a panel, in the libraries folder, and opens its session at once
// instead of a window. Null means an alert has been shown.
LibrarySession* LibraryRegistry::createLibrary(const QString& name)
{
    const auto fail = [&](const QString& informative) -> LibrarySession* {
        alert(tr("The library couldn’t be created."), informative);
        return nullptr;
    };
    const auto folder = env_.librariesFolder();
    if (!folder)
        return fail(storageErrorText(folder.error()));
    const QString path = core::LibraryFile::uniqueLibraryURL(*folder, name);
    auto created = core::LibraryFile::createLibrary(path, name, env_.appVersion, mainRegion(), env_.locale(),
                                                    false, mainCurrency());
    if (!created)
        return fail(storageErrorText(created.error()));
    // Listed first, since openSession is given only the id. If the session then fails to open, the
    // new package and its entry are not taken back here.
    remember({created->libraryID, created->name, canonicalPath(path), std::nullopt});
    openSession(created->libraryID);
    if (const std::optional<QString> failed = failure(created->libraryID))
        return fail(*failed);
    return session(created->libraryID);
}

// --- Copying -----------------------------------------------------------------

void LibraryRegistry::saveCopyOfLibrary(const LibraryRef& ref,
                                        const std::optional<core::LibraryFile::CopyContents>& contents)
{
    const QString name = libraryName(ref.fileID());
    Panel panel;
    panel.kind = Panel::Kind::save;
    panel.prompt = tr("Save");
    // `contents` decides the wording here and the extent in writeCopy: absent, the whole library
    // is copied under "… copy"; present, only the named parts go into what is offered as a new
    // library.
    if (contents) {
        panel.title = tr("New Library from the Setup of “%1”").arg(name);
        panel.proposedName = tr("New Library");
    } else {
        panel.title = tr("Save a Copy of “%1”").arg(name);
        panel.proposedName = tr("%1 copy").arg(name);
    }
    if (auto folder = env_.librariesFolder())
        panel.startFolder = *folder;
    QPointer<LibraryRegistry> self(this);
    askForPlace(panel, [self, ref, contents](const QString& path) {
        if (!self)
            return;
        if (std::optional<QString> refused = self->checkLocation(path)) {
            self->alert(tr("The library can’t be kept there."), *refused);
            return;
        }
        self->writeCopy(ref, path, contents);
    });
}

void LibraryRegistry::writeCopy(const LibraryRef& ref, const QString& destination,
                                const std::optional<core::LibraryFile::CopyContents>& contents)
{
    std::optional<QString> source;
    ui::LibraryModel* model = nullptr;
    if (ref.isMain()) {
        if (mainLocation_)
            source = mainLocation_->folder;
        model = mainModel ? mainModel() : nullptr;
    } else {
        source = libraryURL(ref.id);
        if (LibrarySession* open = session(ref.id))
            model = &open->model();
    }
    if (!source)
        return;
    // The copy is read from the store on disk, so what the open model still holds is saved first,
    // on this thread, before the work is queued.
    if (model)
        (void)model->saveNow();
    // The store is copied through SQLite's online backup, which any thread
    // may run while the library stays open and written here.
    QPointer<LibraryRegistry> self(this);
    // The work gets its own copies of the path, contents and version and doesn't touch the
    // registry, which belongs to the GUI thread and may be gone before the copy ends.
    ui::BackgroundWork::pool().start([self, source = *source, destination,
                                      what = contents.value_or(core::LibraryFile::CopyContents::everything()),
                                      version = env_.appVersion] {
        auto copied = core::LibraryFile::saveCopy(source, destination, stem(destination), what, version);
        // Queued to the application object, not the registry, so the result arrives on the GUI
        // thread; `self` is tested there, where the registry can't vanish between test and use.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, destination, copied = std::move(copied)] {
                if (!self)
                    return;
                if (!copied) {
                    self->alert(tr("The copy couldn’t be made."), storageErrorText(copied.error()));
                } else {
                    self->remember({copied->libraryID, copied->name, canonicalPath(destination),
                                    self->bookmarkFor(destination)});
                    if (self->openWindow_)
                        self->openWindow_(fileLibraryScene, copied->libraryID);
                }
                // Follows a failed copy as well as a finished one.
                Q_EMIT self->copyFinished();
            },
            Qt::QueuedConnection);
    });
}

// --- Renaming ----------------------------------------------------------------

bool LibraryRegistry::liesInLibrariesFolder(const QString& path) const
{
    const auto folder = env_.librariesFolder();
    if (!folder)
        return false;
    // Only a direct child counts: for "Libraries/Old/Trips" the holder is "Libraries/Old", which
    // doesn't match. The folder is compared in both spellings because known paths are stored
    // through canonicalPath and may differ from the folder as configured.
    const QString holder = QFileInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).path();
    return holder == QDir::cleanPath(QFileInfo(*folder).absoluteFilePath()) ||
           holder == canonicalPath(*folder);
}

// The name is written to the package first; if that fails, the session and the list keep the old
// one. A blank name or an unknown id changes nothing.
void LibraryRegistry::renameLibrary(const LibraryRef& ref, const QString& newName)
{
    const QString name = newName.trimmed();
    if (name.isEmpty())
        return;
    if (ref.isMain()) {
        setMainName(name);
        return;
    }
    std::optional<Known> entry = knownEntry(ref.id);
    if (!entry)
        return;
    const QString path = locationOfKnown(*entry);
    auto info = core::LibraryFileInfo::read(path);
    if (!info) {
        alert(tr("The library couldn’t be renamed."), openFailureText(info.error()));
        return;
    }
    info->name = name;
    if (auto written = info->write(path); !written) {
        alert(tr("The library couldn’t be renamed."), storageErrorText(written.error()));
        return;
    }
    entry->name = name;
    LibrarySession* open = session(ref.id);
    // An open session works on files under the present path, so its package stays put and only the
    // name changes. Packages outside the libraries folder are never moved either.
    if (!open && liesInLibrariesFolder(path) && usableAsFileName(name)) {
        // If the package already bears the new name, the target exists and nothing is moved.
        const QString target =
            QFileInfo(path).path() + u'/' + name + u'.' + core::LibraryFile::packageExtension.toString();
        // Never over anything that is there; a failure keeps the old place.
        if (!core::FileOperations::somethingExists(target) &&
            !core::FileOperations::renameWithoutReplacing(path, target))
            entry->path = canonicalPath(target);
    }
    if (open)
        open->setName(name);
    // Last, so that the entry carries the new name and, after a move, the new path.
    remember(*entry);
}

// --- Trashing ----------------------------------------------------------------

void LibraryRegistry::moveLibraryToTrash(const QUuid& id)
{
    // With no package to be found there is nothing to trash: the entry just leaves the list, and
    // libraryTrashed is not emitted.
    const std::optional<QString> path = libraryURL(id);
    if (!path) {
        removeFromList(id);
        return;
    }
    // The store's connections close with the session, before the package moves.
    bool wasOpen = false;
    // The shared pointer keeps the session alive while listeners of sessionClosing let go of it
    // and until close has returned.
    if (std::shared_ptr<LibrarySession> closing = takeSession(id)) {
        wasOpen = true;
        Q_EMIT sessionClosing(id);
        closing->close();
    }
    QString error;
    if (!env_.moveToTrash(*path, &error)) {
        alert(tr("The library couldn’t be moved to the Trash."),
              tr("Use Show in Files and move it to the Trash there. (%1)").arg(error));
        // The session is gone though the library stays listed, so the record of open libraries is
        // brought up to date on this path too.
        recordOpenLibraries();
        // Closed it stays: its window goes too, as with any closed library.
        if (wasOpen)
            Q_EMIT libraryClosed(id);
        return;
    }
    forget(id);
    recordOpenLibraries();
    Q_EMIT libraryTrashed(id);
}

// No id means the main library. An open session's name comes before the list's; an unknown id
// gives an empty string.
QString LibraryRegistry::libraryName(const std::optional<QUuid>& id) const
{
    if (!id)
        return mainName_;
    if (LibrarySession* open = session(*id))
        return open->name();
    if (const std::optional<Known> entry = knownEntry(*id))
        return entry->name;
    return {};
}

} // namespace qb::app
