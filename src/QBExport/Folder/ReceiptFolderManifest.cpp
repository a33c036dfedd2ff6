/*
 * Turns the record of a copies folder into JSON and back, and puts that JSON on disk as one whole
 * file. Encoding goes from encoded() through encodedFile() for each copy to encodedAround(), which
 * sets the joined members between the other keys; the steps are separate so that ManifestSaver can
 * reuse them and reach the same bytes. Decoding is all or nothing: one malformed entry or
 * identifier rejects the document, and load() then answers an empty manifest. Saves end in
 * saveEncoded(), and the two marking functions load the file, add to one set and save it again.
 */
#include "ReceiptFolderManifest.h"

#include "QBCore/Storage/FileOperations.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/JsonValue.h"
#include "Platform/Foundation/Uuid.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qb::exporting::ReceiptFolder {

namespace {

using foundation::JsonValue;

// The manifest is small; anything far larger is no manifest of ours.
constexpr qint64 maxManifestBytes = 256 * 1024 * 1024;

JsonValue entryValue(const Manifest::Entry& entry)
{
    JsonValue object{JsonValue::Object{}};
    object.insert(QStringLiteral("path"), entry.path);
    object.insert(QStringLiteral("size"), static_cast<long long>(entry.size));
    object.insert(QStringLiteral("modified"),
                  JsonValue::fromDouble(entry.modified.timeIntervalSinceReferenceDate()));
    // Left out when no hash is known; entryOf() reads a missing key back as no hash, so the entry
    // survives the round trip.
    if (entry.sha256)
        object.insert(QStringLiteral("sha256"), *entry.sha256);
    return object;
}

JsonValue idArray(const QSet<QUuid>& ids)
{
    QStringList texts;
    for (const QUuid& id : ids)
        texts.append(foundation::uuid::toString(id));
    // A QSet has no dependable order, so without the sort equal sets could give different bytes.
    std::sort(texts.begin(), texts.end());
    JsonValue::Array array;
    for (const QString& text : std::as_const(texts))
        array.emplace_back(text);
    return JsonValue(std::move(array));
}

// A JSON number as a finite double. The whole text has to be used up by the conversion, and a
// number beyond a double's range, such as 1e999, gives nothing.
std::optional<double> number(const JsonValue& value)
{
    if (value.type() != JsonValue::Type::number)
        return std::nullopt;
    const std::string& text = value.numberText();
    double result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(result))
        return std::nullopt;
    return result;
}

// One entry object, or nothing when a required key is missing or a value has the wrong type. A
// "sha256" may be absent, but one that is there has to be a string.
std::optional<Manifest::Entry> entryOf(const JsonValue& value)
{
    if (value.type() != JsonValue::Type::object)
        return std::nullopt;
    const JsonValue* path = value.find(u"path");
    const JsonValue* size = value.find(u"size");
    const JsonValue* modified = value.find(u"modified");
    if (!path || !size || !modified || path->type() != JsonValue::Type::string)
        return std::nullopt;
    const std::optional<double> bytes = number(*size);
    const std::optional<double> seconds = number(*modified);
    // The size arrives as a double, so it has to be whole and within 9.0e15, which is just under
    // 2^53: up to there a double holds each integer exactly and the cast to qint64 loses nothing.
    // 2048 passes, 2048.5 does not.
    if (!bytes || !seconds || *bytes != std::floor(*bytes) || std::abs(*bytes) > 9.0e15)
        return std::nullopt;
    Manifest::Entry entry{path->toString(), static_cast<qint64>(*bytes), foundation::Date(*seconds), {}};
    if (const JsonValue* sha = value.find(u"sha256")) {
        if (sha->type() != JsonValue::Type::string)
            return std::nullopt;
        entry.sha256 = sha->toString();
    }
    return entry;
}

