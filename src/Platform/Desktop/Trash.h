#pragma once

#include "Platform/Foundation/Result.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace qb::desktop {

// Moving files to the person's trash as the freedesktop Trash specification
// lays it out, so that file managers and trash tools list them and can put
// them back: the item goes into "files/" of a trash folder and a
// "<name>.trashinfo" beside it in "info/" records where it was and when it
// went. The trash is the one on the item's own file system: the home trash
// ("$XDG_DATA_HOME/Trash") when the item lies on the same file system as
// it, else the trash at the top of the item's file system ("<top>/.Trash/<uid>"
// when "<top>/.Trash" is a real, sticky folder, else "<top>/.Trash-<uid>").
// An item is never copied between file systems.
//
// No link is followed below the folders named: the item itself is moved, a
// link as a link, and trash folders that are links are not used. Nothing is
// replaced: the info file is made exclusively and the item is renamed with
// RENAME_NOREPLACE, under a numbered name when its own is taken. Any thread.
class Trash {
public:
    struct Failure {
        enum class Kind {
            notFound, // nothing at the path
            noTrash,  // no trash folder can be used on its file system
            notMoved, // the info file or the move failed
        };
        Kind kind = Kind::notMoved;
        // The errno of the step that failed, 0 when there is none.
        int error = 0;
    };

    // Where the trash lives and what is written into the info file; the
    // standard ones for the running process by default.
    struct Environment {
        // The XDG data folder that holds the home trash.
        QString dataHome;
        uid_t uid = 0;
        std::function<QDateTime()> now;

        static Environment standard();
    };

    // Moves the item at the absolute `path` to its trash; answers the path it
    // now has inside the trash's "files/". The folders on the way to the item
    // are resolved first, its last step is not. Does nothing on failure: an
    // info file made for it is removed again.
    static foundation::Result<QString, Failure> moveToTrash(const QString& path);
    static foundation::Result<QString, Failure> moveToTrash(const QString& path,
                                                            const Environment& environment);

    // The line "Path=" of an info file holds `path` percent-encoded: every
    // byte of its UTF-8 other than the unreserved ones and "/" is written
    // as %XX.
    static QByteArray encodedPath(const QString& path);
};

} // namespace qb::desktop
