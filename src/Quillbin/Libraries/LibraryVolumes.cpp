/*
 * Tells whether a folder's volume is local and whether a sync client keeps the folder, from the
 * volume's file-system type, a configuration file and marker files on disk. isLocal() and
 * syncedClient() both ask the virtual fileSystemType(), which SystemVolumes answers through
 * QStorageInfo, so a subclass that replaces it steers both. syncedClientOf() tries the type first,
 * then OneDrive's configured folder, then the markers from the folder up to the root, and the
 * first match decides.
 */
#include "LibraryVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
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
        // Climbs by text, without touching the disk in between: with only "/data" present,
        // "/data/new/lib" becomes "/data/new", then "/data". The root is its own parent, so `up ==
        // folder` is what ends the loop when no folder is found.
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
    // An unreadable type stays unknown instead of passing for local or network, so callers have
    // three answers to handle.
    if (!type)
        return std::nullopt;
    return !isNetworkType(*type);
}

bool LibraryVolumes::isNetworkType(const QByteArray& type)
{
    // The lists below are lower case and compared exactly, so "CIFS" matches only after this.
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
        // Drops the five characters of "fuse.", so "fuse.sshfs" is looked up as "sshfs". A driver
        // not in the list counts as local.
        return fuseNetwork.contains(t.mid(5));
    }
    return false;
}

std::optional<QString> LibraryVolumes::syncedClient(const QString& folder) const
{
    return syncedClientOf(folder, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                          QDir::homePath(), fileSystemType(folder));
}

namespace {

// The OneDrive client's folder: "sync_dir" of its configuration ("~" for the
// home), else its default, once it is configured at all.
std::optional<QString> oneDriveFolder(const QString& configFolder, const QString& home)
{
    const QString config = configFolder + QStringLiteral("/onedrive");
    // An empty `configFolder` would otherwise turn into the absolute path "/onedrive".
    if (configFolder.isEmpty() || !QFileInfo(config).isDir())
        return std::nullopt;
    QString folder = QStringLiteral("~/OneDrive");
    QFile file(config + QStringLiteral("/config"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        static const QRegularExpression setting(QStringLiteral(R"re(^\s*sync_dir\s*=\s*"([^"]*)")re"));
        // Goes through the whole file, so the last non-empty `sync_dir` wins. The pattern allows
        // only blanks before the name, which leaves out lines commented with "#".
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QRegularExpressionMatch match = setting.match(QString::fromUtf8(line));
            if (match.hasMatch() && !match.captured(1).isEmpty())
                folder = match.captured(1);
        }
    }
    // Only the user's own "~" is expanded: mid(1) keeps the slash, so "~/OneDrive" with home
    // "/home/u" gives "/home/u/OneDrive". A text such as "~other/x" is left as it is.
    if (folder == u'~' || folder.startsWith(QStringLiteral("~/")))
        folder = home + folder.mid(1);
    return QDir::cleanPath(folder);
}

bool within(const QString& path, const QString& folder)
{
    // The added slash keeps siblings apart: "/d/OneDrive2" is not within "/d/OneDrive", though its
    // text starts the same.
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

std::optional<QString> LibraryVolumes::syncedClientOf(const QString& folder, const QString& configFolder,
                                                      const QString& home,
                                                      const std::optional<QByteArray>& type)
{
    // These mounts are recognised by type alone, without any marker in the folder. With no type
    // the checks by path still run.
    if (type) {
        const QByteArray t = type->toLower();
        if (t == "fuse.google-drive-ocamlfuse")
            return QStringLiteral("Google Drive");
        if (t == "fuse.onedriver")
            return QStringLiteral("OneDrive");
    }
    // within() and the climb below compare plain text, so the path must be absolute and free of
    // ".." and doubled slashes, as oneDriveFolder() also cleans its result.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (const std::optional<QString> oneDrive = oneDriveFolder(configFolder, home);
        oneDrive && within(path, *oneDrive))
        return QStringLiteral("OneDrive");
    static const QStringList journals{QStringLiteral(".sync_*.db"), QStringLiteral("._sync_*.db"),
                                      QStringLiteral(".owncloudsync.log"),
                                      QStringLiteral(".nextcloudsync.log")};
    // The folder itself and every folder above it: a client marks the root
    // of what it keeps.
    for (QString at = path;;) {
        const QDir dir(at);
        if (QFileInfo::exists(dir.filePath(QStringLiteral(".dropbox"))) ||
            QFileInfo(dir.filePath(QStringLiteral(".dropbox.cache"))).isDir())
            return QStringLiteral("Dropbox");
        if (QFileInfo::exists(dir.filePath(QStringLiteral(".stfolder"))))
            return QStringLiteral("Syncthing");
        // The journal names start with a dot, and entryList() leaves such files out unless
        // QDir::Hidden is given.
        if (!dir.entryList(journals, QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            return QStringLiteral("Nextcloud");
        const QString up = QFileInfo(at).path();
        // Tested after the markers, so the root folder itself is examined before the loop ends.
        if (up == at)
            break;
        at = up;
    }
    return std::nullopt;
}

const LibraryVolumes& LibraryVolumes::system()
{
    static const SystemVolumes volumes;
    return volumes;
}

} // namespace qb::app