// A null `value` means the key was absent and gives an empty set, while a key of the wrong type or
// with one bad identifier gives nothing. The caller can so tell "no ids" from "no manifest".
// Repeated identifiers collapse into one.
std::optional<QSet<QUuid>> idsOf(const JsonValue* value)
{
    QSet<QUuid> ids;
    if (!value)
        return ids;
    if (value->type() != JsonValue::Type::array)
        return std::nullopt;
    for (const JsonValue& item : value->array()) {
        if (item.type() != JsonValue::Type::string)
            return std::nullopt;
        const std::optional<QUuid> id = foundation::uuid::fromString(item.toString());
        if (!id)
            return std::nullopt;
        ids.insert(*id);
    }
    return ids;
}

// The shared body of markEdited() and markPurged(); the pointer to member picks the set that
// grows. Identifiers without an entry in `files` are passed over, as there is no recorded copy to
// act on.
void mark(const QList<QUuid>& attachments, const QString& manifestPath, QSet<QUuid> Manifest::*set)
{
    if (attachments.isEmpty() || !QFileInfo::exists(manifestPath))
        return;
    Manifest manifest = Manifest::load(manifestPath);
    for (const QUuid& id : attachments)
        if (manifest.files.contains(id))
            (manifest.*set).insert(id);
    Manifest::save(manifest, manifestPath);
}

} // namespace

QByteArray Manifest::encoded() const
{
    // Sorted, so that the same manifest always gives the same bytes.
    std::vector<std::pair<QString, const Entry*>> sorted;
    sorted.reserve(static_cast<std::size_t>(files.size()));
    // The pairs point into `files` instead of copying entries, which holds as long as the hash is
    // not changed before the loop below is done.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        sorted.emplace_back(foundation::uuid::toString(it.key()), &it.value());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray members;
    for (const auto& [text, entry] : sorted) {
        if (!members.isEmpty())
            members.append(',');
        members.append(encodedFile(text, *entry));
    }
    return encodedAround(members);
}

// Depends on the identifier and its entry alone, which is what lets ManifestSaver keep the result
// until that entry changes.
QByteArray Manifest::encodedFile(const QString& idText, const Entry& entry)
{
    return foundation::json::write(JsonValue(idText)) + ':' + foundation::json::write(entryValue(entry));
}

QByteArray Manifest::encodedAround(const QByteArray& files) const
{
    const auto [before, after] = encodedAroundParts();
    QByteArray out;
    out.reserve(before.size() + files.size() + after.size());
    out.append(before);
    out.append(files);
    out.append(after);
    return out;
}

// The first text ends with the brace that opens "files" and the second begins with the one that
// closes it, so members joined by "," fit between them, and no members at all leave an empty
// object. A key added here needs its counterpart in decoded().
std::pair<QByteArray, QByteArray> Manifest::encodedAroundParts() const
{
    // Written piece by piece in the order one JSON object of these members
    // is, so that "files" can come ready made.
    QByteArray before = "{\"folder\":" + foundation::json::write(JsonValue(folder)) + ",\"files\":{";
    QByteArray after = "},\"purged\":";
    after.append(foundation::json::write(idArray(purged)));
    if (index) {
        after.append(",\"index\":");
        after.append(foundation::json::write(entryValue(*index)));
    }
    after.append(",\"edited\":");
    after.append(foundation::json::write(idArray(edited)));
    after.append('}');
    return {std::move(before), std::move(after)};
}

