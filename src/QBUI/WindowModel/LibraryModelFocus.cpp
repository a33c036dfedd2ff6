// Bringing receipts into view, and the folder, payment and creation
// commands of the window's menus.

#include "LibraryModel.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Vocabulary/BulkChangeApply.h"
#include "QBCore/Vocabulary/Folders.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <algorithm>

namespace qb::ui {

using core::ReceiptFilter;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;

namespace {

// The loaded rows whose id is among `ids`, in row order: the menus act on
// what the window lists, nothing else.
LibraryModel::Rows listedWithIDs(const LibraryModel::Rows& rows, const QSet<QUuid>& ids)
{
    LibraryModel::Rows listed;
    for (const auto& row : rows) {
        if (ids.contains(row->id()))
            listed.append(row);
    }
    return listed;
}

bool listsReceipt(const LibraryModel::Rows& rows, const QUuid& id)
{
    return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row->id() == id; });
}

// In this order, so that the search runs once with all three cleared.
void clearSearch(LibraryModel& model)
{
    model.setActiveSavedSearch(std::nullopt);
    model.setSearchText(QString());
    model.setTokens({});
}

} // namespace

void LibraryModel::focusReceipt(const QUuid& id)
{
    setSelection({id});
    setScrollRequest(id);
    setShowsInspector(true);
}

void LibraryModel::revealReceipt(const QUuid& id)
{
    setDestination(Destination::receipts);
    if (listsReceipt(rows_, id)) {
        focusReceipt(id);
        return;
    }
    clearSearch(*this);
    // The rows are brought up to date now rather than by the debounced
    // search: that search would come back without a receipt beyond its
    // first page and drop it from the selection.
    if (scope_ != ReceiptFilter::Scope::all())
        setScope(ReceiptFilter::Scope::all());
    else if (hasScheduledSearch())
        reload();
    bringIntoRows(id);
    focusReceipt(id);
}

void LibraryModel::showReceiptInAll(const QUuid& id)
{
    setDestination(Destination::receipts);
    setShowsInspector(true);
    clearSearch(*this);
    // A change of scope reloads by itself.
    if (scope_ != ReceiptFilter::Scope::all())
        setScope(ReceiptFilter::Scope::all());
    else
        reload();
    bringIntoRows(id);
    setSelection({id});
    setScrollRequest(id);
}

void LibraryModel::showWithDuplicates(const QUuid& id, const QList<QUuid>& others)
{
    setDestination(Destination::receipts);
    setShowsInspector(true);
    setActiveSavedSearch(std::nullopt);
    setSearchText(QString());
    if (scope_ != ReceiptFilter::Scope::all())
        setScope(ReceiptFilter::Scope::all());
    setTokens({ReceiptFilter::Token::receipts(QList<QUuid>{id} + others)});
    reload();
    setSelection({id});
    setScrollRequest(id);
}

void LibraryModel::showReturns()
{
    setDestination(Destination::receipts);
    setActiveSavedSearch(std::nullopt);
    setScope(ReceiptFilter::Scope::returns());
}

void LibraryModel::bringIntoRows(const QUuid& id)
{
    if (listsReceipt(rows_, id))
        return;
    const Rows found = receiptsWithIDs({id});
    if (found.isEmpty())
        return;
    rows_.prepend(found.first());
    rowsDidChange(RowsChange::Kind::prepended, 1);
}

void LibraryModel::requestCreate(CreateRequest kind)
{
    setCreateRequest(kind);
}

void LibraryModel::setManualBackup(std::optional<ManualBackup> backup)
{
    if (backup == manualBackup_)
        return;
    manualBackup_ = std::move(backup);
    Q_EMIT manualBackupChanged();
}

void LibraryModel::emptyRecentlyDeleted()
{
    // A failed fetch counts as an empty Recently Deleted.
    const auto deleted = mainContext().fetch<core::Receipt>(FetchDescriptor::of<core::Receipt>(
        Expression::notNil(Expression::root().member(QStringLiteral("deletedAt")))));
    if (!deleted.ok() || deleted->isEmpty())
        return;
    QSet<QUuid> ids;
    for (const auto& receipt : *deleted)
        ids.insert(receipt->id());
    setDeletingForever(ids);
}

QList<std::shared_ptr<core::Folder>> LibraryModel::plainFolders() const
{
    auto folders = mainContext().fetch<core::Folder>(FetchDescriptor::of<core::Folder>(
        Expression::isNil(Expression::root().member(QStringLiteral("filterData"))),
        {{QStringLiteral("sortOrder"), true},
         {QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}}));
    return folders.ok() ? *folders : QList<std::shared_ptr<core::Folder>>();
}

void LibraryModel::addToFolder(const QSet<QUuid>& ids, const QUuid& folderID)
{
    core::BulkChange change;
    change.addFolderIDs = {folderID};
    // A failed lookup changes nothing; the save below is made all the same.
    (void)core::LibraryActions::applyBulkChange(change, listedWithIDs(rows_, ids), mainContext(),
                                                foundation::Date::now(), foundation::Calendar::current());
    (void)saveNow();
}

void LibraryModel::removeFromFolderInView(const QSet<QUuid>& ids)
{
    const std::shared_ptr<core::Folder> folder = folderInView();
    if (!folder)
        return;
    core::Folders::removeReceipts(listedWithIDs(rows_, ids), folder);
    (void)saveNow();
}

void LibraryModel::markSelectionPaid(const QSet<QUuid>& ids, bool paid)
{
    const foundation::Date now = foundation::Date::now();
    for (const auto& receipt : listedWithIDs(rows_, ids)) {
        if (receipt->payBy())
            core::LibraryActions::setPaid(paid, now, *receipt);
    }
    (void)saveNow();
}

} // namespace qb::ui
