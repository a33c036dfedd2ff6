#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace qb::desktop {

// What FileManager needs from the desktop, so the choice between the file
// manager's own "show these items" and opening the folder can be tested
// without either.
class FileManagerBackend {
public:
    virtual ~FileManagerBackend() = default;

    // Asks the file manager to show `uris` selected. Calls `done` once, on
    // the calling thread, now or later: true when the file manager took the
    // request, false when there is none to ask or it refused. `done` may be
    // called before showItems returns.
    virtual void showItems(const QStringList& uris, const QString& startupId,
                           std::function<void(bool accepted)> done) = 0;
    // Opens `folder` in whatever the desktop opens folders with. Calls
    // `failed` at most once, on the calling thread, now or later, when
    // nothing could open it.
    virtual void openFolder(const QUrl& folder, std::function<void()> failed) = 0;

    // The real desktop: D-Bus org.freedesktop.FileManager1.ShowItems on the
    // session bus, FileViewer (xdg-open) for folders. Lives until exit;
    // needs the GUI thread.
    static FileManagerBackend& system();
};

// Shows files in the person's file manager. No shell ever sees a path.
class FileManager {
public:
    // At most this many folders are opened when the file manager cannot be
    // asked to show the items themselves.
    static constexpr int maxFallbackFolders = 5;

    // Shows the files at the absolute `paths` selected in the file manager;
    // when that cannot be done, opens their folders instead (distinct ones,
    // in the order of `paths`, at most maxFallbackFolders). Relative and
    // empty paths are left out. Returns at once: the file manager answers
    // later, so `backend` must outlive its answer (system() always does).
    // `failed` is called at most once, later or before returning, when the
    // file manager refused and a folder could not be opened either. GUI
    // thread.
    static void reveal(const QStringList& paths, const QString& startupId = {},
                       std::function<void()> failed = {});
    static void reveal(const QStringList& paths, const QString& startupId, FileManagerBackend& backend,
                       std::function<void()> failed = {});

    // The file: URIs for `paths`, percent-encoded ("/a b#1" becomes
    // "file:///a%20b%231").
    static QStringList itemUris(const QStringList& paths);
    // The folders holding `paths`, distinct, in order, at most
    // maxFallbackFolders.
    static QList<QUrl> containingFolders(const QStringList& paths);
};

} // namespace qb::desktop
