#pragma once

#include "Platform/ObjectStore/ExternalStorage.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/IntakeFile.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Result.h"
#include "QBCore/Capture/FieldSnapshot.h"
#include "QBCore/Capture/IntakeFiling.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBExtraction/Reading/TextReader.h"
#include "QBUI/Shared/AfterDrawingTimer.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qb::core {
class Book;
class LibrarySettings;
class Receipt;
} // namespace qb::core

namespace qb::capture {
class EmailMessage;
}

namespace qb::ui {

class LibraryModel;
class TextReadAhead;

// The way in for everything that becomes a receipt of one library: files
// opened, dropped, pasted or found in watched folders, and e-mail messages.
// Each becomes a receipt in Needs Review with its file attached; the reading
// queue then reads them one at a time off the GUI thread and writes what was
// read only into fields the person has not changed since. What a receipt is
// filed under and what a reading may write are the rules of
// core::IntakeFiling and core::ReadValues; this object keeps the queues and
// the hand-offs between the GUI thread and the workers.
//
// GUI thread only; one per open library, living as long as its window model.
class CaptureCoordinator : public QObject {
    Q_OBJECT

public:
    // A file of exactly this size is taken; one byte more is refused.
    static constexpr qint64 maxFileSize = capture::IntakeFile::maximumBytes;

    // A file intake turned away, by name, with why.
    using Refusal = capture::IntakeFile::Refusal;

    // A file as intake takes it: its bytes and, normally, its file name.
    struct LoadedFile {
        QByteArray data;
        std::optional<QString> name;
    };

    struct IntakeResult {
        QList<QUuid> created;
        // Names of the files refused, in order.
        QStringList skipped;
        // Files handed on as e-mail messages; their receipts come later.
        int emails = 0;

        bool tookAnything() const { return !created.isEmpty() || emails > 0; }
        bool operator==(const IntakeResult&) const = default;
    };

    // The recurring bill files are taken in for.
    using Bill = core::IntakeFiling::Bill;

    // Reads one file (its bytes, whether it is a PDF) on worker threads: the
    // result, or why it could not be read. `cancel` may be set meanwhile.
    //
    // A reader in two stages first turns the file into text, which depends
    // on its bytes alone, then reads the fields from that text: the queue
    // reads the text of the receipts after the one being read ahead of their
    // turn, side by side, and reads the fields one receipt at a time in
    // queue order. A reader of one stage does both at once, at its turn.
    class Reader {
    public:
        using Outcome = foundation::Result<core::ExtractedReceipt, QString>;
        using Text = extraction::TextReader::Result;
        using Whole =
            std::function<Outcome(const QByteArray& bytes, bool isPDF, const std::atomic_bool* cancel)>;
        using ReadText = std::function<foundation::Result<Text, QString>(const QByteArray& bytes, bool isPDF,
                                                                         const std::atomic_bool* cancel)>;
        using ReadFields = std::function<Outcome(const Text& text)>;

        // Reads nothing.
        Reader() = default;
        Reader(Whole whole);
        // Requires: both set.
        Reader(ReadText readText, ReadFields readFields);

        explicit operator bool() const { return bool(whole_) || bool(readText_); }
        bool hasStages() const { return bool(readText_); }
        // Requires: hasStages().
        const ReadText& readText() const { return readText_; }
        const ReadFields& readFields() const { return readFields_; }
        // Both stages at once. Requires: a reader that reads.
        Outcome operator()(const QByteArray& bytes, bool isPDF, const std::atomic_bool* cancel) const;

    private:
        Whole whole_;
        ReadText readText_;
        ReadFields readFields_;
    };
    // Builds the reader of one reading from the library's region and whether
    // the language model may be asked.
    using ExtractorFactory = std::function<Reader(core::RegionProfile, bool mayUseModel)>;

