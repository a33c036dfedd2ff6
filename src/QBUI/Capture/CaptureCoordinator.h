#pragma once

#include "Platform/ObjectStore/ExternalStorage.h"

#include "QBUI/Capture/FieldSnapshot.h"
#include "QBUI/Managers/MerchantSource.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/IntakeFile.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Result.h"
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBExtraction/Reading/FileNameReading.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qb::core {
class Book;
class Merchant;
class Receipt;
} // namespace qb::core

namespace qb::objectstore {
class ModelContext;
}

namespace qb::foundation {
class Defaults;
}

namespace qb::capture {
class EmailMessage;
}

namespace qb::ui {

class LibraryModel;

// The way in for everything that becomes a receipt of one library: files
// opened, dropped, pasted or found in watched folders, and e-mail messages.
// Each becomes a receipt in Needs Review with its file attached; the reading
// queue then reads them one at a time off the GUI thread and writes what was
// read only into fields the person has not changed since.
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
    struct Bill {
        std::shared_ptr<core::Merchant> merchant;
        QString period;
    };

    // Reads one file (its bytes, whether it is a PDF) on a worker thread:
    // the result, or why it could not be read. `cancel` may be set meanwhile.
    using Reader = std::function<foundation::Result<core::ExtractedReceipt, QString>(
        const QByteArray& bytes, bool isPDF, const std::atomic_bool* cancel)>;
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

    LibraryModel& model() const { return m_model; }

    bool readsAutomatically() const { return m_readsAutomatically; }
    void setReadsAutomatically(bool on);
    bool usesAppleIntelligence() const { return m_usesAppleIntelligence; }
    void setUsesAppleIntelligence(bool on);
    // Receipts waiting to be read; the one being read is no longer counted.
    int queuedCount() const { return m_queue.size(); }
    // A reading is waiting for text recognition to get ready.
    bool preparingRecognition() const { return m_preparingRecognition; }
    // Files refused, with why, in the order refused, for the window to
    // show; only the window empties the list.
    const QList<Refusal>& refusals() const { return m_refusals; }
    // Their names.
    QStringList rejectedFiles() const;
    void clearRejectedFiles();

    void setMakeExtractor(ExtractorFactory factory);
    void setEmailRenderer(EmailRenderer renderer);
    static ExtractorFactory defaultExtractor();

    // Loaded files become receipts (all receipt files of the call one receipt
    // when `asOneReceipt`); e-mail messages are rendered and taken in later.
    // `quietly`: no report, no book from the window, scope and selection left
    // alone.
    IntakeResult intakeFiles(const QList<LoadedFile>& files, std::shared_ptr<core::Book> book = {},
                             bool asOneReceipt = false, const std::optional<Bill>& bill = std::nullopt,
                             std::optional<foundation::Date> purchaseDate = std::nullopt,
                             bool quietly = false);
    // Files named by local paths: regular files only (links resolved), known
    // to be at most maxFileSize before they are read. They are read off the
    // GUI thread one at a time and each is taken in on its own (all as one
    // receipt at the end when `asOneReceipt`), in order, after the imports
    // called before; `done` then gets what the whole call took in. A closing
    // library stops an import where it is.
    void importFiles(const QStringList& paths, std::shared_ptr<core::Book> book = {},
                     bool asOneReceipt = false, const std::optional<Bill>& bill = std::nullopt,
                     std::function<void(const IntakeResult&)> done = {});
    // The watched folder's intake: quiet, with the book of that identifier.
    bool addFileData(const QByteArray& data, const QString& name, const std::optional<QUuid>& bookID);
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

    // Receipts that may be the same purchase: same file first, then the same
    // merchant, total and day.
    QList<std::shared_ptr<core::Receipt>> possibleDuplicates(const core::Receipt& receipt) const;

    void enqueueForReading(const QUuid& id);
    // At library open: receipts cut off while reading fail, pending ones are
    // queued again.
    void resumeReading();
    // Before quitting or closing: receipts being read go back to pending;
    // the caller saves. Readings that finish afterwards are dropped.
    void returnReadingToPending();

    // Imports whose files are still being read and intakes whose files are
    // still being prepared for attaching.
    bool isAttaching() const { return m_attaching > 0; }

    using FieldValues = std::map<core::ExtractedReceipt::Field, core::ExtractedReceipt::Value>;

