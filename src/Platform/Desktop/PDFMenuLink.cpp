/*
 * Decides which executable a desktop entry should start, writes that entry, and later tells
 * whether it still reaches a usable copy. pdfMenuLinkTarget() picks the target, addToPDFMenu()
 * writes the files and records the target in the settings, and checkPDFMenuLink() judges that
 * record through brokenPDFMenuLinkPath() and isStaleAppCopy(). The settings are the only state
 * carried between these calls. The caller passes folders and candidate copies in an AppLocation,
 * but the files at those paths are looked up on the real disk.
 */
#include "Platform/Desktop/PDFMenuLink.h"

#include "Platform/SearchIndex/DesktopSearch.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace qb::desktop {

namespace {

// Works on the text alone: "." and ".." are folded and a relative path is taken from the current
// folder, but links are not followed. The prefix tests below rely on this form.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

QString executableOfThisProcess()
{
    // applicationFilePath() needs the application object. Before there is one, the kernel's link
    // to the running file is followed instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Expects standardized paths, since "/usr/bin/../x" would pass otherwise. The closing slash in
// each prefix keeps out neighbours such as "/usr/binary/x".
bool isInBinFolder(const QString& path, const QString& home)
{
    return path.startsWith(QStringLiteral("/usr/bin/")) ||
           path.startsWith(QStringLiteral("/usr/local/bin/")) ||
           path.startsWith(home + QStringLiteral("/.local/bin/")) || path.startsWith(QStringLiteral("/opt/"));
}

} // namespace

AppLocation AppLocation::current()
{
    AppLocation location;
    location.executablePath = executableOfThisProcess();
    location.homeDirectory = PDFMenuLink::realHomeDirectory();
    // Drops the last component of the entry folder. applicationsFolder() appends "/applications"
    // again, so the two agree only while the folder has that name.
    location.dataHome = QFileInfo(DesktopEntry::applicationsFolder()).path();
    location.installedCopies = standardInstalledCopies(location.homeDirectory);
    location.isReadOnlyMount = &PDFMenuLink::isReadOnlyMount;
    return location;
}

QStringList AppLocation::standardInstalledCopies(const QString& homeDirectory)
{
    return {QStringLiteral("/usr/bin/tallyworth"), QStringLiteral("/usr/local/bin/tallyworth"),
            homeDirectory + QStringLiteral("/.local/bin/tallyworth"),
            QStringLiteral("/opt/tallyworth/bin/tallyworth")};
}

namespace PDFMenuLink {

QString realHomeDirectory()
{
    // sysconf() gives -1 when the system names no size; 16384 bytes is the start then. Each ERANGE
    // doubles the buffer, so six doublings reach the limit of 1048576 bytes and the loop ends.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(suggested > 0 ? suggested : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error;
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // A lookup can succeed and find no user: error is 0 and found is null, so both are tested.
    if (error == 0 && found && found->pw_dir && *found->pw_dir) {
        const QString home = QDir::cleanPath(QFile::decodeName(found->pw_dir));
        if (QFileInfo(home).isDir())
            return home;
    }
    return QDir::homePath();
}

bool isReadOnlyMount(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (info.f_flag & ST_RDONLY) != 0;
}

bool isStaleAppCopy(const QString& path, const AppLocation& location)
{
    const QString given = standardized(path);
    const QString own = standardized(location.executablePath);
    if (given == own)
        return false;
    // canonicalFilePath() is empty for a missing file. Without the first test, two missing files
    // would compare equal and count as the same executable.
    const QString givenTarget = QFileInfo(given).canonicalFilePath();
    if (!givenTarget.isEmpty() && givenTarget == QFileInfo(own).canonicalFilePath())
        return false;
    // The modes themselves, not access(): root may run anything.
    struct stat st {};
    // stat() follows links, so a link whose target is gone counts as stale.
    if (::stat(QFile::encodeName(given).constData(), &st) != 0)
        return true;
    // 0111 covers the execute bits of owner, group and others; any one of them is enough.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
        return true;
    return QFileInfo(given).fileName() != QFileInfo(own).fileName();
}

bool isTemporaryAppLocation(const QString& path, const AppLocation& location)
{
    const QString given = standardized(path);
    // Matches a whole folder name anywhere in the path: "/media/disk/.Trash-1000/files/x" matches,
    // "/media/disk/.Trash-old/x" does not.
    static const QRegularExpression trashFolder(QStringLiteral("/\\.Trash(-[0-9]+)?/"));
    if (given.contains(trashFolder))
        return true;
    if (given.startsWith(standardized(location.dataHome) + QStringLiteral("/Trash/")))
        return true;
    if (given.startsWith(standardized(location.homeDirectory) + QStringLiteral("/Downloads/")))
        return true;
    // The system's own files may sit on a read-only file system for good.
    if (given.startsWith(QStringLiteral("/usr/")))
        return false;
    // An AppLocation without this function treats no path as read-only.
    return location.isReadOnlyMount && location.isReadOnlyMount(given);
}

std::optional<QString> pdfMenuLinkTarget(const AppLocation& location)
{
    const QString home = standardized(location.homeDirectory);
    const QString own = standardized(location.executablePath);
    if (isInBinFolder(own, home))
        return own;
    // The first usable copy wins, so the list order is the preference. Staleness includes a file
    // name unlike this executable's: run as "tallyworth-2", this copy passes over a separate
    // "/usr/bin/tallyworth".
    for (const QString& copy : location.installedCopies) {
        const QString candidate = standardized(copy);
        if (isInBinFolder(candidate, home) && !isStaleAppCopy(candidate, location))
            return candidate;
    }
    // Tested only after the installed copies, so a copy run from "Downloads" can still give an
    // entry that starts an installed one.
    if (isTemporaryAppLocation(own, location))
        return std::nullopt;
    return own;
}

std::optional<QString> brokenPDFMenuLinkPath(const foundation::Defaults& defaults,
                                             const AppLocation& location)
{
    if (!defaults.boolReading(addedKey))
        return std::nullopt;
    const std::optional<QString> recorded = defaults.text(linkedPathKey);
    if (!recorded)
        return assumedLinkedPath;
    if (!QFileInfo::exists(*recorded))
        return recorded;
    if (isStaleAppCopy(*recorded, location))
        return recorded;
    return std::nullopt;
}

bool checkPDFMenuLink(foundation::Defaults& defaults, const AppLocation& location,
                      bool modalWindowOrSheetOpen)
{
    const std::optional<QString> broken = brokenPDFMenuLinkPath(defaults, location);
    if (!broken)
        return false;
    // `broken` holds a path here, so a setting never written compares unequal and the question is
    // asked. A different broken path is asked about anew.
    if (defaults.text(relinkAskedForKey) == broken)
        return false;
    // Must stay ahead of setValue(): a path recorded without being asked about would be silenced
    // from then on.
    if (modalWindowOrSheetOpen)
        return false;
    defaults.setValue(relinkAskedForKey, *broken);
    return true;
}

AddResult addToPDFMenu(foundation::Defaults& defaults, const AppLocation& location, AddChoice choice)
{
    AddResult result;
    const std::optional<QString> target = pdfMenuLinkTarget(location);
    // Comes before the look at `choice`, so needsMove is answered even for a cancel.
    if (!target) {
        result.kind = AddResult::Kind::needsMove;
        return result;
    }
    if (choice == AddChoice::cancel) {
        result.kind = AddResult::Kind::cancelled;
        return result;
    }
    result.target = *target;
    result.entryPath = location.applicationsFolder() + QLatin1Char('/') + DesktopEntry::fileName();
    const auto written = DesktopEntry::write(*target, location.applicationsFolder());
    // The runner file is tried only once the entry is written; otherwise the entry's own error
    // passes through, and one test below covers both.
    const auto runner =
        written.ok()
            ? DesktopEntry::writeFile(searchindex::DesktopSearchFiles::runner(), location.runnersFolder(),
                                      searchindex::DesktopSearchFiles::runnerFileName())
            : written;
    if (!runner.ok()) {
        result.kind = AddResult::Kind::failed;
        result.error = runner.error();
        return result;
    }
    // Recorded only after both files are written, because brokenPDFMenuLinkPath() takes these two
    // values as the description of an existing entry.
    defaults.setValue(addedKey, true);
    defaults.setValue(linkedPathKey, *target);
    result.kind = AddResult::Kind::added;
    return result;
}

} // namespace PDFMenuLink

} // namespace qb::desktop
