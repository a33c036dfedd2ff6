#include "CaptureCoordinator.h"

#include "QBUI/Capture/ExtractionAnswers.h"
#include "QBUI/Capture/TextReadAhead.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/MerchantSource.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Capture/ReadValues.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBExtraction/Reading/FileNameReading.h"
#include "QBExtraction/Reading/PaperlessKeywords.h"
#include "QBExtraction/Reading/ReaderPool.h"
#include "QBExtraction/Reading/ReceiptExtractor.h"
#include "QBExtraction/Reading/RecognitionWarmup.h"
#include "QBExtraction/Reading/SystemModelReader.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Worker.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QLoggingCategory>
#include <QTimer>

#include <atomic>

namespace qb::ui {

Q_LOGGING_CATEGORY(lcCaptureReading, "com.marrowfen.Quillbin.Reading")

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;

// Readings queue behind pictures the person is waiting for.
constexpr int utilityPriority = 0;

// The PDF content type attachments carry.
const QString kPdfType = QStringLiteral("com.adobe.pdf");

std::shared_ptr<core::Receipt> receiptWithID(objectstore::ModelContext& context, const QUuid& id)
{
    auto found =
        context.fetch<core::Receipt>(FetchDescriptor::of<core::Receipt>(core::Receipt::idPredicate(id)));
    return found && !found->empty() ? found->front() : nullptr;
}

Expression stateIs(core::ExtractionState state)
{
    return Expression::compare(Expression::Comparison::equal,
                               Expression::root().member(QStringLiteral("extractionStateRaw")),
                               Expression::constant(foundation::rawValue(state)));
}

// What the worker thread gives back.
struct Outcome {
    std::optional<core::ExtractedReceipt> read; // nothing when the reader failed
    QString failure;
    extraction::PaperlessKeywords::Details details;
    // The store the file was read from, held while it was read and let go
    // on the GUI thread: its last reference takes the main context with it,
    // which must not end on a worker (a library file may close meanwhile).
    std::shared_ptr<objectstore::ModelContainer> container;
    // The stored file read back empty: there was nothing to read, so the
    // file's name alone does not make a reading.
    bool noFile = false;
    // What the file's name says, whatever became of the reading.
    core::ReadValues::FieldValues fileNameValues;
};

// The stored file a receipt is read from, when its text may be read ahead:
// its first attachment's blob, saved and unchanged since.
std::optional<TextReadAhead::File> storedFileOf(const core::Receipt& receipt, core::RegionProfile region)
{
    const auto attachments = capture::AttachmentActions::orderedAttachments(receipt);
    if (attachments.isEmpty())
        return std::nullopt;
    const auto& attachment = attachments.front();
    const auto blob = attachment->blob();
    if (!blob || blob->hasChanges())
        return std::nullopt;
    const objectstore::PersistentIdentifier stored = blob->persistentModelID();
    if (!stored.isValid() || stored.isTemporary())
        return std::nullopt;
    return TextReadAhead::File{
        receipt.id(), attachment->id(), attachment->sha256(), stored, attachment->contentType() == kPdfType,
        region};
}

core::RegionProfile regionOf(const std::shared_ptr<core::LibrarySettings>& settings)
{
    return settings ? settings->region() : core::RegionProfile::unitedStates;
}

} // namespace

struct CaptureCoordinator::Reading {
    QUuid id;
    core::FieldSnapshot snapshot;
    std::optional<QString> fileName;
    core::RegionProfile region = core::RegionProfile::unitedStates;
    extraction::FileNameReading::Policy policy = extraction::FileNameReading::Policy::whenComplete;
    core::ReadValues::FieldValues fileNameValues;
    std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);
    Outcome outcome;
};

// What the worker reading a receipt's fields needs.
struct CaptureCoordinator::ReadJob {
    CaptureCoordinator::Reader reader;
    // The file's bytes when they were read on the GUI thread; otherwise the
    // stored blob they are read from when they are needed.
    QByteArray bytes;
    objectstore::PersistentIdentifier storedBlob;
    bool readsHere = false;
    bool isPDF = false;
    bool readsDetails = false;
    core::RegionProfile region = core::RegionProfile::unitedStates;
    foundation::Date now;
    foundation::Calendar calendar;
    std::shared_ptr<std::atomic_bool> cancel;
    std::weak_ptr<objectstore::ModelContainer> library;
    // The file's text, read ahead; none: the reader reads the file whole.
    std::optional<TextReadAhead::Text> text;
    // The file's name, read too unless the person's choice is never to.
    std::optional<QString> fileName;
    bool readsFileName = false;

