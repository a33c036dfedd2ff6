#pragma once

#include "ReceiptFolderManifest.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUuid>

#include <map>

namespace qb::exporting::ReceiptFolder {

// Saves one run's manifest again and again (after every fiftieth action and
// at the end) to one file. Each entry is encoded once, and again only when
// it changed, so a save costs little more than writing the file instead of
// growing with all the entries of a large library each time. The bytes are
// exactly those of Manifest::encoded(). On one thread.
class ManifestSaver {
public:
    explicit ManifestSaver(QString path)
        : path_(std::move(path))
    {}

    QByteArray encoded(const Manifest& manifest);
    // As Manifest::save.
    bool save(const Manifest& manifest, Manifest::Replacing replacing = Manifest::Replacing::renaming)
    {
        return Manifest::saveEncoded(encoded(manifest), path_, replacing);
    }

private:
    struct Member {
        Manifest::Entry entry;
        QByteArray text;
    };
    using Members = std::map<QString, Member>;

    QString path_;
    // By the identifiers' text, the order encoded() writes them in.
    Members members_;
    QHash<QUuid, Members::iterator> byId_;
};

} // namespace qb::exporting::ReceiptFolder
