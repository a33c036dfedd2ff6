/*
 * Judges by name, stamp and content whether a file can be taken in, and moves files aside without
 * overwriting. Nothing is kept between calls, so the caller brings the previous stamp.
 * moveIntoSubfolder() gets its names from uniqueFileName(), which builds them with
 * splitExtension() and numberedName(), and asks again whenever the move itself finds a name taken.
 * foldersOverlap() turns both paths into component lists and tests each as a beginning of the
 * other, consulting `sameEntry` only where two components differ in letter case alone.
 */
#include "FolderIntake.h"

#include "EmailMessage.h"
#include "FileKind.h"

#include "QBCore/Storage/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <sys/stat.h>

namespace qb::capture::FolderIntake {

namespace {

// The longest file name, in bytes, that the common file systems accept.
constexpr qsizetype maximumNameBytes = 255;

// Counts bytes, not QChars, because the name limit is in bytes: "é" as one QChar takes two.
qsizetype utf8Length(QStringView text)
{
    return text.toUtf8().size();
}

// The longest beginning of `text`, ending between two characters as a reader
// sees them, whose UTF-8 takes at most `maximumBytes`.
QString prefixWithin(const QString& text, qsizetype maximumBytes)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    // toNextBoundary() answers -1 past the end, which stops the loop. When even the first
    // character is over the budget, `kept` stays 0 and the result is empty.
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        if (utf8Length(QStringView(text).first(next)) > maximumBytes)
            break;
        kept = next;
    }
    return text.first(kept);
}

struct SplitName {
    QString base;
    QString extension; // without its dot; empty for none
};

// Only the last dot splits: "archive.tar.gz" gives "archive.tar" and "gz", while ".profile" and
// "notes." stay whole with no extension.
SplitName splitExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {name, {}};
    return {name.first(dot), name.sliced(dot + 1)};
}

QString numberedName(const SplitName& parts, qint64 number)
{
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    const QString tail = parts.extension.isEmpty() ? QString() : u'.' + parts.extension;
    const QString whole = parts.base + suffix + tail;
    if (utf8Length(whole) <= maximumNameBytes)
        return whole;
    // For a base of 251 ASCII letters with ".pdf" and number 2, suffix and tail take 4 bytes each,
    // so 247 bytes of the base remain and the result is exactly 255 bytes.
    const qsizetype baseBudget = maximumNameBytes - utf8Length(suffix) - utf8Length(tail);
    if (baseBudget > 0)
        return prefixWithin(parts.base, baseBudget) + suffix + tail;
    // An extension too long to keep: the name is cut as one piece.
    const QString name = parts.extension.isEmpty() ? parts.base : parts.base + tail;
    // Reached when suffix and tail alone fill the 255 bytes. The number stays whole at the end,
    // since it is what makes one candidate differ from the next.
    return prefixWithin(name, maximumNameBytes - utf8Length(suffix)) + suffix;
}

// The path made absolute and clean, with the links of its longest existing
// beginning resolved, as components, in their letter case as given.
QStringList comparableComponents(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QStringList components = absolute.split(u'/', Qt::SkipEmptyParts);

    QString resolved = absolute;
    // Tries the whole path first, then drops one component at a time, down to "/" at 0. With
    // /data/link leading to /srv and no "new" inside it, /data/link/new fails, /data/link
    // resolves, and the result is /srv/new.
    for (qsizetype existing = components.size(); existing >= 0; --existing) {
        const QString head = u'/' + components.first(existing).join(u'/');
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        resolved = canonical;
        for (const QString& component : components.sliced(existing))
            resolved += u'/' + component;
        break;
    }

    // Skipping empty parts also absorbs the double slash that arises when only the root resolved.
    return resolved.split(u'/', Qt::SkipEmptyParts);
}

// The file system's error for `operation` on `path`.
core::FileSystemError systemError(const QString& operation, const QString& path, int code)
{
    return *core::FileOperations::fileSystemError(operation, path, code).fileSystem();
}

// Whether the components of `shorter` begin `longer`: a component equal as
// text, or differing only in letter case where `sameEntry` says the folder
// holding it takes both names for one.
bool isPrefix(const QStringList& shorter, const QStringList& longer, const SameEntry& sameEntry)
{
    if (shorter.size() > longer.size())
        return false;
    // Components before `i` have already matched, so the folder built from `shorter` stands for
    // both paths. An empty `shorter`, the root, begins every path.
    for (qsizetype i = 0; i < shorter.size(); ++i) {
        if (shorter[i] == longer[i])
            continue;
        // The cheap text comparison comes first, so `sameEntry` is asked only about names that
        // differ in case alone. An empty `sameEntry` makes the comparison exact.
        if (shorter[i].compare(longer[i], Qt::CaseInsensitive) != 0 || !sameEntry)
            return false;
        const QString folder = u'/' + shorter.first(i).join(u'/');
        if (!sameEntry(folder, shorter[i], longer[i]))
            return false;
    }
    return true;
}

} // namespace

