#pragma once

#include <QString>

#include <functional>

namespace qb::ui {

// One entry of a cell's choice menu (ListCellEditor::showMenu): a choice with
// its title, whether it carries the check mark (the cell's current value)
// and what choosing it does; a section heading; or a separator. A plain
// value, copyable on purpose.
struct ListMenuItem {
    enum class Kind { choice, heading, separator };

    Kind kind = Kind::separator;
    QString title;
    bool marked = false;
    std::function<void()> action;

    static ListMenuItem choice(QString title, bool marked, std::function<void()> action)
    {
        return {Kind::choice, std::move(title), marked, std::move(action)};
    }
    static ListMenuItem heading(QString title) { return {Kind::heading, std::move(title), false, {}}; }
    static ListMenuItem separator() { return {}; }
};

} // namespace qb::ui
