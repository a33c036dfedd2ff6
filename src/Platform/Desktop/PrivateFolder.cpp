/*
 * Makes or checks a folder that only the effective user can enter, and answers its path or a
 * sentence saying why not. ensure() creates what is missing, from the topmost missing parent down,
 * while check() creates nothing. Both end in verify(), so a folder just made is judged by the same
 * rules as one found.
 */
#include "Platform/Desktop/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::desktop::privatefolder {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

foundation::Result<QString, Refusal> verify(const QString& path)
{
    struct stat st {};
    // lstat() looks at a link itself, not its target, so a link to a folder fails the next test.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Refusal{QStringLiteral("The folder %1 cannot be read: %2.").arg(path, errnoText(errno))};
    if (!S_ISDIR(st.st_mode))
        return Refusal{QStringLiteral("%1 is not a folder.").arg(path)};
    if (st.st_uid != ::geteuid())
        return Refusal{QStringLiteral("The folder %1 belongs to another user.").arg(path)};
    // The mask takes in the set-user, set-group and sticky bits as well, so 02700 is refused like
    // 0755.
    if ((st.st_mode & 07777) != 0700)
        return Refusal{
            // Octal, padded to three digits: 0755 reads "755" and 0070 reads "070".
            QStringLiteral("The folder %1 has mode %2; it must be 700, so that no other user can reach it.")
                .arg(path)
                .arg(st.st_mode & 07777, 3, 8, QLatin1Char('0'))};
    return path;
}

} // namespace

foundation::Result<QString, Refusal> ensure(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return Refusal{QStringLiteral("The folder %1 is not an absolute path.").arg(path)};
    const QString clean = QDir::cleanPath(path);
    // Taken from the cleaned path: with a trailing slash, path() would give the folder itself
    // instead of its parent.
    const QString parent = QFileInfo(clean).path();
    // Parents we make are private too; existing parents are left as they are.
    if (!QFileInfo::exists(parent)) {
        // The recursion climbs until a parent exists, at the latest "/". A parent that is refused
        // ends the whole call with its own reason.
        if (auto made = ensure(parent); !made.ok())
            return made;
    }
    const QByteArray encoded = QFile::encodeName(clean);
    // mkdir() itself tells whether the folder is new, with no gap in which another process could
    // make it unnoticed. EEXIST is no error here: verify() then decides about whatever is there.
    if (::mkdir(encoded.constData(), 0700) == 0) {
        // The umask may have taken bits away; a folder we just made gets
        // exactly 0700.
        if (::chmod(encoded.constData(), 0700) != 0)
            return Refusal{
                QStringLiteral("The folder %1 cannot be made private: %2.").arg(clean, errnoText(errno))};
    } else if (errno != EEXIST) {
        return Refusal{QStringLiteral("The folder %1 cannot be made: %2.").arg(clean, errnoText(errno))};
    }
    return verify(clean);
}

foundation::Result<QString, Refusal> check(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return Refusal{QStringLiteral("The folder %1 is not an absolute path.").arg(path)};
    return verify(QDir::cleanPath(path));
}

} // namespace qb::desktop::privatefolder
