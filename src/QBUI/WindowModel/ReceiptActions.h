#pragma once

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Reader/RecurringBills.h"
#include "QBCore/Transfer/TransferLookup.h"

#include "Platform/Desktop/FileViewer.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace qb::core {
class CombinedReceipts;
class Merchant;
class Receipt;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// What a library window does to its receipts on the person's command, other
// than editing one of their fields: new receipts, moving them to Recently
// Deleted and back, deleting them for good, confirming, combining and
// duplicating them, folders and payments, recurring bills, deleting a book,
// categories or a tag, moving or copying them to another library, drags and
// drops, and the Quick Look preview.
//
// The window's state (scope, rows, selection, the requests for sheets, the
// progress of long work) is its LibraryModel's: these operations read it and
// change it through the model's setters, and make their changes in the
// model's main context, saved at once. What they keep here is only their
// work in progress (deletions running in batches, transfers, the preview's
// copies of files). Work over many receipts never holds the GUI thread for
// long: it runs in short saved batches between turns of the event loop, or
// on a worker thread with contexts of its own, objects crossing only as
// persistent identifiers.
//
// Undo: moving to Recently Deleted (and back), combining and transferring
// are each one named undo step registered here, their changes kept out of
// the context's own recording; every other change is recorded by the main
// context's undo manager as the person's step (a deletion in batches as
// one).
//
// One per library window, made beside the window's model and given it; the
// model must outlive it. The panels, menus and sheets of the window are
// given it by the window. Lives on the GUI thread.
class ReceiptActions : public QObject {
    Q_OBJECT

public:
    using Rows = QList<std::shared_ptr<core::Receipt>>;

    explicit ReceiptActions(LibraryModel& model, QObject* parent = nullptr);
    ~ReceiptActions() override;
    ReceiptActions(const ReceiptActions&) = delete;
    ReceiptActions& operator=(const ReceiptActions&) = delete;

    LibraryModel& model() const { return model_; }

    // == New receipts ==
    // A new empty receipt filed where the person is looking (book, category,
    // tag or plain folder in view), saved, selected and put at the top of
    // the rows. Scopes that could not show it give way to all receipts.
    std::shared_ptr<core::Receipt> newReceipt();
    // A new receipt for a remembered merchant, with its defaults; the
    // merchant's default book wins over the book in view.
    std::shared_ptr<core::Receipt> newReceiptFromTemplate(const std::shared_ptr<core::Merchant>& merchant);

    // == Recently Deleted ==
    // Restores those of the receipts that are in Recently Deleted; when none
    // is, moves them all there. Either is one named undo step of its own,
    // saved at once. `ids` may be the selection itself.
    void deleteOrRestore(QSet<QUuid> ids);
    // The Delete command: in Recently Deleted it asks to delete the selection
    // for good (confirmDeleteForever); elsewhere deleteOrRestore.
    void deleteSelection();
    // Empty Recently Deleted: every receipt there awaits the confirmation
    // (the model's deletingForever), their ids read by the store on a worker
    // without loading the receipts; nothing happens while it is empty.
    void emptyRecentlyDeleted();
    // Whether the ids for Empty Recently Deleted are being read.
    bool isReadingRecentlyDeleted() const { return recentlyDeletedReads_ > 0; }

    // == Deleting for good ==
    // Asks (the model's deletingForever) to delete for good those of the
    // receipts that are in Recently Deleted; nothing is asked when none is.
    void confirmDeleteForever(const QSet<QUuid>& ids);
    // The confirmed deletion: the receipts leave the rows and the selection
    // at once; after a short pause the window's unsaved edits are saved and
    // the receipts deleted in batches of deletionBatchSize, each deleted and
    // saved on a worker from a context of its own and counted as done only
    // once saved, with the model's workProgress while there is
    // more than one batch. The first batch that fails is taken back whole,
    // the failure is reported (permanentDeletionFailed) and the receipts not
    // yet deleted stay in Recently Deleted. Ends with a reload.
    void deleteForever(const QSet<QUuid>& ids);
    static constexpr int deletionBatchSize = 25;

