// What a library window does to receipts on the person's command: new
// receipts, moving to Recently Deleted and back, confirming, combining,
// duplicating, folders and payments. Moving to Recently Deleted and
// combining are each one named undo step registered here; their changes
// stay out of the context's own recording so that undo replays exactly that
// step.

#include "ReceiptActions.h"

#include "LibraryModel.h"
#include "QBCore/Capture/NewReceiptType.h"
#include "ReviewPrompt.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/SheetSupport.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Reader/RecentlyDeleted.h"
#include "QBCore/Vocabulary/BulkChangeApply.h"
#include "QBCore/Vocabulary/CombinedReceipts.h"
#include "QBCore/Vocabulary/DuplicateCombine.h"
#include "QBCore/Vocabulary/Folders.h"
#include "QBCore/Vocabulary/MerchantLinks.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace qb::ui {

using core::Receipt;
using core::ReceiptFilter;
using foundation::Date;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using Kind = ReceiptFilter::Scope::Kind;
using SheetSupport::fetchByID;

namespace {

bool needsReview(const Receipt& receipt)
{
    return receipt.reviewState() == core::ReviewState::needsReview;
}

// An undo step's name with its count of receipts, in the count's plural form.
QString countedName(const char* key, qsizetype count)
{
    // The keys come marked with QT_TR_N_NOOP and are translated only here, in the context of
    // ReceiptActions; tr() puts the count in place of %n.
    return ReceiptActions::tr(key, nullptr, static_cast<int>(count));
}

QSet<QUuid> idsOf(const ReceiptActions::Rows& receipts)
{
    QSet<QUuid> ids;
    for (const auto& receipt : receipts)
        ids.insert(receipt->id());
    return ids;
}

// The loaded rows whose id is among `ids`, in row order: the menus act on
// what the window lists, nothing else.
ReceiptActions::Rows listedWithIDs(const LibraryModel::Rows& rows, const QSet<QUuid>& ids)
{
    ReceiptActions::Rows listed;
    for (const auto& row : rows) {
        if (ids.contains(row->id()))
            listed.append(row);
    }
    return listed;
}

} // namespace

