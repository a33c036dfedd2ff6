/*
 * Writes, reads back and removes the desktop entry that starts the program. write() builds the
 * text with contents(), which refuses paths it cannot express, and passes it to writeFile(), which
 * puts the file in place with one rename. execTarget() goes the other way: it finds the Exec line
 * and takes the program out of it with execArguments(). Two layers of escaping must stay mirrored:
 * Exec quoting goes on first and the key file's backslashes second, and reading undoes them in
 * reverse. No state is kept between calls, and failures come back as values.
 */
#include "Platform/Desktop/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::desktop {

namespace {

// Characters the Exec quoting rules reserve: an argument holding one is quoted.
constexpr QStringView reservedCharacters = u" \t\n\"'\\><~|&;$*?#()`";

// The file is small; a larger one is no entry of ours.
constexpr qint64 maxEntryBytes = 64 * 1024;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

DesktopEntryError errorAt(const QString& path, int error)
{
    return DesktopEntryError{path, errnoText(error)};
}

// Makes `path` and its missing parents, each mode 0700; existing folders are
// left as they are.
std::optional<DesktopEntryError> makeFolder(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder. If stat fails for any reason,
    // the code goes on to mkdir, whose error is the one reported.
    if (::stat(encoded.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::nullopt
                                   : std::optional(DesktopEntryError{path, QStringLiteral("Not a folder")});
    const QString parent = QFileInfo(path).path();
    // The root is its own parent, which ends the recursion.
    if (parent != path) {
        if (auto failed = makeFolder(parent))
            return failed;
    }
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return errorAt(path, errno);
    return std::nullopt;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so each round continues after those already
        // written; a call interrupted by a signal is simply repeated.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The key file's escapes of a string value: \s \n \t \r \\.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case '\\':
            out.append(QLatin1Char('\\'));
            break;
        default:
            // An unknown escape keeps both characters, so "\$" passes through to the Exec rules
            // intact.
            out.append(c);
            out.append(next);
        }
    }
    return out;
}

} // namespace

QString DesktopEntry::applicationsFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or empty variable is not an absolute path either, so it also falls back to the home
    // folder.
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/applications"));
}

QString DesktopEntry::quoteExecArgument(const QString& argument)
{
    QString text = argument;
    // A single % would start a field code, so "50%" becomes "50%%". This alone does not call for
    // quotes.
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // An empty argument needs quotes too, or it would vanish between the spaces.
    const bool needsQuotes = text.isEmpty() || std::any_of(text.cbegin(), text.cend(), [](QChar c) {
                                 return reservedCharacters.contains(c);
                             });
    if (!needsQuotes)
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        // Inside quotes only these four characters take a backslash; the other reserved ones are
        // covered by the quotes themselves.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted.append(QLatin1Char('\\'));
        quoted.append(c);
    }
    quoted.append(QLatin1Char('"'));
    return quoted;
}

