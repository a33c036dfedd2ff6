/*
 * Keeps a tree of folders for receipts, in which a folder with filter data is a smart folder and
 * takes no receipts by hand. Smart folders made from saved searches carry a source id built from
 * the search's id; migration uses it to recognise what was already converted, and deletion uses it
 * to remove the search as well. Parent links may form loops, so the walks up and down the tree
 * remember the folders they have met. Changes are left in the context for the caller to save.
 */
#include "Folders.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SortOrders.h"
#include "QBCore/Queries/IdentifiedByUUID.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

namespace qb::core::Folders {

using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;
using objectstore::StoreResult;

namespace {

const QString& smartFolderSymbol()
{
    static const QString symbol = QStringLiteral("folder.badge.gearshape");
    return symbol;
}

bool isChildOf(const Folder& folder, const std::shared_ptr<Folder>& parent)
{
    const std::shared_ptr<Folder> own = folder.parent();
    // Two missing parents match, which is how a null parent selects the top-level folders; one
    // missing parent never matches.
    if (!parent || !own)
        return !parent && !own;
    return own->id() == parent->id();
}

QString savedSearchKey(const QUuid& id)
{
    // savedSearchID reads this form back, so prefix and id text must change together there and
    // here. Folders already stored keep the old form and would be converted a second time.
    return savedSearchPrefix.toString() + foundation::uuid::toString(id);
}

// Without this, a deleted folder would return: migrateSavedSearches makes a folder for every saved
// search that has query data and no folder with its key.
void deleteSavedSearch(const QUuid& id, objectstore::ModelContext& context)
{
    auto searches = context.fetch<SavedSearch>(FetchDescriptor::of<SavedSearch>(identityPredicate(id)));
    // The folder goes even when its saved search cannot be looked up.
    if (searches && !searches->isEmpty())
        context.deleteObject(searches->constFirst());
}

} // namespace

QString CreateError::description() const
{
    // The visitor is generic, so each kind of error the reason can hold must offer a description.
    return std::visit([](const auto& error) { return error.description(); }, reason);
}

foundation::Result<std::shared_ptr<Folder>, CreateError> create(const QString& name,
                                                                const std::shared_ptr<Folder>& parent,
                                                                const std::optional<ReceiptFilter>& filter,
                                                                objectstore::ModelContext& context)
{
    std::shared_ptr<Folder> folder = Folder::make(name);
    auto siblings = children(parent, context);
    if (!siblings)
        return CreateError{siblings.error()};
    // The order is worked out among the siblings only, so folders under different parents may
    // share a number.
    folder->setSortOrder(SortOrders::next(*siblings));
    if (filter) {
        auto bytes = filter->stampedWithVersion().encoded();
        // The insert comes after both steps that can fail, so an error leaves no half-made folder
        // in the context.
        if (!bytes)
            return CreateError{bytes.error()};
        folder->setFilterData(*bytes);
        folder->setSymbolName(smartFolderSymbol());
    }
    context.insert(folder);
    folder->setParent(parent);
    return folder;
}

StoreResult<QList<std::shared_ptr<Folder>>> children(const std::shared_ptr<Folder>& parent,
                                                     objectstore::ModelContext& context)
{
    // All folders are fetched and then filtered by parent in memory, so the cost grows with the
    // whole library and not with the number of children. Filtering keeps the fetched order.
    auto all = context.fetch<Folder>(FetchDescriptor::of<Folder>(
        std::nullopt,
        {SortDescriptor{QStringLiteral("sortOrder"), true},
         SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}}));
    if (!all)
        return all.error();
    QList<std::shared_ptr<Folder>> kept;
    for (const std::shared_ptr<Folder>& folder : std::as_const(*all)) {
        if (isChildOf(*folder, parent))
            kept.append(folder);
    }
    return kept;
}

std::optional<ReceiptFilter> savedSearchFilter(const SavedSearch& search)
{
    return ReceiptFilter::fromStoredData(search.queryData());
}

void addReceipts(const QList<std::shared_ptr<Receipt>>& receipts, const std::shared_ptr<Folder>& folder)
{
    if (folder->filterData())
        return;
    const QUuid id = folder->id();
    for (const std::shared_ptr<Receipt>& receipt : receipts) {
        QList<std::shared_ptr<Folder>> folders = receipt->folders();
        // Compared by id, so a receipt already in the folder is skipped: it gets no second entry
        // and its list is not written again.
        const bool holds = std::any_of(folders.cbegin(), folders.cend(),
                                       [&](const std::shared_ptr<Folder>& each) { return each->id() == id; });
        if (holds)
            continue;
        folders.append(folder);
        receipt->setFolders(folders);
    }
}

void removeReceipts(const QList<std::shared_ptr<Receipt>>& receipts, const std::shared_ptr<Folder>& folder)
{
    const QUuid id = folder->id();
    for (const std::shared_ptr<Receipt>& receipt : receipts) {
        QList<std::shared_ptr<Folder>> folders = receipt->folders();
        // Removing a folder the receipt is not in leaves the list as it was. Smart folders are not
        // turned away here, unlike when adding.
        folders.removeIf([&](const std::shared_ptr<Folder>& each) { return each->id() == id; });
        receipt->setFolders(folders);
    }
}