    // == Deleting books, categories and tags ==
    // How deleting a book, categories or a tag divides its receipts into
    // batches for the workers: a first batch of `firstBatch` receipts, each
    // later one sized from the time the one before took so that it takes
    // about `budget`, within `smallest` and `largest` receipts. A longer
    // batch saves fewer times in all, but holds the store's write lock
    // longer, and a save of the window's own waits for it. A plain value.
    struct Batching {
        int firstBatch = 50;
        int smallest = 25;
        int largest = 2000;
        std::chrono::milliseconds budget{20};
    };
    void setBatching(const Batching& batching) { batching_ = batching; }
    const Batching& batching() const { return batching_; }

    // Deleting a book, categories or a tag first changes the receipts that
    // use it, in batches one after the other, each changed and saved on a
    // worker in a context of its own and counted as done only once saved,
    // then deletes it in the main context with a save of its own. The GUI
    // thread never waits for the receipts' writes (the model's workProgress
    // while there is more than one batch; its reloads wait until the end,
    // and the main context takes each batch's changes as another context's).
    // A batch whose save fails writes nothing: the run stops there and
    // tells why (deletionProblem), the book, category or tag stays with the
    // receipts not changed yet, and the batches saved before stay saved; so
    // do they when the window closes meanwhile. Everything saved is one undo
    // step of the main context's undo manager, as the person's: its undo
    // brings the book, category or tag back in the main context, then puts
    // the receipts back in batches on workers the same way, and its redo
    // does the deletion again; both run in turn with other such deletions,
    // and end when isDeletingInBatches() turns false. Pending edits of the
    // window are saved first; when that fails nothing is done. A deletion
    // asked for while another runs follows it.
    //
    // The book: its receipts, Recently Deleted included, go into the book
    // `destinationID`; without one its live receipts go to Recently Deleted
    // at this moment, and every receipt loses the book. Merchants and
    // document types lose it as their default (LibraryActions::deleteBook).
    void deleteBook(const QUuid& bookID, const std::optional<QUuid>& destinationID);
    // Each category in order: its receipts, Recently Deleted included, go
    // into the category `destinationID`, taking their business flag from its
    // tax line, or are left without a category; books, merchants, document
    // types and reading rules follow (LibraryActions::deleteCategory).
    void deleteCategories(const QList<QUuid>& categoryIDs, const std::optional<QUuid>& destinationID);
    // The tag's receipts lose it; nothing else changes.
    void deleteTag(const QUuid& tagID);
    // Whether such a deletion runs.
    bool isDeletingInBatches() const { return !batchRuns_.empty(); }
    // The words of deletionProblem for a deletion of `what` that stopped
    // with `kept` receipts not changed, the store saying `failure`.
    enum class DeletedList { book, category, categories, tag };
    static QString deletionProblemTitle(DeletedList what);
    static QString deletionProblemText(DeletedList what, int kept, const QString& failure);

    // == Review ==
    // Confirm and Next: the one selected, loaded, live receipt needing review
    // is confirmed and the next one needing review is selected.
    bool canConfirmAndNext() const;
    // The menu command: through the inspector when it is shown (the model's
    // confirmRequest), so that what is being typed is committed first.
    void confirmAndNextCommand();
    void confirmAndNext();
    // Confirms those of the receipts that need review; the selection stays.
    void confirmReceipts(const QSet<QUuid>& ids);

    // == Combining and duplicating ==
    // Folds the live loaded receipts among `ids` into the highest in the
    // list, as one named undo step of its own.
    void combineReceipts(const QSet<QUuid>& ids);
    // Copies of the live receipts among `ids`, selected at the top of the list.
    void duplicateReceipts(const QSet<QUuid>& ids);

    // == Folders and payments ==
    // These change only the loaded rows with the ids, and save at once.
    void addToFolder(const QSet<QUuid>& ids, const QUuid& folderID);
    // Nothing while no plain folder is shown.
    void removeFromFolderInView(const QSet<QUuid>& ids);
    // Only receipts with a pay-by date are marked.
    void markSelectionPaid(const QSet<QUuid>& ids, bool paid);