    // On a worker thread.
    Outcome read();
};

Outcome CaptureCoordinator::ReadJob::read()
{
    Outcome outcome;
    // Here rather than on the GUI thread: its patterns compile on first use.
    const auto nameValues = [&] {
        return readsFileName ? extraction::FileNameReading::values(
                                   fileName, region != core::RegionProfile::unitedStates, now, calendar)
                             : core::ReadValues::FieldValues();
    };
    // Whatever the reading throws (memory running out on a large file) ends
    // it as failed, never the process.
    const auto caught = foundation::runCatching("The reading of a receipt", [&] {
        // With the text read ahead the bytes are needed only for the
        // document details.
        const bool needsBytes = !text || readsDetails;
        if (needsBytes && !readsHere) {
            outcome.container = library.lock();
            if (outcome.container) {
                objectstore::ModelContext context(*outcome.container);
                const auto stored = context.model<core::AttachmentBlob>(storedBlob);
                bytes = stored ? stored->data().value_or(QByteArray()) : QByteArray();
            }
        }
        if (needsBytes && bytes.isEmpty()) {
            // Gone, emptied meanwhile, its file unreadable, or the library
            // closed: nothing to read.
            outcome.failure = QStringLiteral("unreadable");
            outcome.noFile = true;
            return;
        }
        if (readsDetails)
            outcome.details = extraction::PaperlessKeywords::details(bytes, region, now, calendar);
        if (!reader || cancel->load())
            return;
        auto read = !text        ? reader(bytes, isPDF, cancel.get())
                    : text->ok() ? reader.readFields()(**text)
                                 : CaptureCoordinator::Reader::Outcome(text->error());
        if (read)
            outcome.read = std::move(read).value();
        else
            outcome.failure = read.error();
    });
    if (caught) {
        // Keeps the container so it is let go on the GUI thread.
        auto container = std::move(outcome.container);
        outcome = Outcome{};
        outcome.container = std::move(container);
        outcome.failure = *caught;
    }
    outcome.fileNameValues = nameValues();
    return outcome;
}

CaptureCoordinator::~CaptureCoordinator()
{
    // A reading under way stops at its next check; its result is dropped.
    if (reading_)
        reading_->cancel->store(true);
    // Files still waiting for room go with the library they were for.
    if (!waiting_.empty())
        SaveStatus::shared().releaseUnsaved(*this);
}

CaptureCoordinator::Reader::Reader(Whole whole)
    : whole_(std::move(whole))
{}

CaptureCoordinator::Reader::Reader(ReadText readText, ReadFields readFields)
    : readText_(std::move(readText))
    , readFields_(std::move(readFields))
{
    Q_ASSERT(readText_ && readFields_);
}

CaptureCoordinator::Reader::Outcome
CaptureCoordinator::Reader::operator()(const QByteArray& bytes, bool isPDF,
                                       const std::atomic_bool* cancel) const
{
    Q_ASSERT(*this);
    if (whole_)
        return whole_(bytes, isPDF, cancel);
    auto text = readText_(bytes, isPDF, cancel);
    if (!text)
        return text.error();
    return readFields_(*text);
}

CaptureCoordinator::ExtractorFactory CaptureCoordinator::defaultExtractor()
{
    return [](core::RegionProfile region, bool mayUseModel) {
        std::shared_ptr<extraction::ModelReading> model;
        if (mayUseModel)
            model = std::make_shared<extraction::SystemModelReader>();
        auto extractor = std::make_shared<extraction::ReceiptExtractor>(region, std::move(model));
        extractor->modelTimeout = std::chrono::seconds(30);
        return Reader(
            [extractor](const QByteArray& bytes, bool isPDF,
                        const std::atomic_bool* cancel) -> foundation::Result<Reader::Text, QString> {
                auto text = extractor->readText(bytes, isPDF, cancel);
                if (!text)
                    return text.error().message;
                return std::move(text).value();
            },
            [extractor](const Reader::Text& text) -> Reader::Outcome { return extractor->readFields(text); });
    };
}

void CaptureCoordinator::setQueuedCount()
{
    Q_EMIT queuedCountChanged();
}

void CaptureCoordinator::setPreparingRecognition(bool on)
{
    if (preparingRecognition_ == on)
        return;
    preparingRecognition_ = on;
    Q_EMIT preparingRecognitionChanged();
}

