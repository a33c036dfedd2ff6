/*
 * Plans export names for receipt attachments, then fetches their bytes one entry at a time and
 * writes them as one ZIP archive or as loose files. A name is built from a base made safe, an
 * extension chosen by content type and, on a clash, a counter, and is cut to a byte limit each
 * time it is put together. Planning makes names unique only among themselves. The folder writer
 * therefore checks each name again against the disk, while the archive writer takes the planned
 * names as they are. Both writers share the same loop: ask about cancellation, fetch, skip what is
 * missing, write, count, tell the progress.
 */
#include "OriginalFiles.h"

#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/Files/ExportFile.h"
#include "QBExport/Zip/ZipWriter.h"

#include "QBCore/Model/Money.h"
#include "QBCore/Storage/FileOperations.h"

#include "Platform/Foundation/Text.h"

#include <QFile>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::exporting::OriginalFiles {

namespace {

using foundation::Decimal;

// Counted in UTF-8 bytes, not characters: "é" as one code point takes two of them.
constexpr qsizetype maxNameBytes = 255;

// The text's user-perceived characters.
QStringList graphemes(const QString& text)
{
    // Cutting between these pieces never splits a surrogate pair or parts a letter from its
    // combining accent.
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

// A base name any folder takes: no control characters or "/", nothing that
// steers the direction of the text (a name is read as it is written), no
// leading dots; "Receipt" when nothing is left.
QString safeBase(const QString& base)
{
    QString safe;
    safe.reserve(base.size());
    for (const QChar c : base) {
        if (c.category() == QChar::Other_Control || foundation::text::isBidiControl(c.unicode()))
            continue;
        safe.append(c == u'/' ? u'-' : c);
    }
    // Counted only after the control characters are gone, so a control character followed by
    // ".foo" ends as "foo" and not as a hidden ".foo". A base of dots alone becomes empty here and
    // then "Receipt".
    qsizetype dots = 0;
    while (dots < safe.size() && safe[dots] == u'.')
        ++dots;
    safe.remove(0, dots);
    return safe.trimmed().isEmpty() ? QStringLiteral("Receipt") : safe;
}

// `base` cut, whole characters at a time, so that base + tail fits in 255
// bytes of UTF-8.
QString fitted(const QString& base, const QString& tail)
{
    // The tail is measured first and never cut, so the extension and any counter survive. With
    // ".pdf" the base may take 251 bytes, with "-2.pdf" only 249.
    const qsizetype room = maxNameBytes - tail.toUtf8().size();
    if (base.toUtf8().size() <= room)
        return base + tail;
    QString kept;
    qsizetype bytes = 0;
    for (const QString& character : graphemes(base)) {
        const qsizetype size = character.toUtf8().size();
        if (bytes + size > room)
            break;
        kept += character;
        bytes += size;
    }
    // Kept is empty when even the first character is larger than the room; "R" stops the name from
    // being the bare tail, which would start with a dot.
    return (kept.isEmpty() ? QStringLiteral("R") : kept) + tail;
}

std::pair<QString, QString> stemAndExtension(const QString& name)
{
    // The last dot splits the name: "a.tar.gz" gives "a.tar" and "gz". With no dot, or only a
    // leading one, the whole name is the stem and the extension is empty.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

bool somethingAt(const QString& path)
{
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // something at the path.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

} // namespace

std::optional<QString> knownExtension(const QString& contentType)
{
    static const QHash<QString, QString> extensions{
        {QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf")},
        {QStringLiteral("public.jpeg"), QStringLiteral("jpeg")},
        {QStringLiteral("public.png"), QStringLiteral("png")},
        {QStringLiteral("public.tiff"), QStringLiteral("tiff")},
        {QStringLiteral("public.heic"), QStringLiteral("heic")},
        {QStringLiteral("com.compuserve.gif"), QStringLiteral("gif")},
        {QStringLiteral("public.plain-text"), QStringLiteral("txt")},
        {QStringLiteral("public.email-message"), QStringLiteral("eml")},
    };
    const auto found = extensions.constFind(contentType);
    if (found == extensions.constEnd())
        return std::nullopt;
    return *found;
}

QString preferredExtension(const QString& contentType)
{
    return knownExtension(contentType).value_or(QStringLiteral("dat"));
}

QString cleanMerchant(const QString& merchant)
{
    // Printable ASCII, as most names are: every character is one grapheme,
    // so the text is cleaned in place without finding boundaries.
    const bool plain = std::all_of(merchant.cbegin(), merchant.cend(),
                                   [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    if (plain) {
        QString cleaned = merchant;
        for (QChar& c : cleaned) {
            if (!c.isLetterOrNumber() && c != u' ' && c != u'.' && c != u'-' && c != u'&')
                c = u'-';
        }
        // Same result as the grapheme path below; a change to the kept or trimmed characters has
        // to be made in both. "Joe's #4 " becomes "Joe-s -4 " and is trimmed to "Joe-s -4".
        const auto trimmable = [](QChar c) { return c == u' ' || c == u'.' || c == u'-'; };
        qsizetype first = 0;
        qsizetype end = cleaned.size();
        while (first < end && trimmable(cleaned[first]))
            ++first;
        // Stops at first, so a text of trimmable characters alone, such as "***" turned into
        // "---", gives an empty string instead of a negative length.
        while (end > first && trimmable(cleaned[end - 1]))
            --end;
        return cleaned.mid(first, std::min<qsizetype>(end - first, 60));
    }
    QStringList characters;
    for (const QString& character : graphemes(merchant)) {
        // The first code point decides for the whole character: "e" with a combining accent is
        // kept with its accent, and an emoji built of several code points becomes a single "-".
        // Reading it as UCS-4 keeps letters outside the basic plane from being judged by half a
        // surrogate pair.
        const char32_t first = character.toUcs4().value(0);
        const bool kept = QChar::isLetterOrNumber(first) || first == U' ' || first == U'.' || first == U'-' ||
                          first == U'&';
        characters.append(kept ? character : QStringLiteral("-"));
    }
    const auto trimmable = [](const QString& c) { return c == u" " || c == u"." || c == u"-"; };
    while (!characters.isEmpty() && trimmable(characters.first()))
        characters.removeFirst();
    while (!characters.isEmpty() && trimmable(characters.last()))
        characters.removeLast();
    return characters.mid(0, 60).join(QString());
}

QString plainTotal(const Decimal& amount, const QString& currencyCode)
{
    return core::Money::plainText(amount, currencyCode);
}

QString fileName(const ExportReceipt& receipt, const foundation::Calendar& calendar)
{
    QStringList parts{ReceiptCSV::dayString(receipt.effectiveDate(), calendar)};
    if (receipt.merchantName) {
        // The cleaned merchant holds no "_", since that character turns into "-", so it cannot add
        // a separator of its own to the joined name.
        const QString merchant = cleanMerchant(*receipt.merchantName);
        if (!merchant.isEmpty())
            parts.append(merchant);
    }
    parts.append(plainTotal(receipt.total, receipt.currencyCode));
    return parts.join(u'_');
}

QList<Entry> entries(const QList<ExportReceipt>& receipts, const foundation::Calendar& calendar,
                     const Namer& naming)
{
    QList<Entry> planned;
    // Holds lower-cased names, because "A.pdf" and "a.pdf" would be one file on a file system that
    // ignores case.
    QSet<QString> taken;
    for (const ExportReceipt& receipt : receipts) {
        if (receipt.attachments.isEmpty())
            continue;
        // Made once per receipt, as all its attachments share it; with a namer the base is asked
        // for per attachment instead.
        const QString receiptBase = naming ? QString() : fileName(receipt, calendar);
        for (const ExportReceipt::AttachmentInfo& attachment : receipt.attachments) {
            // A namer's result passes through the same cleaning, so it may hold "/" or leading
            // dots.
            const QString base = safeBase(naming ? naming(receipt, attachment) : receiptBase);
            const QString extension = preferredExtension(attachment.contentType);
            QString candidate = fitted(base, u'.' + extension);
            // The extension is part of the comparison: a PDF and a PNG of one receipt both keep
            // the plain base, while two PDFs become "base.pdf" and "base-2.pdf". Each try starts
            // from the uncut base, so counters do not pile up.
            for (int k = 2; taken.contains(candidate.toLower()); ++k)
                candidate = fitted(base, QStringLiteral("-%1.").arg(k) + extension);
            taken.insert(candidate.toLower());
            planned.append(Entry{attachment.id, candidate});
        }
    }
    return planned;
}

Result writeZip(const QList<Entry>& entries, const QString& destination, const DataProvider& provider,
                const Progress& progress, const IsCancelled& cancelled)
{
    core::FileSystemError error;
    std::optional<ExportFile> file = ExportFile::create(destination, &error);
    if (!file)
        return Failure(error);
    FileSink sink(file->descriptor(), destination);
    ZipWriter writer(sink, ZipWriter::large);
    Written written;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (cancelled && cancelled())
            return Failure(Cancelled{});
        auto bytes = provider(entries[i]);
        if (!bytes.ok())
            return Failure(bytes.error());
        // The fetch succeeded but the library holds no bytes: the entry is counted and passed over
        // without telling the progress. With the second of three entries missing, the progress
        // hears 1 and 3 and files ends at 2.
        if (!*bytes) {
            ++written.missing;
            continue;
        }
        if (auto added = writer.add(entries[i].name, **bytes, false); !added.ok()) {
            if (const auto* zip = std::get_if<ZipWriter::ZipError>(&added.error());
                zip && *zip == ZipWriter::ZipError::tooLarge)
                return Failure(ExportError::tooLargeForZip);
            if (const auto* disk = std::get_if<core::FileSystemError>(&added.error()))
                return Failure(*disk);
            return Failure(fileSystemError(QStringLiteral("write"), destination, EIO));
        }
        ++written.files;
        if (progress)
            progress(i + 1);
    }
    // The archive's directory is written at the end, so finish() has to succeed before commit()
    // puts the file in place.
    if (auto finished = writer.finish(); !finished.ok()) {
        if (const auto* disk = std::get_if<core::FileSystemError>(&finished.error()))
            return Failure(*disk);
        return Failure(fileSystemError(QStringLiteral("write"), destination, EIO));
    }
    if (auto failed = file->commit())
        return Failure(*failed);
    return written;
}

Result writeFolder(const QList<Entry>& entries, const QString& folder, const DataProvider& provider,
                   const Progress& progress, const IsCancelled& cancelled)
{
    // The person's own folders, to share as they like: the umask decides.
    if (auto made = core::FileOperations::makeFolders(folder, 0777); !made.ok()) {
        if (const auto* disk = made.error().fileSystem())
            return Failure(*disk);
        return Failure(fileSystemError(QStringLiteral("create folder"), folder, EIO));
    }
    Written written;
    // The paths really used, counters included, so that undoing a cancelled export does not touch
    // files that were in the folder before.
    QStringList created;
    const auto undo = [&] {
        for (const QString& path : std::as_const(created))
            ::unlink(QFile::encodeName(path).constData());
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (cancelled && cancelled()) {
            undo();
            return Failure(Cancelled{});
        }
        // Fetched before a name is claimed, so an entry without bytes leaves no empty file behind.
        auto bytes = provider(entries[i]);
        if (!bytes.ok())
            return Failure(bytes.error());
        if (!*bytes) {
            ++written.missing;
            continue;
        }
        const auto [stem, extension] = stemAndExtension(entries[i].name);
        const QString dotted = extension.isEmpty() ? QString() : u'.' + extension;
        QString path = folder + u'/' + entries[i].name;
        int fd = -1;
        for (int k = 2;; ++k) {
            if (!somethingAt(path)) {
                // Another process may take the name between the look and the creation. EEXIST then
                // moves on to the next counter, while any other error ends the search and is
                // reported below.
                fd = ExportFile::createExclusive(path);
                if (fd >= 0 || errno != EEXIST)
                    break;
            }
            // Built from the planned stem each time: "Receipt.pdf" is followed by "Receipt
            // (2).pdf" and "Receipt (3).pdf".
            path = folder + u'/' + fitted(stem, QStringLiteral(" (%1)").arg(k) + dotted);
        }
        if (fd < 0)
            return Failure(fileSystemError(QStringLiteral("create"), path, errno));
        // Recorded before the first byte is written. Cancellation is only asked about between
        // entries, so undo() meets finished files alone.
        created.append(path);
        // A file cut short (a full disk) never stays under the name of a
        // whole one; the files written before it do.
        const auto cutShort = [&](int code) {
            ::unlink(QFile::encodeName(path).constData());
            return Failure(fileSystemError(QStringLiteral("write"), path, code));
        };
        const QByteArray& data = **bytes;
        const char* at = data.constData();
        qsizetype left = data.size();
        // One call may write less than asked, so the loop goes on from where it stopped; requests
        // are capped at 1 GiB. Empty data skips the loop and still makes an empty file that counts
        // as written.
        while (left > 0) {
            const ssize_t n = ::write(fd, at, static_cast<size_t>(std::min<qsizetype>(left, 1 << 30)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Saved first, because close() may change errno.
                const int code = errno;
                ::close(fd);
                return cutShort(code);
            }
            at += n;
            left -= n;
        }
        // Some write errors are only reported on closing, so a file counts as written only after
        // this succeeds.
        if (::close(fd) != 0)
            return cutShort(errno);
        ++written.files;
        if (progress)
            progress(i + 1);
    }
    return written;
}

} // namespace qb::exporting::OriginalFiles