ReceiptActions::ReceiptActions(LibraryModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
{
    connect(&model_, &LibraryModel::quickLookURLChanged, this, &ReceiptActions::followQuickLookURL);
}

ReceiptActions::~ReceiptActions() = default;

QString ReceiptActions::libraryCurrency() const
{
    // A failed read and missing settings both end in the fallback, so making a receipt never stops
    // for want of a currency.
    auto settings = core::LibrarySettings::current(model_.mainContext(), core::fromRegionCode(std::nullopt));
    return settings.ok() && *settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
}

void ReceiptActions::prepareForNewReceipt()
{
    // Runs before a receipt is made: the callers read the scope afterwards to file the receipt, so
    // any change of scope must be done by then.
    model_.setDestination(Destination::receipts);
    model_.setShowsInspector(true);
    model_.setActiveSavedSearch(std::nullopt);
    if (!model_.searchText().isEmpty())
        model_.setSearchText(QString());
    if (!model_.tokens().isEmpty())
        model_.setTokens({});
    switch (model_.scope().kind()) {
    case Kind::book:
    case Kind::category:
    case Kind::tag:
    case Kind::all:
    case Kind::missingAttachment:
    case Kind::warranties:
    case Kind::uncategorized:
        break;
    case Kind::folder:
        // A smart folder, or one that is gone, could not show the receipt.
        if (!model_.folderInView())
            model_.setScope(ReceiptFilter::Scope::all());
        break;
    case Kind::needsReview:
    case Kind::notReimbursed:
    case Kind::returns:
    case Kind::recentlyDeleted:
        // With Recently Deleted in view, for example, the scope becomes all receipts, and
        // newReceipt() then finds no book or category in it to file under.
        model_.setScope(ReceiptFilter::Scope::all());
        break;
    }
}

// Covers only the folder and the tag, for both ways of making a receipt; a book or category in
// view is handled by the callers, before this runs.
void ReceiptActions::fileIntoScope(const std::shared_ptr<Receipt>& receipt)
{
    if (auto folder = model_.folderInView())
        core::Folders::addReceipts({receipt}, folder);
    const ReceiptFilter::Scope& scope = model_.scope();
    if (scope.kind() == Kind::tag) {
        if (auto tag = fetchByID<core::ReceiptTag>(model_.mainContext(), scope.id())) {
            // The tags are read, extended and set again as a whole list, so tags the receipt
            // already has are kept.
            auto tags = receipt->tags();
            tags.append(tag);
            receipt->setTags(tags);
        }
    }
}

std::shared_ptr<Receipt> ReceiptActions::newReceipt()
{
    prepareForNewReceipt();
    auto& context = model_.mainContext();
    // A reference to the model's own scope, taken after prepareForNewReceipt(), so it names what
    // is in view now and not what was in view when the command came.
    const ReceiptFilter::Scope& scope = model_.scope();
    auto receipt = Receipt::make(foundation::Decimal(0), libraryCurrency());
    receipt->setPurchaseDate(Date::now());
    context.insert(receipt);
    if (scope.kind() == Kind::book)
        receipt->setBook(fetchByID<core::Book>(context, scope.id()));
    else if (scope.kind() == Kind::category)
        receipt->setCategory(fetchByID<core::ReceiptCategory>(context, scope.id()));
    // The book's default category only fills a gap; a category set from the scope is not replaced.
    if (!receipt->category() && receipt->book())
        receipt->setCategory(receipt->book()->defaultCategory());
    // Comes after both places above that may set the category, because the flag is derived from
    // it.
    receipt->syncBusinessFlagWithCategory();
    assignNewReceiptType(*receipt, context, model_.defaultsSuffix(), model_.defaults());
    // Folder and tag are added before the save, so one save writes the receipt with everything it
    // was filed under.
    fileIntoScope(receipt);
    (void)model_.saveNow();
    model_.setSelection({receipt->id()});
    model_.prependToRows({receipt});
    return receipt;
}

std::shared_ptr<Receipt>
ReceiptActions::newReceiptFromTemplate(const std::shared_ptr<core::Merchant>& merchant)
{
    prepareForNewReceipt();
    auto& context = model_.mainContext();
    std::shared_ptr<core::Book> book = merchant->defaultBook();
    // The book in view counts only when the merchant has no default book. A category in view is
    // not passed on here, while a folder or tag in view still applies through fileIntoScope().
    if (!book && model_.scope().kind() == Kind::book)
        book = fetchByID<core::Book>(context, model_.scope().id());
    auto receipt = core::LibraryActions::newReceipt(merchant, book, libraryCurrency(), context, Date::now());
    fileIntoScope(receipt);
    (void)model_.saveNow();
    model_.setSelection({receipt->id()});
    model_.prependToRows({receipt});
    return receipt;
}

// One receipt in Recently Deleted is enough to make this a restore. Of three receipts with one
// deleted, that one is restored and the two live ones are left alone; a second call on the same
// three then moves them all to Recently Deleted.
void ReceiptActions::deleteOrRestore(QSet<QUuid> ids)
{
    const Rows receipts = model_.receiptsWithIDs(ids.values());
    if (receipts.isEmpty())
        return;
    QSet<QUuid> deleted;
    for (const auto& receipt : receipts) {
        if (receipt->deletedAt())
            deleted.insert(receipt->id());
    }
    // A restore passes on only the ids of the deleted receipts, so the undo step and its count
    // leave out the live ones.
    if (!deleted.isEmpty())
        moveReceiptsOfRecentlyDeleted(false, deleted);
    else
        moveReceiptsOfRecentlyDeleted(true, std::move(ids));
}

void ReceiptActions::deleteSelection()
{
    if (model_.scope().kind() != Kind::recentlyDeleted) {
        deleteOrRestore(model_.selection());
        return;
    }
    // Deleting for good waits for the person's confirmation.
    confirmDeleteForever(model_.selection());
}

void ReceiptActions::emptyRecentlyDeleted()
{
    // Only their ids, and on a worker: finding them reads through the whole
    // store. The receipts themselves are loaded batch by batch once the
    // deletion is confirmed. A failed read counts as an empty Recently
    // Deleted.
    ++recentlyDeletedReads_;
    // The worker gets the container and opens a context of its own, since the window's main
    // context belongs to the GUI thread. Only plain ids come back to the second function.
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority,
        [container = model_.container()] {
            objectstore::ModelContext context(*container);
            QSet<QUuid> ids;
            const auto deleted =
                context.fetchFieldValues(FetchDescriptor::of<Receipt>(Expression::notNil(
                                             Expression::root().member(QStringLiteral("deletedAt")))),
                                         {QStringLiteral("id")});
            if (!deleted.ok())
                return ids;
            ids.reserve(static_cast<qsizetype>(deleted->size()));
            for (const objectstore::FieldValues& receipt : *deleted) {
                // The id is the one field asked for, so it is the front value; a value of another
                // type is passed over.
                if (const auto* id = std::get_if<QUuid>(&receipt.values.front()))
                    ids.insert(*id);
            }
            return ids;
        },
        [this](QSet<QUuid> ids) {
            // Counted down before the result is looked at, so an empty or failed read also ends
            // the reading state. A count rather than a flag keeps isReadingRecentlyDeleted() true
            // while a second read is still under way.
            --recentlyDeletedReads_;
            if (!ids.isEmpty())
                model_.setDeletingForever(ids);
        });
}