bool CaptureCoordinator::joinQueue(const QUuid& id)
{
    if (!snapshots_.contains(id)) {
        if (auto receipt = receiptWithID(model_.mainContext(), id))
            snapshots_.insert(id, core::FieldSnapshot::of(*receipt));
    }
    if (queue_.contains(id))
        return false;
    queue_.append(id);
    setQueuedCount();
    return true;
}

void CaptureCoordinator::enqueueForReading(const QUuid& id)
{
    enqueueForReading(QList<QUuid>{id});
}

void CaptureCoordinator::enqueueForReading(const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    bool joined = false;
    for (const QUuid& id : ids)
        joined = joinQueue(id) || joined;
    if (joined)
        readAheadOfQueue();
    if (!reading_)
        QTimer::singleShot(0, this, &CaptureCoordinator::runNext);
}

void CaptureCoordinator::runNext()
{
    // Reading states are the queue's own, never steps of the person's Undo.
    const foundation::UndoRegistrationPause quiet(model_.mainContext().undoManager());
    while (!reading_ && !stopped_ && !queue_.isEmpty()) {
        const QUuid id = queue_.takeFirst();
        setQueuedCount();
        auto& context = model_.mainContext();
        auto receipt = receiptWithID(context, id);
        if (!receipt)
            continue;
        const auto attachments = capture::AttachmentActions::orderedAttachments(*receipt);
        const auto blob = attachments.isEmpty() ? nullptr : attachments.front()->blob();
        // A stored file is read by the worker through a context of its own, so
        // a large file never holds the GUI thread; one not stored yet (its
        // save failed) is read here.
        const objectstore::PersistentIdentifier storedBlob =
            blob && !blob->hasChanges() ? blob->persistentModelID() : objectstore::PersistentIdentifier();
        const bool readsHere = !storedBlob.isValid() || storedBlob.isTemporary();
        QByteArray bytes = blob && readsHere ? blob->data().value_or(QByteArray()) : QByteArray();
        if (!blob || (readsHere && bytes.isEmpty())) {
            // Nothing to read: it leaves the queue as failed instead of
            // showing as being read for ever.
            receipt->setExtractionState(core::ExtractionState::failed);
            saveAtOnce();
            forgetRetry(id);
            continue;
        }
        const auto attachment = attachments.front();

        auto reading = std::make_shared<Reading>();
        reading->id = id;
        if (auto kept = snapshots_.find(id); kept != snapshots_.end()) {
            reading->snapshot = *kept;
            snapshots_.erase(kept);
        } else {
            reading->snapshot = core::FieldSnapshot::of(*receipt);
        }
        receipt->setExtractionState(core::ExtractionState::reading);
        saveAtOnce();

        reading->region = regionOf(librarySettings());
        reading->fileName = attachment->originalFilename();
        const bool isPDF = attachment->contentType() == kPdfType;
        const foundation::Defaults& defaults = model_.defaults();
        reading->policy = extraction::FileNameReading::currentPolicy(defaults);
        const foundation::Date now = foundation::Date::now();
        const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
        const bool readsDetails = isPDF && core::AppSettings::readsPaperlessDetailsIsOn(defaults);
        setPreparingRecognition(!extraction::RecognitionWarmup::shared().isReady());

        ReadJob job{makeExtractor_(reading->region, usesAppleIntelligence_),
                    std::move(bytes),
                    storedBlob,
                    readsHere,
                    isPDF,
                    readsDetails,
                    reading->region,
                    now,
                    calendar,
                    reading->cancel,
                    model_.container(),
                    std::nullopt,
                    reading->fileName,
                    reading->policy != extraction::FileNameReading::Policy::never};
        reading_ = reading;
        const auto file =
            readsHere || !job.reader.hasStages() ? std::nullopt : storedFileOf(*receipt, reading->region);
        if (!file) {
            readFields(reading, std::move(job));
            readAheadOfQueueSoon();
            return;
        }
        // The text, read ahead or now, then the fields from it.
        const auto withText = [this, reading, job](TextReadAhead::Text text) mutable {
            job.text = std::move(text);
            readFields(reading, std::move(job));
        };
        if (!readAhead().take(*file, withText)) {
            readAhead().start(*file, job.reader.readText());
            if (!readAhead().take(*file, withText))
                readFields(reading, std::move(job));
        }
        readAheadOfQueueSoon();
        return;
    }
    if (!reading_)
        Q_EMIT readingIdle();
}

