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

    // Network file systems by type: nfs, nfs4, cifs, smb3, smbfs, ncpfs,
    // 9p, afs, ceph, glusterfs, and FUSE mounts of sshfs, smbnetfs, curlftpfs,
    // davfs and the like.
    static bool isNetworkType(const QByteArray& type);

    // QStorageInfo's answer; lives until exit.
    static const LibraryVolumes& system();
};

} // namespace qb::app