// Carries out the command as well as its undo and redo. Deleting a live receipt notes "no date"
// for it; the undo calls this again with that note and restores it, noting the deletion date in
// turn, so the redo puts back that same date and not the time of the redo.
void ReceiptActions::moveReceiptsOfRecentlyDeleted(bool deleting, QSet<QUuid> ids, const DeletionDates& dates)
{
    const Rows receipts = model_.receiptsWithIDs(ids.values());
    if (receipts.isEmpty())
        return;
    // Read before anything changes, because these dates are what the registered step hands back.
    DeletionDates before;
    for (const auto& receipt : receipts)
        before.insert(receipt->id(), receipt->deletedAt());
    foundation::UndoManager* undo = model_.mainContext().undoManager();
    {
        // The step registered below is the whole undo step: the field
        // changes themselves are not recorded. What the selection change,
        // the save and the reload lead others to record (an edit committed
        // as the inspector lets the receipt go) stays recorded, as a step of
        // its own.
        const foundation::UndoRegistrationPause pause(undo);
        if (deleting)
            core::RecentlyDeleted::moveToRecentlyDeleted(receipts, Date::now());
        else
            core::RecentlyDeleted::restore(receipts);
        // Must follow the move or restore, which sets dates of its own; the named dates then
        // replace them. Receipts not in the map keep what the move or restore gave them, which on
        // a first command is all of them.
        for (const auto& receipt : receipts) {
            if (const auto date = dates.find(receipt->id()); date != dates.end())
                receipt->setDeletedAt(*date);
        }
    }
    // Other selected receipts stay selected. The moved ones leave before the save and the reload,
    // so neither runs with them still selected.
    model_.setSelection(model_.selection() - ids);
    (void)model_.saveNow();
    model_.reloadAfterChange();
    if (!undo)
        return;
    // Named by what this call did, also when it runs as an undo or a redo
    // (its step is then the reverse one).
    QPointer<ReceiptActions> self(this);
    // The step keeps its own copies of the ids and dates, and a guarded pointer, so it does
    // nothing when it runs after this object is gone. Registered while an undo runs, it becomes
    // the redo.
    undo->registerStep(
        countedName(deleting ? QT_TR_N_NOOP("Delete %n Receipts") : QT_TR_N_NOOP("Restore %n Receipts"),
                    receipts.size()),
        [self, deleting, ids, before] {
            if (self)
                self->undoDeleteOrRestore(deleting, ids, before);
        });
}

void ReceiptActions::undoDeleteOrRestore(bool deleted, const QSet<QUuid>& ids, const DeletionDates& before)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Each receipt takes back its own date: undoing a restore does not
    // start its time in Recently Deleted again.
    moveReceiptsOfRecentlyDeleted(!deleted, ids, before);
    if (!deleted)
        return;
    // The call above has already reloaded the rows, so only receipts the current scope and search
    // list are selected again. Undoing a restore returns earlier and leaves them unselected.
    QSet<QUuid> restored;
    for (const auto& row : model_.rows()) {
        if (ids.contains(row->id()))
            restored.insert(row->id());
    }
    model_.setSelection(restored);
}