std::optional<QByteArray> DesktopEntry::contents(const QString& executable)
{
    if (!QDir::isAbsolutePath(executable))
        return std::nullopt;
    for (const QChar c : executable) {
        // A line break would end the Exec line and let the rest of the path be read as further
        // keys.
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    // The key file reads "\\" as one backslash before the Exec rules apply.
    QString exec = quoteExecArgument(executable);
    // For example /opt/a$b is quoted as "/opt/a\$b" and stored as "/opt/a\\$b"; execArguments()
    // turns that back into /opt/a$b.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Tallyworth\n");
    // %F stands outside the quoted path, where the desktop replaces it with the files being
    // opened.
    text += QStringLiteral("Exec=") + exec + QStringLiteral(" %F\n");
    // The icon an installation puts in the icon theme; without one there,
    // the desktop shows its own.
    text += QStringLiteral("Icon=tallyworth\n");
    text += QStringLiteral("MimeType=application/pdf;image/jpeg;image/png;image/heic;image/tiff;image/gif;"
                           "message/rfc822;\n");
    text += QStringLiteral("Categories=Office;Finance;\n");
    text += QStringLiteral("Terminal=false\n");
    return text.toUtf8();
}

foundation::Result<QString, DesktopEntryError> DesktopEntry::write(const QString& executable,
                                                                   const QString& folder)
{
    const std::optional<QByteArray> bytes = contents(executable);
    if (!bytes)
        return DesktopEntryError{executable,
                                 QStringLiteral("The program's path cannot be written in a desktop entry")};
    return writeFile(*bytes, folder, fileName());
}

foundation::Result<QString, DesktopEntryError>
DesktopEntry::writeFile(const QByteArray& bytes, const QString& folder, const QString& name)
{
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString path = cleanFolder + QLatin1Char('/') + name;
    if (!QDir::isAbsolutePath(cleanFolder))
        return DesktopEntryError{folder, QStringLiteral("Not an absolute path")};
    if (auto failed = makeFolder(cleanFolder))
        return *failed;

    // The temporary file lies in the target folder because rename cannot cross file systems.
    // mkostemp fills in the X's in place, so this array then holds the real name.
    QByteArray temporary =
        QFile::encodeName(cleanFolder + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errorAt(cleanFolder, errno);
    // mkostemp creates the file as 0600, hence the wider mode. The bytes are synced before the
    // rename, so that a crash does not leave the final name on a half-written file.
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, since close may overwrite errno.
    const int writeError = errno;
    // close stands first in the condition so that the descriptor is closed even when writing
    // failed.
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.constData());
        return errorAt(path, error);
    }
    // rename replaces an existing entry in one step: a reader sees the old file or the new one,
    // never a mixture.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return errorAt(path, error);
    }
    // The rename itself lasts once the folder is on disk.
    const int folderFd =
        ::open(QFile::encodeName(cleanFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the entry is in place, so a folder that cannot be opened or synced does not turn the
    // result into an error.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return path;
}

// Splits a raw Exec value into arguments in one pass. For example "/opt/My App/run" %F, with its
// quotes, gives the single argument /opt/My App/run.
std::optional<QStringList> DesktopEntry::execArguments(const QString& value)
{
    const QString text = unescapeValue(value);
    QStringList arguments;
    QString current;
    // Kept apart from `current`, so that "" counts as an empty argument while repeated spaces add
    // none.
    bool inArgument = false;
    bool quoted = false;
    const auto finish = [&] {
        static const QStringList fieldCodes = {
            QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"), QStringLiteral("%U"),
            QStringLiteral("%d"), QStringLiteral("%D"), QStringLiteral("%n"), QStringLiteral("%N"),
            QStringLiteral("%i"), QStringLiteral("%c"), QStringLiteral("%k"), QStringLiteral("%v"),
            QStringLiteral("%m")};
        // Field codes are compared before %% is reduced, so "%%f" survives as the literal text
        // "%f".
        if (inArgument && !fieldCodes.contains(current))
            arguments.append(current.replace(QStringLiteral("%%"), QStringLiteral("%")));
        current.clear();
        inArgument = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                       QStringView(u"\"`$\\").contains(text[i + 1])) {
                current.append(text[++i]);
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char(' ')) {
            finish();
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    // A quote left open makes the whole value unreadable, not just its last argument.
    if (quoted)
        return std::nullopt;
    // The last argument has no space after it to finish it.
    finish();
    return arguments;
}

std::optional<QString> DesktopEntry::execTarget(const QString& entryPath)
{
    QFile file(entryPath);
    // A missing file has size 0 and is turned away by open. The read below is bounded as well, in
    // case the file grows in between.
    if (file.size() > maxEntryBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(maxEntryBytes));
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups may hold Exec lines of their own; only the main group's counts.
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The whole key is compared, so TryExec does not match.
        if (equals < 0 || line.left(equals).trimmed() != u"Exec")
            continue;
        const std::optional<QStringList> arguments = execArguments(line.mid(equals + 1).trimmed().toString());
        // The first Exec line decides: if it is unreadable or empty, no later one is tried.
        if (!arguments || arguments->isEmpty())
            return std::nullopt;
        return arguments->first();
    }
    return std::nullopt;
}

foundation::Result<bool, DesktopEntryError> DesktopEntry::remove(const QString& folder)
{
    const QString path = QDir::cleanPath(folder) + QLatin1Char('/') + fileName();
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    // An entry or folder that is not there is no failure; false tells the caller that nothing was
    // removed.
    if (errno == ENOENT)
        return false;
    return errorAt(path, errno);
}

} // namespace qb::desktop
