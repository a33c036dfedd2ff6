#pragma once

#include "ReceiptFolderManifest.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <map>
#include <vector>

namespace qb::exporting::ReceiptFolder {

// Saves one run's manifest again and again (after every fiftieth action and
// at the end) to one file. Each entry is encoded once, and again only when
// it changed, and the entries are kept joined in small groups, so a save
// costs little more than writing the file instead of growing with all the
// entries of a large library each time. The bytes are exactly those of
// Manifest::encoded(). On one thread.
class ManifestSaver {
public:
    explicit ManifestSaver(QString path)
        : path_(std::move(path))
    {}

    // The manifest's bytes. With `touched`, only the entries of those
    // identifiers can have changed since the last call (the first call looks
    // at every entry all the same).
    QByteArray encoded(const Manifest& manifest, const QSet<QUuid>* touched = nullptr)
    {
        return encodedParts(manifest, touched).joined();
    }
    // The same bytes in parts that share the saver's own, to be joined in
    // order: the saver's share of a save's work is then small whatever the
    // manifest's size, and the joining can be done on another thread.
    struct Parts {
        std::vector<QByteArray> pieces;
        QByteArray joined() const;
    };
    Parts encodedParts(const Manifest& manifest, const QSet<QUuid>* touched = nullptr);
    // As Manifest::save.
    bool save(const Manifest& manifest, Manifest::Replacing replacing = Manifest::Replacing::renaming,
              const QSet<QUuid>* touched = nullptr)
    {
        return Manifest::saveEncoded(encoded(manifest, touched), path_, replacing);
    }

private:
    // The entries whose identifiers' text begins alike, in the order of
    // that text, and their members joined as the file has them.
    struct Group {
        std::map<QString, QByteArray> members;
        QByteArray joined;
        bool stale = false;
    };
    // The entry's member encoded and kept, or dropped when `entry` is null.
    void put(const QUuid& id, const Manifest::Entry* entry);

    QString path_;
    bool primed_ = false;
    QHash<QUuid, Manifest::Entry> known_;
    // By the first two characters of the identifiers' text.
    std::map<QString, Group> groups_;
};

} // namespace qb::exporting::ReceiptFolder
