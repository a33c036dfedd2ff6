#include "CaptureCoordinator.h"

#include "QBUI/Capture/ExtractionAnswers.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/MerchantSource.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Capture/ReadValues.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBExtraction/Reading/FileNameReading.h"
#include "QBExtraction/Reading/PaperlessKeywords.h"
#include "QBExtraction/Reading/ReceiptExtractor.h"
#include "QBExtraction/Reading/RecognitionWarmup.h"
#include "QBExtraction/Reading/SystemModelReader.h"

#include "Platform/Foundation/Calendar.h"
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
};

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

CaptureCoordinator::~CaptureCoordinator()
{
    // A reading under way stops at its next check; its result is dropped.
    if (reading_)
        reading_->cancel->store(true);
}

CaptureCoordinator::ExtractorFactory CaptureCoordinator::defaultExtractor()
{
    return [](core::RegionProfile region, bool mayUseModel) {
        std::shared_ptr<extraction::ModelReading> model;
        if (mayUseModel)
            model = std::make_shared<extraction::SystemModelReader>();
        auto extractor = std::make_shared<extraction::ReceiptExtractor>(region, std::move(model));
        extractor->modelTimeout = std::chrono::seconds(30);
        return Reader([extractor](const QByteArray& bytes, bool isPDF, const std::atomic_bool* cancel)
                          -> foundation::Result<core::ExtractedReceipt, QString> {
            auto read = extractor->read(bytes, isPDF, cancel);
            if (!read)
                return read.error().message;
            return std::move(read).value();
        });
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

void CaptureCoordinator::enqueueForReading(const QUuid& id)
{
    if (!snapshots_.contains(id)) {
        if (auto receipt = receiptWithID(model_.mainContext(), id))
            snapshots_.insert(id, core::FieldSnapshot::of(*receipt));
    }
    if (!queue_.contains(id)) {
        queue_.append(id);
        setQueuedCount();
    }
    if (!reading_)
        QTimer::singleShot(0, this, &CaptureCoordinator::runNext);
}

void CaptureCoordinator::runNext()
{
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

        auto settings = core::LibrarySettings::current(context, core::RegionProfile::unitedStates);
        reading->region = settings ? (*settings)->region() : core::RegionProfile::unitedStates;
        reading->fileName = attachment->originalFilename();
        const bool isPDF = attachment->contentType() == kPdfType;
        const foundation::Defaults& defaults = model_.defaults();
        reading->policy = extraction::FileNameReading::currentPolicy(defaults);
        const foundation::Date now = foundation::Date::now();
        const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
        if (reading->policy != extraction::FileNameReading::Policy::never)
            reading->fileNameValues = extraction::FileNameReading::values(
                reading->fileName, reading->region != core::RegionProfile::unitedStates, now, calendar);
        const bool readsDetails = isPDF && core::AppSettings::readsPaperlessDetailsIsOn(defaults);
        setPreparingRecognition(!extraction::RecognitionWarmup::shared().isReady());

        auto extractor = makeExtractor_(reading->region, usesAppleIntelligence_);
        reading_ = reading;
        BackgroundWork::runInBackground(
            this, utilityPriority,
            [extractor = std::move(extractor), bytes = std::move(bytes), isPDF, readsDetails,
             region = reading->region, now, calendar, cancel = reading->cancel,
             library = std::weak_ptr<objectstore::ModelContainer>(model_.container()), storedBlob,
             readsHere]() mutable {
                Outcome outcome;
                // Whatever the reading throws (memory running out on a large
                // file) ends it as failed, never the process.
                const auto caught = foundation::runCatching("The reading of a receipt", [&] {
                    if (!readsHere) {
                        outcome.container = library.lock();
                        if (outcome.container) {
                            objectstore::ModelContext context(*outcome.container);
                            const auto stored = context.model<core::AttachmentBlob>(storedBlob);
                            bytes = stored ? stored->data().value_or(QByteArray()) : QByteArray();
                        }
                    }
                    if (bytes.isEmpty()) {
                        // Gone, emptied meanwhile, its file unreadable, or the
                        // library closed: nothing to read.
                        outcome.failure = QStringLiteral("unreadable");
                        outcome.noFile = true;
                        return;
                    }
                    if (readsDetails)
                        outcome.details =
                            extraction::PaperlessKeywords::details(bytes, region, now, calendar);
                    if (extractor && !cancel->load()) {
                        auto read = extractor(bytes, isPDF, cancel.get());
                        if (read)
                            outcome.read = std::move(read).value();
                        else
                            outcome.failure = read.error();
                    }
                });
                if (caught) {
                    // Keeps the container so it is let go on the GUI thread.
                    auto container = std::move(outcome.container);
                    outcome = Outcome{};
                    outcome.container = std::move(container);
                    outcome.failure = *caught;
                }
                return outcome;
            },
            [this, reading](Outcome outcome) {
                reading->outcome = std::move(outcome);
                reading->outcome.container.reset();
                finishReading(reading);
            });
        return;
    }
    if (!reading_)
        Q_EMIT readingIdle();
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
    for (const auto& receipt : *receipts) {
        const QString id = receipt->id().toString(QUuid::WithoutBraces);
        if (receipt->extractionState() != core::ExtractionState::reading) {
            if (retried.contains(id))
                retrying << id;
            enqueueForReading(receipt->id());
        } else if (retried.contains(id)) {
            receipt->setExtractionState(core::ExtractionState::failed);
            changedAny = true;
        } else {
            receipt->setExtractionState(core::ExtractionState::pending);
            retrying << id;
            changedAny = true;
            enqueueForReading(receipt->id());
        }
    }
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
    stopped_ = true;
    if (reading_)
        reading_->cancel->store(true);
    auto receipts = model_.mainContext().fetch<core::Receipt>(
        FetchDescriptor::of<core::Receipt>(stateIs(core::ExtractionState::reading)));
    if (!receipts)
        return;
    for (const auto& receipt : *receipts)
        receipt->setExtractionState(core::ExtractionState::pending);
}

} // namespace qb::ui
