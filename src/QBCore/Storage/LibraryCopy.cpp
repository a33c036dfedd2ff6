#include "LibraryCopy.h"

#include "FileOperations.h"
#include "LibraryBackup.h"
#include "LibraryLocation.h"
#include "LibraryStore.h"
#include "StoreFileConnection.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/SchemaV4.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/StoreLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>

namespace qb::core::LibraryFile {

namespace {

using FileOperations::removeQuietly;
using LibraryBackup::BackupError;

template <typename Model>
objectstore::StoreStatus deleteEvery(objectstore::ModelContext& context)
{
    auto objects = context.fetch<Model>(objectstore::FetchDescriptor::of<Model>());
    if (!objects)
        return objects.error();
    for (const auto& object : std::as_const(*objects))
        context.deleteObject(object);
    return {};
}

// Deletes through the object store, so that the delete rules and the files
// kept outside the rows apply; the container is closed on return.
StorageStatus deleteReceiptData(const QString& folder, bool keepBooks)
{
    auto container = LibraryStore::openContainer(folder, std::nullopt);
    if (!container)
        return container.error();
    {
        objectstore::ModelContext context(**container);
        // Receipts first: their attachments, blobs and custom values go by the
        // delete rules; what is left of those then belonged to no receipt.
        for (auto step : {&deleteEvery<Receipt>, &deleteEvery<ReceiptAttachment>,
                          &deleteEvery<AttachmentBlob>, &deleteEvery<CustomFieldValue>}) {
            if (const auto deleted = step(context); !deleted.ok())
                return StorageError(deleted.error());
        }
        if (!keepBooks) {
            if (const auto deleted = deleteEvery<Book>(context); !deleted.ok())
                return StorageError(deleted.error());
        }
        if (const auto saved = context.save(); !saved.ok())
            return StorageError(saved.error());
    }
    // Deleted records leave the search index on the container's own thread;
    // let it finish before the store closes.
    (*container)->waitForSearchIndexes();
    return std::monostate{};
}

// Rebuilds the search indexes from what is left (deleted entries otherwise
// stay in the index's segments), then rewrites the file without free pages
// and in rollback-journal mode, as the copy was made.
StorageStatus compactStore(const QString& store)
{
    StoreFileConnection db;
    if (!db.open(QFile::encodeName(store), SQLITE_OPEN_READWRITE))
        return StorageError(BackupError::sqlite(db.message()));
    sqlite3_busy_timeout(db.get(), 5000);
    QStringList statements;
    const objectstore::Schema& schema = SchemaV4::schema();
    // No receipt is left, so nothing of theirs may stay in their index, even
    // if the indexer had not caught up.
    const objectstore::EntityDescription& receipt = Receipt::schemaMetadata();
    statements << QStringLiteral("DELETE FROM %1").arg(objectstore::StoreLayout::searchTable(receipt))
               << QStringLiteral("DELETE FROM %1").arg(objectstore::StoreLayout::pendingTable(receipt));
    for (const objectstore::SearchIndex& index : schema.searchIndexes()) {
        const QString table = objectstore::StoreLayout::searchTable(*schema.entity(index.entity));
        statements << QStringLiteral("INSERT INTO %1(%1) VALUES('rebuild')").arg(table);
    }
    statements << QStringLiteral("VACUUM");
    for (const QString& sql : std::as_const(statements)) {
        if (sqlite3_exec(db.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return StorageError(BackupError::sqlite(db.message()));
    }
    const auto mode = LibraryBackup::queryTexts(db.get(), QStringLiteral("PRAGMA journal_mode=DELETE"));
    if (!mode)
        return mode.error();
    if (mode->isEmpty() || mode->front().compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
        return StorageError(BackupError::sqlite(db.message()));
    return std::monostate{};
}

StorageResult<LibraryFileInfo> fill(const LibraryLocation& source, const LibraryLocation& target,
                                    const QString& name, const CopyContents& contents,
                                    const QString& lastWrittenBy)
{
    if (auto copied = LibraryBackup::copyStoreAndData(source.folder, target.folder); !copied)
        return copied.error();
    // A setup-only copy keeps no "Originals": they are not copied only to be
    // removed again.
    if (contents.kind == CopyContents::Case::everything) {
        if (auto copied = LibraryBackup::copyFolder(source.originalsFolder(), target.originalsFolder());
            !copied)
            return copied.error();
    }
    if (auto verified = LibraryBackup::verify(target.folder); !verified)
        return verified.error();
    if (contents.kind == CopyContents::Case::setupOnly) {
        if (auto cleared = keepSetupOnly(target.folder, contents.keepBooks); !cleared)
            return cleared.error();
    }
    // On the disk before its information file makes it a library file.
    if (auto flushed = FileOperations::syncFileSystem(target.folder); !flushed)
        return flushed.error();
    LibraryFileInfo info;
    info.formatVersion = formatVersion;
    info.libraryID = foundation::uuid::make();
    info.name = name;
    info.createdAt = foundation::Date(std::floor(foundation::Date::now().timeIntervalSinceReferenceDate()));
    info.lastWrittenBy = lastWrittenBy;
    if (auto written = info.write(target.folder); !written)
        return written.error();
    return info;
}

} // namespace

StorageResult<LibraryFileInfo> saveCopy(const QString& sourceFolder, const QString& targetURL,
                                        const QString& name, const CopyContents& contents,
                                        const QString& lastWrittenBy)
{
    if (FileOperations::somethingExists(targetURL))
        return fileExistsError(targetURL);
    const LibraryLocation source{sourceFolder};
    if (!QFileInfo::exists(source.storeURL()))
        return StorageError(BackupError::of(BackupError::Case::noLibrary));
    if (auto made = createPackageFolder(targetURL); !made)
        return made.error();
    auto copied = fill(source, LibraryLocation{targetURL}, name, contents, lastWrittenBy);
    if (!copied)
        removeQuietly(targetURL);
    return copied;
}

StorageStatus keepSetupOnly(const QString& folder, bool keepBooks)
{
    const LibraryLocation library{folder};
    if (auto deleted = deleteReceiptData(folder, keepBooks); !deleted)
        return deleted;
    removeQuietly(library.originalsFolder());
    return compactStore(library.storeURL());
}

qint64 receiptCount(const QString& folder)
{
    const QString store = LibraryLocation{folder}.storeURL();
    StoreFileConnection db;
    if (!db.openReadOnly(store))
        return 0;
    sqlite3_busy_timeout(db.get(), 1000);
    const auto rows = LibraryBackup::queryTexts(
        db.get(), QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NULL"));
    if (!rows || rows->isEmpty())
        return 0;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(rows->front()).hasMatch())
        return 0;
    bool ok = false;
    const qint64 count = rows->front().toLongLong(&ok);
    return ok ? count : 0;
}

} // namespace qb::core::LibraryFile