    // How an e-mail message becomes a PDF: calls `done` once, on the GUI
    // thread, with the PDF or, when it could not be made, why (words a
    // person can read after the message's name).
    using EmailRendered = foundation::Result<QByteArray, QString>;
    using EmailRenderer = std::function<void(const QByteArray& raw, const capture::EmailMessage& message,
                                             bool loadsWebImages, std::function<void(EmailRendered)> done)>;

    explicit CaptureCoordinator(LibraryModel& model, QObject* parent = nullptr);
    ~CaptureCoordinator() override;

    LibraryModel& model() const { return model_; }

    bool readsAutomatically() const { return readsAutomatically_; }
    void setReadsAutomatically(bool on);
    // Asked before files taken in are shown and one selected: true while
    // the person works on the receipt shown (the window's inspector has the
    // keyboard focus). The selection and the list are then left as they
    // are, as after a selection of the person's, so that nothing typed goes
    // to another receipt or is lost. None: never.
    void setPersonIsEditing(std::function<bool()> check) { personIsEditing_ = std::move(check); }
    bool usesAppleIntelligence() const { return usesAppleIntelligence_; }
    void setUsesAppleIntelligence(bool on);
    // Receipts waiting to be read; the one being read is no longer counted.
    int queuedCount() const { return queue_.size(); }
    // A reading is waiting for text recognition to get ready.
    bool preparingRecognition() const { return preparingRecognition_; }
    // Files refused, with why, in the order refused, for the window to
    // show; only the window empties the list.
    const QList<Refusal>& refusals() const { return refusals_; }
    // Their names.
    QStringList rejectedFiles() const;
    void clearRejectedFiles();

    void setMakeExtractor(ExtractorFactory factory);
    void setEmailRenderer(EmailRenderer renderer);
    static ExtractorFactory defaultExtractor();

    // Loaded files become receipts (all receipt files of the call one receipt
    // when `asOneReceipt`); e-mail messages are rendered and taken in later.
    // `created` names the receipts to be made: each enters the library, and
    // is saved, together with its files once they are prepared off the GUI
    // thread, never before (one whose files all fail to be prepared never
    // appears). `quietly`: no report, no book from the window, scope and
    // selection left alone. Otherwise the new receipts are shown and the
    // first is selected, unless the person has a selection of their own:
    // then the list, its scope and that selection stay as they are.
    //
    // A file that cannot be written to the library's data folder (a full
    // disk) holds back only its own receipt, which waits, with its files, for
    // room: the library's save status counts it as unsaved, says why, and
    // tries again (retryWaitingFiles()) until it is written.
    IntakeResult intakeFiles(const QList<LoadedFile>& files, std::shared_ptr<core::Book> book = {},
                             bool asOneReceipt = false, const std::optional<Bill>& bill = std::nullopt,
                             std::optional<foundation::Date> purchaseDate = std::nullopt,
                             bool quietly = false);
    // An agent's capture: intakeFiles() of the files with the book, quietly,
    // but all or nothing: a receipt whose files cannot be written, or whose
    // save fails, leaves the library's context again and waits for nothing,
    // so that nothing of it is saved later; takeAbandonedCapture() tells why.
    IntakeResult intakeForAgent(const QList<LoadedFile>& files, std::shared_ptr<core::Book> book = {});
    // Why the agent's capture that was to make receipt `id` was given up;
    // none when it was not. Told once.
    std::optional<QString> takeAbandonedCapture(const QUuid& id);
    // The names of the files waiting for room to be written, in the order
    // they came in (a file without a name as "Item n").
    QStringList waitingFiles() const;
    // Writes the waiting files again; those written become their receipts,
    // saved. Those that still do not fit wait on.
    void retryWaitingFiles();
    // Files named by local paths: regular files only (links resolved), known
    // to be at most maxFileSize before they are read. They are read off the
    // GUI thread one at a time and each is taken in on its own (all as one
    // receipt at the end when `asOneReceipt`), in order, after the imports
    // called before; `done` then gets what the whole call took in. A closing
    // library stops an import where it is.
    void importFiles(const QStringList& paths, std::shared_ptr<core::Book> book = {},
                     bool asOneReceipt = false, const std::optional<Bill>& bill = std::nullopt,
                     std::function<void(const IntakeResult&)> done = {});

