#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qb::app {

// What the location check asks of the file system about the folder that
// would hold a library, so tests can answer for volumes they cannot mount.
class LibraryVolumes {
public:
    virtual ~LibraryVolumes() = default;

    // The file-system type of the volume holding `path` ("ext4", "nfs4",
    // "fuse.sshfs", ...), also for a path that does not exist yet; none when
    // it cannot be read.
    virtual std::optional<QByteArray> fileSystemType(const QString& path) const = 0;

    // Whether the volume holding `path` is local: false for network file
    // systems, none when the type cannot be read.
    std::optional<bool> isLocal(const QString& path) const;

    // The file-sync client that keeps `folder` (or a folder above it) in
    // step with other devices, by its name ("Dropbox", "Syncthing", ...);
    // none when none does. By default the markers of syncedClientOf(), with
    // this user's configuration folder and home.
    virtual std::optional<QString> syncedClient(const QString& folder) const;

    // The sync clients people use on Linux, by what they leave on disk:
    // Dropbox (".dropbox" or ".dropbox.cache" at its root), Nextcloud and
    // ownCloud (their ".sync_*.db" journal, or "._sync_*.db", at the root),
    // Syncthing (".stfolder" at the root), the OneDrive client (the
    // "sync_dir" of its configuration in `configFolder`/onedrive, else
    // ~/OneDrive once that configuration exists), and the Google Drive and
    // OneDrive file systems that present the cloud as a folder
    // (google-drive-ocamlfuse, onedriver), by `type`, the folder's
    // file-system type.
    static std::optional<QString> syncedClientOf(const QString& folder, const QString& configFolder,
                                                 const QString& home, const std::optional<QByteArray>& type);

    // Network file systems by type: nfs, nfs4, cifs, smb3, smbfs, ncpfs,
    // 9p, afs, ceph, glusterfs, and FUSE mounts of sshfs, smbnetfs, curlftpfs,
    // davfs and the like.
    static bool isNetworkType(const QByteArray& type);

    // QStorageInfo's answer; lives until exit.
    static const LibraryVolumes& system();
};

} // namespace qb::app
