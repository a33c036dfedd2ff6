// What a library window does to receipts on the person's command: new
// receipts, moving to Recently Deleted and back, confirming, categories and
// merchant names, combining, duplicating, attaching files and bulk changes.
// Moving to Recently Deleted and combining are each one named undo step the
// model registers itself; their changes stay out of the context's own
// recording so that undo replays exactly that step.

#include "LibraryModel.h"
#include "QBCore/Capture/NewReceiptType.h"

#include "QBUI/WindowModel/ReviewPrompt.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Reader/RecentlyDeleted.h"
#include "QBCore/Vocabulary/CombinedReceipts.h"
#include "QBCore/Vocabulary/DuplicateCombine.h"
#include "QBCore/Vocabulary/Folders.h"
#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace qb::ui {

using core::Receipt;
using core::ReceiptFilter;
using foundation::Date;
using objectstore::FetchDescriptor;
using Kind = ReceiptFilter::Scope::Kind;

namespace {

// The first object of `Model` with the id, or nullptr (also when the fetch fails).
template <typename Model>
std::shared_ptr<Model> fetchByID(objectstore::ModelContext& context, const QUuid& id)
{
    auto found = context.fetch<Model>(FetchDescriptor::of<Model>(Model::idPredicate(id)));
    return found.ok() && !found->isEmpty() ? found->first() : nullptr;
}

bool needsReview(const Receipt& receipt)
{
    return receipt.reviewState() == core::ReviewState::needsReview;
}

// An undo step's name with its count of receipts, in the count's plural form.
QString countedName(const char* key, qsizetype count)
{
    return LibraryModel::tr(key, nullptr, static_cast<int>(count));
}

QSet<QUuid> idsOf(const LibraryModel::Rows& receipts)
{
    QSet<QUuid> ids;
    for (const auto& receipt : receipts)
        ids.insert(receipt->id());
    return ids;
}

} // namespace

void LibraryModel::setDeletingForever(std::optional<QSet<QUuid>> ids)
{
    if (deletingForever_ == ids)
        return;
    deletingForever_ = std::move(ids);
    Q_EMIT deletingForeverChanged();
}

QString LibraryModel::libraryCurrency()
{
    auto settings = core::LibrarySettings::current(mainContext(), core::fromRegionCode(std::nullopt));
    return settings.ok() && *settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
}

void LibraryModel::prepareForNewReceipt()
{
    setDestination(Destination::receipts);
    setShowsInspector(true);
    setActiveSavedSearch(std::nullopt);
    if (!searchText_.isEmpty())
        setSearchText(QString());
    if (!tokens_.isEmpty())
        setTokens({});
    switch (scope_.kind()) {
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
        if (!folderInView())
            setScope(ReceiptFilter::Scope::all());
        break;
    case Kind::needsReview:
    case Kind::notReimbursed:
    case Kind::returns:
    case Kind::recentlyDeleted:
        setScope(ReceiptFilter::Scope::all());
        break;
    }
}

void LibraryModel::fileIntoScope(const std::shared_ptr<Receipt>& receipt)
{
    if (auto folder = folderInView())
        core::Folders::addReceipts({receipt}, folder);
    if (scope_.kind() == Kind::tag) {
        if (auto tag = fetchByID<core::ReceiptTag>(mainContext(), scope_.id())) {
            auto tags = receipt->tags();
            tags.append(tag);
            receipt->setTags(tags);
        }
    }
}

void LibraryModel::showAtTop(const std::shared_ptr<Receipt>& receipt)
{
    // Not counted as a paged row: the next page's offset stays as it was.
    const bool listed =
        std::any_of(rows_.begin(), rows_.end(), [&](const auto& row) { return row->id() == receipt->id(); });
    if (listed)
        return;
    rows_.prepend(receipt);
    rowsDidChange(RowsChange::Kind::prepended, 1);
}

std::shared_ptr<Receipt> LibraryModel::newReceipt()
{
    prepareForNewReceipt();
    auto& context = mainContext();
    auto receipt = Receipt::make(foundation::Decimal(0), libraryCurrency());
    receipt->setPurchaseDate(Date::now());
    context.insert(receipt);
    if (scope_.kind() == Kind::book)
        receipt->setBook(fetchByID<core::Book>(context, scope_.id()));
    else if (scope_.kind() == Kind::category)
        receipt->setCategory(fetchByID<core::ReceiptCategory>(context, scope_.id()));
    if (!receipt->category() && receipt->book())
        receipt->setCategory(receipt->book()->defaultCategory());
    receipt->syncBusinessFlagWithCategory();
    assignNewReceiptType(*receipt, context, defaultsSuffix_, *defaults_);
    fileIntoScope(receipt);
    (void)saveNow();
    setSelection({receipt->id()});
    showAtTop(receipt);
    return receipt;
}

