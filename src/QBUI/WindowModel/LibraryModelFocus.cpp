// Bringing receipts into view, the window's requests for creation sheets and
// the folders its menus offer.

#include "LibraryModel.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <algorithm>

namespace qb::ui {

using core::ReceiptFilter;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;

namespace {

// Looks only at the loaded rows, so false can also mean that the receipt matches but lies on a
// page not loaded yet.
bool listsReceipt(const LibraryModel::Rows& rows, const QUuid& id)
{
    return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row->id() == id; });
}

// In this order, so that the search runs once with all three cleared.
void clearSearch(LibraryModel& model)
{
    // Only the text and token setters schedule a search, each replacing the one before with a
    // snapshot of the filter at that moment. A setter given the value it already holds schedules
    // nothing, so callers can't count on a search being pending afterwards.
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

// A receipt among the loaded rows is focused with the current search left as it is; only for one
// that is not listed are the search and scope given up.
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
    // Has to follow the reload, which replaces the rows and drops selected ids that are not among
    // them; the selection is set after both for the same reason.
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
    // Runs the query at once and cancels the debounced search the setters scheduled. It is also
    // needed when the tokens were already these, as setTokens then does nothing.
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
    // Fetched by id alone, without the window's filter, so the receipt is listed even if the
    // current query would not give it.
    prependToRows(receiptsWithIDs({id}));
}

// Leaves pagedRows_ alone, since that is the offset of the next page: with 100 paged rows and one
// put on top, the next page still starts at 100, and loadMoreIfNeeded skips ids already listed.
void LibraryModel::prependToRows(const Rows& receipts)
{
    QSet<QUuid> listed;
    for (const auto& row : std::as_const(rows_))
        listed.insert(row->id());
    Rows added;
    for (const auto& receipt : receipts) {
        if (!listed.contains(receipt->id())) {
            // Guards against repeats within the argument too: A, A, B with B already listed adds A
            // once.
            listed.insert(receipt->id());
            added.append(receipt);
        }
    }
    if (added.isEmpty())
        return;
    rows_ = added + rows_;
    rowsDidChange(RowsChange::Kind::prepended, added.size());
}

void LibraryModel::removeFromRows(const QSet<QUuid>& ids)
{
    Rows kept;
    for (const auto& row : std::as_const(rows_)) {
        if (!ids.contains(row->id()))
            kept.append(row);
    }
    // Rows are only ever left out here, so an equal size means nothing changed and the views are
    // not told.
    if (kept.size() != rows_.size())
        setRows(kept);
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

// Plain folders are those without filterData; the ones with it are read by
// refreshSmartFolderFilters. Equal sortOrder falls back to the name, and a failed read gives an
// empty list, just as having no folders does.
QList<std::shared_ptr<core::Folder>> LibraryModel::plainFolders() const
{
    auto folders = mainContext().fetch<core::Folder>(FetchDescriptor::of<core::Folder>(
        Expression::isNil(Expression::root().member(QStringLiteral("filterData"))),
        {{QStringLiteral("sortOrder"), true},
         {QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}}));
    return folders.ok() ? *folders : QList<std::shared_ptr<core::Folder>>();
}

bool LibraryModel::hasPlainFolders() const
{
    // Tests whether an answer is held, not what it is: a stored false is returned without another
    // read.
    if (!hasPlainFolders_) {
        ++plainFolderChecks_;
        FetchDescriptor any = FetchDescriptor::of<core::Folder>(
            Expression::isNil(Expression::root().member(QStringLiteral("filterData"))));
        // One match settles the question, so the count is 0 or 1 however many folders there are.
        any.fetchLimit = 1;
        const auto found = mainContext().fetchCount(any);
        // A failed read is asked again next time.
        if (!found.ok())
            return false;
        hasPlainFolders_ = *found > 0;
    }
    return *hasPlainFolders_;
}

} // namespace qb::ui
