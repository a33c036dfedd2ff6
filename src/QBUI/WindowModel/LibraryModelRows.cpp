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

void LibraryModel::reload()
{
    // The book, category, tag or folder shown was deleted (here, in another
    // window, by an agent or a merge): show All Receipts instead of an
    // empty list of something that no longer exists.
    if (scopeIsGone()) {
        setScope(ReceiptFilter::Scope::all());
        return;
    }
    cancelSearch();
    setIsSearching(false);
    auto& context = mainContext();
    nameCache_.clear();
    refreshSmartFolderFilters();

    const int limit = std::max<int>(core::ReceiptPaging::pageSize, static_cast<int>(rows_.size()));
    QList<PersistentIdentifier> selected;
    for (const auto& row : rows_) {
        if (selection_.contains(row->id()))
            selected.append(row->persistentModelID());
    }
    const Rows previous = rows_;

    const ReceiptFilter filter = resolvedFilter();
    countGeneration_ = 0;
    background_.cancelMatchingCount();
    ++loads_;
    std::optional<StoreResult<Rows>> fetched;
    FetchDescriptor page;
    if (ordersByKeys()) {
        const bool sameQuery = loadedFilter_ == filter;
        loadOrderedRows(filter, limit, selected);
        if (sameQuery)
            restoreDroppedSelection(previous);
        loadedFilter_ = resolvedFilter();
    } else {
        page = pageDescriptor(filter, 0, limit);
        fetched = context.fetch<core::Receipt>(page);
    }
    if (!fetched) {
        // Loaded in order above.
    } else if (fetched->ok()) {
        const bool sameQuery = loadedFilter_ == filter;
        pagedRows_ = static_cast<int>((*fetched)->size());
        setRows(orderFetchedRows(**fetched));
        keepSelectionLoaded(selected, limit);
        if (sameQuery)
            restoreDroppedSelection(previous);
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
    refreshTemplates();

    // One live receipt is enough to know; counting them all reads them all.
    // (Counted as a page of one, which asks for no order: any will do.)
    FetchDescriptor anyLive = FetchDescriptor::of<core::Receipt>(Expression::isNil(field("deletedAt")));
    anyLive.fetchLimit = 1;
    const auto found = context.fetchCount(anyLive);
    setLibraryIsEmpty(!found.ok() || *found == 0);
    // The special lists' counts read many receipts: they come back later.
    background_.refreshSpecialCounts();
    background_.refreshTotals(filter);
    background_.refreshSidebarCounts();
    findNextPage();
    Q_EMIT reloaded();
}

void LibraryModel::restrictSelectionToRows()
{
    QSet<QUuid> kept;
    for (const auto& row : rows_) {
        if (selection_.contains(row->id()))
            kept.insert(row->id());
    }
    setSelection(kept);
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
    return core::ReceiptSortKeys::ordersList(sort_, thenBy_, sortReversed_);
}

std::optional<QList<qint64>> LibraryModel::orderedKeys(const ReceiptFilter& filter) const
{
    QHash<QString, QString> names;
    if (auto cards = core::PaymentCards::allCards(mainContext()); cards.ok())
        names = core::PaymentCards::namesByDigits(*cards);
    return LibraryCounts::primaryKeys(core::ReceiptSortKeys::orderedIdentifiers(
        mainContext(), pageDescriptor(filter, 0, 0), names, thenBy_, sortReversed_, sort_));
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

void LibraryModel::loadMoreIfNeeded(const std::shared_ptr<core::Receipt>& receipt)
{
    if (!receipt || !mayHaveMoreRows() || rows_.isEmpty())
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
        // Saved since the order was found: found again, and the rows go on
        // from as many as are loaded (rows already listed are not listed twice).
        std::optional<QList<qint64>> keys = orderedKeys(resolvedFilter());
        if (!keys)
            return;
        const qsizetype taken = std::min<qsizetype>(pagedRows_, keys->size());
        holdOrderedKeys(std::move(*keys), taken, dataVersion_);
        if (nextPage_.taken >= nextPage_.keys->size()) {
            setMatchingCount(rows_.size());
            return;
        }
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
    if (loadedIDsVersion_ != rowsVersion_) {
        loadedIDs_.clear();
        loadedIDs_.reserve(rows_.size());
        for (const auto& row : std::as_const(rows_))
            loadedIDs_.insert(row->id());
    }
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
    FetchDescriptor every = pageDescriptor(resolvedFilter(), 0, 0);
    every.fetchOffset = 0;
    every.fetchLimit.reset();
    auto fetched = mainContext().fetch<core::Receipt>(every);
    if (!fetched.ok())
        return;
    pagedRows_ = static_cast<int>(fetched->size());
    countGeneration_ = 0;
    background_.cancelMatchingCount();
    setMatchingCount(pagedRows_);
    setRows(orderFetchedRows(*fetched));
    QSet<QUuid> all;
    for (const auto& row : rows_)
        all.insert(row->id());
    setSelection(all);
}

void LibraryModel::cancelSearch()
{
    searchTimer_.stop();
    searchIndicatorTimer_.stop();
    searchGeneration_ = 0;
    background_.cancelSearch();
}

bool LibraryModel::hasScheduledSearch() const
{
    return searchTimer_.isActive() || searchGeneration_ != 0;
}

void LibraryModel::scheduleSearch()
{
    cancelSearch();
    searchRequest_ = SearchRequest{resolvedFilter(), sort_, thenBy_, sortReversed_};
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
    // previous one is no longer its next page.
    ++loads_;
    nextPage_ = FoundPage{};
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
    return selected;
}

std::optional<LibraryModel::SelectedTotals> LibraryModel::selectedTotals() const
{
    if (selection_.size() < 2)
        return std::nullopt;
    SelectedTotals totals;
    for (const auto& row : rows_) {
        if (!selection_.contains(row->id()))
            continue;
        ++totals.count;
        auto sum = totals.byCurrency.find(row->currencyCode());
        if (sum == totals.byCurrency.end())
            sum = totals.byCurrency.insert(row->currencyCode(), foundation::Decimal(0));
        *sum = *sum + row->total();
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
