#pragma once

#include "QBLegacyImport/Predecessor/ImportReport.h"
#include "QBLegacyImport/Predecessor/LegacyImportError.h"
#include "QBLegacyImport/Predecessor/LegacyImporter.h"

#include "Platform/Foundation/Result.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qb::app {

// Why an import of the predecessor's library did not give a report: the
// importer's own error, or another failure described in words.
struct LegacyImportFailure {
    std::optional<legacyimport::LegacyImportError> importError;
    QString description;
};

using LegacyImportResult = foundation::Result<legacyimport::ImportReport, LegacyImportFailure>;
using ImportProgressFunction =
    std::function<void(legacyimport::LegacyImporter::Phase, qint64 completed, qint64 total)>;

// The importer's run, as the start-up and the menu call it: given the
// importer, the store to import into, a progress function and a flag that
// asks it to stop. Runs off the GUI thread.
using LegacyImportRunner = std::function<LegacyImportResult(
    const legacyimport::LegacyImporter&, std::shared_ptr<objectstore::ModelContainer>,
    const ImportProgressFunction&, const std::atomic_bool& cancel)>;

// Runs `runner` for `source` with the importer's settings
// (legacyImportWorkFolder() as its work folder: each run makes its snapshot
// in a folder of its own there and removes it, whatever the outcome).
// `securityScoped` is kept for the callers' sake: folders need no scoped
// access on this system.
LegacyImportResult runLegacyImport(const LegacyImportRunner& runner, const legacyimport::LegacySource& source,
                                   bool securityScoped, legacyimport::LegacyImporter::Mode mode,
                                   std::shared_ptr<objectstore::ModelContainer> container,
                                   const ImportProgressFunction& progress, const std::atomic_bool& cancel,
                                   const QString& supportFolder);

// "Quillbin3/MigrationWork" in `supportFolder`: the imports' snapshots.
QString legacyImportWorkFolder(const QString& supportFolder);
// Removes the snapshots that imports cut off (the application killed
// midway) left in the work folder; at launch, before any import starts.
void removeLeftoverImportWork(const QString& supportFolder);

// What a file brought over from another program's library gets, as taking
// files in describes it: kind, pages, thumbnail, SHA-256; bytes that do not
// decode get no thumbnail.
legacyimport::PictureFacts describeImportedFile(const QByteArray& bytes);

// describeImportedFile() for one import that reads `processes` pictures at
// once: when the application parses in reader processes, the import gets
// that many of its own, which end when the last copy of the function goes,
// so that an import is not held to the application's few and leaves none
// behind. Otherwise describeImportedFile() itself.
// Requires: processes >= 1.
legacyimport::DescribePicture importDescriber(int processes);

// The application's importer: the run of the import module, with pictures
// described as taking files in describes them (kind, pages, thumbnail; a
// damaged picture is attached without one) and the book for receipts
// without an account named in the person's language.
LegacyImportRunner standardLegacyImportRunner();

// The words shown for a failed import.
QString legacyImportErrorText(const LegacyImportFailure& failure);

// The named files of the source's images folder, in order, each with its
// bytes; files that cannot be read (or are no regular files) are left out.
QList<std::pair<QByteArray, QString>> readOrphanImages(const legacyimport::LegacySource& source,
                                                       bool securityScoped, const QStringList& names);

} // namespace qb::app
