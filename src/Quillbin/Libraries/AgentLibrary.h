#pragma once

#include <QString>

#include <optional>

namespace qb::app {

// One library as agents see it in the list of libraries: its identifier
// text ("main" or the upper-case UUID), its name, the package's path (none
// for the main library), where it lies ("iCloud", "On This Computer", "Not
// found" or the holding folder's name), whether it is open, and its
// receipts outside Recently Deleted (none when they cannot be counted).
// A plain value.
struct AgentLibrary {
    QString id;
    QString name;
    std::optional<QString> path;
    QString place;
    bool isOpen = false;
    std::optional<qint64> receipts;

    friend bool operator==(const AgentLibrary&, const AgentLibrary&) = default;
};

} // namespace qb::app