void deleteFolder(const std::shared_ptr<Folder>& folder, objectstore::ModelContext& context)
{
    // Depth first without recursion, so a deep tree cannot exhaust the stack.
    // Every folder met stays referenced until the end, so the addresses in
    // `seen` cannot be reused by folders loaded later.
    struct Frame {
        std::shared_ptr<Folder> folder;
        QList<std::shared_ptr<Folder>> children;
        qsizetype next = 0;
    };
    std::vector<std::shared_ptr<Folder>> met{folder};
    std::unordered_set<const Folder*> seen{folder.get()};
    std::vector<Frame> stack;
    // A folder is deleted once its last child is done, so children go before parents. With B and C
    // under A, and D under B, the order is D, B, C, A.
    stack.push_back(Frame{folder, folder->children()});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.children.size()) {
            std::shared_ptr<Folder> child = top.children.at(top.next++);
            // A folder met again closes a loop of parents: it is deleted once.
            if (child && seen.insert(child.get()).second) {
                met.push_back(child);
                // Read before the frame is built: braces evaluate left to right, so asking the
                // child for its children after the move would go through an emptied pointer.
                QList<std::shared_ptr<Folder>> below = child->children();
                stack.push_back(Frame{std::move(child), std::move(below)});
            }
            // The push may have moved the frames in memory, so the reference to the top one is
            // taken afresh on the next round.
            continue;
        }
        // Taken out of the frame because removing the frame destroys it, while the folder is still
        // needed for its source id and its deletion.
        const std::shared_ptr<Folder> done = std::move(top.folder);
        stack.pop_back();
        if (const std::optional<QUuid> search = savedSearchID(*done))
            deleteSavedSearch(*search, context);
        context.deleteObject(done);
    }
}

std::optional<QUuid> savedSearchID(const Folder& folder)
{
    const std::optional<QString> source = folder.sourceID();
    if (!source || !source->startsWith(savedSearchPrefix))
        return std::nullopt;
    // Yields the id only for folders that came from a saved search; a folder the person made has
    // no such source and returns above.
    return foundation::uuid::fromString(QStringView(*source).mid(savedSearchPrefix.size()));
}

bool isDescendant(const Folder& folder, const Folder& ancestor)
{
    const QUuid target = ancestor.id();
    // The parents walked so far stay referenced, so their addresses stay unique.
    std::vector<std::shared_ptr<Folder>> chain;
    std::unordered_set<const Folder*> seen;
    const Folder* current = &folder;
    // The walk starts at the folder itself, so a folder counts as its own descendant. It ends with
    // false at a top-level folder, or when a loop of parents leads back to one already met.
    while (current && seen.insert(current).second) {
        if (current->id() == target)
            return true;
        chain.push_back(current->parent());
        current = chain.back().get();
    }
    return false;
}

StoreResult<bool> migrateSavedSearches(objectstore::ModelContext& context)
{
    // Oldest first, so that the first folder met for each source id is the one that stays.
    auto folders = context.fetch<Folder>(
        FetchDescriptor::of<Folder>(std::nullopt, {SortDescriptor{QStringLiteral("createdAt"), true}}));
    if (!folders)
        return folders.error();

    bool changed = false;
    QHash<QString, std::shared_ptr<Folder>> migrated;
    for (const std::shared_ptr<Folder>& folder : std::as_const(*folders)) {
        const std::optional<QString> source = folder->sourceID();
        if (!source || !source->startsWith(savedSearchPrefix))
            continue;
        const auto older = migrated.constFind(*source);
        if (older == migrated.constEnd()) {
            migrated.insert(*source, folder);
            continue;
        }
        // Two Macs migrated the same saved search. The older folder stays and
        // takes the sub-folders, except one that holds it: moving that one
        // would close a loop, so it becomes top-level with the duplicate gone.
        const QList<std::shared_ptr<Folder>> moving = folder->children();
        // The children were read into a list of their own, since giving a child a new parent may
        // change what the duplicate reports. Example: if the older folder lies in X and X lies in
        // the duplicate, X is skipped and the duplicate's other children move.
        for (const std::shared_ptr<Folder>& child : moving) {
            if (!isDescendant(**older, *child))
                child->setParent(*older);
        }
        context.deleteObject(folder);
        changed = true;
    }

    std::optional<qint64> lastTopLevel;
    for (const std::shared_ptr<Folder>& folder : std::as_const(*folders)) {
        // The list was fetched before the merge and still holds the duplicates deleted above, so
        // they are passed over explicitly.
        if (folder->isDeleted() || folder->parent())
            continue;
        // Starting from the smallest number lets the first folder win whatever its order: -5 and
        // -3 give -3, where starting from 0 would give 0.
        lastTopLevel =
            std::max(lastTopLevel.value_or(std::numeric_limits<qint64>::min()), folder->sortOrder());
    }
    qint64 next = lastTopLevel ? SortOrders::after(*lastTopLevel) : 0;

    auto searches = context.fetch<SavedSearch>(
        FetchDescriptor::of<SavedSearch>(std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), true}}));
    if (!searches)
        return searches.error();
    for (const std::shared_ptr<SavedSearch>& search : std::as_const(*searches)) {
        const QString key = savedSearchKey(search->id());
        // Makes a repeated run harmless: a search converted earlier already has its key here, so
        // nothing is made and the result is false unless something else changed.
        if (migrated.contains(key))
            continue;
        const std::optional<QByteArray> query = search->queryData();
        // A search without query data gets no folder and no key, so a later run looks at it again.
        if (!query)
            continue;
        // The bytes are kept as they are, so a filter this release cannot
        // read still reaches a release that can.
        std::shared_ptr<Folder> folder = Folder::make(search->name());
        folder->setFilterData(query);
        folder->setSymbolName(smartFolderSymbol());
        folder->setSourceID(key);
        folder->setSortOrder(next);
        // Searches arrive in their own sort order, so their folders follow the existing top-level
        // ones in that same order.
        next = SortOrders::after(next);
        context.insert(folder);
        migrated.insert(key, folder);
        changed = true;
    }
    return changed;
}

} // namespace qb::core::Folders
