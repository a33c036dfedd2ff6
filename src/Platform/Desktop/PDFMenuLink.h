#pragma once

#include "Platform/Desktop/DesktopEntry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qb::foundation {
class Defaults;
}

namespace qb::desktop {

// Where this copy of the application runs and what the link checks look at.
// current() reads the real system; tests build their own. Copyable.
struct AppLocation {
    // This executable, absolute.
    QString executablePath;
    // The person's home folder (realHomeDirectory()).
    QString homeDirectory;
    // "$XDG_DATA_HOME", or "$HOME/.local/share": the desktop entry goes in
    // its "applications" folder, and its "Trash" folder is the person's trash.
    QString dataHome;
    // Installed copies to point the link at when this one runs from
    // elsewhere, in the order they are tried.
    QStringList installedCopies;
    // Whether the file system holding a path is mounted read-only.
    std::function<bool(const QString& path)> isReadOnlyMount;

    QString applicationsFolder() const { return dataHome + QStringLiteral("/applications"); }
    // Where KRunner finds the person's D-Bus runners.
    QString runnersFolder() const { return dataHome + QStringLiteral("/krunner/dbusplugins"); }

    static AppLocation current();
    // "/usr/bin/tallyworth", "/usr/local/bin/tallyworth",
    // "<home>/.local/bin/tallyworth", "/opt/tallyworth/bin/tallyworth".
    static QStringList standardInstalledCopies(const QString& homeDirectory);
};

// The desktop entry that lets the desktop open PDF documents, pictures and
// e-mails with Tallyworth, and the check at launch that an entry made
// earlier still reaches a current copy of the application. These functions
// decide and record; the application shell asks the person and shows alerts.
// GUI thread (they read and write the settings the shell shows).
namespace PDFMenuLink {

// The settings keys.
inline const QString addedKey = QStringLiteral("pdfMenuAdded");
inline const QString linkedPathKey = QStringLiteral("pdfMenuLinkedPath");
inline const QString relinkAskedForKey = QStringLiteral("pdfMenuRelinkAskedFor");
// Where an entry whose target was not recorded is taken to point.
inline const QString assumedLinkedPath = QStringLiteral("/usr/bin/tallyworth");

// The home folder of the user running the process, from the user database;
// the environment's home folder when there is no entry or its folder is
// missing.
QString realHomeDirectory();

// Whether the file system holding `path` is mounted read-only (statvfs);
// false when that cannot be told.
bool isReadOnlyMount(const QString& path);

// Whether `path` is not a current copy of this application: false for this
// very executable (the same path, or the same file once links are
// followed); true when nothing is there, when it is not a regular file with
// an execute bit, or when its file name differs from this executable's.
// There are no build numbers to compare, so a same-named executable counts
// as current.
bool isStaleAppCopy(const QString& path, const AppLocation& location);

// Whether `path` lies where an executable is expected to go away: a trash
// folder ("/.Trash/", "/.Trash-<uid>/" or the person's trash), the person's
// "Downloads" folder, or a read-only file system outside "/usr/" (a mounted
// image or disc).
bool isTemporaryAppLocation(const QString& path, const AppLocation& location);

// The executable the entry should start: this one when it lives in a bin
// folder ("/usr/bin/", "/usr/local/bin/", "<home>/.local/bin/", "/opt/");
// else the first installed copy in such a folder that is not stale; else
// none when this one runs from a temporary place; else this one.
std::optional<QString> pdfMenuLinkTarget(const AppLocation& location);

// The path the recorded entry should reach, when that entry is broken: none
// when no entry was made or it is sound; `assumedLinkedPath` when the
// target was not recorded (without looking at the disk); the recorded path
// when nothing is there or it is a stale copy.
std::optional<QString> brokenPDFMenuLinkPath(const foundation::Defaults& defaults,
                                             const AppLocation& location);

// Whether the shell should now ask the person to add the entry again. At
// most once per broken path: when it answers true it has recorded that path
// under relinkAskedForKey. While `modalWindowOrSheetOpen`, answers false and
// records nothing, so the question comes at the next launch.
bool checkPDFMenuLink(foundation::Defaults& defaults, const AppLocation& location,
                      bool modalWindowOrSheetOpen);

// What the person chose when offered to add the entry.
enum class AddChoice { cancel, add };

struct AddResult {
    enum class Kind {
        added,     // the entry was written and recorded
        cancelled, // the person cancelled; nothing changed
        needsMove, // no target (this copy runs from a temporary place and
                   // none is installed): the person should move it first
        failed,    // the entry could not be written; see error
    };
    Kind kind = Kind::failed;
    // The entry's path and the executable it starts (added and failed).
    QString entryPath;
    QString target;
    std::optional<DesktopEntryError> error;
};

// Adds the entry pointing at pdfMenuLinkTarget(), replacing any entry of the
// same name, with the runner entry through which KRunner searches the
// receipts of the running application (GNOME Shell reads its search
// providers from the system's folders only: an installed copy brings that
// file), and records it ("pdfMenuAdded" true, "pdfMenuLinkedPath" the
// target). The shell asks first, unless pdfMenuLinkTarget() is none, in
// which case it tells the person to move the application instead (this
// function then answers needsMove whatever `choice` is). On failure the
// settings stay as they were.
AddResult addToPDFMenu(foundation::Defaults& defaults, const AppLocation& location, AddChoice choice);

} // namespace PDFMenuLink

} // namespace qb::desktop
