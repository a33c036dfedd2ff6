#pragma once

#include "QBCore/Storage/StorageError.h"

#include <QString>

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

    friend bool operator==(const LegacySource&, const LegacySource&) = default;
};

} // namespace qb::legacyimport
