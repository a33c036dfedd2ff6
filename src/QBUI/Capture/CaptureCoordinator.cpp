#include "CaptureCoordinator.h"

#include "QBUI/Capture/TextReadAhead.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Email/EmailRenderProcess.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBExtraction/Reading/FileNameReading.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Worker.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <QLoggingCategory>

#include <algorithm>

namespace qb::ui {

Q_LOGGING_CATEGORY(lcCaptureEmail, "com.marrowfen.Quillbin.Email")

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;

} // namespace

CaptureCoordinator::CaptureCoordinator(LibraryModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
    , makeExtractor_(defaultExtractor())
    , renderEmail_([this](const QByteArray& raw, const capture::EmailMessage&, bool loadsWebImages,
                          std::function<void(EmailRendered)> done) {
        // Receipts are rendered 720 points wide, in a process of their own.
        capture::EmailRenderProcess::render(
            raw, loadsWebImages, 720, this, [done = std::move(done)](EmailRendered outcome) {
                if (!outcome.ok())
                    qCInfo(lcCaptureEmail).noquote()
                        << "an e-mail message was not rendered:" << outcome.error();
                done(std::move(outcome));
            });
    })
{
    // Once the window is up, not in the turn of the first drop.
    QTimer::singleShot(0, this, [] { TextReadAhead::prepareThreads(); });
    finishTimer_.setSingleShot(true);
    finishTimer_.setInterval(finishGatherDelayMs);
    connect(&finishTimer_, &QTimer::timeout, this, &CaptureCoordinator::finishGathered);
    // Each turn after what the window has to draw, and after the timers
    // that fell due meanwhile.
    connect(&attachTimer_, &QTimer::timeout, this, &CaptureCoordinator::attachReadyBatches);
    // The same for the turns of a finish: the list drawn with the new rows
    // comes before the inspector is filled for the one selected.
    connect(&finishStepTimer_, &QTimer::timeout, this, &CaptureCoordinator::takeFinishStep);
    // A save of receipts and their files alone leaves the settings row as it
    // is; any other may have changed, replaced or deleted it.
    connect(&model_, &LibraryModel::dataVersionChanged, this, [this] {
        if (!model_.lastDataChange().receiptsAndFilesOnly)
            settings_.reset();
    });
}

std::shared_ptr<core::LibrarySettings> CaptureCoordinator::librarySettings()
{
    if (settings_ && settings_->modelContext() && !settings_->isDeleted())
        return settings_;
    ++settingsFetches_;
    auto settings = core::LibrarySettings::current(model_.mainContext(), core::RegionProfile::unitedStates);
    settings_ = settings ? *settings : nullptr;
    return settings_;
}

void CaptureCoordinator::setReadsAutomatically(bool on)
{
    if (readsAutomatically_ == on)
        return;
    readsAutomatically_ = on;
    Q_EMIT readsAutomaticallyChanged();
}

void CaptureCoordinator::setUsesAppleIntelligence(bool on)
{
    if (usesAppleIntelligence_ == on)
        return;
    usesAppleIntelligence_ = on;
    Q_EMIT usesAppleIntelligenceChanged();
}

QStringList CaptureCoordinator::rejectedFiles() const
{
    QStringList names;
    names.reserve(refusals_.size());
    for (const Refusal& refusal : refusals_)
        names << refusal.name;
    return names;
}

void CaptureCoordinator::clearRejectedFiles()
{
    if (refusals_.isEmpty())
        return;
    refusals_.clear();
    Q_EMIT rejectedFilesChanged();
}

// An empty factory brings the default one back.
void CaptureCoordinator::setMakeExtractor(ExtractorFactory factory)
{
    makeExtractor_ = factory ? std::move(factory) : defaultExtractor();
}

// An empty renderer is allowed: takeEmail then refuses messages as not rendered.
void CaptureCoordinator::setEmailRenderer(EmailRenderer renderer)
{
    renderEmail_ = std::move(renderer);
}

// The outcome is dropped on purpose of the caller's flow: this is the save between groups of a
// long batch, and the one in finishGathered decides what the batch reports.
void CaptureCoordinator::saveAtOnce()
{
    (void)model_.saveNow();
}

// With onlyNew, names are compared with those listed before the call, not with one another. If
// a.pdf is listed and a.pdf, b.pdf and b.pdf come in, b.pdf is added twice and a.pdf is left out.
// The signal is sent once, and not at all when nothing was added.
void CaptureCoordinator::appendRejected(const QList<Refusal>& refused, bool onlyNew)
{
    const QStringList listed = onlyNew ? rejectedFiles() : QStringList();
    QList<Refusal> added;
    for (const Refusal& refusal : refused) {
        if (onlyNew && listed.contains(refusal.name))
            continue;
        added << refusal;
    }
    if (added.isEmpty())
        return;
    refusals_ << added;
    Q_EMIT rejectedFilesChanged();
}

std::shared_ptr<core::Receipt> CaptureCoordinator::makeReceipt(const NewReceipt& plan)
{
    auto& context = model_.mainContext();
    const auto settings = librarySettings();
    const QString currency = settings ? settings->baseCurrencyCode() : QStringLiteral("USD");
    auto receipt = core::Receipt::make(foundation::Decimal(0), currency);
    receipt->setId(plan.id);
    receipt->setCreatedAt(plan.createdAt);
    receipt->setReviewState(core::ReviewState::needsReview);
    receipt->setExtractionState(readsAutomatically_ ? core::ExtractionState::pending
                                                    : core::ExtractionState::none);
    context.insert(receipt);
    core::IntakeFiling::fileNewReceipt(*receipt, plan.book, plan.bill, plan.purchaseDate, context,
                                       model_.defaultsSuffix(), model_.defaults());
    return receipt;
}

CaptureCoordinator::IntakeResult
CaptureCoordinator::intakeFiles(const QList<LoadedFile>& files, std::shared_ptr<core::Book> book,
                                bool asOneReceipt, const std::optional<Bill>& bill,
                                std::optional<foundation::Date> purchaseDate, bool quietly)
{
    IntakeCall call;
    call.book = std::move(book);
    call.asOneReceipt = asOneReceipt;
    call.bill = bill;
    call.purchaseDate = purchaseDate;
    call.quietly = quietly;
    return takeIn(files, std::move(call));
}

// With allOrNothing set, a file that cannot be written or a save that fails gives the receipt up
// instead of keeping it for later. The reason is then found under the receipt's id through
// takeAbandonedCapture.
CaptureCoordinator::IntakeResult CaptureCoordinator::intakeForAgent(const QList<LoadedFile>& files,
                                                                    std::shared_ptr<core::Book> book)
{
    IntakeCall call;
    call.book = std::move(book);
    call.quietly = true;
    call.allOrNothing = true;
    return takeIn(files, std::move(call));
}

// Hands the reason out once: the entry is erased, so a second call with the same id gives nothing.
// The text is copied first because erasing destroys it.
std::optional<QString> CaptureCoordinator::takeAbandonedCapture(const QUuid& id)
{
    const auto found = abandoned_.constFind(id);
    if (found == abandoned_.cend())
        return std::nullopt;
    const QString why = *found;
    abandoned_.erase(found);
    return why;
}

bool CaptureCoordinator::selectionIsIntakes() const
{
    if (personIsEditing_ && personIsEditing_())
        return false;
    const QSet<QUuid>& selection = model_.selection();
    return selection.isEmpty() || selection == selectedByIntake_;
}

CaptureCoordinator::IntakeResult CaptureCoordinator::takeIn(const QList<LoadedFile>& files, IntakeCall call)
{
    // A library that is closing (or quitting) makes no receipt any more: it
    // answers that it took nothing, so that nothing counts on one.
    if (stopped_) {
        if (call.stored)
            call.stored(false);
        return {};
    }
    auto& context = model_.mainContext();
    // Intake is no undo step (the library's settings row it may make
    // included): Undo stays with what the person did before.
    const foundation::UndoRegistrationPause quiet(context.undoManager());
    const std::shared_ptr<core::Book> book =
        core::IntakeFiling::bookFor(call.book, call.quietly, model_.scope(), context);
    const auto settings = librarySettings();
    const core::RegionProfile region = settings ? settings->region() : core::RegionProfile::unitedStates;
    const bool copiesName = core::AppSettings::copiesFileNameToNotesIsOn(model_.defaults());

    IntakeResult result;
    QList<Refusal> refused;
    QList<PendingEmail> emails;
    std::shared_ptr<NewReceipt> current;
    auto batch = std::make_shared<AttachBatch>();
    batch->reads = readsAutomatically_;
    batch->shows = !call.quietly && !call.bill;
    batch->stored = std::move(call.stored);
    batch->allOrNothing = call.allOrNothing;
    batch->handedOver = ++handOvers_;
    for (qsizetype position = 0; position < files.size(); ++position) {
        const LoadedFile& file = files[position];
        const bool fits = file.data.size() <= maxFileSize;
        const capture::FileKind kind = capture::detect(file.data);
        if (fits && kind == capture::FileKind::unknown &&
            capture::EmailMessage::looksLikeMessage(file.data)) {
            emails << PendingEmail{file, call.quietly, call.book, call.bill, {}, {}};
            ++result.emails;
            continue;
        }
        const QString refusedName = file.name.value_or(tr("Item %1").arg(position + 1));
        if (!fits || kind == capture::FileKind::unknown) {
            result.skipped << refusedName;
            refused << Refusal{
                refusedName, fits ? Refusal::Reason::unknownKind : Refusal::Reason::tooLarge, {}};
            continue;
        }

        const bool madeHere = !(call.asOneReceipt && current);
        if (madeHere) {
            current = std::make_shared<NewReceipt>();
            current->id = result.created.isEmpty() && call.receiptID ? *call.receiptID : QUuid::createUuid();
            current->book = book;
            current->bill = call.bill;
            current->purchaseDate = call.purchaseDate;
            if (copiesName)
                current->notesName = extraction::FileNameReading::cleanedName(
                    file.name, region != core::RegionProfile::unitedStates);
            result.created << current->id;
        }
        // The file is read (hash, pages, thumbnail) off the GUI thread and
        // attached when ready, in order; its kind is known to be a receipt
        // file, so preparing it cannot refuse it.
        AttachEntry entry;
        entry.plan = current;
        entry.name = file.name;
        entry.shownName = refusedName;
        prepareAhead(entry, file.data);
        batch->entries.push_back(std::move(entry));
    }

    if (!emails.isEmpty())
        intakeEmails(std::move(emails));
    if (!call.quietly && !refused.isEmpty())
        appendRejected(refused, false);
    startAttaching(batch);
    return result;
}

void CaptureCoordinator::prepareAhead(AttachEntry& entry, QByteArray bytes) const
{
    // Besides reading the file, its bytes and thumbnail are written to the
    // data folder here, so that the save on the GUI thread only refers to
    // them. One that cannot be written (a full disk) is kept out of the
    // library's saves until it is: it would make each of them fail.
    entry.ahead = std::make_shared<WrittenAhead>();
    auto promise = std::make_shared<QPromise<capture::AttachmentActions::PrepareResult>>();
    entry.prepared = promise->future();
    promise->start();
    capture::AttachmentActions::startPreparing([promise, bytes = std::move(bytes),
                                                name = entry.name.value_or(QString()),
                                                storage = model_.container()->externalStorage(),
                                                ahead = entry.ahead] {
        capture::AttachmentActions::PrepareResult prepared(capture::AttachmentActions::AddError::unreadable);
        // Bytes that take more memory to read than there is are unreadable.
        (void)foundation::runCatching("Preparing a file", [&] {
            prepared = capture::AttachmentActions::prepareData(bytes, name);
            if (prepared) {
                for (const QByteArray* value :
                     {&prepared->bytes, prepared->thumbnail ? &*prepared->thumbnail : nullptr}) {
                    if (!value)
                        continue;
                    auto written = storage.prewrite(*value);
                    if (!written) {
                        ahead->failure = written.error();
                        break;
                    }
                    if (*written)
                        ahead->files.push_back(std::move(written).value());
                }
            }
        });
        promise->addResult(std::move(prepared));
        promise->finish();
    });
}

void CaptureCoordinator::startAttaching(const std::shared_ptr<AttachBatch>& batch)
{
    ++attaching_;
    if (batch->entries.empty()) {
        finishAttaching(batch);
        return;
    }
    for (std::size_t i = 0; i < batch->entries.size(); ++i) {
        AttachEntry& entry = batch->entries[i];
        // The coordinator owns the watcher, not the batch its call-back holds.
        entry.watcher = new QFutureWatcher<capture::AttachmentActions::PrepareResult>(this);
        connect(entry.watcher, &QFutureWatcherBase::finished, this, [this, batch, i] {
            AttachEntry& done = batch->entries[i];
            done.result = done.watcher->future().result();
            done.watcher->deleteLater();
            done.watcher = nullptr;
            attachReadySoon(batch);
        });
        entry.watcher->setFuture(entry.prepared);
    }
}

void CaptureCoordinator::attachReadySoon(const std::shared_ptr<AttachBatch>& batch)
{
    if (std::exchange(batch->attachQueued, true))
        return;
    readyBatches_.push_back(batch);
    if (!attachTimer_.isPending())
        attachTimer_.start();
}

void CaptureCoordinator::attachReadyBatches()
{
    for (int i = 0; i < attachedBatchesPerTurn && !readyBatches_.empty(); ++i) {
        const std::shared_ptr<AttachBatch> batch = std::move(readyBatches_.front());
        readyBatches_.pop_front();
        batch->attachQueued = false;
        attachReady(batch);
    }
    if (!readyBatches_.empty())
        attachTimer_.startAfterDrawing();
}

// Runs whenever one file is prepared and goes on from batch->next until a group is not ready,
// which keeps receipts in intake order. Take groups A (entry 0), B (1 and 2) and C (3): if C is
// ready first nothing happens; A then goes through alone; once both files of B are in, B and C
// follow in the same call.
void CaptureCoordinator::attachReady(const std::shared_ptr<AttachBatch>& batch)
{
    // A receipt takes its files together, once all of them are prepared, so
    // that no save finds it without them.
    while (batch->next < batch->entries.size()) {
        const std::size_t first = batch->next;
        std::size_t end = first + 1;
        // Entries with a plan belong together by plan, those without one by the receipt they
        // already have.
        while (end < batch->entries.size() &&
               (batch->entries[first].plan ? batch->entries[end].plan == batch->entries[first].plan
                                           : batch->entries[end].receipt == batch->entries[first].receipt))
            ++end;
        const bool ready =
            std::all_of(batch->entries.begin() + qsizetype(first), batch->entries.begin() + qsizetype(end),
                        [](const AttachEntry& entry) { return entry.result.has_value(); });
        if (!ready)
            break;
        // Moved on before the group is dealt with, because a group set aside leaves the loop body
        // early and would otherwise be met again.
        batch->next = end;
        // A file that is not on disk holds back its own receipt, no other.
        if (const std::optional<QString> failure = unwrittenFile(*batch, first, end)) {
            setAside(batch, first, end, *failure);
            continue;
        }
        if (attachGroup(*batch, first, end, false).saves)
            saveAtOnce();
    }
    // Groups set aside count as passed, so a batch can finish while some of its files still wait
    // for the disk. batch->waiting then holds back its stored callback.
    if (batch->next == batch->entries.size())
        finishAttaching(batch);
}

// Makes the receipt if the group has a plan and gives it its files. The result holds no receipt
// when none was made. With savesItself the caller saves afterwards, as retryWaitingFiles does, and
// the receipt is made even when the library is closing.
CaptureCoordinator::Attached CaptureCoordinator::attachGroup(AttachBatch& batch, std::size_t first,
                                                             std::size_t end, bool savesItself)
{
    Attached attached;
    std::shared_ptr<core::Receipt> receipt = batch.entries[first].receipt;
    const std::shared_ptr<NewReceipt> plan = batch.entries[first].plan;
    // A receipt made from an intake is no step of anybody's Undo: an Undo
    // takes back what the person (or an agent) did last, and the receipt
    // would otherwise go with it while its file stays read.
    std::optional<foundation::UndoRegistrationPause> making;
    if (plan)
        making.emplace(model_.mainContext().undoManager());
    const bool anyPrepared =
        std::any_of(batch.entries.begin() + qsizetype(first), batch.entries.begin() + qsizetype(end),
                    [](const AttachEntry& entry) { return entry.result && entry.result->ok(); });
    // A library closing meanwhile takes no new receipt: it is not saved
    // any more. Nothing waits in Needs Review without a file to read.
    if (plan && anyPrepared && stopped_ && !savesItself) {
        batch.dropped = true;
    } else if (plan && anyPrepared) {
        receipt = makeReceipt(*plan);
        // The ids are for showing and selecting; the receipts themselves are kept so that abandon
        // can delete them if the save fails.
        batch.made << receipt->id();
        batch.madeReceipts << receipt;
    } else if (plan) {
        // None of its files could be read: no receipt, and the caller hears
        // that none was stored.
        batch.dropped = true;
        if (batch.shows) {
            QList<Refusal> unreadable;
            for (std::size_t position = first; position < end; ++position)
                unreadable << Refusal{batch.entries[position].name.value_or(tr("Item %1").arg(position + 1)),
                                      Refusal::Reason::unreadable,
                                      {}};
            appendRejected(unreadable, false);
        }
    }
    for (std::size_t position = first; position < end; ++position) {
        AttachEntry& entry = batch.entries[position];
        auto& prepared = *entry.result;
        // A receipt deleted meanwhile takes no file.
        if (prepared && receipt && !receipt->isDeleted()) {
            auto attachment =
                capture::AttachmentActions::attachPrepared(std::move(prepared).value(), *receipt);
            if (!entry.name)
                attachment->setOriginalFilename(std::nullopt); // a nameless file keeps no name
            ++batch.attached;
        }
        // Lets go of the prepared data, which was moved into the attachment if there was one.
        // entry.ahead stays for now, since the files it holds have yet to be taken over by a save.
        entry.result.reset();
        // Asks for a save after the 20th, 40th and 60th file and so on: a batch of 50 gets two on
        // the way, at positions 19 and 39, besides the one at its end. It is the place in the
        // batch that counts, so small groups do not each cause a save.
        if (position % 20 == 19)
            attached.saves = true;
    }
    if (plan && receipt) {
        // Comes before the snapshot, so that the name added here is part of the starting state and
        // does not pass for something the person typed.
        if (plan->notesName)
            core::IntakeFiling::addNameToNotes(*receipt, *plan->notesName);
        // What the person changes from now on is theirs.
        if (batch.reads && !snapshots_.contains(receipt->id()))
            snapshots_.insert(receipt->id(), core::FieldSnapshot::of(*receipt));
    }
    // Just noted here; finishGathered queues the reading after its save.
    if (receipt && batch.reads && !receipt->isDeleted())
        batch.ready << receipt->id();
    attached.receipt = receipt;
    return attached;
}

QString CaptureCoordinator::unwrittenText(const AttachEntry& entry, const objectstore::StoreError& error)
{
    return tr("“%1” couldn’t be written: %2").arg(entry.shownName, error.message);
}

// Gives the text for the first file that was prepared but not written. An unreadable file does not
// count, as it has nothing to write and must not hold its receipt back.
std::optional<QString> CaptureCoordinator::unwrittenFile(const AttachBatch& batch, std::size_t first,
                                                         std::size_t end) const
{
    for (std::size_t position = first; position < end; ++position) {
        const AttachEntry& entry = batch.entries[position];
        if (entry.result && entry.result->ok() && entry.ahead && entry.ahead->failure)
            return unwrittenText(entry, *entry.ahead->failure);
    }
    return std::nullopt;
}

// Tries again to write what is missing for one group and gives nothing once all of it is on disk.
// It stops at the first file that still fails; files that got through have their failure cleared
// and are skipped on the next attempt.
std::optional<QString> CaptureCoordinator::writeAheadAgain(const WaitingFiles& waiting) const
{
    const objectstore::ExternalStorage& storage = model_.container()->externalStorage();
    for (std::size_t position = waiting.first; position < waiting.end; ++position) {
        AttachEntry& entry = waiting.batch->entries[position];
        if (!entry.result || !entry.result->ok() || !entry.ahead->failure)
            continue;
        const capture::AttachmentActions::PreparedFile& file = entry.result->value();
        for (const QByteArray* value : {&file.bytes, file.thumbnail ? &*file.thumbnail : nullptr}) {
            // A value already on disk is not written twice: if the bytes went through and the
            // thumbnail did not, the next attempt writes the thumbnail alone.
            if (!value || storage.isPrewritten(*value))
                continue;
            auto written = storage.prewrite(*value);
            if (!written) {
                entry.ahead->failure = written.error();
                return unwrittenText(entry, written.error());
            }
            if (*written)
                entry.ahead->files.push_back(std::move(written).value());
        }
        // Reached when both the bytes and the thumbnail are on disk; clearing it sooner would let
        // the receipt into a save without one of them.
        entry.ahead->failure.reset();
    }
    return std::nullopt;
}

// Takes a group that is not fully on disk out of the normal path. Its plan has not become a
// receipt yet, so there is nothing in the context to undo.
void CaptureCoordinator::setAside(const std::shared_ptr<AttachBatch>& batch, std::size_t first,
                                  std::size_t end, const QString& failure)
{
    if (batch->allOrNothing) {
        // An agent is told at once; nothing of it waits to be saved later.
        for (std::size_t position = first; position < end; ++position) {
            batch->entries[position].result.reset();
            batch->entries[position].ahead.reset();
        }
        if (const auto& plan = batch->entries[first].plan)
            abandoned_.insert(plan->id, failure);
        return;
    }
    // Holds the batch by shared pointer, so the prepared files outlive the finished batch.
    // finishGathered looks these positions up and leaves what was written for them in place.
    waiting_.push_back(WaitingFiles{batch, first, end});
    ++batch->waiting;
    holdWaiting(failure);
}

// Lists every file of a waiting group, including those already written, because they come in
// together: a receipt of three files with one failure gives three names.
QStringList CaptureCoordinator::waitingFiles() const
{
    QStringList names;
    for (const WaitingFiles& waiting : waiting_) {
        for (std::size_t position = waiting.first; position < waiting.end; ++position)
            names << waiting.batch->entries[position].shownName;
    }
    return names;
}

// Brings the shown status in line with waiting_, so waiting_ must be changed before this is
// called.
void CaptureCoordinator::holdWaiting(const QString& failure)
{
    if (waiting_.empty()) {
        SaveStatus::shared().releaseUnsaved(*this);
        return;
    }
    const qsizetype count = waitingFiles().size();
    // The failure is put in last, as it contains a file name: a percent sign and digit in it would
    // be replaced by a further arg call.
    const QString text = count == 1
                             ? tr("%1. Tallyworth keeps trying to save it").arg(failure)
                             : tr("%1 files couldn’t be saved yet (%2). Tallyworth keeps trying to save them")
                                   .arg(count)
                                   .arg(failure);
    // The callback is kept by SaveStatus and may be called when the coordinator is gone.
    const QPointer<CaptureCoordinator> self(this);
    SaveStatus::shared().holdUnsaved(*this, text, [self] {
        if (self)
            self->retryWaitingFiles();
    });
}

// Tries all waiting groups, attaches those now on disk, saves once for them together and then does
// what finishGathered does for a batch: answers, shows and queues the reading.
void CaptureCoordinator::retryWaitingFiles()
{
    std::vector<WaitingFiles> written;
    std::optional<QString> failure;
    std::vector<WaitingFiles> still;
    for (WaitingFiles& waiting : waiting_) {
        // A failure does not end the loop, since a smaller file may fit where a large one did not.
        // The text kept is that of the last group that failed.
        if (std::optional<QString> why = writeAheadAgain(waiting)) {
            failure = std::move(why);
            still.push_back(std::move(waiting));
        } else {
            written.push_back(std::move(waiting));
        }
    }
    // Done before anything is attached, so that waiting_ holds just the groups that still wait;
    // the others have been moved out of it.
    waiting_ = std::move(still);
    if (!written.empty()) {
        QList<QUuid> made;
        QList<QUuid> reads;
        for (const WaitingFiles& waiting : written) {
            const Attached attached = attachGroup(*waiting.batch, waiting.first, waiting.end, true);
            if (attached.receipt && waiting.batch->entries[waiting.first].plan)
                made << attached.receipt->id();
            if (attached.receipt && waiting.batch->reads && !attached.receipt->isDeleted())
                reads << attached.receipt->id();
        }
        // The receipts come in now, as they would have then.
        const bool stored = model_.saveNow().ok();
        // The written files are let go after the save and not before it, because the save refers
        // to them.
        for (const WaitingFiles& waiting : written) {
            for (std::size_t position = waiting.first; position < waiting.end; ++position)
                waiting.batch->entries[position].ahead.reset();
            // The last group of a batch to come through gives the answer. With two waiting, the
            // first brings the count to 1 and stays silent, and the second brings it to 0 and
            // calls stored.
            if (--waiting.batch->waiting == 0 && waiting.batch->stored)
                waiting.batch->stored(stored && !waiting.batch->dropped);
        }
        const bool shows = std::any_of(written.begin(), written.end(),
                                       [](const WaitingFiles& waiting) { return waiting.batch->shows; });
        // The receipts are shown but no selection is set here, as they may come in long after they
        // were handed over.
        if (shows && !made.isEmpty())
            model_.showNewReceipts(made);
        for (const QUuid& id : std::as_const(reads))
            enqueueForReading(id);
        Q_EMIT filesAttached();
    }
    // What still waits is held again with the newest reason, which replaces the old text.
    if (failure)
        holdWaiting(*failure);
    else if (waiting_.empty())
        SaveStatus::shared().releaseUnsaved(*this);
}

void CaptureCoordinator::finishAttaching(const std::shared_ptr<AttachBatch>& batch)
{
    finishing_.push_back(batch);
    // Other intake work under way (the rest of a drop) finishes soon: its
    // batches join this one. An agent hears at once.
    const std::size_t gathered = finishing_.size();
    const bool moreComing = attaching_ > int(gathered + finishStepBatches_);
    if (moreComing && !batch->allOrNothing && gathered < finishGatherLimit) {
        if (!finishTimer_.isActive())
            finishTimer_.start();
        return;
    }
    finishGathered();
}

// A gathered finish between its save and its last turn.
struct CaptureCoordinator::FinishStep {
    std::vector<std::shared_ptr<AttachBatch>> batches;
    bool stored = false;
    // The new receipts to show; the receipt to select, and the selection it
    // replaces: one the person makes meanwhile stays.
    QList<QUuid> toShow;
    std::shared_ptr<AttachBatch> newest;
    QSet<QUuid> selectionBefore;
    bool shown = false;
    bool foreseen = false;
    bool selected = false;
};

void CaptureCoordinator::finishGathered()
{
    finishTimer_.stop();
    // An earlier finish's turns come first, as they would have in one: this
    // one is saved in the turn after them, unless an agent waits for its
    // answer.
    const bool agentWaits = std::any_of(finishing_.begin(), finishing_.end(),
                                        [](const auto& batch) { return batch->allOrNothing; });
    if (!finishSteps_.empty() && !finishing_.empty() && !agentWaits) {
        finishWaits_ = true;
        return;
    }
    finishWaits_ = false;
    finishLeftSteps();
    if (finishing_.empty())
        return;
    auto step = std::make_shared<FinishStep>();
    step->batches = std::exchange(finishing_, {});
    step->stored = model_.saveNow().ok();
    bool anAgent = false;
    for (const auto& batch : step->batches) {
        if (batch->allOrNothing && !step->stored)
            abandon(*batch, SaveStatus::shared().failure());
        anAgent = anAgent || batch->allOrNothing;
        // Files written ahead that no save took over (a receipt deleted
        // meanwhile, a save that failed) go now; those of receipts waiting
        // for room stay with them.
        for (std::size_t position = 0; position < batch->entries.size(); ++position) {
            const bool waits =
                std::any_of(waiting_.begin(), waiting_.end(), [&](const WaitingFiles& waiting) {
                    return waiting.batch == batch && position >= waiting.first && position < waiting.end;
                });
            if (!waits)
                batch->entries[position].ahead.reset();
        }
        // As each batch would have on its own: the new receipts shown, and
        // the first of the batch handed over last selected.
        if (batch->shows && !batch->made.isEmpty()) {
            step->toShow << batch->made;
            if (!step->newest || batch->handedOver > step->newest->handedOver)
                step->newest = batch;
        }
    }
    finishSteps_.push_back(step);
    finishStepBatches_ += step->batches.size();
    // An agent waits for its answer: it is told in this turn.
    if (anAgent) {
        finishLeftSteps();
        return;
    }
    if (!finishStepTimer_.isPending())
        finishStepTimer_.startAfterDrawing();
}

void CaptureCoordinator::takeFinishStep()
{
    if (finishSteps_.empty()) {
        if (std::exchange(finishWaits_, false))
            finishGathered();
        return;
    }
    const FinishStep& step = *finishSteps_.front();
    if (!step.shown)
        showFinished();
    else if (!step.foreseen)
        foreseeFinished();
    else if (!step.selected)
        selectFinished();
    else
        tellFinished();
    if (!finishSteps_.empty() || finishWaits_)
        finishStepTimer_.startAfterDrawing();
}

void CaptureCoordinator::showFinished()
{
    FinishStep& step = *finishSteps_.front();
    if (std::exchange(step.shown, true))
        return;
    // Shown, and selected next turn, while the list shows what intake chose.
    if (step.newest && selectionIsIntakes()) {
        model_.showNewReceipts(step.toShow);
        step.selectionBefore = model_.selection();
    } else {
        step.newest.reset();
    }
}

// The selection of the next turn, told the turn before: the inspector
// fills its form out of sight then, and the turn of the selection only
// brings it on screen.
void CaptureCoordinator::foreseeFinished()
{
    FinishStep& step = *finishSteps_.front();
    if (std::exchange(step.foreseen, true))
        return;
    if (!step.newest || model_.selection() != step.selectionBefore)
        return;
    const QSet<QUuid> coming = step.newest->handedOver > selectedHandOver_
                                   ? QSet<QUuid>{step.newest->made.front()}
                                   : selectedByIntake_;
    if (coming != model_.selection())
        model_.foreseeSelection(coming);
}

void CaptureCoordinator::selectFinished()
{
    FinishStep& step = *finishSteps_.front();
    if (!step.shown)
        showFinished();
    if (std::exchange(step.selected, true))
        return;
    // A selection made since the list showed them is the person's.
    if (step.newest && model_.selection() == step.selectionBefore) {
        // A file handed over earlier that took longer to prepare does not
        // take the selection back from one handed over after it.
        if (step.newest->handedOver > selectedHandOver_) {
            selectedHandOver_ = step.newest->handedOver;
            selectedByIntake_ = {step.newest->made.front()};
        }
        model_.setSelection(selectedByIntake_);
    }
}

void CaptureCoordinator::tellFinished()
{
    if (finishSteps_.empty())
        return;
    if (!finishSteps_.front()->selected)
        selectFinished();
    const std::shared_ptr<FinishStep> step = finishSteps_.front();
    finishSteps_.erase(finishSteps_.begin());
    finishStepBatches_ -= step->batches.size();
    // Each batch's receipts join the queue before it is told; the reading
    // ahead starts once for them all.
    bool queued = false;
    bool anyReady = false;
    for (const auto& batch : step->batches) {
        for (const QUuid& id : std::as_const(batch->ready)) {
            queued = joinQueue(id) || queued;
            anyReady = true;
        }
        --attaching_;
        if (batch->done)
            batch->done(batch->attached);
        // Told once its waiting receipts are saved too.
        if (batch->stored && batch->waiting == 0)
            batch->stored(step->stored && !batch->dropped);
        Q_EMIT filesAttached();
    }
    // The next reading starts first and reads ahead of itself; else the
    // reading under way has the queue read ahead of it.
    if (anyReady && !reading_)
        QTimer::singleShot(0, this, &CaptureCoordinator::runNext);
    else if (queued)
        readAheadOfQueueSoon();
}

void CaptureCoordinator::finishLeftSteps()
{
    finishStepTimer_.cancel();
    while (!finishSteps_.empty())
        tellFinished();
}

// Takes back the receipts of an all-or-nothing batch after a failed save and notes the reason
// under each id. The deletions are kept out of Undo, as the making of the receipts was.
void CaptureCoordinator::abandon(AttachBatch& batch, const QString& failure)
{
    objectstore::ModelContext& context = model_.mainContext();
    {
        foundation::UndoRegistrationPause pause(context.undoManager());
        for (const auto& receipt : std::as_const(batch.madeReceipts)) {
            // Never saved, so it simply leaves the context, files and all.
            context.deleteObject(receipt);
            snapshots_.remove(receipt->id());
            abandoned_.insert(receipt->id(), failure);
        }
    }
    // With these empty, finishGathered shows, selects and reads nothing for this batch.
    batch.made.clear();
    batch.madeReceipts.clear();
    batch.ready.clear();
    // Nothing is left unsaved when the agent's receipts were all there was.
    if (!context.hasChanges())
        SaveStatus::shared().forget(context);
}

void CaptureCoordinator::intakeEmails(QList<PendingEmail> emails)
{
    // Later, so that intake returns at once, and one message at a time: a
    // web engine page each for many messages at once is more than it takes.
    emails_.append(std::move(emails));
    QTimer::singleShot(0, this, &CaptureCoordinator::renderNextEmail);
}

// Several calls may be pending at once; those that find a message being rendered or an empty list
// do nothing.
void CaptureCoordinator::renderNextEmail()
{
    if (renderingEmail_ || emails_.isEmpty())
        return;
    const PendingEmail next = emails_.takeFirst();
    // Set before takeEmail, which can fail at once and clear the flag through emailTaken. Set
    // afterwards, it would stay on and no further message would start.
    renderingEmail_ = true;
    takeEmail(next);
}

// Must be called once for each message started, however it ends, or the queue stands still. The
// next one starts from the event loop, so a run of bad messages does not nest calls.
void CaptureCoordinator::emailTaken()
{
    renderingEmail_ = false;
    QTimer::singleShot(0, this, &CaptureCoordinator::renderNextEmail);
}

void CaptureCoordinator::settleEmail(const PendingEmail& email, bool settled)
{
    if (email.settled)
        email.settled(settled);
}

// Renders one message and hands the page and its attachments to takeIn as one receipt. A message
// that cannot be parsed or rendered is settled with true: that says it has been dealt with, not
// that a receipt exists.
void CaptureCoordinator::takeEmail(const PendingEmail& email)
{
    const LoadedFile& file = email.file;
    const bool quietly = email.quietly;
    const QString refusedName = file.name.value_or(tr("Email"));
    auto message = capture::EmailMessage::parse(file.data);
    if (!message || !renderEmail_) {
        if (!quietly)
            appendRejected({message ? Refusal{refusedName, Refusal::Reason::emailNotRendered,
                                              tr("no renderer is available")}
                                    : Refusal{refusedName, Refusal::Reason::notAMessage, {}}},
                           false);
        emailTaken();
        settleEmail(email, true);
        return;
    }
    const bool webImages = core::AppSettings::emailLoadsWebImagesIsOn(model_.defaults());
    // Shared with the callback, which reads the attachments and the day after this function has
    // returned.
    auto parsed = std::make_shared<capture::EmailMessage>(std::move(*message));
    QPointer<CaptureCoordinator> self(this);
    renderEmail_(file.data, *parsed, webImages, [self, parsed, refusedName, email](EmailRendered pdf) {
        // With the coordinator gone nothing more is called, the settled callback included.
        if (!self)
            return;
        // Called ahead of the checks below, so that the queue goes on whichever of them returns.
        self->emailTaken();
        if (self->stopped_) {
            settleEmail(email, false);
            return;
        }
        if (!pdf) {
            if (!email.quietly)
                self->appendRejected({Refusal{refusedName, Refusal::Reason::emailNotRendered, pdf.error()}},
                                     false);
            settleEmail(email, true);
            return;
        }
        QList<LoadedFile> files;
        std::vector<capture::EmailMessage::File> attached = parsed->receiptFiles();
        // Puts PDFs before other files, judged by their bytes, and otherwise keeps the order of
        // the message: photo, a.pdf, b.pdf becomes a.pdf, b.pdf, photo.
        std::stable_sort(attached.begin(), attached.end(), [](const auto& a, const auto& b) {
            return capture::detect(a.data) == capture::FileKind::pdf &&
                   capture::detect(b.data) != capture::FileKind::pdf;
        });
        for (const auto& part : attached)
            files << LoadedFile{part.data, part.name};
        const bool pdfFirst =
            !files.isEmpty() && capture::detect(files.front().data) == capture::FileKind::pdf;
        // An attached PDF leads and the rendered message goes last; without one the message leads.
        // For a message with just a photo the order is message, photo. The message has no name, so
        // its attachment keeps none.
        if (pdfFirst)
            files << LoadedFile{*pdf, std::nullopt};
        else
            files.prepend(LoadedFile{*pdf, std::nullopt});
        std::optional<foundation::Date> sent;
        if (parsed->sentDay) {
            const auto calendar = foundation::Calendar::current().gregorianEquivalent();
            const auto day = *parsed->sentDay;
            sent = calendar.date(day.year, day.month, day.day);
            // Components that name no day of the calendar give no date.
            if (sent) {
                // Converted back to see whether the day survived: if 31 April came back as 1 May,
                // month and day differ and the receipt gets no date from the message.
                const auto back = calendar.components(*sent);
                if (back.year != day.year || back.month != day.month || back.day != day.day)
                    sent.reset();
            }
        }
        IntakeCall call;
        call.book = email.book;
        call.asOneReceipt = true;
        call.bill = email.bill;
        call.purchaseDate = sent;
        call.quietly = email.quietly;
        call.receiptID = email.receiptID;
        // From here on the batch answers for the message, once its receipt has been saved or
        // dropped.
        if (email.settled)
            call.stored = email.settled;
        self->takeIn(files, std::move(call));
    });
}

// The return value says whether the file was accepted for work, while settled tells later how it
// ended. A book id that matches nothing is treated as no book given.
bool CaptureCoordinator::addFileData(const QByteArray& data, const QString& name,
                                     const std::optional<QUuid>& bookID,
                                     std::function<void(bool taken)> settled)
{
    std::shared_ptr<core::Book> book;
    if (bookID) {
        auto books = model_.mainContext().fetch<core::Book>(
            FetchDescriptor::of<core::Book>(core::Book::idPredicate(*bookID)));
        if (books && !books->empty())
            book = books->front();
    }
    IntakeCall call;
    call.book = std::move(book);
    call.quietly = true;
    // Told once: the file's receipt, or its message, decides.
    auto once = std::make_shared<std::function<void(bool)>>(std::move(settled));
    // The callback is taken out before it is called, so a second answer does nothing, even one
    // that comes from inside the first.
    const auto settle = [once](bool taken) {
        if (*once)
            std::exchange(*once, {})(taken);
    };
    LoadedFile file{data, name};
    // Queued here and not through takeIn, which would queue the message without a callback. A
    // closing library skips this branch, so that takeIn can answer for it.
    if (!stopped_ && data.size() <= maxFileSize && capture::detect(data) == capture::FileKind::unknown &&
        capture::EmailMessage::looksLikeMessage(data)) {
        intakeEmails({PendingEmail{std::move(file), true, call.book, std::nullopt, std::nullopt, settle}});
        return true;
    }
    call.stored = settle;
    const IntakeResult result = takeIn({file}, std::move(call));
    if (!result.tookAnything())
        settle(false);
    return result.tookAnything();
}

// Skips names already listed, so the same file reported again does not fill the list.
void CaptureCoordinator::reportRefused(const QList<Refusal>& refused)
{
    appendRejected(refused, true);
}

// A failed fetch answers false, just as an unknown file does.
bool CaptureCoordinator::holdsFile(const QString& sha256) const
{
    auto attachments = model_.mainContext().fetch<core::ReceiptAttachment>(
        FetchDescriptor::of<core::ReceiptAttachment>(Expression::compare(
            Expression::Comparison::equal, Expression::root().member(QStringLiteral("sha256")),
            Expression::constant(sha256))));
    if (!attachments)
        return false;
    // Several attachments can have the same hash, and one on a receipt that is not deleted is
    // enough. A file whose receipts are all deleted counts as not held.
    return std::any_of(attachments->begin(), attachments->end(), [](const auto& attachment) {
        const auto receipt = attachment->receipt();
        return receipt && !receipt->deletedAt();
    });
}

} // namespace qb::ui
