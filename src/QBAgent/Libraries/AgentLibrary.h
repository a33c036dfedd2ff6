#pragma once

#include "Platform/Foundation/JsonValue.h"

#include <QString>

#include <optional>

namespace qb::agent {

// One library as agents see it in the list of libraries: its identifier
// text ("main" or the upper-case UUID), its name, the package's path (none
// for the main library), where it lies ("iCloud", "On This Computer", "Not
// found" or the holding folder's name), whether it is open, and its
// receipts outside Recently Deleted (none when they cannot be counted, or
// until they are). A plain value.
struct AgentLibrary {
    QString id;
    QString name;
    std::optional<QString> path;
    QString place;
    bool isOpen = false;
    std::optional<qint64> receipts;
    // The folder its receipts are counted in (not shown to agents): the
    // count opens the store there, so it is made off the GUI thread.
    std::optional<QString> storeFolder;

    bool isMain() const { return id == QLatin1String("main"); }

    // {"id", "name", "place", "is_open", "is_main", "path"?, "receipts"?}
    foundation::JsonValue json() const
    {
        foundation::JsonValue::Object object{{QStringLiteral("id"), id},
                                             {QStringLiteral("name"), name},
                                             {QStringLiteral("place"), place},
                                             {QStringLiteral("is_open"), isOpen},
                                             {QStringLiteral("is_main"), isMain()}};
        if (path)
            object.emplace_back(QStringLiteral("path"), *path);
        if (receipts)
            object.emplace_back(QStringLiteral("receipts"), static_cast<long long>(*receipts));
        return object;
    }

    friend bool operator==(const AgentLibrary&, const AgentLibrary&) = default;
};

} // namespace qb::agent