    // What the reading run applies: the reader's result (nothing when it
    // failed) with the file name's values merged in as the policy says and
    // the document details' values over both. Nothing when the reader failed
    // and neither the name nor the details gave anything.
    static std::optional<core::ExtractedReceipt> combine(const std::optional<core::ExtractedReceipt>& read,
                                                         const FieldValues& fileNameValues,
                                                         extraction::FileNameReading::Policy policy,
                                                         const FieldValues& detailsValues,
                                                         bool detailsCarryMore);
    // The category and notes a PDF's document details name.
    static void applyDocumentDetails(const std::optional<QString>& category,
                                     const std::optional<QString>& notes, core::Receipt& receipt,
                                     const FieldSnapshot& snapshot, objectstore::ModelContext& context);
    // Writes what was read into the fields unchanged since `snapshot`,
    // chooses the merchant name from `sources`, applies the matching reading
    // rule and the remembered merchant, and keeps the result on the receipt.
    static void applyReading(core::ExtractedReceipt result, const std::shared_ptr<core::Receipt>& receipt,
                             const FieldSnapshot& snapshot, const std::optional<QString>& fileName,
                             core::RegionProfile region, const QList<MerchantSource>& sources,
                             objectstore::ModelContext& context, const foundation::Defaults& defaults);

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
    struct AttachEntry {
        std::shared_ptr<core::Receipt> receipt;
        std::optional<QString> name;
        QFuture<capture::AttachmentActions::PrepareResult> prepared;
        QFutureWatcher<capture::AttachmentActions::PrepareResult>* watcher = nullptr;
        std::optional<capture::AttachmentActions::PrepareResult> result;
        // The file's bytes and thumbnail, written to the store's data folder
        // while they were prepared; kept until the save that takes them over.
        std::shared_ptr<std::vector<std::shared_ptr<objectstore::ExternalStorage::Prewritten>>> ahead;
    };
    // One intake call's files, attached in their order as they are ready.
    struct AttachBatch {
        std::vector<AttachEntry> entries;
        std::size_t next = 0;
        std::unordered_map<const core::Receipt*, int> waiting;
        QList<QUuid> ready; // receipts with every file attached, to be read
        bool reads = true;
        // The receipts existed before: one left without files stays.
        bool keepsReceipts = false;
        int attached = 0;
        std::function<void(int attached)> done;
    };
    struct ImportRun;
    void readNextImported();
    void takeImported(const std::shared_ptr<ImportRun>& run, foundation::Result<QByteArray, Refusal> bytes);
    void finishImport(const std::shared_ptr<ImportRun>& run);
    // The files an attaching run read, prepared and attached to its receipt.
    void attachCollected(const std::shared_ptr<ImportRun>& run);

    QFuture<capture::AttachmentActions::PrepareResult> prepareAhead(
        QByteArray bytes, QString name,
        std::shared_ptr<std::vector<std::shared_ptr<objectstore::ExternalStorage::Prewritten>>> ahead) const;
    void startAttaching(const std::shared_ptr<AttachBatch>& batch);
    void attachReady(const std::shared_ptr<AttachBatch>& batch);
    void finishAttaching(const std::shared_ptr<AttachBatch>& batch);

    std::shared_ptr<core::Receipt> makeReceipt(const std::shared_ptr<core::Book>& book);
    std::shared_ptr<core::Book> scopeBook() const;
    void intakeEmails(const QList<LoadedFile>& files, bool quietly, std::shared_ptr<core::Book> book,
                      std::optional<Bill> bill);
    void takeEmail(const LoadedFile& file, bool quietly, std::shared_ptr<core::Book> book,
                   std::optional<Bill> bill);
    void renderNextEmail();
    void emailTaken();
    struct PendingEmail {
        LoadedFile file;
        bool quietly = false;
        std::shared_ptr<core::Book> book;
        std::optional<Bill> bill;
    };
    void appendRejected(const QList<Refusal>& refused, bool onlyNew);
    void saveAtOnce();
    void setQueuedCount();
    void setPreparingRecognition(bool on);
    void runNext();
    void finishReading(const std::shared_ptr<Reading>& reading);

    LibraryModel& m_model;
    bool m_readsAutomatically = true;
    bool m_usesAppleIntelligence = true;
    bool m_preparingRecognition = false;
    QList<QUuid> m_queue;
    QHash<QUuid, FieldSnapshot> m_snapshots;
    // The reading under way, if any: never more than one.
    std::shared_ptr<Reading> m_reading;
    bool m_stopped = false;
    int m_attaching = 0;
    QList<PendingEmail> m_emails;
    // Imports in the order they were called; the first is being read.
    QList<std::shared_ptr<ImportRun>> m_imports;
    bool m_renderingEmail = false;
    QList<Refusal> m_refusals;
    ExtractorFactory m_makeExtractor;
    EmailRenderer m_renderEmail;
};

} // namespace qb::ui