    // A file opened with the application, to become the receipt `receiptID`.
    struct OpenedFile {
        QString path;
        QUuid receiptID;
    };
    // Takes opened files in as importFiles does, one by one, each as the
    // receipt its identifier names; a file whose receipt the library already
    // holds was taken in before and is not taken again. `settled` hears each
    // file (by its index) once it is taken care of for good: refused, or its
    // receipt saved with its files. A file whose receipt could not be saved,
    // or that the library closed before taking, is not settled; `done` then
    // follows the last file that was.
    void takeOpenedFiles(const QList<OpenedFile>& files, std::function<void(qsizetype index)> settled,
                         std::function<void()> done = {});
    // The watched folder's intake: quiet, with the book of that identifier.
    // `settled`, when given, is told once, on the GUI thread, whether the
    // file is in the library for good (its receipt saved with it, or an
    // e-mail message taken care of); false when no receipt was made or
    // saved, so that the file can wait. A library that is closing takes
    // nothing.
    bool addFileData(const QByteArray& data, const QString& name, const std::optional<QUuid>& bookID,
                     std::function<void(bool taken)> settled = {});
    // Files a drop or a paste could not hand over (a folder, a pipe, a file
    // too large), listed for the window with those intake refuses; a name
    // listed already is not listed again.
    void reportRefused(const QList<Refusal>& refused);

    // Files named by local paths become attachments of `receipt`, in order,
    // read as importFiles reads them (regular files only, at most
    // maxFileSize, off the GUI thread, after the imports called before) and
    // prepared off the GUI thread. Photos and PDFs are attached; the rest is
    // refused and reported as intake reports it. The receipt is saved at
    // once; `done` then gets how many files were attached. A receipt deleted
    // meanwhile takes nothing.
    void attachFiles(const QStringList& paths, std::shared_ptr<core::Receipt> receipt,
                     std::function<void(int attached)> done = {});
    // Whether a live receipt already holds a file of this SHA-256 (hex).
    bool holdsFile(const QString& sha256) const;
    // Whether the library holds the receipt `id`, saved.
    bool holdsReceipt(const QUuid& id) const;

    // Receipts that may be the same purchase: same file first, then the same
    // merchant, total and day.
    QList<std::shared_ptr<core::Receipt>> possibleDuplicates(const core::Receipt& receipt) const;

    void enqueueForReading(const QUuid& id);
    // Many receipts at once: each joins the queue as enqueueForReading
    // puts it there, and the reading ahead and the next reading start once
    // for them all.
    void enqueueForReading(const QList<QUuid>& ids);
    // At library open: pending receipts are queued again, and so is a
    // receipt whose reading was cut off (the application ended while it was
    // read), once; cut off a second time it is marked failed. Which receipts
    // were given their second reading is kept in the library's settings
    // (readingRetriedKey) until their reading ends.
    void resumeReading();
    // The per-library settings key (before the library's suffix) listing the
    // receipts read again after a reading was cut off.
    static constexpr QStringView readingRetriedKey = u"readingRetriedAfterCutOff";
    // Before quitting or closing: receipts being read go back to pending;
    // the caller saves. Readings that finish afterwards are dropped.
    void returnReadingToPending();

    // Imports whose files are still being read and intakes whose files are
    // still being prepared for attaching.
    bool isAttaching() const { return attaching_ > 0; }

