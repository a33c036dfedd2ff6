#pragma once

#include "Platform/Foundation/Result.h"

#include <QString>

// Folders only this user may enter (mode 0700, owned by the effective user),
// for sockets and locks other users must not reach. Any thread.
namespace qb::desktop::privatefolder {

// Why a folder cannot be used, as a sentence naming it.
struct Refusal {
    QString reason;
};

// Creates the folder at `path` (its missing parents too, those mode 0700) or
// accepts an existing one; answers `path`, or a sentence saying why the folder
// cannot be used: something other than a folder is there (a symbolic link
// included), another user owns it, or its mode is not exactly 0700. An
// existing folder is never changed, so a folder another program made looser
// is refused rather than tightened.
foundation::Result<QString, Refusal> ensure(const QString& path);

// The same checks for a folder that must already exist; nothing is created.
foundation::Result<QString, Refusal> check(const QString& path);

} // namespace qb::desktop::privatefolder
