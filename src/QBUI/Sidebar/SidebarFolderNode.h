#pragma once

#include <QList>

#include <memory>
#include <optional>

namespace qb::core {
class Folder;
}

namespace qb::ui {

// One node of the sidebar's folder tree: a folder and the nodes of its
// subfolders in display order. A leaf has no list at all; an empty list is
// never stored.
struct SidebarFolderNode {
    std::shared_ptr<core::Folder> folder;
    std::optional<QList<SidebarFolderNode>> children;
};

} // namespace qb::ui
