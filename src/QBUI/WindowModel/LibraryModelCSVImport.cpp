// The CSV import's part of the window's state: the file read for the
// sheet, and the import run, both on workers.

#include "LibraryModel.h"

#include "QBUI/Shared/BackgroundWork.h"

#include "QBExport/CsvImport/CSVImporter.h"

#include "QBCore/Model/LibrarySettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace qb::ui {

namespace {

Q_LOGGING_CATEGORY(lcCSVImport, "com.marrowfen.Quillbin.CSVImport")

// What reading a chosen file gave: a request, or why there is none.
struct OpenedFile {
    // Set only when the file was read and parsed. No request with both flags false means the bytes
    // were read but gave no import plan.
    std::optional<CSVImportRequest> request;
    bool tooLarge = false;
    bool unreadable = false;
    QString error;
};

// Runs on a worker, so it takes the path and region by value and touches no model state. The first
// failure returns at once with its flag set.
OpenedFile readFile(const QString& path, core::RegionProfile region)
{
    OpenedFile opened;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        opened.unreadable = true;
        opened.error = file.errorString();
        return opened;
    }
    // Checking the reported size first turns away a large file before any of it is loaded into
    // memory.
    if (file.size() > LibraryModel::kLargestCSVFile) {
        opened.tooLarge = true;
        return opened;
    }
    // Asks for one byte over the limit so that a file that grew after the size check is still
    // caught: exactly the limit passes, one byte more comes back as too large.
    QByteArray data = file.read(LibraryModel::kLargestCSVFile + 1);
    if (data.size() > LibraryModel::kLargestCSVFile) {
        opened.tooLarge = true;
        return opened;
    }
    opened.request = CSVImportRequest::make(QFileInfo(path).fileName(), std::move(data), region);
    return opened;
}

} // namespace

std::optional<CSVImportRequest> CSVImportRequest::make(const QString& fileName, QByteArray data,
                                                       core::RegionProfile region)
{
    std::optional<exporting::CSVImportPlan> plan = exporting::CSVImportPlan::read(data, region);
    if (!plan)
        return std::nullopt;
    // The plan has to be read before this line, since the bytes are moved into the request here.
    // The new id makes each reading distinct, even of the same file twice.
    return CSVImportRequest{QUuid::createUuid(), fileName, std::move(data), std::move(*plan)};
}

void LibraryModel::setCSVImport(std::optional<CSVImportRequest> request)
{
    // Compared before the move below, while both ids can still be read. Two empty values count as
    // the same, and the has_value test comes first so that neither side is dereferenced when
    // empty. A request with the same id still replaces the stored one, but without a signal.
    const bool same =
        csvImport_.has_value() == request.has_value() && (!request || csvImport_->id == request->id);
    csvImport_ = std::move(request);
    if (!same)
        Q_EMIT csvImportChanged();
}

std::pair<core::RegionProfile, QString> LibraryModel::csvImportSettings()
{
    // A failed lookup and a library with no settings yet both fall back to the United States and
    // USD.
    auto settings = core::LibrarySettings::current(mainContext(), core::RegionProfile::unitedStates);
    if (!settings.ok() || !*settings)
        return {core::RegionProfile::unitedStates, QStringLiteral("USD")};
    return {(*settings)->region(), (*settings)->baseCurrencyCode()};
}

void LibraryModel::openCSVImport(const QString& path)
{
    if (openingCSV_)
        return;
    // Looked up before the work starts and passed by value, so the worker needs no access to the
    // main context.
    const core::RegionProfile region = csvImportSettings().first;
    openingCSV_ = true;
    Q_EMIT isOpeningCSVChanged();
    BackgroundWork::runInBackground(
        this, QThread::HighPriority, [path, region] { return readFile(path, region); },
        [this](OpenedFile opened) {
            // Cleared before the result is handed on, so a slot that answers a refusal by opening
            // another file is not turned away by the guard above.
            openingCSV_ = false;
            Q_EMIT isOpeningCSVChanged();
            if (opened.request) {
                // Only a successful read replaces the current request; a refused file leaves it as
                // it was.
                setCSVImport(std::move(opened.request));
            } else if (opened.tooLarge) {
                // The limit is written out in this text, not derived from kLargestCSVFile, so the
                // two have to be changed together.
                Q_EMIT csvImportRefused(
                    tr("This file is too large to import"),
                    tr("Tallyworth imports CSV files of up to 200 MB. Split the file into "
                       "smaller ones in your spreadsheet app and import them one by one."));
            } else if (opened.unreadable) {
                Q_EMIT csvImportRefused(tr("This file could not be opened"),
                                        tr("Nothing was imported. %1").arg(opened.error));
            } else {
                Q_EMIT csvImportRefused(tr("This file could not be read as CSV"),
                                        tr("Save it from your spreadsheet app as CSV (comma or semicolon "
                                           "separated) and try again."));
            }
        });
}

// True means only that the import has started; its result comes later through csvImportEnded.
// False means one is already running, and no signal is sent for the refused call.
bool LibraryModel::startCSVImport(QList<exporting::CSVImportPlan::Row> rows, std::optional<QUuid> bookID)
{
    if (importingCSV_)
        return false;
    importingCSV_ = true;
    Q_EMIT isImportingCSVChanged();
    qCInfo(lcCSVImport) << "import of" << rows.size() << "rows started";
    // The container goes with the work, so the library stays open until the
    // import has saved; it is let go on the GUI thread.
    BackgroundWork::runInBackground(
        this, QThread::HighPriority,
        [container = container_, rows = std::move(rows), bookID]() -> CSVImportOutcome {
            // A failure is returned as its description, so the type held by the outcome tells
            // success (CSVImportResult) from failure (QString).
            auto result = exporting::CSVImporter::apply(rows, *container, bookID);
            if (!result)
                return result.error().description();
            return *result;
        },
        [this](CSVImportOutcome outcome) {
            importingCSV_ = false;
            Q_EMIT isImportingCSVChanged();
            if (const auto* result = std::get_if<exporting::CSVImportResult>(&outcome))
                qCInfo(lcCSVImport) << "import finished:" << result->imported << "imported,"
                                    << result->alreadyPresent << "already present";
            else
                qCWarning(lcCSVImport) << "import failed, nothing imported:" << std::get<QString>(outcome);
            // Reloads after any successful run, even one that found every row already present, and
            // before csvImportEnded is sent. A failed run skips the reload.
            if (std::holds_alternative<exporting::CSVImportResult>(outcome))
                reloadAfterChange();
            Q_EMIT csvImportEnded(outcome);
        });
    return true;
}

} // namespace qb::ui