std::shared_ptr<Receipt> LibraryModel::newReceiptFromTemplate(const std::shared_ptr<core::Merchant>& merchant)
{
    prepareForNewReceipt();
    auto& context = mainContext();
    std::shared_ptr<core::Book> book = merchant->defaultBook();
    if (!book && scope_.kind() == Kind::book)
        book = fetchByID<core::Book>(context, scope_.id());
    auto receipt = core::LibraryActions::newReceipt(merchant, book, libraryCurrency(), context, Date::now());
    fileIntoScope(receipt);
    (void)saveNow();
    setSelection({receipt->id()});
    showAtTop(receipt);
    return receipt;
}

void LibraryModel::deleteOrRestore(QSet<QUuid> ids)
{
    const Rows receipts = receiptsWithIDs(ids.values());
    if (receipts.isEmpty())
        return;
    QSet<QUuid> deleted;
    for (const auto& receipt : receipts) {
        if (receipt->deletedAt())
            deleted.insert(receipt->id());
    }
    if (!deleted.isEmpty())
        deleteOrRestoreReceipts(false, deleted);
    else
        deleteOrRestoreReceipts(true, ids);
}

void LibraryModel::deleteSelection()
{
    if (scope_.kind() != Kind::recentlyDeleted) {
        deleteOrRestore(selection_);
        return;
    }
    // Deleting for good waits for the person's confirmation.
    confirmDeleteForever(selection_);
}

void LibraryModel::deleteOrRestoreReceipts(bool deleting, QSet<QUuid> ids)
{
    moveReceiptsOfRecentlyDeleted(deleting, std::move(ids), {});
}

void LibraryModel::moveReceiptsOfRecentlyDeleted(bool deleting, QSet<QUuid> ids, const DeletionDates& dates)
{
    const Rows receipts = receiptsWithIDs(ids.values());
    if (receipts.isEmpty())
        return;
    DeletionDates before;
    for (const auto& receipt : receipts)
        before.insert(receipt->id(), receipt->deletedAt());
    foundation::UndoManager* undo = mainContext().undoManager();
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
        for (const auto& receipt : receipts) {
            if (const auto date = dates.find(receipt->id()); date != dates.end())
                receipt->setDeletedAt(*date);
        }
    }
    setSelection(selection_ - ids);
    (void)saveNow();
    reload();
    if (!undo)
        return;
    // Named by what this call did, also when it runs as an undo or a redo
    // (its step is then the reverse one).
    QPointer<LibraryModel> self(this);
    undo->registerStep(
        countedName(deleting ? QT_TR_N_NOOP("Delete %n Receipts") : QT_TR_N_NOOP("Restore %n Receipts"),
                    receipts.size()),
        [self, deleting, ids, before] {
            if (self)
                self->undoDeleteOrRestore(deleting, ids, before);
        });
}

void LibraryModel::undoDeleteOrRestore(bool deleted, const QSet<QUuid>& ids, const DeletionDates& before)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Each receipt takes back its own date: undoing a restore does not
    // start its time in Recently Deleted again.
    moveReceiptsOfRecentlyDeleted(!deleted, ids, before);
    if (!deleted)
        return;
    QSet<QUuid> restored;
    for (const auto& row : rows_) {
        if (ids.contains(row->id()))
            restored.insert(row->id());
    }
    setSelection(restored);
}

void LibraryModel::selectAll()
{
    if (destination_ != Destination::receipts)
        return;
    if (mayHaveMoreRows()) {
        loadAndSelectAll();
    } else {
        QSet<QUuid> all;
        for (const auto& row : rows_)
            all.insert(row->id());
        setSelection(all);
    }
    setListFocusRequest(listFocusRequest_ + 1);
}

bool LibraryModel::canConfirmAndNext() const
{
    if (selection_.size() != 1)
        return false;
    const QUuid id = *selection_.begin();
    const auto row =
        std::find_if(rows_.begin(), rows_.end(), [&](const auto& receipt) { return receipt->id() == id; });
    return row != rows_.end() && needsReview(**row) && !(*row)->deletedAt();
}

void LibraryModel::confirmAndNextCommand()
{
    if (!canConfirmAndNext())
        return;
    // The inspector first commits what is being typed, then confirms.
    if (showsInspector_)
        setConfirmRequest(confirmRequest_ + 1);
    else
        confirmAndNext();
}