    // The library's settings row, kept between saves that change only
    // receipts (every file taken in and every reading needs its region and
    // currency); none when it cannot be read. GUI thread.
    std::shared_ptr<core::LibrarySettings> librarySettings();
    // How often it was fetched from the store.
    int settingsFetchCount() const { return settingsFetches_; }
    // How often the read-ahead fetched queued receipts from the store.
    int queueFetchCount() const { return queueFetches_; }

Q_SIGNALS:
    void readsAutomaticallyChanged();
    void usesAppleIntelligenceChanged();
    void queuedCountChanged();
    void preparingRecognitionChanged();
    void rejectedFilesChanged();
    // After one receipt's reading was applied (or failed) and saved.
    void receiptRead(const QUuid& id);
    // The queue ran empty.
    void readingIdle();
    // An intake call's files are all attached and saved.
    void filesAttached();

private:
    struct Reading;
    struct ReadJob;
    // A receipt to make once its files are ready, so that it is saved with
    // them.
    struct NewReceipt {
        QUuid id;
        std::shared_ptr<core::Book> book;
        std::optional<Bill> bill;
        std::optional<foundation::Date> purchaseDate;
        // The cleaned file name its notes take.
        std::optional<QString> notesName;
        // When it was handed in: receipts keep the order they came in, though
        // their files are ready in another.
        foundation::Date createdAt = foundation::Date::now();
    };
    // A file's bytes and thumbnail, written to the store's data folder while
    // they were prepared; kept until the save that takes them over. Filled
    // on the worker that prepares the file, read once it has finished.
    struct WrittenAhead {
        std::vector<std::shared_ptr<objectstore::ExternalStorage::Prewritten>> files;
        // Why a value could not be written; the file then waits for room.
        std::optional<objectstore::StoreError> failure;
    };
    struct AttachEntry {
        // The receipt the file goes to: one that exists, or the one `plan`
        // makes.
        std::shared_ptr<core::Receipt> receipt;
        std::shared_ptr<NewReceipt> plan;
        std::optional<QString> name;
        // What names the file while it waits ("Item n" when it has no name).
        QString shownName;
        QFuture<capture::AttachmentActions::PrepareResult> prepared;
        QFutureWatcher<capture::AttachmentActions::PrepareResult>* watcher = nullptr;
        std::optional<capture::AttachmentActions::PrepareResult> result;
        std::shared_ptr<WrittenAhead> ahead;
    };
    // One intake call's files, attached in their order as they are ready.
    struct AttachBatch {
        std::vector<AttachEntry> entries;
        std::size_t next = 0;
        QList<QUuid> ready; // receipts with every file attached, to be read
        bool reads = true;
        // The receipts existed before: one left without files stays.
        bool keepsReceipts = false;
        // The new receipts are shown (and may be selected) once saved.
        bool shows = false;
        QList<QUuid> made;
        // A receipt was not made: the library was closing, or none of its
        // files could be prepared.
        bool dropped = false;
        int attached = 0;
        std::function<void(int attached)> done;
        // Told whether the call's receipts are saved with their files; once
        // its receipts waiting for room are saved, when there were any.
        std::function<void(bool stored)> stored;
        // An agent's call: what cannot be saved is given up (intakeForAgent).
        bool allOrNothing = false;
        QList<std::shared_ptr<core::Receipt>> madeReceipts;
        // Receipts of the call waiting for room for their files.
        int waiting = 0;
        // Counts the intake calls in the order they were made; files are
        // prepared side by side, so their batches may finish out of it.
        std::uint64_t handedOver = 0;
        // Waits in readyBatches_ for its prepared files to be attached.
        bool attachQueued = false;
    };
    // One receipt's files, entries [first, end) of the batch, waiting for
    // room in the data folder; the batch lives as long as they wait.
    struct WaitingFiles {
        std::shared_ptr<AttachBatch> batch;
        std::size_t first = 0;
        std::size_t end = 0;
    };
    // One intake call's settings beyond its files.
    struct IntakeCall {
        std::shared_ptr<core::Book> book;
        bool asOneReceipt = false;
        std::optional<Bill> bill;
        std::optional<foundation::Date> purchaseDate;
        bool quietly = false;
        // The identifier of the first receipt made, when it is given.
        std::optional<QUuid> receiptID;
        std::function<void(bool stored)> stored;
        bool allOrNothing = false;
    };
    IntakeResult takeIn(const QList<LoadedFile>& files, IntakeCall call);
    struct ImportRun;
    void readNextImported();
    void takeImported(const std::shared_ptr<ImportRun>& run, foundation::Result<QByteArray, Refusal> bytes);
    void finishImport(const std::shared_ptr<ImportRun>& run);
    // The files an attaching run read, prepared and attached to its receipt.
    void attachCollected(const std::shared_ptr<ImportRun>& run);