    // == Recurring bills ==
    // Edits of recurring bills from the bill menus and the Recurring Bills
    // view. Each saves at once; the context's undo manager records them.
    // "Expect Every Month": a failure to find the merchant is passed over.
    void expectEveryMonth(const std::shared_ptr<core::Receipt>& receipt);
    // "Count as Bill From".
    void linkToBill(const std::shared_ptr<core::Receipt>& receipt,
                    const std::shared_ptr<core::Merchant>& merchant);
    // A bill's receipt was read under `name`: kept, it becomes another name
    // of the merchant; otherwise it is declined.
    void decideBillName(const QString& name, bool keep, core::Merchant& merchant);
    // "Stop After": the line's period is the bill's last.
    void stopBillAfter(const core::RecurringBills::Line& line);
    void removeFromRecurringBills(core::Merchant& merchant);
    // Skips every missing line; saves even when none is missing.
    void skipAllMissing(const QList<core::RecurringBills::Line>& lines);
    void setBillSkipped(bool skipped, const core::RecurringBills::Line& line);
    void setBillSchedule(const QList<std::shared_ptr<core::Merchant>>& merchants,
                         const core::RecurringBills::ScheduleChoices& choices);
    // The date to propose for the line's bill added by hand: `date` when it
    // lies in the line's period, otherwise the day before the earlier of the
    // period's end and the due date (a calendar day of the person's
    // calendar), never before the period's start.
    static foundation::Date billDateInPeriod(foundation::Date date, const core::RecurringBills::Line& line);
    // The line's bill added by hand: a new receipt of the line's merchant
    // (in its default book, in `currencyCode`, the library's base currency
    // when empty) dated `date`, with the total, payment method and, unless
    // blank, the notes; it pays the line's period. Saved at once.
    std::shared_ptr<core::Receipt> addBillReceipt(const core::RecurringBills::Line& line,
                                                  foundation::Date date, const foundation::Decimal& total,
                                                  core::PaymentMethod paymentMethod, const QString& notes,
                                                  const QString& currencyCode = QString());

    // == Moving and copying to another library ==
    // Told once a transfer ended: its report, none when nothing was
    // transferred.
    using TransferDone = std::function<void(const std::optional<core::LibraryTransfer::Report>& report)>;
    // Moves or copies the live receipts among `ids` (in that order) from
    // this window's library into `target`'s, optionally all into the
    // target's book `bookID`. The window's unsaved edits are saved first;
    // the copying, every file and both saves then run on a worker thread,
    // each library read and written through a context of its own, while
    // this window shows the progress (the model's workProgress, for more
    // than deletionBatchSize receipts). Back on the GUI thread the copies
    // are shown in the target's window, the originals leave this window's
    // selection, one undo step (with redo) is registered on `undoActions`'
    // model's undo manager (this window's when none), and `done` is told.
    // A move puts the originals into Recently Deleted only once the target
    // is saved with every file of the copies; otherwise nothing is
    // transferred and the window is told why (transferProblem). A transfer
    // asked for while another runs follows it.
    void transferReceipts(const QList<QUuid>& ids, LibraryModel& target, bool move,
                          ReceiptActions* undoActions = nullptr, std::optional<QUuid> bookID = std::nullopt,
                          TransferDone done = {});
    // Whether a transfer (or a redo of one) runs or waits.
    bool isTransferring() const { return !transfers_.isEmpty(); }

    // == Drags and drops ==
    // Held at a drop from another library's window, it copies the receipts
    // instead of moving them (the desktop's copy modifier).
    static constexpr Qt::KeyboardModifier copyModifier = Qt::ControlModifier;
    // What a drag of `receipt` offers: the receipts text of the selection
    // when `receipt` is selected, else of `receipt` alone, and the file of
    // its first attachment. Records the drag for this window (the model's
    // draggedReceipts) and the process (ReceiptDragSession).
    std::unique_ptr<QMimeData> dragItemProvider(const std::shared_ptr<core::Receipt>& receipt);
    // The receipts texts of a drop: `texts` as read, or, for a drop of bare
    // items (between the application's own lists), the texts of a recent drag.
    QStringList receiptDragPayload(const QStringList& texts, const QList<const QMimeData*>& items,
                                   foundation::Date now);
    // Files the receipts the texts name under `target` (a book, category,
    // Uncategorized, a tag, a plain folder, Recently Deleted); receipts
    // dragged from another library's window are moved here first (copied
    // while `modifiers` hold the copy modifier). False when the drop was not
    // taken.
    bool dropReceipts(const QStringList& texts, const core::ReceiptFilter::Scope& target,
                      Qt::KeyboardModifiers modifiers);

