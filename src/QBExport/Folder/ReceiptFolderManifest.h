#pragma once

#include "Platform/Foundation/Date.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

// What the application knows of a folder of copies, kept in one small JSON
// file outside that folder: where each attachment's copy lies and the size,
// modification date and content hash it had right after the writer last put
// it there, the index file's record, and the two sets of pending work. The
// folder itself is never listed; a later run tells its own unchanged copies
// from files the person changed by these records alone.
namespace qb::exporting::ReceiptFolder {

struct Manifest {
    struct Entry {
        // Relative to the copies folder, "/" between folder names.
        QString path;
        qint64 size = 0;
        foundation::Date modified;
        // The copy's bytes' SHA-256, when known: a copy whose date alone moved
        // (a drive that keeps local times, after a time-zone change) is still
        // recognised as the writer's own.
        std::optional<QString> sha256;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The standardized path of the copies folder this manifest describes.
    QString folder;
    QHash<QUuid, Entry> files;
    // Deleted for good; their unchanged copies are still to be removed.
    QSet<QUuid> purged;
    std::optional<Entry> index;
    // Their bytes changed in the library after the copy was made.
    QSet<QUuid> edited;

    Manifest() = default;
    explicit Manifest(QString folderPath)
        : folder(std::move(folderPath))
    {}
    friend bool operator==(const Manifest&, const Manifest&) = default;

    // The compact JSON the file holds: "folder", "files" (an object keyed by
    // the identifiers' text), "purged", "index" (only when recorded) and
    // "edited"; dates as seconds since 2001.
    QByteArray encoded() const;
    // One member of "files" as encoded() writes it: the identifier's text,
    // ":" and the entry's object.
    static QByteArray encodedFile(const QString& idText, const Entry& entry);
    // encoded() with "files" given as its members' text, joined by ",", in
    // the order of the identifiers' text.
    QByteArray encodedAround(const QByteArray& files) const;
    // The two texts encodedAround() puts before and after the members.
    std::pair<QByteArray, QByteArray> encodedAroundParts() const;
    // Nothing when the bytes are no manifest: not JSON, a wrong type, an
    // entry without one of its keys. Missing top-level keys take defaults.
    static std::optional<Manifest> decoded(const QByteArray& bytes);

    // The manifest at `path`; a new, empty one when it is missing or
    // unreadable. Never fails.
    static Manifest load(const QString& path);
    // The same, and the file's bytes when they were this manifest (else
    // none).
    static Manifest load(const QString& path, QByteArray* bytes);
    // Replaces the file at `path` as a whole (its folder made when missing);
    // false with errno set when that fails.
    static bool save(const Manifest& manifest, const QString& path);
    // How a save takes the place of the file before it: by a rename over it,
    // or by swapping the two and removing the old one, which spares the
    // disk the flush a replacing rename causes (for the saves a run makes
    // along the way, which its last save supersedes).
    enum class Replacing { renaming, swapping };
    // The same with the manifest's bytes given.
    static bool saveEncoded(const QByteArray& bytes, const QString& path,
                            Replacing replacing = Replacing::renaming);
};

// Adds those of `attachments` that have a copy recorded to the manifest's
// `edited` (markEdited) or `purged` (markPurged) set and saves it. Nothing
// happens for an empty list or when no manifest file exists; failures are
// dropped.
void markEdited(const QList<QUuid>& attachments, const QString& manifestPath);
void markPurged(const QList<QUuid>& attachments, const QString& manifestPath);

} // namespace qb::exporting::ReceiptFolder
