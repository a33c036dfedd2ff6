#pragma once

#include <QString>

#include <utility>

namespace qb::core {

// What the View menu's Columns commands and the table header's menu ask of
// the receipt table, which carries it out with the ColumnLayouts operations.
//
// Two requests are equal when they are the same kind and, for the kinds
// that carry a name (a setup's name, or a column's layout identifier), the
// names are equal as given (no trimming). A plain value, copyable on
// purpose.
struct ColumnRequest {
    enum class Kind {
        saveSetup,     // save the table's current arrangement under `name`
        useSetup,      // give the table the arrangement saved under `name`
        deleteSetup,   // delete the setup saved under `name`
        useEverywhere, // make the current arrangement the library-wide one
        reset,         // drop the current area's own arrangement
        showColumn,    // show the column whose layout identifier is `name`
        hideColumn,    // hide that column, unless it is one that always shows
    };

    Kind kind = Kind::reset;
    QString name; // meaningful only where carriesName(kind)

    static ColumnRequest saveSetup(QString name) { return {Kind::saveSetup, std::move(name)}; }
    static ColumnRequest useSetup(QString name) { return {Kind::useSetup, std::move(name)}; }
    static ColumnRequest deleteSetup(QString name) { return {Kind::deleteSetup, std::move(name)}; }
    static ColumnRequest useEverywhere() { return {Kind::useEverywhere, {}}; }
    static ColumnRequest reset() { return {Kind::reset, {}}; }
    static ColumnRequest showColumn(QString identifier) { return {Kind::showColumn, std::move(identifier)}; }
    static ColumnRequest hideColumn(QString identifier) { return {Kind::hideColumn, std::move(identifier)}; }

    static bool carriesName(Kind kind)
    {
        return kind == Kind::saveSetup || kind == Kind::useSetup || kind == Kind::deleteSetup ||
               kind == Kind::showColumn || kind == Kind::hideColumn;
    }

    friend bool operator==(const ColumnRequest& a, const ColumnRequest& b)
    {
        return a.kind == b.kind && (!carriesName(a.kind) || a.name == b.name);
    }
};

} // namespace qb::core
