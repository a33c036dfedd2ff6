/*
 * Runs one import from start to end: it copies the source into a folder of its own, reads the
 * copy, then fills the container and checks the result against what the copy holds. The container
 * is untouched until organize(), whose identifiers both the receipts and the verification need.
 * Receipts are saved batch by batch and those already present are skipped, so a later run picks up
 * where a stopped one ended. The first error ends the run.
 */
#include "LegacyImporter.h"

#include "ImportReport.h"
#include "LegacyLibrary.h"
#include "LegacyVerify.h"
#include "RawLegacyCheck.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QUuid>

namespace qb::legacyimport {

LegacyImporter::LegacyImporter(LegacySource source, Mode mode, QString workFolder)
    : source(std::move(source))
    , mode(mode)
    , workFolder(std::move(workFolder))
{}

namespace {

// Keeps the importer's own error beside its words; fromStore() leaves it empty, so a caller can
// tell the two apart.
LegacyRunError fromImport(const LegacyImportError& error)
{
    return LegacyRunError{error, error.description()};
}

LegacyRunError fromStore(const objectstore::StoreError& error)
{
    return LegacyRunError{std::nullopt, error.description()};
}

// Removes the run's own folder however the run ends.
struct RunFolder {
    QString path;
    ~RunFolder() { QDir(path).removeRecursively(); }
};

} // namespace

foundation::Result<ImportReport, LegacyRunError>
LegacyImporter::run(objectstore::ModelContainer& container,
                    const std::function<void(const Progress&)>& progress,
                    const std::atomic_bool* cancel) const
{
    auto report = [&](Phase phase, qint64 completed, qint64 total) {
        if (progress)
            progress(Progress{phase, completed, total});
    };
    auto stopped = [&] { return cancel && cancel->load(); };
    const LegacyRunError stopError{std::nullopt, QStringLiteral("The import was stopped.")};

    // Declared before the snapshot and the library, so it is destroyed after them. The fresh UUID
    // keeps its recursive removal off the folders of other runs.
    const RunFolder runFolder{workFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    report(Phase::copying, 0, 1);
    auto snapshot = source.snapshot(runFolder.path);
    if (!snapshot)
        return fromImport(snapshot.error());
    report(Phase::reading, 0, 1);
    auto library = LegacyLibrary::read(*snapshot);
    if (!library)
        return fromImport(library.error());
    auto raw = RawLegacyCheck::buckets(snapshot->storePath);
    if (!raw)
        return fromImport(raw.error());
    // A log with bytes in it and yet no books, receipts or categories is taken to mean that the
    // log's content was not seen; going on would report an empty library as a success.
    if (snapshot->sourceWALBytes > 0 && library->books.isEmpty() && library->receipts.isEmpty() &&
        library->categories.isEmpty())
        return fromImport(LegacyImportError{LegacyImportError::Kind::writeAheadLogNotApplied, {}});
    // The last chance to stop before organize() changes the container.
    if (stopped())
        return stopError;

    ImportReport result;
    result.modelVersion = static_cast<qint64>(library->version);
    result.mode = mode;
    result.startedAt = foundation::Date::now();

    auto ids = organize(*library, container, result);
    if (!ids)
        return fromStore(ids.error());
    report(Phase::organizing, 1, 1);

    auto present = existingLegacyReceiptIDs(container);
    if (!present)
        return fromStore(present.error());
    QSet<QString> referenced;
    const QList<LegacyReceipt>& receipts = library->receipts;
    const qsizetype total = receipts.size();
    // The pictures of the receipts to import, read and described ahead.
    QList<std::optional<QString>> pictureNames;
    pictureNames.reserve(total);
    for (const LegacyReceipt& receipt : receipts) {
        // One entry for each receipt, empty ones included, so that an index means the same in
        // receipts and in pictures.
        pictureNames.append(present->contains(receipt.legacyID) ? std::nullopt : nonBlank(receipt.imageName));
    }
    // The threads that read the pictures also write their files, so that
    // this thread only makes and saves the receipts.
    const objectstore::ExternalStorage& storage = container.externalStorage();
    PictureReadAhead pictures(
        std::move(pictureNames),
        [this, &storage](const QString& name) { return readPicture(name, &storage); }, picturesReadAtOnce,
        picturesReadAhead);
    qsizetype position = 0;
    while (position < total) {
        if (stopped())
            return stopError;
        // A fresh context for each batch, so the objects of one batch are not carried into the
        // next.
        objectstore::ModelContext context(container);
        context.setAutosaveEnabled(false);
        // The batch limits bound what it holds: its pictures stay in memory
        // rather than going to disk and back before the save.
        context.setKeepsLargeValuesOnDisk(false);
        WrittenAhead writtenAhead;
        qint64 count = 0;
        qint64 bytes = 0;
        // The bytes are tested before a receipt is added, so the last picture may carry a batch
        // over the limit. By default, 250 new receipts with small pictures make batches of 100,
        // 100 and 50.
        while (position < total && count < batchCount && bytes < batchBytes) {
            const qsizetype index = position++;
            const LegacyReceipt& receipt = receipts[index];
            // Noted before the skip below, or the pictures of receipts already present would be
            // listed as orphans.
            if (receipt.imageName)
                referenced.insert(*receipt.imageName);
            if (present->contains(receipt.legacyID)) {
                ++result.receiptsAlreadyPresent;
                continue;
            }
            bytes += importReceipt(receipt, *ids, context, result, &writtenAhead, pictures.take(index));
            ++count;
        }
        if (auto saved = context.save(); !saved.ok())
            return fromStore(saved.error());
        // The save took the files over; what it did not take goes with them.
        writtenAhead.clear();
        report(Phase::receipts, position, total);
    }
    result.orphanImages = orphanImages(referenced);

    report(Phase::verifying, 0, 1);
    // A row that does not match is not treated as a failure here; it goes into the report, where
    // allBooksMatch() tells.
    auto rows = LegacyVerify::verify(library->books, receipts, *raw, *ids, container, unassignedBookName);
    if (!rows)
        return fromStore(rows.error());
    result.books = std::move(*rows);
    // Set before record(), so that the recorded report has it too.
    result.finishedAt = foundation::Date::now();
    if (auto recorded = LegacyVerify::record(result, container); !recorded.ok())
        return fromStore(recorded.error());
    return result;
}

} // namespace qb::legacyimport
