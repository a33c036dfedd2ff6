#include "LibraryVolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace qb::app {

namespace {

class SystemVolumes final : public LibraryVolumes {
public:
    std::optional<QByteArray> fileSystemType(const QString& path) const override
    {
        // A folder about to be made answers for the volume of the nearest
        // folder above it that exists.
        QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        while (!QFileInfo(folder).isDir()) {
            const QString up = QFileInfo(folder).path();
            if (up == folder)
                return std::nullopt;
            folder = up;
        }
        const QStorageInfo storage(folder);
        if (!storage.isValid())
            return std::nullopt;
        const QByteArray type = storage.fileSystemType();
        if (type.isEmpty())
            return std::nullopt;
        return type;
    }
};

} // namespace

std::optional<bool> LibraryVolumes::isLocal(const QString& path) const
{
    const std::optional<QByteArray> type = fileSystemType(path);
    if (!type)
        return std::nullopt;
    return !isNetworkType(*type);
}

bool LibraryVolumes::isNetworkType(const QByteArray& type)
{
    const QByteArray t = type.toLower();
    static const QByteArrayList network{"nfs",   "nfs4",  "cifs", "smb3",  "smbfs",     "smb2",
                                        "ncpfs", "9p",    "afs",  "ceph",  "glusterfs", "lustre",
                                        "coda",  "davfs", "gfs2", "ocfs2", "orangefs",  "beegfs"};
    if (network.contains(t))
        return true;
    // FUSE mounts name their driver after "fuse.": the network ones.
    if (t.startsWith("fuse.")) {
        static const QByteArrayList fuseNetwork{"sshfs",      "smbnetfs", "curlftpfs", "davfs",     "davfs2",
                                                "gvfsd-fuse", "s3fs",     "rclone",    "glusterfs", "cephfs",
                                                "ftpfs",      "httpfs",   "afpfs"};
        return fuseNetwork.contains(t.mid(5));
    }
    return false;
}

const LibraryVolumes& LibraryVolumes::system()
{
    static const SystemVolumes volumes;
    return volumes;
}

} // namespace qb::app