bool Stamp::isSettled(const std::optional<Stamp>& previous, foundation::Date now, double quietSeconds) const
{
    if (!previous || *previous != *this || size <= 0)
        return false;
    // With 5 quiet seconds and a modification time of 100, a `now` of 104 is too early and 105 is
    // enough. A time in the future gives a negative difference, which also waits.
    return now.timeIntervalSinceReferenceDate() - modified.timeIntervalSinceReferenceDate() >= quietSeconds;
}

bool shouldSkip(QStringView name)
{
    if (name.startsWith(u'.') || name.startsWith(u"~$"))
        return true;
    // Without a dot there is no extension to judge, so a file called plainly "download" is not
    // skipped, while "a.pdf.CRDOWNLOAD" is.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = name.sliced(dot + 1).toString().toLower();
    static constexpr std::array<QStringView, 6> skipped{u"icloud",     u"part",     u"partial",
                                                        u"crdownload", u"download", u"tmp"};
    return std::find(skipped.cbegin(), skipped.cend(), extension) != skipped.cend();
}

std::optional<Kind> classify(QByteArrayView bytes, qint64 maximumBytes)
{
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    const FileKind kind = detect(bytes);
    if (kind == FileKind::pdf)
        return Kind::pdf;
    if (isImage(kind))
        return Kind::photo;
    // Tried only after the PDF and image kinds are ruled out. looksLikeMessage() is the first
    // filter, and bytes that pass it must still parse before they count as e-mail.
    if (EmailMessage::looksLikeMessage(bytes) && EmailMessage::parse(bytes))
        return Kind::email;
    return std::nullopt;
}

bool sameEntryOnDisk(const QString& folder, const QString& first, const QString& second)
{
    const auto stat = [&](const QString& name, struct stat& info) {
        // isPrefix() passes "/" as the folder for a first component, which already ends in the
        // separator.
        const QString path = folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0;
    };
    struct stat one {};
    struct stat other {};
    // An inode number is unique only within its device, so both must match. A name that cannot be
    // looked up makes the answer false.
    return stat(first, one) && stat(second, other) && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

bool foldersOverlap(const QString& a, const QString& b, const SameEntry& sameEntry)
{
    const QStringList first = comparableComponents(a);
    const QStringList second = comparableComponents(b);
    // isPrefix() looks one way only, so both orders are needed: /a/b/c is no beginning of /a/b,
    // but /a/b begins /a/b/c.
    return isPrefix(first, second, sameEntry) || isPrefix(second, first, sameEntry);
}

QString uniqueFileName(const QString& name, const std::function<bool(const QString&)>& isTaken)
{
    Q_ASSERT(!name.isEmpty() && !name.contains(u'/'));
    if (!isTaken(name))
        return name;
    const SplitName parts = splitExtension(name);
    // Numbering starts at 2 because the plain name counts as the first. The loop has no limit of
    // its own and ends only when `isTaken` answers false.
    for (qint64 number = 2;; ++number) {
        QString candidate = numberedName(parts, number);
        if (!isTaken(candidate))
            return candidate;
    }
}

foundation::Result<QString, core::FileSystemError>
moveIntoSubfolder(const QString& file, const QString& subfolder,
                  const std::function<bool(const QString& path)>& looksTaken)
{
    namespace FileOperations = core::FileOperations;
    if (const core::StorageStatus made = FileOperations::makeFolders(subfolder); !made) {
        const core::FileSystemError* error = made.error().fileSystem();
        // An error that carries no file system error is reported as EIO, so the caller still gets
        // the promised type.
        return error ? *error : systemError(QStringLiteral("create folder"), subfolder, EIO);
    }
    const QString name = QFileInfo(file).fileName();
    // Names a move found taken, whatever `looksTaken` says of them.
    QSet<QString> found;
    // Without `found`, a `looksTaken` that keeps calling a name free would make uniqueFileName()
    // offer the same candidate on every attempt.
    const auto taken = [&](const QString& candidate) {
        const QString path = FileOperations::child(subfolder, candidate);
        return found.contains(candidate) ||
               (looksTaken ? looksTaken(path) : FileOperations::somethingExists(path));
    };
    // Each name is tried once, and another process takes a name only so often.
    constexpr int attempts = 1000;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString candidate = uniqueFileName(name, taken);
        const QString target = FileOperations::child(subfolder, candidate);
        FileOperations::RenameFallback fallback;
        fallback.linkFile = true;
        const auto failed = FileOperations::renameWithoutReplacing(file, target, fallback);
        if (!failed)
            return target;
        // Only EEXIST is cured by another name. Any other error ends the search at once and is
        // reported against the source file.
        if (failed->error != EEXIST)
            return systemError(QStringLiteral("move"), file, failed->error);
        found.insert(candidate);
    }
    return systemError(QStringLiteral("move"), file, EEXIST);
}

} // namespace qb::capture::FolderIntake
