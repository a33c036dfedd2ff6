#pragma once

#include "Platform/Foundation/Date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qb::searchindex {

// One entry of the system's search index: what a search shows of it and the
// words it is found by. Items of one domain are removed together. A plain
// value, copyable and usable on any thread.
struct SearchableItem {
    // Unique within the application; indexing an item with the identifier of
    // an existing one replaces it.
    QString identifier;
    QString domain;
    QString title;
    QString displayName;
    QString contentDescription;
    foundation::Date creationDate;
    foundation::Date modificationDate;
    QStringList keywords;
    std::optional<QString> textContent;
    std::optional<QByteArray> thumbnail;
    // When the index may drop the item by itself; distantFuture: never.
    foundation::Date expiration = foundation::Date::distantFuture();

    friend bool operator==(const SearchableItem&, const SearchableItem&) = default;
};

} // namespace qb::searchindex
