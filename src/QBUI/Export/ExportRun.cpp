/*
 * Carries out one export in the background: start() hands a copy of the snapshot to run(), which
 * reads the receipts, makes the bytes for the chosen kind and writes them to the destination.
 * Whatever happens comes back as an Outcome, which finished() delivers. cancel() only raises a
 * flag shared with the running work, which looks at it between steps. Progress, told only for
 * original files, is posted to the GUI thread.
 */
#include "ExportRun.h"

#include "ExportChoices.h"

#include "QBUI/Capture/ExportPictures.h"
#include "QBUI/ReceiptList/LibraryPrinting.h"
#include "QBUI/Shared/BackgroundWork.h"

#include "QBExport/Csv/ReceiptCSV.h"
#include "QBExport/Files/ExportFile.h"
#include "QBExport/Originals/OriginalFiles.h"
#include "QBExport/Records/ExportReader.h"
#include "QBExport/Workbook/ReceiptWorkbook.h"

#include <QPointer>
#include <QThread>

namespace qb::ui {

namespace {

// As printing: what the person waits for goes before thumbnails.
constexpr int userInitiatedPriority = 1;

using Outcome = ExportRun::Outcome;
using exporting::ExportFile;
using exporting::ExportReader;
using exporting::ExportSet;

// The two numbers of an Outcome are the files written and the files missing; both are zero unless
// something was written.
Outcome failed(const QString& sentence)
{
    return Outcome{Outcome::Kind::failed, sentence, 0, 0};
}

Outcome cancelledOutcome()
{
    return Outcome{Outcome::Kind::cancelled, {}, 0, 0};
}

QString storeSentence(const objectstore::StoreError& error)
{
    return QCoreApplication::translate("ExportRun", "The receipts could not be read from the library (%1).")
        .arg(error.description());
}

QString diskSentence(const core::FileSystemError& error)
{
    return QCoreApplication::translate("ExportRun", "The file could not be written: %1.")
        .arg(error.description());
}

// Takes the result of an atomic write, where no error means success. That counts as one file
// written and none missing.
Outcome written(const std::optional<core::FileSystemError>& failure)
{
    if (failure)
        return failed(diskSentence(*failure));
    return Outcome{Outcome::Kind::written, {}, 1, 0};
}

// Needs singleFile to be set. There are two ways to have no bytes: the read itself fails, or it
// succeeds and finds no data, and each gets its own sentence. The cancel flag is not looked at on
// this path.
Outcome writeSingleFile(const ExportRun::Snapshot& snapshot, ExportReader& reader)
{
    auto bytes = reader.attachmentData(*snapshot.singleFile);
    if (!bytes.ok())
        return failed(storeSentence(bytes.error()));
    if (!*bytes)
        return failed(QCoreApplication::translate("ExportRun",
                                                  "The file couldn’t be opened because it doesn’t exist."));
    return written(ExportFile::writeAtomically(snapshot.destination, **bytes));
}

Outcome writeOriginals(const ExportRun::Snapshot& snapshot, const ExportSet& set, ExportReader& reader,
                       const std::atomic<bool>& cancelled,
                       const std::function<void(qsizetype, qsizetype)>& progress)
{
    const auto naming = snapshot.naming;
    // Names are settled here for all entries, before any file's data is read. The same entries
    // serve the folder and the ZIP archive.
    const QList<exporting::OriginalFiles::Entry> entries = exporting::OriginalFiles::entries(
        set.receipts, foundation::Calendar::current().gregorianEquivalent(),
        [naming](const exporting::ExportReceipt& receipt,
                 const exporting::ExportReceipt::AttachmentInfo& attachment) {
            return ExportChoices::originalName(naming, attachment.originalFilename, receipt.merchantName,
                                               receipt.effectiveDate(), receipt.total, receipt.currencyCode);
        });
    const qsizetype total = entries.size();
    // Told before the first file, so that the total is known from the start. An empty
    // std::function throws when called, hence the test here and in told.
    if (progress)
        progress(0, total);
    // Data is fetched by attachment id when the writer asks for it, so the entries themselves
    // carry no file contents.
    const auto provider = [&](const exporting::OriginalFiles::Entry& entry) {
        return reader.attachmentData(entry.attachmentID);
    };
    const auto told = [&](qsizetype done) {
        if (progress)
            progress(done, total);
    };
    const auto stop = [&] { return cancelled.load(); };
    const auto result =
        snapshot.asFolder
            ? exporting::OriginalFiles::writeFolder(entries, snapshot.destination, provider, told, stop)
            : exporting::OriginalFiles::writeZip(entries, snapshot.destination, provider, told, stop);
    // Each kind of error gets its own outcome, and being cancelled is not reported as a failure.
    // The last line takes what is left to be a StoreError; std::get throws on anything else, so a
    // new kind of error needs its own branch before it.
    if (!result.ok()) {
        const auto& failure = result.error();
        if (std::holds_alternative<exporting::OriginalFiles::Cancelled>(failure))
            return cancelledOutcome();
        if (std::holds_alternative<exporting::OriginalFiles::ExportError>(failure))
            return failed(ExportRun::tooLargeForZipText());
        if (const auto* disk = std::get_if<core::FileSystemError>(&failure))
            return failed(diskSentence(*disk));
        return failed(storeSentence(std::get<objectstore::StoreError>(failure)));
    }
    // Missing attachments don't fail the export; their number travels with the files written.
    return Outcome{Outcome::Kind::written, {}, result->files, result->missing};
}

} // namespace

// The limits are those of the classic ZIP format, with 32-bit sizes (4 GB) and a 16-bit file count
// (65,535). A folder has neither.
QString ExportRun::tooLargeForZipText()
{
    return QCoreApplication::translate(
        "ExportRun",
        "These files are too large for one ZIP archive (over 4 GB or 65,535 files). Choose Folder instead.");
}

// Works only from its arguments and touches no member of a run object, which lets start() call it
// on another thread. The container must not be null.
Outcome ExportRun::run(const Snapshot& snapshot, const std::atomic<bool>& cancelled,
                       const std::function<void(qsizetype, qsizetype)>& progress)
{
    ExportReader reader(*snapshot.container, &ExportPictures::shared());
    // A single file needs no receipts, so this comes before the library is read.
    if (snapshot.singleFile)
        return writeSingleFile(snapshot, reader);
    // With onlySelected the ids alone decide, and the filter and includesWaiting are ignored.
    auto read = snapshot.onlySelected ? reader.readIDs(snapshot.selected)
                                      : reader.readFilter(snapshot.filter, snapshot.includesWaiting);
    if (!read.ok())
        return failed(storeSentence(read.error()));
    // The read is not given the flag, so a cancel during it takes effect here.
    if (cancelled)
        return cancelledOutcome();
    const ExportSet& set = *read;
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    switch (snapshot.kind) {
    case ExportKind::csv: {
        const QByteArray bytes = exporting::ReceiptCSV::makeText(set.receipts, set.customFields, calendar,
                                                                 snapshot.negativeAmounts);
        // Checked again just before writing, so that a cancel while the text was made leaves the
        // destination untouched. Once the write has begun, a cancel no longer changes the outcome.
        if (cancelled)
            return cancelledOutcome();
        return written(ExportFile::writeAtomically(snapshot.destination, bytes));
    }
    case ExportKind::excel: {
        const auto data = exporting::ReceiptWorkbook::build(set, {snapshot.sheetPerBook, calendar}).data();
        if (!data.ok()) {
            // The workbook's own error means too many rows for one sheet, whose limit is 2^20 or
            // 1,048,576. Any other error is reported as a file too large.
            if (std::holds_alternative<exporting::XLSXWorkbook::Error>(data.error()))
                return failed(QCoreApplication::translate(
                    "ExportRun",
                    "These receipts don’t fit on one sheet of a workbook (at most 1,048,576 rows). "
                    "Choose One sheet per book, or a shorter period."));
            return failed(
                QCoreApplication::translate("ExportRun", "The workbook is too large for one file."));
        }
        if (cancelled)
            return cancelledOutcome();
        return written(ExportFile::writeAtomically(snapshot.destination, *data));
    }
    case ExportKind::pdf: {
        // Pictures are asked for when the report shows images, and also for receiptOnly even if
        // images is set to none.
        const bool pictures =
            snapshot.report.images != exporting::PDFReport::Images::none || snapshot.report.receiptOnly;
        // This callback returns true to go on, the reverse of stop in writeOriginals.
        const auto pdf = LibraryPrinting::reportPDF(set, snapshot.report, pictures, reader,
                                                    [&](qsizetype, qsizetype) { return !cancelled.load(); });
        // No value is treated as a stopped report, and the flag is tested too, for a cancel after
        // the last callback. This must come before isEmpty(), which needs a value; an empty
        // document means that making it failed.
        if (!pdf || cancelled)
            return cancelledOutcome();
        if (pdf->isEmpty())
            return failed(QCoreApplication::translate("ExportRun", "The PDF document could not be made."));
        return written(ExportFile::writeAtomically(snapshot.destination, *pdf));
    }
    case ExportKind::originals:
        return writeOriginals(snapshot, set, reader, cancelled, progress);
    }
    // Reached only by a kind outside the enumerators.
    return failed(QString());
}

ExportRun::ExportRun(Snapshot snapshot, QObject* parent)
    : QObject(parent)
    , snapshot_(std::move(snapshot))
{}

// Must not be called while a run is going on; the assertion checks this in debug builds only.
// Nothing here lowers the flag again, so after cancel() a new export needs a new ExportRun.
void ExportRun::start()
{
    Q_ASSERT(!running_);
    running_ = true;
    QPointer<ExportRun> self(this);
    // Copies the pointer and not the flag, so cancel() on this object reaches the work already
    // running.
    const auto cancelled = cancelled_;
    // Progress goes to the GUI thread, where the run is looked for again.
    const auto progress = [self](qsizetype done, qsizetype total) {
        // The call is posted to the application object because the run may be gone by the time it
        // arrives. Testing running_ as well drops progress that was queued before the end but
        // arrives after finished().
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done, total] {
                if (self && self->running_)
                    Q_EMIT self->progressChanged(done, total);
            },
            Qt::QueuedConnection);
    };
    // The work gets its own copy of the snapshot and reads no member of this object from the other
    // thread.
    BackgroundWork::runInBackground(
        this, userInitiatedPriority,
        [snapshot = snapshot_, cancelled, progress] { return run(snapshot, *cancelled, progress); },
        [this](Outcome outcome) {
            // Cleared before the signal, so a slot connected to finished() already finds the run
            // ended.
            running_ = false;
            Q_EMIT finished(outcome);
        });
}

// Returns at once without waiting. running_ stays true until the work ends, and the outcome can
// still be written if the flag came too late.
void ExportRun::cancel()
{
    cancelled_->store(true);
}

} // namespace qb::ui
