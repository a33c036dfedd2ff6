/*
 * Turns opening at login on and off by writing, reading and removing one autostart entry. The file
 * itself is the only state: nothing is cached, so a status query sees changes made by other
 * programs too. Enabling builds the entry's bytes first and leaves the quoting and the file
 * writing to DesktopEntry.
 */
#include "LoginItem.h"

#include "DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qb::desktop {

QString LoginItem::autostartFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable reads as an empty string, which is not absolute, so it takes the fallback
    // just as a relative value does.
    const QString base =
        QDir::isAbsolutePath(config) ? config : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

std::optional<QByteArray> LoginItem::contents(const QString& executable)
{
    if (!QDir::isAbsolutePath(executable))
        return std::nullopt;
    for (const QChar c : executable)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    // The key file reads "\\" as one backslash before the Exec rules apply.
    QString exec = DesktopEntry::quoteExecArgument(executable);
    // This must follow the quoting, whose own backslashes need doubling too: /opt/a$b is quoted as
    // "/opt/a\$b" and stands in the file as "/opt/a\\$b".
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Tallyworth\n");
    text += QStringLiteral("Exec=") + exec + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

LoginItem::Status LoginItem::status(const QString& folder)
{
    QFile file(folder + u'/' + DesktopEntry::fileName());
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        // Either line alone turns the entry off. A file with neither counts as enabled, whichever
        // program its Exec line names.
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return Status::notRegistered;
    }
    return Status::enabled;
}

bool LoginItem::enable(const QString& executable, const QString& folder)
{
    const QString program = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
    const std::optional<QByteArray> bytes = contents(program);
    // When the path is refused there are no bytes, and the folder is not touched.
    return bytes && DesktopEntry::writeFile(*bytes, folder, DesktopEntry::fileName()).ok();
}

bool LoginItem::disable(const QString& folder)
{
    const QString path = folder + u'/' + DesktopEntry::fileName();
    // Removing a missing file fails, so the second test makes disabling twice succeed both times.
    return QFile::remove(path) || !QFileInfo::exists(path);
}

} // namespace qb::desktop
