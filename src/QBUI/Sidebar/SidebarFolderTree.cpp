/*
 * Builds the folder tree by asking for each folder which parent it is shown under, and edits the
 * comma-joined text that records the open folders. shownParent() is where loops are broken, and
 * nodes() relies on it to end its recursion. The text functions all spell identifiers through
 * idText(), so stored and compared forms agree.
 */
#include "SidebarFolderTree.h"

#include "QBCore/Model/Folder.h"

#include <QSet>

namespace qb::ui::SidebarFolderTree {

namespace {

QStringList pieces(const QString& openList)
{
    return openList.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Walks up the parent links and remembers what it met. With A under B and B under A, the walk from
// A comes back to A, so A is on the loop. From C under A it meets A, B and A again without
// reaching C, so C stays under A.
bool onLoop(const core::Folder& folder)
{
    QSet<QUuid> seen;
    for (auto up = folder.parent(); up; up = up->parent()) {
        if (up->id() == folder.id())
            return true;
        if (seen.contains(up->id()))
            return false; // a loop above the folder, not through it
        seen.insert(up->id());
    }
    return false;
}

} // namespace

std::shared_ptr<core::Folder> shownParent(const core::Folder& folder)
{
    return onLoop(folder) ? nullptr : folder.parent();
}

QList<SidebarFolderNode> nodes(const QList<std::shared_ptr<core::Folder>>& folders,
                               const std::shared_ptr<core::Folder>& parent)
{
    QList<SidebarFolderNode> level;
    for (const auto& folder : folders) {
        const auto shown = shownParent(*folder);
        const bool here = parent ? (shown && shown->id() == parent->id()) : !shown;
        if (!here)
            continue;
        SidebarFolderNode node{folder, std::nullopt};
        QList<SidebarFolderNode> children = nodes(folders, folder);
        if (!children.isEmpty())
            node.children = std::move(children);
        level.append(std::move(node));
    }
    return level;
}

QList<std::pair<std::shared_ptr<core::Folder>, int>> flattened(const QList<SidebarFolderNode>& nodes,
                                                               int depth)
{
    QList<std::pair<std::shared_ptr<core::Folder>, int>> list;
    for (const auto& node : nodes) {
        list.append({node.folder, depth});
        if (node.children)
            list.append(flattened(*node.children, depth + 1));
    }
    return list;
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool isOpen(const QString& openList, const QUuid& id)
{
    return pieces(openList).contains(idText(id));
}

QString withOpen(const QString& openList, const QUuid& id, bool open, const QList<QUuid>& existing)
{
    const QString text = idText(id);
    QStringList list = pieces(openList);
    // Removed before it is added, so an identifier is held once: opening A in "A,B" gives "B,A".
    list.removeAll(text);
    if (open)
        list.append(text);
    QSet<QString> known;
    for (const QUuid& folder : existing)
        known.insert(idText(folder));
    QStringList kept;
    for (const QString& piece : list) {
        if (known.contains(piece))
            kept.append(piece);
    }
    return kept.join(QLatin1Char(','));
}

} // namespace qb::ui::SidebarFolderTree
