#pragma once

#include "PaperlessImportError.h"
#include "PaperlessImportReport.h"
#include "PaperlessLibrary.h"
#include "PaperlessSource.h"
#include "PaperlessSummary.h"

#include "QBLegacyImport/Store/PictureFacts.h"
#include "QBLegacyImport/Store/PictureReadAhead.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Result.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/PersistentIdentifier.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::legacyimport {

// Why a run gave no report: the Paperless library's own error, or another
// failure (the target library's store, a stop asked for) in words.
struct PaperlessRunError {
    std::optional<PaperlessImportError> importError;
    QString description;
};

// Brings one Paperless library into one book of a library, with the
// categories, tags, document types, custom fields and collections its items
// use. A plain value; its operations run synchronously on the caller's
// thread, each in model contexts of its own on the container passed in. The
// Paperless package is only read: its store through a copy in the work
// folder, its documents in place, through the guarded reader (no link
// followed, no path out of the package).
//
// Everything brought over carries a key ("paperless:", the library's uuid,
// ":", then the object's kind and number), by which a later import of the
// same library finds it again and adds only what is new.
struct PaperlessImporter {
    // The vocabulary of a run, by persistent identifier, for every batch to
    // resolve in its own context.
    struct Lookups {
        objectstore::PersistentIdentifier book;
        // By folded name.
        QHash<QString, objectstore::PersistentIdentifier> categories;
        QHash<QString, objectstore::PersistentIdentifier> tags;
        // By Paperless pk.
        QHash<qint64, objectstore::PersistentIdentifier> types;
        QHash<qint64, objectstore::PersistentIdentifier> fields;
        // By legacy slot number.
        QHash<qint64, objectstore::PersistentIdentifier> legacyFields;
        QHash<qint64, objectstore::PersistentIdentifier> folders;
        // The pks of the fields whose text names the merchant.
        QSet<qint64> merchantFields;
    };

    // Where an item's document is, inside the package, and the attachment's
    // name.
    struct DocumentFile {
        QString relativePath;
        QString fileName;

        friend bool operator==(const DocumentFile&, const DocumentFile&) = default;
    };

    using Progress = std::function<void(qint64 done, qint64 total)>;

    PaperlessSource source;
    // Each call copies the store into a folder of its own inside this one
    // and removes that folder again; this one goes too once it is empty.
    QString workFolder;
    // A batch ends after this many items, or once the document bytes
    // attached in it reach `batchBytes`.
    qint64 batchCount = 50;
    qint64 batchBytes = 67'108'864;
    // Documents larger than this are not read (listed as missing).
    qint64 maxDocumentBytes = 104'857'600;
    // None: generic data, one page, no thumbnail, every file accepted.
    DescribePicture describePicture;
    // How many documents are read and described at once, ahead of the
    // receipt being made; `describePicture` must allow calls from that
    // many threads.
    int picturesReadAtOnce = defaultPicturesReadAtOnce();
    // How many documents after the receipt being made may be read before it
    // is made: enough to keep the reading going while a batch is saved.
    int picturesReadAhead = 128;

    PaperlessImporter(PaperlessSource source, QString workFolder);

    // Reads the library and counts what is in it; changes nothing.
    foundation::Result<PaperlessSummary, PaperlessImportError> summarize() const;

    // Imports every item neither in the Paperless trash nor already
    // imported. `currencyCode` is for amounts whose text names none;
    // `hiddenFields` is given to the document types the run makes; with
    // `merchantField`, a text field of that name names the merchant.
    // `progress` is called on the caller's thread after each batch. Between
    // batches `cancel` (when given) is looked at: a stopped run keeps the
    // batches saved so far and gives no report, and running it again
    // imports the rest.
    foundation::Result<PaperlessImportReport, PaperlessRunError>
    run(objectstore::ModelContainer& container, const QString& currencyCode, const QStringList& hiddenFields,
        const std::optional<QString>& merchantField, const Progress& progress,
        const std::atomic_bool* cancel = nullptr) const;

    // One item as a receipt in `context` (not saved), with its vocabulary,
    // values and document; gives the document bytes read. Never fails: a
    // document that cannot be attached is listed in `report.missingFiles`.
    // `document` is the item's `documentFile`, `picture` its bytes and
    // facts as read ahead (read here when none).
    qint64 importItem(const PaperlessItem& item, const QString& keyPrefix, const Lookups& lookups,
                      const QString& currencyCode, foundation::Date importTime,
                      objectstore::ModelContext& context, PaperlessImportReport& report,
                      const std::optional<DocumentFile>& document, std::optional<ReadPicture> picture) const;
    // The document at `relativePath` inside the package, described when it
    // could be read. Thread-safe when `describePicture` is.
    ReadPicture readDocument(const QString& relativePath) const;

    // The item's document inside the package: its path, or else the first
    // visible entry of the folder named as the path without its extension.
    // None without a path, for a path that leads out of the package, and
    // when nothing regular (no link) is there.
    std::optional<DocumentFile> documentFile(const PaperlessItem& item) const;
    // The original name, with ".pdf" in place of its extension when the
    // stored file is a PDF and the name does not say so.
    static QString attachmentFileName(const QString& originalName, const QString& storedPath);

    // "paperless:" + the library's uuid + ":". Nothing in the items goes
    // into it, so that editing or deleting one in Paperless does not bring
    // the library in again; stores that hold no uuid at all share the key
    // "paperless:unknown:".
    static QString keyPrefix(const PaperlessLibrary& library);
    // Types that become no document type.
    static bool isReservedType(const PaperlessType& type);
    // The receipt keys of earlier imports of this library; the receipts among
    // them in Recently Deleted lose their key (counted as replaced).
    static objectstore::StoreResult<QSet<QString>> presentItemKeys(objectstore::ModelContext& context,
                                                                   const QString& keyPrefix,
                                                                   PaperlessImportReport& report);
    static QSet<qint64> merchantFieldPKs(const PaperlessLibrary& library,
                                         const std::optional<QString>& merchantField);

private:
    foundation::Result<PaperlessLibrary, PaperlessImportError> readLibrary() const;
    // The items neither in the Paperless trash nor among `present`; the
    // others are counted in `report`.
    static QList<const PaperlessItem*> itemsToImport(const PaperlessLibrary& library,
                                                     const QSet<QString>& present, const QString& keyPrefix,
                                                     PaperlessImportReport& report);
    // Assumes: the vocabulary of `lookups` saved. Makes the items'
    // receipts in batches, each saved in a context of its own, reading
    // their documents ahead; gives the first failure, or the stop.
    std::optional<PaperlessRunError> importBatches(objectstore::ModelContainer& container,
                                                   const QList<const PaperlessItem*>& items,
                                                   const QString& keyPrefix, const Lookups& lookups,
                                                   const QString& currencyCode, PaperlessImportReport& report,
                                                   const Progress& progress,
                                                   const std::atomic_bool* cancel) const;
};

} // namespace qb::legacyimport