    // == Quick Look ==
    // Writes a private copy of every attachment of the selected receipts (their
    // saved state: the window's edits are saved first) on a worker thread, then
    // opens each in the desktop's viewer for its kind; the model's
    // quickLookItems and quickLookURL show them. While one preview's copies are
    // written a newer call waits for it, the newest only; closing the preview
    // meanwhile drops both. The viewers are programs of their own whose closing
    // is not seen, so every call opens the files again; copies an earlier call
    // wrote and this one does not stay until the preview is closed (the model's
    // quickLookURL set to none) or this object goes. Set to another file,
    // quickLookURL opens that file. A file no program opens is told through
    // openFailed().
    void quickLookSelection();
    // Whether copies for the preview are being written.
    bool isPreparingQuickLook() const { return quickLookWriting_; }

Q_SIGNALS:
    // Deleting for good stopped at a batch whose save failed: `kept`
    // receipts are still in Recently Deleted; `failure` is the store's text.
    void permanentDeletionFailed(int kept, const QString& failure);
    // The files of receipts just deleted for good, so that copies of them
    // kept outside the library can be marked as purged.
    void attachmentsPurged(const QList<QUuid>& attachmentIDs);
    // The desktop could not open a file of the preview (`name` is its file
    // name); the window shows the alert.
    void openFailed(desktop::FileViewer::Failure failure, const QString& name);
    // A move or its undo could not be done; the window shows the alert.
    void transferProblem(const QString& message, const QString& informative);
    // A drag of more receipts than a drag can name was not started; the
    // window shows the alert.
    void dragProblem(const QString& message, const QString& informative);
    // Deleting a book, categories or a tag stopped; the window shows the alert.
    void deletionProblem(const QString& message, const QString& informative);
    // A deletion of a book, categories or a tag ended, done or stopped.
    void batchDeletionEnded();
    // A transfer ended, done or not.
    void transferEnded();

private:
    // == private: new receipts and Recently Deleted ==
    // Shows the receipts list with the inspector, no search, and a scope
    // that can show a new receipt.
    void prepareForNewReceipt();
    // Puts the receipt into the plain folder in view, and onto the tag in view.
    void fileIntoScope(const std::shared_ptr<core::Receipt>& receipt);
    // The library's base currency, "USD" when it has none.
    QString libraryCurrency() const;
    // Each receipt's `deletedAt` by id, none for a live receipt.
    using DeletionDates = QHash<QUuid, std::optional<foundation::Date>>;
    // Moves the receipts to Recently Deleted (or back) as one named undo
    // step of its own, saved at once, each receipt taking the date `dates`
    // names for it (an undo or redo puts back exactly what the step
    // changed): otherwise now when deleting, none when restoring. The ids are
    // taken by value: the step keeps them, and the selection a caller may
    // pass changes on the way.
    void moveReceiptsOfRecentlyDeleted(bool deleting, QSet<QUuid> ids, const DeletionDates& dates = {});
    void undoDeleteOrRestore(bool deleted, const QSet<QUuid>& ids, const DeletionDates& before);
    void undoCombineReceipts(const std::shared_ptr<core::CombinedReceipts>& record);

    // == private: deleting for good ==
    // The batches of deleteForever over `ids`, `batchSize` at a time.
    void runPermanentDeletion(const QSet<QUuid>& ids, int batchSize);
    // One run of batches over a fixed list of ids.
    struct DeletionRun {
        QList<QUuid> ids;
        int batchSize = deletionBatchSize;
        int done = 0;
    };
    // What a worker did with one batch: the files of the deleted receipts,
    // or why nothing of the batch was deleted.
    struct BatchDeletion {
        QList<QUuid> attachmentIDs;
        std::optional<QString> failure;
    };
    void runDeletionBatch(const std::shared_ptr<DeletionRun>& run);
    void endPermanentDeletion(const DeletionRun& run);

