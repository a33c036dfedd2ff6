/*
 * Chooses where editing copies of attachments live and what they are called, and reads their
 * modification times. The base folder is settled first, an older editing folder may then be
 * renamed inside it, and copyName() proposes a name that uniqueName() adjusts to what the folder
 * already holds. The functions share no state and look at the file system afresh on each call.
 */
#include "EditingFiles.h"

#include "Platform/Desktop/PrivateFolder.h"
#include "Platform/Foundation/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

namespace qb::ui::EditingFiles {

QString privateTemporaryFolder()
{
    // The effective user id keeps users apart: id 1000 gives "tallyworth-1000".
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tallyworth-%1").arg(::geteuid()));
}

foundation::Result<QString, desktop::privatefolder::Refusal> defaultBaseFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The system can name a Downloads folder that does not exist on disk, so the directory itself
    // is checked too.
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        // The system's temporary folder is shared by every user here: copies
        // made there would show their receipts to anyone, and a folder of
        // that name made by someone else first could hand them ours. Each
        // user gets a private one, and without it no copy is made.
        auto made = desktop::privatefolder::ensure(privateTemporaryFolder());
        if (!made.ok())
            return made.error();
        base = *made;
    }
    // canonicalFilePath() returns an empty string for a path that does not exist; the unresolved
    // path is then used.
    const QString resolved = QFileInfo(base).canonicalFilePath();
    return resolved.isEmpty() ? base : resolved;
}

void moveLegacyFolder(const QString& baseFolder)
{
    const QDir base(baseFolder);
    const QString target = base.filePath(folderName.toString());
    // Anything at the target counts, even a plain file or a link, so the rename is never tried
    // over an existing entry.
    if (foundation::files::kindAt(target) != foundation::files::Kind::none)
        return;
    for (const QStringView legacy : legacyFolderNames) {
        const QString source = base.filePath(legacy.toString());
        // isDir() follows links, so a link to a directory needs the second test to be passed over.
        if (!QFileInfo(source).isDir() || QFileInfo(source).isSymLink())
            continue;
        (void)QDir().rename(source, target);
        // Stops at the first older folder; if both exist, the second stays where it is.
        return;
    }
}

QString copyName(const std::optional<QString>& merchantName,
                 const std::optional<foundation::Date>& purchaseDate, capture::FileKind kind)
{
    QStringList parts;
    if (merchantName) {
        const QString trimmed = merchantName->trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    if (purchaseDate) {
        // The day depends on the time zone: 02:00 UTC on 1 March 2024 becomes 2024-02-29 in a zone
        // five hours behind.
        const QDateTime local = purchaseDate->toDateTime().toTimeZone(QTimeZone::systemTimeZone());
        parts.append(local.toString(QStringLiteral("yyyy-MM-dd")));
    }
    QString name =
        parts.isEmpty() ? QCoreApplication::translate("PreviewEditing", "Receipt") : parts.join(u' ');
    // A slash would split the name into path components. With a purchase date, "A/B: Cafe" becomes
    // "A-B- Cafe 2024-02-29" before the extension is added.
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    return name + u'.' + capture::preferredExtension(kind).value_or(QStringLiteral("pdf"));
}

QString uniqueName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    const auto taken = [&dir](const QString& candidate) {
        return foundation::files::kindAt(dir.filePath(candidate)) != foundation::files::Kind::none;
    };
    if (!taken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    const bool hasExtension = dot > 0;
    // The extension keeps its dot, and just the last one counts: "Receipt.pdf" leads to "Receipt
    // 2.pdf", "a.tar.gz" to "a.tar 2.gz", and ".hidden" to ".hidden 2".
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (int number = 2;; ++number) {
        const QString candidate = base + u' ' + QString::number(number) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

std::optional<foundation::Date> modificationTime(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return foundation::Date::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) +
                                             static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

} // namespace qb::ui::EditingFiles