void LibraryModel::confirmAndNext()
{
    const Rows selected = selectedReceipts();
    if (selected.isEmpty())
        return;
    const auto receipt = selected.first();
    const auto isReceipt = [&](const auto& row) { return row->id() == receipt->id(); };
    const qsizetype found = std::find_if(rows_.begin(), rows_.end(), isReceipt) - rows_.begin();
    const qsizetype position = found < rows_.size() ? found : 0;
    const auto isNext = [&](const auto& row) { return !isReceipt(row) && needsReview(*row); };
    std::shared_ptr<Receipt> next;
    if (auto after = std::find_if(rows_.begin() + position, rows_.end(), isNext); after != rows_.end())
        next = *after;
    else if (auto above = std::find_if(rows_.begin(), rows_.end(), isNext); above != rows_.end())
        next = *above;

    receipt->setReviewState(core::ReviewState::confirmed);
    (void)core::LibraryActions::linkMerchant(receipt, mainContext());
    (void)saveNow();
    setSelection(next ? QSet<QUuid>{next->id()} : QSet<QUuid>());
    ReviewPrompt::countConfirmed(*defaults_);
    if (!next && ReviewPrompt::noteConfirmedReceipt(Date::now(), *defaults_))
        setAsksForReview(true);
}

void LibraryModel::confirmReceipts(const QSet<QUuid>& ids)
{
    Rows waiting = receiptsWithIDs(ids.values());
    waiting.removeIf([](const auto& receipt) { return !needsReview(*receipt); });
    if (waiting.isEmpty())
        return;
    for (const auto& receipt : waiting) {
        receipt->setReviewState(core::ReviewState::confirmed);
        (void)core::LibraryActions::linkMerchant(receipt, mainContext());
        ReviewPrompt::countConfirmed(*defaults_);
    }
    (void)saveNow();
}

void LibraryModel::combineReceipts(const QSet<QUuid>& ids)
{
    Rows receipts;
    for (const auto& row : rows_) {
        if (ids.contains(row->id()) && !row->deletedAt())
            receipts.append(row);
    }
    if (receipts.size() < 2)
        return;
    auto& context = mainContext();
    foundation::UndoManager* undo = context.undoManager();
    context.setUndoManager(nullptr);
    std::shared_ptr<core::CombinedReceipts> record =
        core::LibraryActions::combineReceipts(receipts, context, Date::now());
    (void)saveNow();
    context.setUndoManager(undo);
    if (!record)
        return;
    reload();
    setSelection({record->kept()->id()});
    setScrollRequest(record->kept()->id());
    if (!undo)
        return;
    QPointer<LibraryModel> self(this);
    undo->registerStep(countedName(QT_TR_N_NOOP("Combine %n Receipts"), receipts.size()), [self, record] {
        if (self)
            self->undoCombineReceipts(record);
    });
}

void LibraryModel::undoCombineReceipts(const std::shared_ptr<core::CombinedReceipts>& record)
{
    Q_ASSERT(QThread::currentThread() == thread());
    auto& context = mainContext();
    foundation::UndoManager* undo = context.undoManager();
    context.setUndoManager(nullptr);
    core::LibraryActions::undoCombine(*record, context);
    (void)saveNow();
    context.setUndoManager(undo);
    reload();
    QSet<QUuid> combined = idsOf(record->others());
    combined.insert(record->kept()->id());
    QSet<QUuid> listed;
    for (const auto& row : rows_) {
        if (combined.contains(row->id()))
            listed.insert(row->id());
    }
    setSelection(listed);
    if (!undo)
        return;
    QPointer<LibraryModel> self(this);
    undo->registerUndo([self, listed] {
        if (self)
            self->combineReceipts(listed);
    });
}

void LibraryModel::duplicateReceipts(const QSet<QUuid>& ids)
{
    if (scope_.kind() == Kind::recentlyDeleted)
        return;
    Rows originals = receiptsWithIDs(ids.values());
    originals.removeIf([](const auto& receipt) { return receipt->deletedAt().has_value(); });
    if (originals.isEmpty())
        return;
    Rows copies;
    for (const auto& original : originals)
        copies.append(core::LibraryActions::duplicateReceipt(*original, mainContext(), Date::now()));
    (void)saveNow();
    const QSet<QUuid> listed = idsOf(rows_);
    qsizetype added = 0;
    for (auto copy = copies.crbegin(); copy != copies.crend(); ++copy) {
        if (!listed.contains((*copy)->id())) {
            rows_.prepend(*copy);
            ++added;
        }
    }
    if (added > 0)
        rowsDidChange(RowsChange::Kind::prepended, added);
    setSelection(idsOf(copies));
    setScrollRequest(copies.first()->id());
}

void LibraryModel::showSavedSearch(const core::SavedSearch& search)
{
    const auto filter = core::Folders::savedSearchFilter(search);
    if (!filter)
        return;
    setActiveSavedSearch(search.id());
    setSearchText(filter->text);
    setTokens(filter->tokens);
    setScope(filter->scope);
    reload();
}

} // namespace qb::ui