    // Prepares the entry's file off the GUI thread, writing its bytes and
    // thumbnail ahead into the data folder.
    void prepareAhead(AttachEntry& entry, QByteArray bytes) const;
    void startAttaching(const std::shared_ptr<AttachBatch>& batch);
    void attachReady(const std::shared_ptr<AttachBatch>& batch);
    // Files prepared side by side finish together, many in one turn of a
    // drop: their receipts are made a few batches a turn, in the order the
    // files were prepared, so that the window is drawn between them.
    void attachReadySoon(const std::shared_ptr<AttachBatch>& batch);
    void attachReadyBatches();
    static constexpr int attachedBatchesPerTurn = 4;
    // Attaches the prepared files of entries [first, end) to their receipt
    // (made now, for a new one); the receipt, if any, and whether this many
    // files call for a save. A closing library takes no new receipt, unless
    // the caller saves it at once (files that waited for room, taken in
    // while quitting).
    struct Attached {
        std::shared_ptr<core::Receipt> receipt;
        bool saves = false;
    };
    Attached attachGroup(AttachBatch& batch, std::size_t first, std::size_t end, bool savesItself);
    // Why a file of entries [first, end) is not in the data folder; none
    // when every one is.
    std::optional<QString> unwrittenFile(const AttachBatch& batch, std::size_t first, std::size_t end) const;
    // Why the entry's file is not in the data folder, naming it.
    static QString unwrittenText(const AttachEntry& entry, const objectstore::StoreError& error);
    // Writes ahead again what could not be, on this thread.
    std::optional<QString> writeAheadAgain(const WaitingFiles& waiting) const;
    // The receipt of entries [first, end) waits for room, or, for an agent,
    // is given up.
    void setAside(const std::shared_ptr<AttachBatch>& batch, std::size_t first, std::size_t end,
                  const QString& failure);
    // Tells the save status what waits, and why (the latest failure).
    void holdWaiting(const QString& failure);
    // A batch whose files are all attached is finished together with the
    // batches that finish soon after it (a drop of many files finishes one
    // batch per file): one save, one showing of the new receipts and one
    // reload of the list for all of them, in their order. Held while other
    // intake work is under way, at most finishGatherLimit batches or
    // finishGatherDelay.
    void finishAttaching(const std::shared_ptr<AttachBatch>& batch);
    //
    // Each gathered finish is done in four turns, so that no one of them
    // holds the window long and the window draws between them: the save;
    // the new receipts shown (the list's reload); the selection (the
    // inspector follows it); the queue and the callers told.
    void finishGathered();
    struct FinishStep;
    void showFinished();
    void foreseeFinished();
    void selectFinished();
    void tellFinished();
    // The front finish's next turn; with none left, the save of what was
    // gathered meanwhile.
    void takeFinishStep();
    // Runs what earlier finishes left for later turns, at once and in order.
    void finishLeftSteps();
    static constexpr std::size_t finishGatherLimit = 16;
    static constexpr int finishGatherDelayMs = 100;
    // An agent's receipts whose save failed leave the context again.
    void abandon(AttachBatch& batch, const QString& failure);

