#pragma once

#include "LegacyImportError.h"
#include "LegacySnapshot.h"
#include "LegacySummary.h"

#include "QBCore/Storage/StorageError.h"

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qb::legacyimport {

// The predecessor product's library folder: the store "QuillbinData" with
// its log files beside it, and the receipts' pictures in "images". Only ever
// read. A plain value.
struct LegacySource {
    inline static constexpr QStringView storeName = u"QuillbinData";
    inline static constexpr QStringView imagesFolderName = u"images";

    QString folder;

    // "Quillbin" in the person's data folder (where the predecessor kept its
    // library); fails with the file system's error when there is no data
    // folder.
    static core::StorageResult<LegacySource> defaultLocation();

    // Whether the folder holds the predecessor's store as a regular file.
    bool hasLibrary() const;
    QString imagesFolder() const;
    QString storePath() const;

    // Copies the store and its "-wal" and "-shm" files into `folder` (made
    // when missing) and checks each copy's size against its source's. Only
    // regular files are copied; links are never followed.
    foundation::Result<LegacySnapshot, LegacyImportError> snapshot(const QString& folder) const;
    // Snapshots into a new folder inside `scratchFolder`, reads and counts,
    // and removes that folder again whatever happened.
    foundation::Result<LegacySummary, LegacyImportError> summary(const QString& scratchFolder) const;

    // The bytes of the picture `name` directly inside the images folder: no
    // name with a folder part, no link followed (for the folder or the
    // file), only a regular file of at most `limit` bytes; none otherwise.
    std::optional<QByteArray> readPicture(const QString& name, qint64 limit) const;

    friend bool operator==(const LegacySource&, const LegacySource&) = default;
};

} // namespace qb::legacyimport