bool ReceiptActions::canConfirmAndNext() const
{
    const QSet<QUuid>& selection = model_.selection();
    if (selection.size() != 1)
        return false;
    const QUuid id = *selection.begin();
    const LibraryModel::Rows& rows = model_.rows();
    // A selected receipt may be missing from the loaded rows; the answer is then no.
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto& receipt) { return receipt->id() == id; });
    return row != rows.end() && needsReview(**row) && !(*row)->deletedAt();
}

void ReceiptActions::confirmAndNextCommand()
{
    if (!canConfirmAndNext())
        return;
    // The inspector first commits what is being typed, then confirms.
    if (model_.showsInspector())
        model_.setConfirmRequest(model_.confirmRequest() + 1);
    else
        confirmAndNext();
}

void ReceiptActions::confirmAndNext()
{
    const Rows selected = model_.selectedReceipts();
    if (selected.isEmpty())
        return;
    const LibraryModel::Rows& rows = model_.rows();
    const auto receipt = selected.first();
    const auto isReceipt = [&](const auto& row) { return row->id() == receipt->id(); };
    // Places are worked out before the receipt is confirmed and saved, while the rows still stand
    // as the person saw them. A receipt that is not in the rows gives the end position, and the
    // search then starts at the top.
    const qsizetype found = std::find_if(rows.begin(), rows.end(), isReceipt) - rows.begin();
    const qsizetype position = found < rows.size() ? found : 0;
    // The receipt itself still needs review at this point, so it has to be left out by id or it
    // would be found as its own successor.
    const auto isNext = [&](const auto& row) { return !isReceipt(row) && needsReview(*row); };
    std::shared_ptr<Receipt> next;
    // Looks downwards first, then from the top. With rows A, B, C, D and C being confirmed, D is
    // taken if it needs review; otherwise A, then B.
    if (auto after = std::find_if(rows.begin() + position, rows.end(), isNext); after != rows.end())
        next = *after;
    else if (auto above = std::find_if(rows.begin(), rows.end(), isNext); above != rows.end())
        next = *above;

    receipt->setReviewState(core::ReviewState::confirmed);
    (void)core::LibraryActions::linkMerchant(receipt, model_.mainContext());
    (void)model_.saveNow();
    // With nothing left to review in the rows the selection becomes empty.
    model_.setSelection(next ? QSet<QUuid>{next->id()} : QSet<QUuid>());
    ReviewPrompt::countConfirmed(model_.defaults());
    // Every confirmation is counted above, but the prompt is considered only when no receipt is
    // left to go on to, so it does not interrupt a run of reviews.
    if (!next && ReviewPrompt::noteConfirmedReceipt(Date::now(), model_.defaults()))
        model_.setAsksForReview(true);
}

void ReceiptActions::confirmReceipts(const QSet<QUuid>& ids)
{
    Rows waiting = model_.receiptsWithIDs(ids.values());
    // Receipts already confirmed drop out here, so they are neither linked to a merchant again nor
    // counted a second time.
    waiting.removeIf([](const auto& receipt) { return !needsReview(*receipt); });
    if (waiting.isEmpty())
        return;
    for (const auto& receipt : waiting) {
        receipt->setReviewState(core::ReviewState::confirmed);
        (void)core::LibraryActions::linkMerchant(receipt, model_.mainContext());
        // Counted once for each receipt, as in confirmAndNext(), but confirming several at once
        // never asks for the review itself.
        ReviewPrompt::countConfirmed(model_.defaults());
    }
    (void)model_.saveNow();
}

void ReceiptActions::combineReceipts(const QSet<QUuid>& ids)
{
    Rows receipts;
    // Walks the rows and not the ids, because a set has no order and the order of the list decides
    // which receipt is kept.
    for (const auto& row : model_.rows()) {
        if (ids.contains(row->id()) && !row->deletedAt())
            receipts.append(row);
    }
    if (receipts.size() < 2)
        return;
    auto& context = model_.mainContext();
    foundation::UndoManager* undo = context.undoManager();
    // With no undo manager on the context, neither the combining nor the save is recorded in it.
    // It has to be put back before any return, which is why the check of the record comes after
    // that.
    context.setUndoManager(nullptr);
    std::shared_ptr<core::CombinedReceipts> record =
        core::LibraryActions::combineReceipts(receipts, context, Date::now());
    (void)model_.saveNow();
    context.setUndoManager(undo);
    if (!record)
        return;
    // The reload comes first so that the selection and the scrolling meet rows without the
    // receipts that were folded in.
    model_.reload();
    model_.setSelection({record->kept()->id()});
    model_.setScrollRequest(record->kept()->id());
    if (!undo)
        return;
    QPointer<ReceiptActions> self(this);
    // The step holds the record, which is what undoCombine() needs to take the receipts apart
    // again.
    undo->registerStep(countedName(QT_TR_N_NOOP("Combine %n Receipts"), receipts.size()), [self, record] {
        if (self)
            self->undoCombineReceipts(record);
    });
}