    // == private: deleting books, categories and tags ==
    struct BatchRun;
    struct BatchStep;
    void startBatchRun(std::shared_ptr<BatchRun> run);
    // The run's next piece: the next batch of receipts, handed to a worker
    // (the run goes on when its result is back), or the GUI-thread part
    // before or after a part's receipts.
    void runNextBatch();
    // A worker saved `counted` receipts of the run's part: the next piece
    // follows, its batch sized from `spentMs`, the time this one took.
    void batchSaved(BatchRun& run, int counted, qint64 spentMs);
    // Whether the GUI-thread piece of the run's current part succeeded;
    // when not, the run has ended.
    bool runPartEdge(BatchRun& run, bool before);
    void continueBatchRun();
    void endBatchRun(const std::shared_ptr<BatchRun>& run, const std::optional<QString>& failure);
    void registerBatchStepUndo(const std::shared_ptr<BatchStep>& step);
    void undoBatchStep(const std::shared_ptr<BatchStep>& step);
    void redoBatchStep(const std::shared_ptr<BatchStep>& step);
    Batching batching_;
    // The run in progress first, then those waiting for it.
    QList<std::shared_ptr<BatchRun>> batchRuns_;

    // == private: recurring bills ==
    // The Gregorian form of the person's calendar.
    static foundation::Calendar billsCalendar();

    // == private: library transfer ==
    struct TransferStep;
    struct TransferRun;
    struct TransferInput;
    struct TransferOutcome;
    void startTransfer(std::shared_ptr<TransferRun> run);
    // Starts the first run on a worker.
    void runNextTransfer();
    // The run's result back on the GUI thread; problems are told here.
    void finishTransfer(const std::shared_ptr<TransferRun>& run, const TransferOutcome& outcome);
    // The copying and the saves, on a worker thread.
    static TransferOutcome transferOnWorker(const TransferInput& input);
    void registerTransferUndo(const std::shared_ptr<TransferStep>& step);
    void undoTransfer(const std::shared_ptr<TransferStep>& step);
    // The undo's work: the copies go, the originals come back; false when it
    // could not be done (told, and the step offered again).
    bool takeTransferBack(const std::shared_ptr<TransferStep>& step);
    void redoTransfer(const std::shared_ptr<TransferStep>& step);
    // Transferred receipts arrived in `target`: its receipts list shows them
    // selected, its search and scope cleared when they would hide them.
    static void showTransferredReceipts(LibraryModel& target, const QList<QUuid>& ids);

    // == private: drags and drops ==
    // Whether a drop on `target` takes receipts (a plain folder only while
    // it exists), without filing any.
    bool filesInto(const core::ReceiptFilter::Scope& target) const;
    // Files this library's receipts with `ids` under `target`, as a drop
    // there does; false when `target` takes no receipts.
    bool fileReceipts(const QList<QUuid>& ids, const core::ReceiptFilter::Scope& target);

    // == private: quick look ==
    // One attachment to copy, and the naming choice read for it.
    struct QuickLookFile {
        QUuid attachment;
        capture::AttachmentActions::FileNaming naming;
    };
    // Writes the copies on a worker, then shows them unless the preview
    // closed or a newer ask came meanwhile.
    void writeQuickLookCopies(const QList<QuickLookFile>& files);
    void showQuickLook(const QStringList& written);
    // The model's quickLookURL changed: a file is opened, none closes the
    // preview (its copies go).
    void followQuickLookURL();
    // Hands the file to the desktop's viewer; false when refused at once.
    // Failures, at once or later, are told through openFailed().
    bool openInViewer(const QUrl& file);
    // The preview's copies of attachments; removed when it closes and when
    // this object goes.
    struct QuickLookCopies {
        QStringList paths;
        QuickLookCopies() = default;
        QuickLookCopies(const QuickLookCopies&) = delete;
        QuickLookCopies& operator=(const QuickLookCopies&) = delete;
        ~QuickLookCopies();
        void removeAll();
        // Removes the copies not among `kept`, then holds `kept`.
        void replace(const QStringList& kept);
    };

    LibraryModel& model_;
    // The transfer running first, then those waiting for it.
    QList<std::shared_ptr<TransferRun>> transfers_;
    QuickLookCopies quickLookCopies_;
    // Set while the copies just written set the model's quickLookURL.
    bool showingQuickLook_ = false;
    bool quickLookWriting_ = false;
    // The newest ask that came while copies were written.
    std::optional<QList<QuickLookFile>> pendingQuickLook_;
    // Counts closings of the preview: copies written for an earlier one go.
    quint64 quickLookGeneration_ = 0;
    // Reads of Empty Recently Deleted's ids under way.
    int recentlyDeletedReads_ = 0;
};

} // namespace qb::ui