TextReadAhead& CaptureCoordinator::readAhead()
{
    if (!readAhead_) {
        // Texts read ahead wait for the queue's first one, which may take
        // five times another scan's time (a faint dot-matrix page): with
        // twice as many texts as processes, a process of the 126 real scans'
        // drop stood idle behind one such scan for 3 s; with four times as
        // many none did. A text is a few kilobytes, and the files being read
        // stay bounded by the held bytes.
        const int atOnce = extraction::ReaderPool::sharedProcessCount();
        readAhead_ = std::make_unique<TextReadAhead>(model_.container(), atOnce, 4 * atOnce);
        connect(readAhead_.get(), &TextReadAhead::readEnded, this, &CaptureCoordinator::readAheadOfQueue);
    }
    return *readAhead_;
}

void CaptureCoordinator::readAheadOfQueueSoon()
{
    if (std::exchange(readsAheadSoon_, true))
        return;
    QTimer::singleShot(0, this, [this] {
        readsAheadSoon_ = false;
        readAheadOfQueue();
    });
}

void CaptureCoordinator::readAheadOfQueue()
{
    if (stopped_)
        return;
    TextReadAhead& ahead = readAhead();
    QSet<QUuid> wanted(queue_.cbegin(), queue_.cend());
    if (reading_)
        wanted.insert(reading_->id);
    ahead.keepOnly(wanted);
    auto& context = model_.mainContext();
    std::optional<core::RegionProfile> region;
    std::optional<Reader> reader;
    // The queued receipts are fetched a batch at a time, as many as the
    // read-ahead may take, rather than one query each.
    qsizetype next = 0;
    while (next < queue_.size() && ahead.hasRoom()) {
        QList<QUuid> batch;
        for (; next < queue_.size() && batch.size() < readAheadFetchBatch; ++next) {
            if (!ahead.holds(queue_[next]))
                batch << queue_[next];
        }
        if (batch.isEmpty())
            return;
        ++queueFetches_;
        auto found = context.fetch<core::Receipt>(FetchDescriptor::of<core::Receipt>(Expression::listContains(
            Expression::list(batch), Expression::root().member(QStringLiteral("id")))));
        if (!found)
            return;
        QHash<QUuid, std::shared_ptr<core::Receipt>> byID;
        for (const auto& receipt : *found)
            byID.insert(receipt->id(), receipt);
        for (const QUuid& id : std::as_const(batch)) {
            if (!ahead.hasRoom())
                return;
            const auto receipt = byID.value(id);
            if (!receipt)
                continue;
            if (!region)
                region = regionOf(librarySettings());
            const auto file = storedFileOf(*receipt, *region);
            if (!file)
                continue;
            if (!reader) {
                reader = makeExtractor_(*region, usesAppleIntelligence_);
                if (!reader->hasStages())
                    return;
            }
            ahead.start(*file, reader->readText());
        }
    }
}

void CaptureCoordinator::readFields(const std::shared_ptr<Reading>& reading, ReadJob job)
{
    BackgroundWork::runInBackground(
        this, utilityPriority, [job = std::move(job)]() mutable { return job.read(); },
        [this, reading](Outcome outcome) {
            reading->fileNameValues = std::move(outcome.fileNameValues);
            reading->outcome = std::move(outcome);
            reading->outcome.container.reset();
            finishReading(reading);
        });
}

void CaptureCoordinator::finishReading(const std::shared_ptr<Reading>& reading)
{
    if (reading_ != reading)
        return;
    const Outcome outcome = std::move(reading->outcome);
    reading_.reset();
    setPreparingRecognition(false);
    // A reading that ends after its library began closing leaves the
    // receipt pending for the next open.
    if (stopped_ || reading->cancel->load()) {
        if (!stopped_)
            QTimer::singleShot(0, this, &CaptureCoordinator::runNext);
        return;
    }
    auto& context = model_.mainContext();
    if (auto receipt = receiptWithID(context, reading->id)) {
        // What a reading found is written outside the undo history: an Undo
        // takes back the person's (or an agent's) last change, not this.
        const foundation::UndoRegistrationPause quiet(context.undoManager());
        if (!outcome.read && !outcome.failure.isEmpty())
            qCInfo(lcCaptureReading).noquote() << "a reading failed:" << outcome.failure;
        const bool detailsCarryMore = outcome.details.category || outcome.details.notes;
        const ExtractionAnswers readers(reading->policy);
        auto combined = outcome.noFile
                            ? std::nullopt
                            : core::ReadValues::combine(outcome.read, reading->fileNameValues,
                                                        outcome.details.fields, detailsCarryMore, readers);
        if (!combined) {
            receipt->setExtractionState(core::ExtractionState::failed);
        } else {
            core::ReadValues::applyDocumentDetails(outcome.details.category, outcome.details.notes, *receipt,
                                                   reading->snapshot, context);
            core::ReadValues::applyReading(std::move(*combined), receipt, reading->snapshot,
                                           reading->fileName, reading->region, activeOrder(model_.defaults()),
                                           readers, context, model_.defaults());
            receipt->setExtractionState(core::ExtractionState::done);
        }
        saveAtOnce();
        forgetRetry(reading->id);
        Q_EMIT receiptRead(reading->id);
    }
    QTimer::singleShot(0, this, &CaptureCoordinator::runNext);
}

