#include "LegacyImportRun.h"

#include "QBUI/Capture/CaptureCoordinator.h"

#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"

#include "Platform/Foundation/Worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::app {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("LibraryBootstrap", text);
}

// A picture of the old library: a regular file directly in its images
// folder (names with a folder part are not the old library's), of no more
// bytes than the library takes in.
std::optional<QByteArray> readImage(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(folder + u'/' + name);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    // Its length is checked before any memory is taken for it.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > ui::CaptureCoordinator::maxFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.read(status.st_size);
    if (bytes.size() != status.st_size)
        return std::nullopt;
    return bytes;
}

} // namespace

LegacyImportResult runLegacyImport(const LegacyImportRunner& runner, const legacyimport::LegacySource& source,
                                   bool securityScoped, legacyimport::LegacyImporter::Mode mode,
                                   std::shared_ptr<objectstore::ModelContainer> container,
                                   const ImportProgressFunction& progress, const std::atomic_bool& cancel,
                                   const QString& supportFolder)
{
    Q_UNUSED(securityScoped);
    if (!QDir().mkpath(supportFolder))
        return LegacyImportFailure{std::nullopt, tr("The folder “%1” could not be made.").arg(supportFolder)};
    const QString workFolder = supportFolder + QStringLiteral("/Quillbin3/MigrationWork");
    legacyimport::LegacyImporter importer(source, mode, workFolder);
    LegacyImportResult result =
        LegacyImportFailure{std::nullopt, tr("This version of Tallyworth cannot import libraries.")};
    // Runs on a thread of its own, over a library from elsewhere: what the
    // run throws (memory running out) makes it an unreadable library.
    if (runner && foundation::runCatching("The import of a Quillbin 2 library", [&] {
            result = runner(importer, std::move(container), progress, cancel);
        }))
        result = LegacyImportFailure{legacyimport::LegacyImportError{}, {}};
    // Whatever the outcome; a folder that will not go is left for next time.
    QDir(workFolder).removeRecursively();
    return result;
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
        run.describePicture = [](const QByteArray& bytes) {
            const capture::FileKind kind = capture::detect(bytes);
            legacyimport::LegacyImporter::PictureFacts facts;
            facts.contentType = capture::contentType(kind);
            const auto summary =
                capture::Thumbnailer::summary(bytes, kind, capture::Thumbnailer::maximumPixelSize);
            facts.pageCount = summary.pageCount;
            facts.thumbnail = summary.thumbnailJPEG;
            // A picture or a document that does not decode is damaged; bytes
            // of a kind nobody reads are attached as they are.
            facts.accepted = kind == capture::FileKind::unknown || summary.thumbnailJPEG.has_value();
            return facts;
        };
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
        return tr(
            "The library could not be copied completely. Quit Quillbin 2 if it is open, then try again.");
    case Kind::unreadable:
        return tr("The Quillbin 2 library could not be opened.");
    case Kind::libraryNotFound:
        return tr("No Quillbin 2 library was found in that folder.");
    case Kind::notAQuillbinLibrary:
    case Kind::unknownModelVersion:
        return tr("That folder does not contain a Quillbin 2 library this version can read.");
    }
    return failure.description;
}

QList<std::pair<QByteArray, QString>> readOrphanImages(const legacyimport::LegacySource& source,
                                                       bool securityScoped, const QStringList& names)
{
    Q_UNUSED(securityScoped);
    QList<std::pair<QByteArray, QString>> images;
    const QString folder = source.imagesFolder();
    for (const QString& name : names) {
        // A picture that takes more memory than there is is left out.
        (void)foundation::runCatching("Reading a picture of a Quillbin 2 library", [&] {
            if (auto bytes = readImage(folder, name))
                images.append({std::move(*bytes), name});
        });
    }
    return images;
}

} // namespace qb::app