std::optional<Manifest> Manifest::decoded(const QByteArray& bytes)
{
    auto document = foundation::json::parse(bytes);
    if (!document || document->type() != JsonValue::Type::object)
        return std::nullopt;
    Manifest manifest;
    if (const JsonValue* folder = document->find(u"folder")) {
        if (folder->type() != JsonValue::Type::string)
            return std::nullopt;
        manifest.folder = folder->toString();
    }
    if (const JsonValue* files = document->find(u"files")) {
        if (files->type() != JsonValue::Type::object)
            return std::nullopt;
        for (const auto& member : files->object()) {
            const std::optional<QUuid> id = foundation::uuid::fromString(member.first);
            std::optional<Entry> entry = entryOf(member.second);
            if (!id || !entry)
                return std::nullopt;
            manifest.files.insert(*id, std::move(*entry));
        }
    }
    // find() gives null for a missing key, which idsOf() takes as an empty set; only a malformed
    // array ends the decoding here.
    const std::optional<QSet<QUuid>> purged = idsOf(document->find(u"purged"));
    const std::optional<QSet<QUuid>> edited = idsOf(document->find(u"edited"));
    if (!purged || !edited)
        return std::nullopt;
    manifest.purged = *purged;
    manifest.edited = *edited;
    if (const JsonValue* index = document->find(u"index")) {
        // A recorded index that cannot be read rejects the whole manifest instead of passing for
        // one that was never recorded.
        manifest.index = entryOf(*index);
        if (!manifest.index)
            return std::nullopt;
    }
    return manifest;
}

Manifest Manifest::load(const QString& path)
{
    QByteArray bytes;
    return load(path, &bytes);
}

Manifest Manifest::load(const QString& path, QByteArray* bytes)
{
    // Cleared first and filled only after decoding has succeeded, so bytes left from an earlier
    // call are never taken for this file's.
    bytes->clear();
    std::optional<QByteArray> read = core::FileOperations::readAtMost(path, maxManifestBytes);
    if (!read)
        return Manifest();
    std::optional<Manifest> manifest = decoded(*read);
    if (!manifest)
        return Manifest();
    *bytes = std::move(*read);
    return std::move(*manifest);
}

bool Manifest::save(const Manifest& manifest, const QString& path)
{
    return saveEncoded(manifest.encoded(), path);
}

// The temporary file lies in the target's own folder because a rename cannot cross file systems.
// Each failure after its creation removes it again and restores the errno of the step that failed,
// since unlink() may overwrite it.
bool Manifest::saveEncoded(const QByteArray& bytes, const QString& path, Replacing replacing)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!core::FileOperations::makeFolders(folder).ok())
        return false;
    // Whole or not at all, by a rename; not flushed to the disk each time: a
    // run saves it every fifty files, and a manifest lost to a power cut
    // only costs a run that adopts its copies again.
    const QString temporary = folder + QStringLiteral("/.ReceiptFolder-") +
                              foundation::uuid::toString(foundation::uuid::make()) + QStringLiteral(".json");
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(path);
    // O_EXCL refuses a name that already exists, so this only ever writes to a file it has just
    // made; 0600 lets the owner alone read and write it.
    const int fd = ::open(from.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = core::FileOperations::writeAll(fd, bytes);
    // Taken before close(), which can set errno itself.
    const int code = errno;
    // close() stands first so that the descriptor is released even when writing failed. Its own
    // error counts as a failed save too, because some file systems report a write error only then.
    if (::close(fd) != 0 || !written) {
        const int failure = written ? errno : code;
        ::unlink(from.constData());
        errno = failure;
        return false;
    }
    // Swapped with the file it replaces, which then goes: the file system
    // does not push a file out to the disk for that, as it does when a
    // rename replaces one (dearly while copies are being written).
    if (replacing == Replacing::swapping && ::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD,
                                                      to.constData(), RENAME_EXCHANGE) == 0) {
        ::unlink(from.constData());
        return true;
    }
    // Reached for a plain renaming save, and also when the exchange failed: RENAME_EXCHANGE needs
    // both names to exist, so a first save with no file at `path` lands here, as does one on a
    // file system without that operation.
    if (::rename(from.constData(), to.constData()) != 0) {
        const int failure = errno;
        ::unlink(from.constData());
        errno = failure;
        return false;
    }
    return true;
}

void markEdited(const QList<QUuid>& attachments, const QString& manifestPath)
{
    mark(attachments, manifestPath, &Manifest::edited);
}

// Marking one set leaves the other as it is, so an identifier can be in both.
void markPurged(const QList<QUuid>& attachments, const QString& manifestPath)
{
    mark(attachments, manifestPath, &Manifest::purged);
}

} // namespace qb::exporting::ReceiptFolder
