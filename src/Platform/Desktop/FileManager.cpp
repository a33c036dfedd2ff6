/*
 * Shows files selected in the desktop's file manager, falling back to opening their folders. A
 * reveal request turns its paths into file URIs and a short list of folders, then hands the URIs
 * to a backend. The system backend sends them over the session bus and reports the outcome through
 * a callback, which may run before the call returns or later from the event loop. Only a negative
 * outcome leads to the folders being opened.
 */
#include "Platform/Desktop/FileManager.h"

#include "Platform/Desktop/FileViewer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcFileManager, "qb.desktop.filemanager")

namespace qb::desktop {

namespace {

QStringList usablePaths(const QStringList& paths)
{
    QStringList usable;
    for (const QString& path : paths) {
        // Cleaning also drops a trailing slash: "/a/b/" becomes "/a/b", so its containing folder
        // comes out as "/a" and not as "/a/b" itself.
        if (QDir::isAbsolutePath(path))
            usable.append(QDir::cleanPath(path));
    }
    return usable;
}

class SystemBackend final : public FileManagerBackend {
public:
    void showItems(const QStringList& uris, const QString& startupId, std::function<void(bool)> done) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus the answer comes before this method returns, so the caller's
        // fallback runs inside its own call.
        if (!bus.isConnected()) {
            done(false);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << startupId;
        // Asynchronous: starting a file manager through the bus can take a
        // while, and the GUI thread does not wait for it.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
        // The watcher has no parent and deletes itself once the call has finished. An error reply
        // and ten seconds without a reply both end up here as errors, so `done` hears false in
        // either case.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                             const bool failed = finished->isError();
                             if (failed)
                                 qCInfo(lcFileManager) << "ShowItems failed:" << finished->error().name();
                             finished->deleteLater();
                             done(!failed);
                         });
    }

    void openFolder(const QUrl& folder, std::function<void()> failed) override
    {
        (void)FileViewer::open(folder, [failed = std::move(failed)](FileViewer::Failure) { failed(); });
    }
};

} // namespace

FileManagerBackend& FileManagerBackend::system()
{
    // Created on first use and never deleted, so an answer that arrives late still finds the
    // backend its callback refers to.
    static SystemBackend* backend = new SystemBackend;
    return *backend;
}

QStringList FileManager::itemUris(const QStringList& paths)
{
    QStringList uris;
    for (const QString& path : usablePaths(paths))
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return uris;
}

QList<QUrl> FileManager::containingFolders(const QStringList& paths)
{
    QList<QUrl> folders;
    for (const QString& path : usablePaths(paths)) {
        // The folder is taken from the path's text, so the file need not exist. "/a/x", "/a/y" and
        // "/b/z" give "/a" and "/b".
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).path());
        if (!folders.contains(folder))
            folders.append(folder);
        if (folders.size() == maxFallbackFolders)
            break;
    }
    return folders;
}

void FileManager::reveal(const QStringList& paths, const QString& startupId, std::function<void()> failed)
{
    reveal(paths, startupId, FileManagerBackend::system(), std::move(failed));
}

void FileManager::reveal(const QStringList& paths, const QString& startupId, FileManagerBackend& backend,
                         std::function<void()> failed)
{
    const QStringList uris = itemUris(paths);
    // With no usable path nothing is asked of the backend, and `failed` is not called.
    if (uris.isEmpty())
        return;
    const QList<QUrl> folders = containingFolders(paths);
    // The callback owns copies of the folders and of `failed`, since this function may have
    // returned by then; the backend is held only by reference.
    backend.showItems(uris, startupId, [&backend, folders, failed = std::move(failed)](bool accepted) {
        if (accepted)
            return;
        // Told once, however many folders fail.
        auto told = std::make_shared<bool>(false);
        for (const QUrl& folder : folders) {
            backend.openFolder(folder, [told, failed] {
                qCWarning(lcFileManager) << "could not open a folder to show a file";
                // The exchange returns the old flag: false for the first failure, which is passed
                // on, and true for those after it.
                if (!std::exchange(*told, true) && failed)
                    failed();
            });
        }
    });
}

} // namespace qb::desktop
