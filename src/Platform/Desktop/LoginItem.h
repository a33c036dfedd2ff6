#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qb::desktop {

// Opening Tallyworth at login through the freedesktop autostart entry
// "tallyworth.desktop" in "$XDG_CONFIG_HOME/autostart" (or
// "<home>/.config/autostart"). The entry names the running program, its
// path quoted as the desktop entry rules ask. GUI thread or any one thread.
class LoginItem {
public:
    enum class Status { notRegistered, enabled };

    static QString autostartFolder();

    // The entry's bytes for the program at `executable`; none when it is
    // not an absolute path or holds a control character.
    static std::optional<QByteArray> contents(const QString& executable);

    // Enabled while an entry is there that is not hidden or turned off.
    static Status status(const QString& folder = autostartFolder());
    // Writes the entry for `executable` (the running program by default);
    // false when it could not be written.
    static bool enable(const QString& executable = {}, const QString& folder = autostartFolder());
    // Removes the entry; true when none is left.
    static bool disable(const QString& folder = autostartFolder());
};

} // namespace qb::desktop
