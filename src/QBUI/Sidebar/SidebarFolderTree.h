#pragma once

#include "SidebarFolderNode.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <utility>

namespace qb::core {
class Folder;
}

// The folder tree of the sidebar, built from all folders of a library in
// display order, and the per-library list of open folders. Plain functions on
// the GUI thread (the folders belong to the main context).
namespace qb::ui::SidebarFolderTree {

// The nodes directly under `parent` (the top level when null), in the order
// of `folders`, each with its subtree. Folders are matched by `id`. A folder
// on a loop of parent links (which merging two machines' changes can leave
// behind) is placed at the top level, so that it can still be reached and
// moved; the folders hanging below it follow it.
QList<SidebarFolderNode> nodes(const QList<std::shared_ptr<core::Folder>>& folders,
                               const std::shared_ptr<core::Folder>& parent = {});

// The parent the tree shows `folder` under: its parent, or none when the
// folder lies on a loop of parent links.
std::shared_ptr<core::Folder> shownParent(const core::Folder& folder);

// The whole tree in pre-order, each folder with its depth (the top level's
// is `depth`).
QList<std::pair<std::shared_ptr<core::Folder>, int>> flattened(const QList<SidebarFolderNode>& nodes,
                                                               int depth = 0);

// A folder's identifier as the open list holds it: upper case with hyphens.
QString idText(const QUuid& id);

// Whether the open list `openList` (identifiers joined by ",") holds `id`.
bool isOpen(const QString& openList, const QUuid& id);

// `openList` with `id` removed and, when `open`, appended at the end; only
// identifiers of `existing` folders are kept, in their order.
QString withOpen(const QString& openList, const QUuid& id, bool open, const QList<QUuid>& existing);

} // namespace qb::ui::SidebarFolderTree
