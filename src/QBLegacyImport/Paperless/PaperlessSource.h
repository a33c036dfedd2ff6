#pragma once

#include "PaperlessImportError.h"

#include "Platform/Foundation/Result.h"

#include <QString>

namespace qb::legacyimport {

// A Paperless library package: a folder ending in ".paperless" with the
// store "DocumentWallet.documentwalletsql" and its log files, or, when the
// library is encrypted, a disk image in place of the store. Only read.
struct PaperlessSource {
    inline static constexpr QStringView storeFileName = u"DocumentWallet.documentwalletsql";
    inline static constexpr QStringView encryptedImageName = u"ReceiptWalletEncryptedData.sparsebundle";

    QString path;

    QString storePath() const;
    bool hasStore() const;
    // The package's name without its extension ("Receipts 2020").
    QString name() const;

    // Copies the store and its "-wal" and "-shm" files (regular files only,
    // no link followed) into `folder` and checks that the copy is SQLite.
    // A copy that is not is `encrypted` only when the package holds the
    // encrypted image, else `unreadable`: a damaged store is no encrypted
    // one.
    foundation::Result<QString, PaperlessImportError> copyStore(const QString& folder) const;

    friend bool operator==(const PaperlessSource&, const PaperlessSource&) = default;
};

} // namespace qb::legacyimport
