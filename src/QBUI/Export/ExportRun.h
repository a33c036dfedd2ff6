#pragma once

#include "QBUI/WindowModel/ExportKind.h"

#include "QBExport/Report/PDFReport.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <QCoreApplication>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

namespace qb::ui {

// One export from the export sheet, from "Export…" until the file or folder
// is written. Everything it needs is taken when it is made (the sheet may
// change meanwhile); a worker then reads the receipts on a context of its
// own, builds the file and writes it beside the destination, renamed into
// place when whole, so the GUI thread never waits for it. Progress of the
// original files comes back on the GUI thread. cancel() stops it before its
// next step or file: a cancelled export writes nothing.
//
// The run is a child of the sheet; when the sheet goes first its outcome is
// dropped. GUI thread only.
class ExportRun : public QObject {
    Q_OBJECT

public:
    // What the export takes from the sheet when "Export…" is pressed.
    struct Snapshot {
        std::shared_ptr<objectstore::ModelContainer> container;
        ExportKind kind = ExportKind::excel;
        // The receipts shown, narrowed to the period, card references
        // resolved; read when `onlySelected` is off.
        core::ReceiptFilter filter;
        QSet<QUuid> selected;
        bool onlySelected = false;
        bool includesWaiting = false;
        bool sheetPerBook = false;
        bool asFolder = false;
        bool negativeAmounts = false;
        QString destination;
        exporting::PDFReport::Options report;
        capture::AttachmentActions::FileNaming naming =
            capture::AttachmentActions::FileNaming::dateMerchantTotal;
        // The one attachment saved by itself, instead of a read of receipts.
        std::optional<QUuid> singleFile;
    };

    struct Outcome {
        enum class Kind { written, cancelled, failed };
        Kind kind = Kind::written;
        // The sentence the failure alert shows.
        QString failure;
        qsizetype files = 0;
        // Original files whose bytes the library does not hold.
        qsizetype missing = 0;
    };

    ExportRun(Snapshot snapshot, QObject* parent);

    void start();
    void cancel();
    bool isRunning() const { return running_; }

    // Runs the whole export on the caller's thread: what the worker does.
    // `progress` is told of each original file written.
    static Outcome run(const Snapshot& snapshot, const std::atomic<bool>& cancelled,
                       const std::function<void(qsizetype, qsizetype)>& progress = {});

    // The sentence for original files too many or too large for one ZIP.
    static QString tooLargeForZipText();

Q_SIGNALS:
    void progressChanged(qsizetype done, qsizetype total);
    void finished(const qb::ui::ExportRun::Outcome& outcome);

private:
    Snapshot snapshot_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    bool running_ = false;
};

} // namespace qb::ui
