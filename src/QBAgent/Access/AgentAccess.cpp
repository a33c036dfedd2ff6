/*
 * Turns the stored setting into an AgentAccess value and mirrors it as one bare word into a file
 * beside the settings. writeFile gets its word from current, so an unknown stored value is written
 * as "off", and readFile accepts just the words writeFile can produce.
 */
#include "AgentAccess.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace qb::agent::AgentAccessSetting {

AgentAccess current(const foundation::Defaults& defaults)
{
    const std::optional<QString> stored = defaults.text(key.toString());
    // An empty optional equals neither word, so an unset key falls through to off.
    if (stored == QLatin1String("read"))
        return AgentAccess::read;
    if (stored == QLatin1String("change"))
        return AgentAccess::change;
    return AgentAccess::off;
}

AgentAccess current()
{
    return current(foundation::Defaults::standard());
}

QString filePath()
{
    return QFileInfo(foundation::Defaults::standardFilePath()).absolutePath() +
           QStringLiteral("/.agent-access");
}

void writeFile(const foundation::Defaults& defaults)
{
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // The settings' folder, private as the settings make it.
        if (!QDir().mkpath(folder))
            return;
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Set before commit gives the file its final name, so it doesn't appear there with wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(foundation::rawValue(current(defaults)).toUtf8());
    (void)file.commit();
}

void writeFile()
{
    writeFile(foundation::Defaults::standard());
}

std::optional<AgentAccess> readFile()
{
    const std::optional<QByteArray> bytes = foundation::files::readAtMost(filePath(), 16);
    if (!bytes)
        return std::nullopt;
    for (const AgentAccess access : foundation::allCases<AgentAccess>()) {
        // The whole content has to match: "read" followed by a line break gives none, not read.
        if (*bytes == foundation::rawValue(access).toUtf8())
            return access;
    }
    return std::nullopt;
}

} // namespace qb::agent::AgentAccessSetting