    std::shared_ptr<core::Receipt> makeReceipt(const NewReceipt& plan);
    // Whether intake may show its receipts and select one: nothing is
    // selected, or only what intake itself selected last, and the person
    // is not editing.
    bool selectionIsIntakes() const;
    struct PendingEmail {
        LoadedFile file;
        bool quietly = false;
        std::shared_ptr<core::Book> book;
        std::optional<Bill> bill;
        std::optional<QUuid> receiptID;
        // Told whether the message is taken care of for good: refused, or
        // its receipt saved.
        std::function<void(bool settled)> settled;
    };
    void intakeEmails(QList<PendingEmail> emails);
    void takeEmail(const PendingEmail& email);
    void renderNextEmail();
    void emailTaken();
    // Settles a message that will not become a receipt.
    static void settleEmail(const PendingEmail& email, bool settled);
    void appendRejected(const QList<Refusal>& refused, bool onlyNew);
    void saveAtOnce();
    void setQueuedCount();
    void setPreparingRecognition(bool on);
    void runNext();
    // Reads the fields of `reading` off the GUI thread, then finishes it.
    void readFields(const std::shared_ptr<Reading>& reading, ReadJob job);
    void finishReading(const std::shared_ptr<Reading>& reading);
    TextReadAhead& readAhead();
    // Starts reading the texts of the next queued receipts, as room allows.
    void readAheadOfQueue();
    static constexpr qsizetype readAheadFetchBatch = 32;
    // The same on a turn of its own, once however often it is asked before:
    // after a hand-over or the start of a reading, which are enough for one.
    void readAheadOfQueueSoon();
    // Puts `id` in the queue (with what it holds before it is read); whether
    // it joined it.
    bool joinQueue(const QUuid& id);
    // The receipts given their second reading, and a change to that list.
    QStringList retriedReadings() const;
    void setRetriedReadings(const QStringList& ids);
    // A reading that ended needs no retry any more.
    void forgetRetry(const QUuid& id);

    LibraryModel& model_;
    bool readsAutomatically_ = true;
    bool usesAppleIntelligence_ = true;
    bool preparingRecognition_ = false;
    QList<QUuid> queue_;
    QHash<QUuid, core::FieldSnapshot> snapshots_;
    // The reading under way, if any: never more than one.
    std::shared_ptr<Reading> reading_;
    bool readsAheadSoon_ = false;
    // Made with the first reading.
    std::unique_ptr<TextReadAhead> readAhead_;
    bool stopped_ = false;
    int attaching_ = 0;
    QList<PendingEmail> emails_;
    // Imports in the order they were called; the first is being read.
    QList<std::shared_ptr<ImportRun>> imports_;
    // What intake selected last; another selection is the person's.
    QSet<QUuid> selectedByIntake_;
    // The intake calls made so far, and the one whose receipt was selected.
    std::uint64_t handOvers_ = 0;
    std::uint64_t selectedHandOver_ = 0;
    // Batches whose files are attached, waiting to be finished together.
    std::vector<std::shared_ptr<AttachBatch>> finishing_;
    QTimer finishTimer_;
    std::deque<std::shared_ptr<AttachBatch>> readyBatches_;
    AfterDrawingTimer attachTimer_;
    // Finishes saved whose selection or telling is still to come, and how
    // many batches they hold (still counted as attaching).
    std::vector<std::shared_ptr<FinishStep>> finishSteps_;
    std::size_t finishStepBatches_ = 0;
    AfterDrawingTimer finishStepTimer_;
    std::function<bool()> personIsEditing_;
    // Batches gathered while an earlier finish had turns to come: saved in
    // the turn after its last.
    bool finishWaits_ = false;
    std::shared_ptr<core::LibrarySettings> settings_;
    int settingsFetches_ = 0;
    int queueFetches_ = 0;
    bool renderingEmail_ = false;
    QList<Refusal> refusals_;
    std::vector<WaitingFiles> waiting_;
    // Why agents' captures were given up, by the receipt they were to make.
    QHash<QUuid, QString> abandoned_;
    ExtractorFactory makeExtractor_;
    EmailRenderer renderEmail_;
};

} // namespace qb::ui
