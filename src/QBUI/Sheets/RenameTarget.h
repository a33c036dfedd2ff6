#pragma once

#include <QUuid>

namespace qb::ui {

// What the rename sheet renames: a category, a tag or a saved search, by
// its id (the sheet fetches it again, so a target that went away is
// harmless). Identified by that id. A plain value, copyable on purpose.
struct RenameTarget {
    enum class Kind { category, tag, savedSearch };

    Kind kind = Kind::category;
    QUuid id;

    static RenameTarget category(const QUuid& id) { return {Kind::category, id}; }
    static RenameTarget tag(const QUuid& id) { return {Kind::tag, id}; }
    static RenameTarget savedSearch(const QUuid& id) { return {Kind::savedSearch, id}; }

    friend bool operator==(const RenameTarget&, const RenameTarget&) = default;
};

} // namespace qb::ui
