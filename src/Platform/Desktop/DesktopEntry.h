#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qb::desktop {

// Why a desktop entry could not be written or removed: the path and the
// system's reason. Copyable.
struct DesktopEntryError {
    QString path;
    QString reason;
};

// The freedesktop desktop entry "tallyworth.desktop" in the person's
// applications folder, through which the desktop offers Tallyworth to open
// PDF documents, pictures and e-mails (and lists it among applications).
//
// The entry is written whole to a temporary file in the same folder and
// renamed over the old one, so a reader sees the old or the new entry, never
// a part; it is mode 0644, as desktop entries are. Any thread; two writers at
// once leave one of their entries.
class DesktopEntry {
public:
    static QString fileName() { return QStringLiteral("tallyworth.desktop"); }

    // "$XDG_DATA_HOME/applications", or "<home>/.local/share/applications"
    // when XDG_DATA_HOME is unset or relative.
    static QString applicationsFolder();

    // `argument` as one argument of an Exec line: unchanged when it holds
    // no reserved character, else in double quotes with each of ", `, $ and
    // backslash escaped by a backslash; "%" is written "%%" either way. (The key file's
    // own escaping of "\" comes on top, in contents().)
    static QString quoteExecArgument(const QString& argument);

    // The entry's bytes for the program at `executable`; none when it is not
    // an absolute path or holds a control character (a line break would end
    // the Exec line).
    static std::optional<QByteArray> contents(const QString& executable);

    // Writes the entry for `executable` into `folder`, making the folder
    // (mode 0700, missing parents too) when it is missing, and replacing
    // whatever file or link was there. Answers the entry's path.
    static foundation::Result<QString, DesktopEntryError> write(const QString& executable,
                                                                const QString& folder = applicationsFolder());

    // Writes `bytes` as the file `name` in `folder` the same way: whole, mode
    // 0644, the folder made when missing. Answers the file's path.
    static foundation::Result<QString, DesktopEntryError>
    writeFile(const QByteArray& bytes, const QString& folder, const QString& name);

    // The program an existing entry starts: the first argument of the Exec
    // key of its [Desktop Entry] group, unquoted. None when the file cannot
    // be read or has no such key, or the Exec value is malformed.
    static std::optional<QString> execTarget(const QString& entryPath);

    // The arguments of an Exec value as it stands in the file (key-file
    // escapes included), unquoted, with "%%" made "%" and field codes ("%F",
    // "%u", ...) standing alone left out. None for an unterminated quote.
    static std::optional<QStringList> execArguments(const QString& value);

    // Removes the entry from `folder`; true when one was there, false when
    // none was.
    static foundation::Result<bool, DesktopEntryError> remove(const QString& folder = applicationsFolder());
};

} // namespace qb::desktop
