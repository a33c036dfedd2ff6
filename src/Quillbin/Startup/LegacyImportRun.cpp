#include "LegacyImportRun.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReaderFileParser.h"

#include "QBCapture/Attachments/FileHashing.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/FileParser.h"
#include "QBCapture/Attachments/Thumbnailer.h"

#include "Platform/Foundation/Worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qb::app {

namespace {} // namespace

LegacyImportResult runLegacyImport(const LegacyImportRunner& runner, const legacyimport::LegacySource& source,
                                   bool securityScoped, legacyimport::LegacyImporter::Mode mode,
                                   std::shared_ptr<objectstore::ModelContainer> container,
                                   const ImportProgressFunction& progress, const std::atomic_bool& cancel,
                                   const QString& supportFolder)
{
    Q_UNUSED(securityScoped);
    if (!QDir().mkpath(supportFolder))
        return LegacyImportFailure{std::nullopt, QCoreApplication::translate(
                                                     "LibraryBootstrap", "The folder “%1” could not be made.")
                                                     .arg(supportFolder)};
    const QString workFolder = legacyImportWorkFolder(supportFolder);
    legacyimport::LegacyImporter importer(source, mode, workFolder);
    LegacyImportResult result = LegacyImportFailure{
        std::nullopt, QCoreApplication::translate("LibraryBootstrap",
                                                  "This version of Tallyworth cannot import libraries.")};
    // Runs on a thread of its own, over a library from elsewhere: what the
    // run throws (memory running out) makes it an unreadable library.
    if (runner && foundation::runCatching("The import of a Quillbin 2 library", [&] {
            result = runner(importer, std::move(container), progress, cancel);
        }))
        result = LegacyImportFailure{legacyimport::LegacyImportError{}, {}};
    // The run removed its own snapshot folder, whatever the outcome; an
    // import into another library may still use the work folder, and what
    // a killed run left goes at the next launch.
    QDir().rmdir(workFolder);
    return result;
}

QString legacyImportWorkFolder(const QString& supportFolder)
{
    return supportFolder + QStringLiteral("/Quillbin3/MigrationWork");
}

void removeLeftoverImportWork(const QString& supportFolder)
{
    const QString workFolder = legacyImportWorkFolder(supportFolder);
    if (QFileInfo::exists(workFolder) && !QDir(workFolder).removeRecursively())
        qWarning("The copies of an import cut off earlier could not all be removed from %s",
                 qPrintable(workFolder));
}

namespace {

// What a file brought over gets, its pictures and pages parsed by `parser`
// (none: the installed one).
legacyimport::PictureFacts describedBy(capture::FileParser* parser, const QByteArray& bytes)
{
    const capture::FileKind kind = capture::detect(bytes);
    legacyimport::PictureFacts facts;
    facts.contentType = capture::contentType(kind);
    const auto summary =
        parser ? capture::Thumbnailer::summary(*parser, bytes, kind, capture::Thumbnailer::maximumPixelSize)
               : capture::Thumbnailer::summary(bytes, kind, capture::Thumbnailer::maximumPixelSize);
    facts.pageCount = summary.pageCount;
    facts.thumbnail = summary.thumbnailJPEG;
    facts.sha256 = capture::FileHashing::sha256Hex(bytes);
    // A picture that does not decode (cut short, say) is attached without a
    // thumbnail, as taking files in attaches what it cannot draw.
    return facts;
}

// Reader processes of one import and the parser over them; the parser goes
// first, as it refers to the pool.
struct ImportReaders {
    extraction::ReaderPool pool;
    ui::ReaderFileParser parser;

    ImportReaders(const QString& executable, int processes)
        : pool(executable, processes)
        , parser(pool)
    {}
};

} // namespace

legacyimport::PictureFacts describeImportedFile(const QByteArray& bytes)
{
    return describedBy(nullptr, bytes);
}

legacyimport::DescribePicture importDescriber(int processes)
{
    Q_ASSERT(processes >= 1);
    const std::shared_ptr<capture::FileParser> installed = capture::FileParser::installed();
    const auto* readers = dynamic_cast<const ui::ReaderFileParser*>(installed.get());
    if (!readers)
        return describeImportedFile;
    auto own = std::make_shared<ImportReaders>(readers->pool().executablePath(), std::max(1, processes));
    return [own](const QByteArray& bytes) { return describedBy(&own->parser, bytes); };
}

LegacyImportRunner standardLegacyImportRunner()
{
    return [](const legacyimport::LegacyImporter& importer,
              std::shared_ptr<objectstore::ModelContainer> container, const ImportProgressFunction& progress,
              const std::atomic_bool& cancel) -> LegacyImportResult {
        legacyimport::LegacyImporter run = importer;
        run.maxPictureBytes = ui::CaptureCoordinator::maxFileSize;
        //: Book for imported receipts that had no account
        run.unassignedBookName = QCoreApplication::translate("LegacyImport", "Unassigned");
        run.describePicture = importDescriber(run.picturesReadAtOnce);
        auto result = run.run(
            *container,
            [&](const legacyimport::LegacyImporter::Progress& step) {
                if (progress)
                    progress(step.phase, step.completed, step.total);
            },
            &cancel);
        if (!result)
            return LegacyImportFailure{result.error().importError, result.error().description};
        return std::move(result).value();
    };
}

QString legacyImportErrorText(const LegacyImportFailure& failure)
{
    if (!failure.importError)
        return failure.description;
    using Kind = legacyimport::LegacyImportError::Kind;
    switch (failure.importError->kind) {
    case Kind::sidecarCopyMismatch:
    case Kind::writeAheadLogNotApplied:
        return QCoreApplication::translate(
            "LibraryBootstrap",
            "The library could not be copied completely. Quit Quillbin 2 if it is open, then try again.");
    case Kind::unreadable:
        return QCoreApplication::translate("LibraryBootstrap", "The Quillbin 2 library could not be opened.");
    case Kind::libraryNotFound:
        return QCoreApplication::translate("LibraryBootstrap",
                                           "No Quillbin 2 library was found in that folder.");
    case Kind::notAQuillbinLibrary:
    case Kind::unknownModelVersion:
        return QCoreApplication::translate(
            "LibraryBootstrap", "That folder does not contain a Quillbin 2 library this version can read.");
    case Kind::fileSystem:
        //: %1 is a file or folder name, %2 the system's words for what went wrong
        return QCoreApplication::translate("LibraryBootstrap",
                                           "The Quillbin 2 library could not be copied (“%1”: %2).")
            .arg(failure.importError->detail, failure.importError->reason);
    }
    return failure.description;
}

QList<std::pair<QByteArray, QString>> readOrphanImages(const legacyimport::LegacySource& source,
                                                       bool securityScoped, const QStringList& names)
{
    Q_UNUSED(securityScoped);
    QList<std::pair<QByteArray, QString>> images;
    for (const QString& name : names) {
        // A picture that takes more memory than there is is left out.
        (void)foundation::runCatching("Reading a picture of a Quillbin 2 library", [&] {
            if (auto bytes = source.readPicture(name, ui::CaptureCoordinator::maxFileSize))
                images.append({std::move(*bytes), name});
        });
    }
    return images;
}

} // namespace qb::app
