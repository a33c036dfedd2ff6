#include "SidebarOrder.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/SortOrders.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <vector>

namespace qb::core::SidebarOrder {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using objectstore::StoreResult;

namespace {

template <typename Item>
qsizetype indexOf(const QList<std::shared_ptr<Item>>& list, const QUuid& id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i)->id() == id)
            return i;
    }
    return -1;
}

// Where a step takes the item at `index` in a list of `count`; nothing when
// it stays put or would leave the list.
std::optional<qsizetype> target(qsizetype index, qsizetype count, Step step)
{
    qsizetype to = index;
    switch (step) {
    case Step::top:
        to = 0;
        break;
    case Step::up:
        to = index - 1;
        break;
    case Step::down:
        to = index + 1;
        break;
    case Step::bottom:
        to = count - 1;
        break;
    }
    if (to == index || to < 0 || to >= count)
        return std::nullopt;
    return to;
}

template <typename Item>
void renumber(const QList<std::shared_ptr<Item>>& list)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        list.at(i)->setSortOrder(i);
}

// Moves `item` one step within `list` and renumbers the whole list, every
// order written whether or not it changes.
template <typename Item>
bool stepWithin(QList<std::shared_ptr<Item>> list, const Item& item, Step step)
{
    const qsizetype index = indexOf(list, item.id());
    if (index < 0)
        return false;
    const std::optional<qsizetype> to = target(index, list.size(), step);
    if (!to)
        return false;
    // The target counts positions after the removal, so `down` from i lands
    // at i + 1 and `bottom` at the end.
    list.move(index, *to);
    renumber(list);
    return true;
}

bool isTopLevel(const Folder& folder)
{
    return !folder.parent();
}

} // namespace

StoreResult<bool> moveBook(const std::shared_ptr<Book>& book, Step step, ModelContext& context)
{
    // Archived books are left out, so their orders are never touched.
    auto books = context.fetch<Book>(FetchDescriptor::of<Book>(
        Expression::compare(Expression::Comparison::equal,
                            Expression::root().member(QStringLiteral("isArchived")),
                            Expression::constant(false)),
        {SortDescriptor{QStringLiteral("sortOrder"), true},
         SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}}));
    if (!books)
        return books.error();
    return stepWithin(*books, *book, step);
}

StoreResult<bool> moveFolder(const std::shared_ptr<Folder>& folder, Step step, ModelContext& context)
{
    auto siblings = Folders::children(folder->parent(), context);
    if (!siblings)
        return siblings.error();
    return stepWithin(*siblings, *folder, step);
}

StoreResult<bool> sortFoldersByName(const std::shared_ptr<Folder>& parent, bool includingSubfolders,
                                    ModelContext& context)
{
    // Depth first, parents before their children and siblings in their new
    // order, without recursion. Damaged links can make the parents loop
    // (A under B, B under A): each folder's children are sorted once.
    std::vector<std::shared_ptr<Folder>> pending{parent};
    QSet<QUuid> sorted;
    bool changed = false;
    while (!pending.empty()) {
        const std::shared_ptr<Folder> current = std::move(pending.back());
        pending.pop_back();
        if (current) {
            if (sorted.contains(current->id()))
                continue;
            sorted.insert(current->id());
        }

        auto children = Folders::children(current, context);
        if (!children)
            return children.error();
        QList<std::shared_ptr<Folder>> list = *children;
        std::stable_sort(list.begin(), list.end(),
                         [](const std::shared_ptr<Folder>& a, const std::shared_ptr<Folder>& b) {
                             return foundation::text::localizedStandardCompare(a->name(), b->name()) < 0;
                         });
        for (qsizetype k = 0; k < list.size(); ++k) {
            if (list.at(k)->sortOrder() != k) {
                list.at(k)->setSortOrder(k);
                changed = true;
            }
        }
        if (includingSubfolders) {
            for (auto child = list.crbegin(); child != list.crend(); ++child)
                pending.push_back(*child);
        }
    }
    return changed;
}

bool canReparent(const Folder& folder, const std::shared_ptr<Folder>& newParent)
{
    if (!newParent)
        return !isTopLevel(folder);
    const std::shared_ptr<Folder> current = folder.parent();
    if (current && current->id() == newParent->id())
        return false;
    // The new parent may be neither the folder itself nor anywhere below it.
    return !Folders::isDescendant(*newParent, folder);
}

StoreResult<bool> reparentFolder(const std::shared_ptr<Folder>& folder,
                                 const std::shared_ptr<Folder>& newParent, ModelContext& context)
{
    if (!canReparent(*folder, newParent))
        return false;
    const std::shared_ptr<Folder> oldParent = folder->parent();

    auto newSiblings = Folders::children(newParent, context);
    if (!newSiblings)
        return newSiblings.error();
    const qint64 order = SortOrders::next(*newSiblings);
    folder->setParent(newParent);
    folder->setSortOrder(order);

    auto oldSiblings = Folders::children(oldParent, context);
    if (!oldSiblings)
        return oldSiblings.error();
    QList<std::shared_ptr<Folder>> left = *oldSiblings;
    const QUuid movedID = folder->id();
    left.removeIf([&](const std::shared_ptr<Folder>& each) { return each->id() == movedID; });
    renumber(left);
    return true;
}

} // namespace qb::core::SidebarOrder