void CaptureCoordinator::resumeReading()
{
    stopped_ = false;
    auto& context = model_.mainContext();
    const foundation::UndoRegistrationPause quiet(context.undoManager());
    auto receipts = context.fetch<core::Receipt>(FetchDescriptor::of<core::Receipt>(Expression::either(
        stateIs(core::ExtractionState::pending), stateIs(core::ExtractionState::reading))));
    if (!receipts)
        return;
    // A reading cut off by the application ending (a crash, a kill) is
    // tried once more: the file may not be what ended it. Cut off again, it
    // is failed, so that a file that crashes the reader cannot do so at
    // every launch.
    const QStringList retried = retriedReadings();
    QStringList retrying;
    bool changedAny = false;
    QList<QUuid> toRead;
    for (const auto& receipt : *receipts) {
        const QString id = receipt->id().toString(QUuid::WithoutBraces);
        if (receipt->extractionState() != core::ExtractionState::reading) {
            if (retried.contains(id))
                retrying << id;
            toRead << receipt->id();
        } else if (retried.contains(id)) {
            receipt->setExtractionState(core::ExtractionState::failed);
            changedAny = true;
        } else {
            receipt->setExtractionState(core::ExtractionState::pending);
            retrying << id;
            changedAny = true;
            toRead << receipt->id();
        }
    }
    enqueueForReading(toRead);
    // Kept before the receipt is read again, so that a second cut-off finds it.
    setRetriedReadings(retrying);
    if (changedAny)
        saveAtOnce();
}

QStringList CaptureCoordinator::retriedReadings() const
{
    QStringList ids;
    const auto stored = model_.defaults().list(readingRetriedKey.toString() + model_.defaultsSuffix());
    for (const QVariant& id : stored.value_or(QVariantList()))
        ids << id.toString();
    return ids;
}

void CaptureCoordinator::setRetriedReadings(const QStringList& ids)
{
    const QString key = readingRetriedKey.toString() + model_.defaultsSuffix();
    if (ids.isEmpty()) {
        if (model_.defaults().contains(key))
            model_.defaults().remove(key);
        return;
    }
    QVariantList list;
    for (const QString& id : ids)
        list << id;
    model_.defaults().setValue(key, list);
    // On disk before the reading starts again: a second cut-off must find
    // it at the next launch. Rare (a launch after a cut-off), so the wait
    // costs nothing a person notices.
    (void)model_.defaults().flush();
}

void CaptureCoordinator::forgetRetry(const QUuid& id)
{
    QStringList ids = retriedReadings();
    if (ids.removeAll(id.toString(QUuid::WithoutBraces)) > 0)
        setRetriedReadings(ids);
}

void CaptureCoordinator::returnReadingToPending()
{
    // Files prepared and receipts attached and waiting to be finished are
    // saved with the rest.
    while (!readyBatches_.empty())
        attachReadyBatches();
    finishLeftSteps();
    finishGathered();
    finishLeftSteps();
    stopped_ = true;
    if (reading_)
        reading_->cancel->store(true);
    if (readAhead_)
        readAhead_->cancelAll();
    auto receipts = model_.mainContext().fetch<core::Receipt>(
        FetchDescriptor::of<core::Receipt>(stateIs(core::ExtractionState::reading)));
    if (!receipts)
        return;
    const foundation::UndoRegistrationPause quiet(model_.mainContext().undoManager());
    for (const auto& receipt : *receipts)
        receipt->setExtractionState(core::ExtractionState::pending);
}

} // namespace qb::ui