void ReceiptActions::undoCombineReceipts(const std::shared_ptr<core::CombinedReceipts>& record)
{
    Q_ASSERT(QThread::currentThread() == thread());
    auto& context = model_.mainContext();
    foundation::UndoManager* undo = context.undoManager();
    // Detached for the same reason as in combineReceipts(): the reverse step registered below
    // stands for all these changes.
    context.setUndoManager(nullptr);
    core::LibraryActions::undoCombine(*record, context);
    (void)model_.saveNow();
    context.setUndoManager(undo);
    model_.reload();
    QSet<QUuid> combined = idsOf(record->others());
    combined.insert(record->kept()->id());
    // Of the kept receipt and the others, only those the reloaded rows show are selected, and the
    // same ids are used by the redo.
    QSet<QUuid> listed;
    for (const auto& row : model_.rows()) {
        if (combined.contains(row->id()))
            listed.insert(row->id());
    }
    model_.setSelection(listed);
    if (!undo)
        return;
    QPointer<ReceiptActions> self(this);
    // Registered during the undo, this is the redo. It runs combineReceipts() afresh, which makes
    // a new record and registers its own undo step; with fewer than two of the ids listed and live
    // by then it does nothing.
    undo->registerUndo([self, listed] {
        if (self)
            self->combineReceipts(listed);
    });
}

void ReceiptActions::duplicateReceipts(const QSet<QUuid>& ids)
{
    if (model_.scope().kind() == Kind::recentlyDeleted)
        return;
    Rows originals = model_.receiptsWithIDs(ids.values());
    // Deleted receipts can be among the ids in other scopes too, so each is checked besides the
    // scope.
    originals.removeIf([](const auto& receipt) { return receipt->deletedAt().has_value(); });
    if (originals.isEmpty())
        return;
    Rows copies;
    for (const auto& original : originals)
        copies.append(core::LibraryActions::duplicateReceipt(*original, model_.mainContext(), Date::now()));
    (void)model_.saveNow();
    // The copies are put into the rows directly, without a reload, and must be there before the
    // scroll request names the first of them. The list is not empty, as each original gives one
    // copy.
    model_.prependToRows(copies);
    model_.setSelection(idsOf(copies));
    model_.setScrollRequest(copies.first()->id());
}

void ReceiptActions::addToFolder(const QSet<QUuid>& ids, const QUuid& folderID)
{
    core::BulkChange change;
    // Only the folder to add is set; the rest of the change keeps its defaults.
    change.addFolderIDs = {folderID};
    // A failed lookup changes nothing; the save below is made all the same.
    (void)core::LibraryActions::applyBulkChange(change, listedWithIDs(model_.rows(), ids),
                                                model_.mainContext(), Date::now(),
                                                foundation::Calendar::current());
    (void)model_.saveNow();
}

void ReceiptActions::removeFromFolderInView(const QSet<QUuid>& ids)
{
    // Held for the whole call, and none when no plain folder is in view, so there is nothing to
    // remove from.
    const std::shared_ptr<core::Folder> folder = model_.folderInView();
    if (!folder)
        return;
    core::Folders::removeReceipts(listedWithIDs(model_.rows(), ids), folder);
    (void)model_.saveNow();
}

void ReceiptActions::markSelectionPaid(const QSet<QUuid>& ids, bool paid)
{
    // Read once, so all receipts marked in one command get the same time.
    const Date now = Date::now();
    for (const auto& receipt : listedWithIDs(model_.rows(), ids)) {
        if (receipt->payBy())
            core::LibraryActions::setPaid(paid, now, *receipt);
    }
    (void)model_.saveNow();
}

} // namespace qb::ui
