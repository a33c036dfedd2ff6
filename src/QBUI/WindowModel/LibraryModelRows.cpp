// The rows of a library window: the window's query, reloads, pages, the
// debounced search and what the views read about the selection.

#include "LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Queries/ReceiptSortKeys.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace qb::ui {

using core::ReceiptFilter;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::PersistentIdentifier;
using objectstore::StoreResult;
using Kind = ReceiptFilter::Scope::Kind;

namespace {

// Previously selected receipts kept loaded across a reload, at most.
constexpr int keptSelectionLimit = 50;

Expression field(const char* name)
{
    return Expression::root().member(QLatin1String(name));
}

bool sameRows(const LibraryModel::Rows& a, const LibraryModel::Rows& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

template <typename T>
bool sameMerchants(const QList<std::shared_ptr<T>>& a, const QList<std::shared_ptr<T>>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

void LibraryModel::setSearchText(const QString& text)
{
    if (searchText_ == text)
        return;
    searchText_ = text;
    Q_EMIT searchTextChanged();
    scheduleSearch();
}

void LibraryModel::setTokens(const QList<ReceiptFilter::Token>& tokens)
{
    QList<ReceiptFilter::Token> kept = tokens;
    // One date range at a time: the newest date token replaces the others.
    const auto dates = std::count_if(kept.begin(), kept.end(), [](const auto& t) { return t.isDate(); });
    if (dates >= 2) {
        const auto last = std::find_if(kept.rbegin(), kept.rend(), [](const auto& t) { return t.isDate(); });
        const ReceiptFilter::Token date = *last;
        kept.removeIf([](const auto& t) { return t.isDate(); });
        kept.append(date);
    }
    if (tokens_ == kept)
        return;
    tokens_ = kept;
    Q_EMIT tokensChanged();
    scheduleSearch();
}

void LibraryModel::setActiveSavedSearch(std::optional<QUuid> id)
{
    if (activeSavedSearch_ == id)
        return;
    activeSavedSearch_ = id;
    Q_EMIT activeSavedSearchChanged();
}

void LibraryModel::setScrollRequest(std::optional<QUuid> id)
{
    if (scrollRequest_ == id)
        return;
    scrollRequest_ = id;
    Q_EMIT scrollRequestChanged();
}

void LibraryModel::setRows(Rows rows)
{
    if (sameRows(rows_, rows))
        return;
    rows_ = std::move(rows);
    rowsDidChange(RowsChange::Kind::other);
}

void LibraryModel::rowsDidChange(RowsChange::Kind kind, qsizetype count)
{
    ++rowsVersion_;
    lastRowsChange_ = RowsChange{kind, count, rowsVersion_};
    Q_EMIT rowsChanged();
}

void LibraryModel::setMatchingCount(qint64 count)
{
    if (matchingCount_ == count)
        return;
    matchingCount_ = count;
    Q_EMIT matchingCountChanged();
}

void LibraryModel::setLibraryIsEmpty(bool empty)
{
    if (libraryIsEmpty_ == empty)
        return;
    libraryIsEmpty_ = empty;
    Q_EMIT countsChanged();
}

void LibraryModel::setIsSearching(bool searching)
{
    if (isSearching_ == searching)
        return;
    isSearching_ = searching;
    Q_EMIT isSearchingChanged();
}

ReceiptFilter LibraryModel::currentFilter() const
{
    if (scope_.kind() == Kind::folder) {
        const auto stored = smartFolderFilters_.constFind(scope_.id());
        if (stored != smartFolderFilters_.cend()) {
            // A smart folder narrows by its stored search and then by the field's.
            QString text = stored->text;
            if (!searchText_.isEmpty())
                text = text.isEmpty() ? searchText_ : text + u' ' + searchText_;
            return ReceiptFilter(stored->scope, text, stored->tokens + tokens_);
        }
    }
    return ReceiptFilter(scope_, searchText_, tokens_);
}

ReceiptFilter LibraryModel::resolvedFilter() const
{
    ReceiptFilter filter = currentFilter();
    if (filter.mentionsCards())
        filter = filter.resolvingCards([this](const QUuid& card) { return cardNumbers(card); });
    return filter;
}

QStringList LibraryModel::cardNumbers(const QUuid& cardID) const
{
    return LibraryCounts::fetchCardNumbers(cardID, mainContext());
}

FetchDescriptor LibraryModel::pageDescriptor(const ReceiptFilter& filter, int offset, int limit) const
{
    return core::ReceiptPaging::fetchDescriptor(filter, sort_, thenBy_, sortReversed_, offset, limit);
}

void LibraryModel::refreshSmartFolderFilters()
{
    QHash<QUuid, ReceiptFilter> filters;
    auto folders = mainContext().fetch<core::Folder>(
        FetchDescriptor::of<core::Folder>(Expression::notNil(field("filterData"))));
    if (folders.ok()) {
        for (const auto& folder : *folders) {
            if (auto filter = folder->filter())
                filters.insert(folder->id(), *filter);
        }
    }
    smartFolderFilters_ = std::move(filters);
}

void LibraryModel::refreshTemplates()
{
    FetchDescriptor descriptor = FetchDescriptor::of<core::Merchant>(
        Expression::either(
            Expression::compare(Expression::Comparison::equal, field("isPinned"), Expression::constant(true)),
            Expression::compare(Expression::Comparison::greater, field("repeatMonths"),
                                Expression::constant(0))),
        {{QStringLiteral("name"), true, objectstore::SortDescriptor::Comparator::localizedStandard}});
    ++templateReads_;
    auto fetched = mainContext().fetch<core::Merchant>(descriptor);
    QList<std::shared_ptr<core::Merchant>> templates =
        fetched.ok() ? *fetched : QList<std::shared_ptr<core::Merchant>>();
    QList<std::shared_ptr<core::Merchant>> recurring;
    for (const auto& merchant : templates) {
        if (merchant->isRecurring())
            recurring.append(merchant);
    }
    if (sameMerchants(templates, templates_) && sameMerchants(recurring, recurringMerchants_))
        return;
    templates_ = std::move(templates);
    recurringMerchants_ = std::move(recurring);
    Q_EMIT templatesChanged();
}

bool LibraryModel::scopeIsGone() const
{
    if (!ReceiptFilter::Scope::carriesID(scope_.kind()))
        return false;
    const QUuid& id = scope_.id();
    const auto count = [&](auto descriptor) {
        const auto counted = mainContext().fetchCount(descriptor);
        // A failed count says nothing: the scope stays.
        return counted.ok() ? *counted : 1;
    };
    switch (scope_.kind()) {
    case Kind::book:
        return count(FetchDescriptor::of<core::Book>(core::identityPredicate(id))) == 0;
    case Kind::category:
        return count(FetchDescriptor::of<core::ReceiptCategory>(core::identityPredicate(id))) == 0;
    case Kind::tag:
        return count(FetchDescriptor::of<core::ReceiptTag>(core::identityPredicate(id))) == 0;
    case Kind::folder:
        return count(FetchDescriptor::of<core::Folder>(core::identityPredicate(id))) == 0;
    default:
        return false;
    }
}

struct LibraryModel::ReloadStart {
    ReceiptFilter filter;
    // As many rows as are loaded, at least a page.
    int limit = 0;
    // The loaded rows that are selected, in row order.
    QList<PersistentIdentifier> selected;
    Rows previous;
    bool sameQuery = false;
};

std::optional<LibraryModel::ReloadStart> LibraryModel::startReload()
{
    // The book, category, tag or folder shown was deleted (here, in another
    // window, by an agent or a merge): show All Receipts instead of an
    // empty list of something that no longer exists.
    if (scopeIsGone()) {
        setScope(ReceiptFilter::Scope::all());
        return std::nullopt;
    }
    cancelSearch();
    setIsSearching(false);
    nameCache_.clear();
    // After saves of receipts and their files alone the folders and
    // merchants read at the last reload still hold.
    rereadsOthers_ = !followingSaves_ || othersChanged_;
    if (rereadsOthers_)
        refreshSmartFolderFilters();

    ReloadStart start;
    start.limit = std::max<int>(core::ReceiptPaging::pageSize, static_cast<int>(rows_.size()));
    for (const auto& row : rows_) {
        if (selection_.contains(row->id()))
            start.selected.append(row->persistentModelID());
    }
    start.previous = rows_;
    start.filter = resolvedFilter();
    start.sameQuery = loadedFilter_ == start.filter;
    countGeneration_ = 0;
    background_.cancelMatchingCount();
    ++loads_;
    return start;
}

void LibraryModel::finishReload(const ReceiptFilter& filter, bool sameQuery)
{
    if (std::exchange(rereadsOthers_, false)) {
        refreshTemplates();
        othersChanged_ = false;
    }
    // One live receipt is enough to know; counting them all reads them all.
    // (Counted as a page of one, which asks for no order: any will do.)
    FetchDescriptor anyLive = FetchDescriptor::of<core::Receipt>(Expression::isNil(field("deletedAt")));
    anyLive.fetchLimit = 1;
    const auto found = mainContext().fetchCount(anyLive);
    setLibraryIsEmpty(!found.ok() || *found == 0);
    // Another order of the same receipts leaves every count as it was; a
    // change of the data reloads with counts of its own.
    if (reordering_ && sameQuery)
        return;
    // The special lists' counts read many receipts: they come back later.
    background_.refreshSpecialCounts();
    background_.refreshTotals(filter);
    background_.refreshSidebarCounts();
}

void LibraryModel::reload()
{
    // A Select All still being found for this query is asked for again
    // once the rows are loaded here.
    const std::optional<ReceiptFilter> selectingAll =
        order_.generation != 0 && order_.selectAll ? std::optional(order_.filter) : std::nullopt;
    order_ = PendingOrder{};
    std::optional<ReloadStart> start = startReload();
    if (!start)
        return;
    // The rows loaded now hold every save told so far.
    reloadedAfterSaves_ = savesTold_->load();
    auto& context = mainContext();
    const ReceiptFilter& filter = start->filter;
    const int limit = start->limit;
    const QList<PersistentIdentifier>& selected = start->selected;
    const bool sameQuery = start->sameQuery;
    std::optional<StoreResult<Rows>> fetched;
    FetchDescriptor page;
    if (ordersByKeys()) {
        loadOrderedRows(filter, limit, selected);
        if (sameQuery)
            restoreDroppedSelection(start->previous);
        loadedFilter_ = resolvedFilter();
    } else {
        page = pageDescriptor(filter, 0, limit);
        fetched = context.fetch<core::Receipt>(page);
    }
    if (!fetched) {
        // Loaded in order above.
    } else if (fetched->ok()) {
        pagedRows_ = static_cast<int>((*fetched)->size());
        setRows(orderFetchedRows(**fetched));
        keepSelectionLoaded(selected, limit);
        if (sameQuery)
            restoreDroppedSelection(start->previous);
        loadedFilter_ = resolvedFilter();
        if (!page.fetchLimit || pagedRows_ < *page.fetchLimit) {
            // Every match is loaded: that is the count.
            setMatchingCount(pagedRows_);
        } else {
            // Counting a large scope reads every match: it is counted in
            // the background. Until then the count is what is known.
            const qint64 known = sameQuery ? std::max<qint64>(matchingCount_, rows_.size()) : rows_.size();
            setMatchingCount(known);
            countGeneration_ = background_.countMatching(filter);
        }
    } else {
        pagedRows_ = 0;
        setRows({});
        setMatchingCount(0);
    }
    restrictSelectionToRows();
    finishReload(filter, sameQuery);
    findNextPage();
    if (selectingAll && *selectingAll == resolvedFilter()) {
        if (mayHaveMoreRows())
            loadAndSelectAll();
        else
            setSelection(loadedIDs());
    }
    Q_EMIT reloaded();
}

void LibraryModel::reloadInBackground()
{
    // What an order still being found waits for besides its rows (a Select
    // All of this query) carries over to the new request.
    const PendingOrder pending = order_;
    order_ = PendingOrder{};
    std::optional<ReloadStart> start = startReload();
    if (!start)
        return;
    order_.reload = true;
    order_.filter = start->filter;
    order_.limit = start->limit;
    order_.sameQuery = start->sameQuery;
    order_.selected = std::move(start->selected);
    order_.previous = std::move(start->previous);
    order_.selectAll = pending.generation != 0 && pending.selectAll && pending.filter == order_.filter;
    // The receipts a Select All chose beyond the rows stay selected while
    // they match: the answer says which still do.
    order_.withFacts = order_.sameQuery && hasUnloadedSelection();
    // The rest held belongs to the order being replaced.
    nextPage_ = FoundPage{};
    askForOrder();
    finishReload(order_.filter, order_.sameQuery);
}

void LibraryModel::reloadForChange(bool sortChanged)
{
    // A new order of a list longer than its first page: the store sorts
    // every match for it, even for a page. After a reload in the
    // background, the next one runs there too.
    const bool large = reloadIsLarge() || isOrdering() || (sortChanged && mayHaveMoreRows());
    const QScopedValueRollback reordering(reordering_, sortChanged);
    if (large && !restoringSort_)
        reloadInBackground();
    else
        reload();
}

bool LibraryModel::reloadIsLarge() const
{
    return ordersByKeys() || rows_.size() > core::ReceiptPaging::pageSize || hasUnloadedSelection();
}

void LibraryModel::askForOrder()
{
    order_.dataVersion = dataVersion_;
    order_.load = loads_;
    LibraryCounts::OrderRequest request = orderRequest(order_.filter);
    request.withFacts = order_.withFacts || order_.selectAll;
    // A reload of a paged order needs only as many keys as it loads, unless
    // it keeps selected receipts loaded that may lie beyond them.
    const bool firstRowsOnly =
        order_.reload && !order_.rest && !request.withFacts && order_.selected.isEmpty();
    request.limit = firstRowsOnly ? order_.limit : 0;
    order_.generation = background_.findOrder(request);
}

void LibraryModel::takeOrder(quint64 generation, const std::optional<LibraryCounts::OrderAnswer>& answer)
{
    if (generation == 0 || generation != order_.generation)
        return;
    const PendingOrder order = std::exchange(order_, PendingOrder{});
    if (order.filter != resolvedFilter()) {
        // An answer for a query no longer asked is dropped: a search typed
        // since brings the rows; otherwise they are loaded here.
        if (order.reload && !hasScheduledSearch())
            reload();
        return;
    }
    if (!answer) {
        // The background read failed: the reload is done here.
        if (order.reload)
            reload();
        return;
    }
    if (order.reload) {
        applyOrder(order, *answer);
    } else if (order.rest && order.load == loads_ && answer->complete) {
        const qsizetype taken = std::min<qsizetype>(pagedRows_, answer->keys.size());
        holdOrderedKeys(answer->keys, taken, order.dataVersion);
        if (taken >= answer->keys.size())
            setMatchingCount(rows_.size());
        else if (order.nextPage && !rows_.isEmpty())
            loadMoreIfNeeded(rows_.last());
    }
    if (order.selectAll)
        selectEvery(order, *answer);
}

void LibraryModel::applyOrder(const PendingOrder& order, const LibraryCounts::OrderAnswer& answer)
{
    const QList<qint64>& keys = answer.keys;
    qsizetype count = std::min<qsizetype>(order.limit, keys.size());
    // A few selected receipts further down stay loaded, and so selected.
    if (!order.selected.isEmpty() && order.selected.size() <= keptSelectionLimit) {
        QSet<qint64> wanted;
        for (const auto& id : order.selected)
            wanted.insert(id.primaryKey);
        for (qsizetype i = keys.size() - 1; i >= count; --i) {
            if (wanted.contains(keys.at(i))) {
                count = i + 1;
                break;
            }
        }
    }
    Rows rows = rowsKeeping(keys, count);
    pagedRows_ = static_cast<int>(count);
    if (answer.complete)
        holdOrderedKeys(keys, count, order.dataVersion);
    setRows(std::move(rows));
    if (answer.complete || keys.size() < order.limit) {
        setMatchingCount(keys.size());
    } else {
        const qint64 known = order.sameQuery ? std::max<qint64>(matchingCount_, rows_.size()) : rows_.size();
        setMatchingCount(known);
        countGeneration_ = background_.countMatching(order.filter);
    }
    if (order.sameQuery)
        restoreDroppedSelection(order.previous);
    loadedFilter_ = resolvedFilter();
    // What is known of the selected receipts beyond the rows, found anew:
    // those that no longer match leave the selection.
    if (order.withFacts && selectionFacts_ && answer.facts) {
        selectionFacts_ = SelectionFacts{keys, *answer.facts};
        cachedTotals_.reset();
        restrictSelectionToRows(true);
    } else {
        restrictSelectionToRows();
    }
    if (!answer.complete)
        findNextPage();
    Q_EMIT reloaded();
}

void LibraryModel::selectEvery(const PendingOrder& order, const LibraryCounts::OrderAnswer& answer)
{
    if (!answer.facts || !answer.complete)
        return;
    const QList<qint64>& keys = answer.keys;
    // What comes is every match in list order: it is the rest of the list
    // as well, while nothing was loaded or saved since it was asked for.
    if (!order.reload && order.load == loads_ && !isOrdering())
        holdOrderedKeys(keys, std::min<qsizetype>(pagedRows_, keys.size()), order.dataVersion);
    countGeneration_ = 0;
    background_.cancelMatchingCount();
    setMatchingCount(std::max<qint64>(keys.size(), rows_.size()));
    selectionFacts_ = SelectionFacts{keys, *answer.facts};
    cachedTotals_.reset();
    // Every match, as the worker made the set (shared, not copied), with
    // the rows put in by hand (a new receipt at the top).
    QSet<QUuid> all = selectionFacts_->matches.ids;
    for (const auto& row : std::as_const(rows_)) {
        if (!all.contains(row->id()))
            all.insert(row->id());
    }
    setSelection(all);
}

void LibraryModel::restrictSelectionToRows(bool keepingUnloaded)
{
    if (!keepingUnloaded && selectionFacts_) {
        selectionFacts_.reset();
        cachedTotals_.reset();
    }
    const QSet<QUuid>& loaded = loadedIDs();
    const auto kept = [&](const QUuid& id) {
        return loaded.contains(id) || (selectionFacts_ && selectionFacts_->matches.ids.contains(id));
    };
    // Made anew only when one goes: a selection of every match stays the
    // set it was.
    if (std::all_of(selection_.cbegin(), selection_.cend(), kept))
        return;
    QSet<QUuid> restricted;
    for (const QUuid& id : std::as_const(selection_)) {
        if (kept(id))
            restricted.insert(id);
    }
    setSelection(restricted);
}

const QSet<QUuid>& LibraryModel::loadedIDs() const
{
    if (loadedIDsVersion_ != rowsVersion_) {
        loadedIDs_.clear();
        loadedIDs_.reserve(rows_.size());
        for (const auto& row : rows_)
            loadedIDs_.insert(row->id());
        loadedIDsVersion_ = rowsVersion_;
    }
    return loadedIDs_;
}

bool LibraryModel::hasUnloadedSelection() const
{
    if (!selectionFacts_)
        return false;
    const QSet<QUuid>& loaded = loadedIDs();
    return std::any_of(selection_.cbegin(), selection_.cend(), [&](const QUuid& id) {
        return !loaded.contains(id) && selectionFacts_->matches.ids.contains(id);
    });
}

LibraryModel::Rows LibraryModel::orderFetchedRows(const Rows& receipts) const
{
    if (core::isPaged(sort_, thenBy_, sortReversed_))
        return receipts;
    if (sort_ != core::ReceiptSort::customField) {
        QHash<QString, QString> names;
        if (auto cards = core::PaymentCards::allCards(mainContext()); cards.ok())
            names = core::PaymentCards::namesByDigits(*cards);
        return core::orderInMemory(receipts, names, thenBy_, sortReversed_, sort_);
    }
    if (!sortField_)
        return receipts;
    auto fields = mainContext().fetch<core::CustomField>(
        FetchDescriptor::of<core::CustomField>(core::identityPredicate(*sortField_)));
    if (!fields.ok() || fields->isEmpty())
        return receipts;
    const Rows byThenBy = core::orderInMemory(receipts, {}, thenBy_, false, core::ReceiptSort::customField);
    return core::CustomFields::sortReceiptsByValue(byThenBy, *fields->first(), sortAscending_);
}

bool LibraryModel::ordersByKeys() const
{
    return core::ReceiptSortKeys::ordersList(sort_, thenBy_, sortReversed_) ||
           sort_ == core::ReceiptSort::customField;
}

LibraryCounts::OrderRequest LibraryModel::orderRequest(const ReceiptFilter& filter) const
{
    LibraryCounts::OrderRequest request;
    request.filter = filter;
    request.sort = sort_;
    request.thenBy = thenBy_;
    request.reversed = sortReversed_;
    request.sortField = sortField_;
    request.sortAscending = sortAscending_;
    return request;
}

std::optional<QList<qint64>> LibraryModel::orderedKeys(const ReceiptFilter& filter) const
{
    // The page lane's own steps, here on the main context, whose unsaved
    // changes count.
    auto found = LibraryCounts::fetchOrder(orderRequest(filter), mainContext());
    if (!found)
        return std::nullopt;
    return std::move(found->keys);
}

LibraryModel::Rows LibraryModel::rowsForKeys(const QList<qint64>& keys, qsizetype from, qsizetype count)
{
    const QString entity = core::Receipt::schemaMetadata().name();
    std::vector<PersistentIdentifier> ids;
    ids.reserve(static_cast<std::size_t>(std::max<qsizetype>(0, count)));
    for (qsizetype i = from; i < from + count && i < keys.size(); ++i)
        ids.push_back({entity, keys.at(i)});
    Rows rows;
    rows.reserve(static_cast<qsizetype>(ids.size()));
    for (auto& object : mainContext().models(ids))
        rows.append(std::static_pointer_cast<core::Receipt>(std::move(object)));
    return rows;
}

LibraryModel::Rows LibraryModel::rowsKeeping(const QList<qint64>& keys, qsizetype count) const
{
    // A reload mostly finds the rows where they were: those are taken as
    // they are, without a lookup (a list scrolled to the end of a large
    // library holds every match). The others are looked up together, read
    // from the store only when the context does not hold them.
    const QString entity = core::Receipt::schemaMetadata().name();
    Rows rows(count);
    std::vector<PersistentIdentifier> missing;
    for (qsizetype i = 0; i < count; ++i) {
        const auto& held = i < rows_.size() ? rows_.at(i) : nullptr;
        if (held && !held->isDeleted() && held->persistentModelID().primaryKey == keys.at(i))
            rows[i] = held;
        else
            missing.push_back({entity, keys.at(i)});
    }
    if (missing.empty())
        return rows;
    QHash<qint64, std::shared_ptr<core::Receipt>> found;
    found.reserve(static_cast<qsizetype>(missing.size()));
    for (auto& object : mainContext().models(missing))
        found.insert(object->persistentModelID().primaryKey, std::static_pointer_cast<core::Receipt>(object));
    for (qsizetype i = 0; i < count; ++i) {
        if (!rows.at(i))
            rows[i] = found.value(keys.at(i));
    }
    // Receipts that went meanwhile are left out.
    rows.removeIf([](const auto& row) { return !row; });
    return rows;
}

void LibraryModel::holdOrderedKeys(QList<qint64> keys, qsizetype taken, qint64 dataVersion)
{
    nextPage_ = FoundPage{};
    nextPage_.load = loads_;
    nextPage_.dataVersion = dataVersion;
    nextPage_.taken = taken;
    nextPage_.keys = std::move(keys);
}

void LibraryModel::loadOrderedRows(const ReceiptFilter& filter, int limit,
                                   const QList<PersistentIdentifier>& selected)
{
    nextPage_ = FoundPage{};
    std::optional<QList<qint64>> keys = orderedKeys(filter);
    if (!keys) {
        pagedRows_ = 0;
        setRows({});
        setMatchingCount(0);
        return;
    }
    qsizetype count = std::min<qsizetype>(limit, keys->size());
    // A few selected receipts further down stay loaded, and so selected.
    if (!selected.isEmpty() && selected.size() <= keptSelectionLimit) {
        QSet<qint64> wanted;
        for (const auto& id : selected)
            wanted.insert(id.primaryKey);
        for (qsizetype i = keys->size() - 1; i >= count; --i) {
            if (wanted.contains(keys->at(i))) {
                count = i + 1;
                break;
            }
        }
    }
    Rows rows = rowsForKeys(*keys, 0, count);
    pagedRows_ = static_cast<int>(count);
    const qint64 matching = keys->size();
    holdOrderedKeys(std::move(*keys), count, dataVersion_);
    setRows(std::move(rows));
    setMatchingCount(matching);
}

void LibraryModel::keepSelectionLoaded(const QList<PersistentIdentifier>& selected, int limit)
{
    if (selected.isEmpty() || selected.size() > keptSelectionLimit ||
        !core::isPaged(sort_, thenBy_, sortReversed_))
        return;
    QSet<PersistentIdentifier> loaded;
    for (const auto& row : rows_)
        loaded.insert(row->persistentModelID());
    QList<PersistentIdentifier> missing;
    for (const auto& id : selected) {
        if (!loaded.contains(id))
            missing.append(id);
    }
    if (missing.isEmpty())
        return;
    const ReceiptFilter filter = resolvedFilter();
    FetchDescriptor everything = pageDescriptor(filter, 0, limit);
    everything.fetchLimit.reset();
    everything.fetchOffset = 0;
    everything.includePendingChanges = false;
    const auto ids = mainContext().fetchIdentifiers(everything);
    if (!ids.ok())
        return;
    qsizetype furthest = -1;
    for (const auto& id : missing) {
        const auto at = std::find(ids->begin(), ids->end(), id);
        if (at != ids->end())
            furthest = std::max<qsizetype>(furthest, at - ids->begin());
    }
    if (furthest < limit)
        return;
    auto fetched =
        mainContext().fetch<core::Receipt>(pageDescriptor(filter, 0, static_cast<int>(furthest) + 1));
    if (!fetched.ok())
        return;
    pagedRows_ = static_cast<int>(fetched->size());
    setRows(orderFetchedRows(*fetched));
}

void LibraryModel::restoreDroppedSelection(const Rows& previous)
{
    if (resolvedFilter().text.trimmed().isEmpty() || selection_.isEmpty())
        return;
    QSet<QUuid> present;
    for (const auto& row : rows_)
        present.insert(row->id());
    const bool inRecentlyDeleted = scope_.kind() == Kind::recentlyDeleted;
    for (qsizetype position = 0; position < previous.size(); ++position) {
        const auto& receipt = previous[position];
        if (!selection_.contains(receipt->id()) || present.contains(receipt->id()))
            continue;
        if (!receipt->modelContext() || receipt->isDeleted())
            continue;
        if (receipt->deletedAt().has_value() != inRecentlyDeleted)
            continue;
        // Being edited in a search result: it stays where it was until the
        // query changes, even though it no longer matches.
        rows_.insert(std::min(position, rows_.size()), receipt);
        present.insert(receipt->id());
        rowsDidChange(RowsChange::Kind::other);
    }
}

bool LibraryModel::mayHaveMoreRows() const
{
    return rows_.size() < matchingCount_ || countGeneration_ != 0;
}

bool LibraryModel::canLoadMore() const
{
    return mayHaveMoreRows() && !isOrdering();
}

void LibraryModel::loadMoreIfNeeded(const std::shared_ptr<core::Receipt>& receipt)
{
    // While a new order is being found the rows are about to be replaced.
    if (!receipt || !canLoadMore() || rows_.isEmpty())
        return;
    if (receipt->persistentModelID() != rows_.last()->persistentModelID())
        return;
    // The rest found in the background is used only while it continues this
    // very query and nothing was saved since; otherwise the page is read
    // here. The offset counts the rows the paged query gave, not rows put in
    // by hand, and rows already listed are not listed twice: receipts that
    // came in at the top since make the page overlap, never skip.
    Rows page;
    if (ordersByKeys() && !nextPageFound()) {
        // Saved since the order was found: it is found again in the
        // background, and the page follows (rows already listed are not
        // listed twice).
        if (order_.generation == 0 || order_.filter != resolvedFilter()) {
            order_ = PendingOrder{};
            order_.filter = resolvedFilter();
        }
        order_.rest = true;
        order_.nextPage = true;
        askForOrder();
        return;
    }
    if (nextPageFound()) {
        const qsizetype count =
            std::min<qsizetype>(core::ReceiptPaging::pageSize, nextPage_.keys->size() - nextPage_.taken);
        page = rowsForKeys(*nextPage_.keys, nextPage_.taken, count);
        if (page.size() != count && !ordersByKeys()) {
            page.clear(); // one went meanwhile: read the page again
        } else {
            pagedRows_ += static_cast<int>(count);
            nextPage_.taken += count;
        }
    }
    const bool fromRest = !page.isEmpty() || ordersByKeys();
    if (!fromRest) {
        nextPage_ = FoundPage{};
        auto fetched = mainContext().fetch<core::Receipt>(
            pageDescriptor(resolvedFilter(), pagedRows_, core::ReceiptPaging::pageSize));
        if (!fetched.ok())
            return;
        page = *fetched;
        pagedRows_ += static_cast<int>(page.size());
    }
    if (page.size() < core::ReceiptPaging::pageSize && countGeneration_ != 0) {
        // The query has run out: what it gave is the count.
        countGeneration_ = 0;
        background_.cancelMatchingCount();
        setMatchingCount(pagedRows_);
    }
    if (page.isEmpty())
        return;
    // The ids of the loaded rows are kept from page to page while the rows
    // are only added to; any other change of the rows makes them anew.
    (void)loadedIDs();
    // Appended in place: the rows are shared with no one, so nothing is
    // copied however many are loaded.
    const qsizetype before = rows_.size();
    for (const auto& fetched : std::as_const(page)) {
        if (!loadedIDs_.contains(fetched->id())) {
            loadedIDs_.insert(fetched->id());
            rows_.append(fetched);
        }
    }
    if (rows_.size() > before)
        rowsDidChange(RowsChange::Kind::appended, rows_.size() - before);
    loadedIDsVersion_ = rowsVersion_;
    if (!fromRest)
        findNextPage();
}

bool LibraryModel::nextPageFound() const
{
    return nextPage_.keys && nextPage_.taken < nextPage_.keys->size() &&
           nextPage_.offset + nextPage_.taken == pagedRows_ && nextPage_.load == loads_ &&
           nextPage_.dataVersion == dataVersion_;
}

void LibraryModel::findNextPage()
{
    // An order being found on the same lane serves as the rest when it
    // comes (a Select All's every match in list order).
    if (order_.generation != 0)
        return;
    if (ordersByKeys()) {
        // The rest of an order found from the stored fields is held already.
        background_.cancelPage();
        return;
    }
    nextPage_ = FoundPage{};
    if (!mayHaveMoreRows() || !core::isPaged(sort_, thenBy_, sortReversed_)) {
        background_.cancelPage();
        return;
    }
    nextPage_.offset = pagedRows_;
    nextPage_.load = loads_;
    nextPage_.dataVersion = dataVersion_;
    nextPage_.generation = background_.findRest(resolvedFilter(), sort_, thenBy_, sortReversed_, pagedRows_);
}

void LibraryModel::takeRest(quint64 generation, const std::optional<QList<qint64>>& keys)
{
    if (generation != nextPage_.generation)
        return;
    nextPage_.keys = keys;
}

void LibraryModel::loadAndSelectAll()
{
    if (!mayHaveMoreRows())
        return;
    // Asked for already, or with the order being found for this query: its
    // answer selects too.
    const ReceiptFilter filter = resolvedFilter();
    if (order_.generation == 0 || order_.filter != filter) {
        order_ = PendingOrder{};
        order_.filter = filter;
    } else if (order_.selectAll) {
        return;
    }
    order_.selectAll = true;
    askForOrder();
}

void LibraryModel::cancelSearch()
{
    searchTimer_.stop();
    searchIndicatorTimer_.stop();
    searchDeferred_ = false;
    searchGeneration_ = 0;
    background_.cancelSearch();
}

bool LibraryModel::hasScheduledSearch() const
{
    return searchTimer_.isActive() || searchDeferred_ || searchGeneration_ != 0;
}

void LibraryModel::scheduleSearch()
{
    cancelSearch();
    searchRequest_ = SearchRequest{resolvedFilter(), sort_, thenBy_, sortReversed_};
    if (destination_ != Destination::receipts) {
        searchDeferred_ = true;
        return;
    }
    searchTimer_.start();
}

void LibraryModel::takeMatchingCount(quint64 generation, const std::optional<qint64>& count)
{
    if (generation != countGeneration_)
        return;
    countGeneration_ = 0;
    if (count)
        setMatchingCount(std::max<qint64>(*count, pagedRows_));
}

void LibraryModel::startSearch()
{
    countGeneration_ = 0;
    background_.cancelMatchingCount();
    searchIndicatorTimer_.start();
    searchRequest_.dataVersion = dataVersion_;
    const auto& request = searchRequest_;
    searchGeneration_ = background_.search(request.filter, request.sort, request.thenBy, request.reversed,
                                           core::ReceiptPaging::pageSize);
}

void LibraryModel::takeSearch(quint64 generation, const std::optional<LibraryCounts::SearchAnswer>& answer)
{
    if (generation != searchGeneration_)
        return;
    searchGeneration_ = 0;
    searchIndicatorTimer_.stop();
    setIsSearching(false);
    if (!answer) {
        reload();
        return;
    }
    // A new query is loaded: what was found for the next page of the
    // previous one is no longer its next page, and an order being found
    // for the previous query no longer its order.
    ++loads_;
    nextPage_ = FoundPage{};
    order_ = PendingOrder{};
    Rows found;
    if (answer->orderedKeys) {
        // Every match, in order: the first page is read, the rest kept.
        const QList<qint64>& keys = *answer->orderedKeys;
        const qsizetype count = std::min<qsizetype>(core::ReceiptPaging::pageSize, keys.size());
        found = rowsForKeys(keys, 0, count);
        pagedRows_ = static_cast<int>(count);
        holdOrderedKeys(keys, count, searchRequest_.dataVersion);
    } else {
        if (!answer->ids.isEmpty()) {
            auto fetched = mainContext().fetch<core::Receipt>(FetchDescriptor::of<core::Receipt>(
                Expression::listContains(Expression::list(answer->ids), field("id")),
                core::sortDescriptors(searchRequest_.sort)));
            if (fetched.ok())
                found = orderFetchedRows(*fetched);
        }
        pagedRows_ = static_cast<int>(answer->ids.size());
    }
    setRows(std::move(found));
    if (answer->count) {
        setMatchingCount(*answer->count);
    } else {
        // The rows first; the count of a large result follows.
        setMatchingCount(rows_.size());
        countGeneration_ = background_.countMatching(searchRequest_.filter);
    }
    restrictSelectionToRows();
    background_.refreshTotals(searchRequest_.filter);
    findNextPage();
}

LibraryModel::Rows LibraryModel::selectedReceipts() const
{
    Rows selected;
    for (const auto& row : rows_) {
        if (selection_.contains(row->id()))
            selected.append(row);
    }
    if (!selectionFacts_ || selected.size() == selection_.size())
        return selected;
    const QSet<QUuid>& loaded = loadedIDs();
    const QString entity = core::Receipt::schemaMetadata().name();
    std::vector<PersistentIdentifier> unloaded;
    const auto& facts = selectionFacts_->matches.facts;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        const QUuid& id = facts.at(i).id;
        if (selection_.contains(id) && !loaded.contains(id))
            unloaded.push_back({entity, selectionFacts_->keys.at(i)});
    }
    for (auto& object : mainContext().models(unloaded))
        selected.append(std::static_pointer_cast<core::Receipt>(std::move(object)));
    return selected;
}

std::optional<LibraryModel::SelectedTotals> LibraryModel::selectedTotals() const
{
    if (selection_.size() < 2)
        return std::nullopt;
    SelectedTotals totals;
    const auto add = [&totals](const QString& currency, const foundation::Decimal& amount) {
        ++totals.count;
        auto sum = totals.byCurrency.find(currency);
        if (sum == totals.byCurrency.end())
            sum = totals.byCurrency.insert(currency, foundation::Decimal(0));
        *sum = *sum + amount;
    };
    for (const auto& row : rows_) {
        if (selection_.contains(row->id()))
            add(row->currencyCode(), row->total());
    }
    if (!selectionFacts_)
        return totals;
    // Those beyond the rows, as the background found them, once for each
    // selection and rows: the totals of every match it found, less the
    // loaded rows (counted above) and the matches no longer selected.
    if (!cachedTotals_ || cachedTotals_->selectionVersion != selectionVersion_ ||
        cachedTotals_->rowsVersion != rowsVersion_) {
        const LibraryCounts::MatchFacts& matches = selectionFacts_->matches;
        QHash<QString, qint64> counts = matches.counts;
        SelectedTotals beyond;
        beyond.byCurrency = matches.totals;
        beyond.count = matches.facts.size();
        const auto leaveOut = [&](const LibraryCounts::ReceiptFacts& fact) {
            --beyond.count;
            beyond.byCurrency[fact.currencyCode] -= fact.total;
            if (--counts[fact.currencyCode] == 0)
                beyond.byCurrency.remove(fact.currencyCode);
        };
        for (const auto& row : rows_) {
            if (const auto at = matches.positionOfID.constFind(row->id()); at != matches.positionOfID.cend())
                leaveOut(matches.facts.at(*at));
        }
        // A selection that is still the set of every match leaves none out
        // (the same set compares at once).
        if (selection_ != matches.ids) {
            const QSet<QUuid>& loaded = loadedIDs();
            for (const auto& fact : matches.facts) {
                if (!selection_.contains(fact.id) && !loaded.contains(fact.id))
                    leaveOut(fact);
            }
        }
        cachedTotals_ = CachedTotals{selectionVersion_, rowsVersion_, dataVersion_, std::move(beyond)};
    }
    const SelectedTotals& beyond = *cachedTotals_->totals;
    totals.count += beyond.count;
    for (auto sum = beyond.byCurrency.cbegin(); sum != beyond.byCurrency.cend(); ++sum) {
        auto held = totals.byCurrency.find(sum.key());
        if (held == totals.byCurrency.end())
            totals.byCurrency.insert(sum.key(), sum.value());
        else
            *held = *held + sum.value();
    }
    return totals;
}

LibraryModel::Rows LibraryModel::receiptsWithIDs(const QList<QUuid>& ids) const
{
    if (ids.isEmpty())
        return {};
    auto fetched = mainContext().fetch<core::Receipt>(
        FetchDescriptor::of<core::Receipt>(Expression::listContains(Expression::list(ids), field("id"))));
    return fetched.ok() ? *fetched : Rows();
}

void LibraryModel::showNewReceipts(const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    setDestination(Destination::receipts);
    setActiveSavedSearch(std::nullopt);
    setSearchText(QString());
    setTokens({});
    if (scope_.kind() == Kind::book) {
        const QUuid book = scope_.id();
        const Rows found = receiptsWithIDs(ids);
        const bool allInBook = std::all_of(found.begin(), found.end(), [&](const auto& receipt) {
            return receipt->book() && receipt->book()->id() == book;
        });
        if (allInBook) {
            reload();
            for (const auto& receipt : receiptsWithIDs(ids)) {
                const bool listed = std::any_of(rows_.begin(), rows_.end(),
                                                [&](const auto& row) { return row->id() == receipt->id(); });
                if (listed)
                    continue;
                rows_.prepend(receipt);
                rowsDidChange(RowsChange::Kind::prepended, 1);
            }
            setScrollRequest(ids.first());
            return;
        }
    }
    // Changing the scope reloads by itself.
    if (scope_ != ReceiptFilter::Scope::needsReview())
        setScope(ReceiptFilter::Scope::needsReview());
    else
        reload();
}

} // namespace qb::ui
