#pragma once

#include <QHashFunctions>
#include <QString>

#include <compare>

namespace qb::objectstore {

// Names one record of a store: the entity and its primary key, valid in
// every context of the same container. An object that has not been saved
// yet has a temporary identifier (negative key) that only its own context
// knows; saving gives it its permanent one.
//
// A small value, copyable on purpose.
struct PersistentIdentifier {
    QString entityName;
    qint64 primaryKey = 0;

    bool isTemporary() const { return primaryKey < 0; }
    bool isValid() const { return primaryKey != 0; }
    // "Receipt/42"
    QString toString() const { return entityName + u'/' + QString::number(primaryKey); }

    friend bool operator==(const PersistentIdentifier&, const PersistentIdentifier&) = default;
    friend auto operator<=>(const PersistentIdentifier& a, const PersistentIdentifier& b)
    {
        if (const auto c = QString::compare(a.entityName, b.entityName); c != 0)
            return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.primaryKey <=> b.primaryKey;
    }
};

inline size_t qHash(const PersistentIdentifier& id, size_t seed = 0)
{
    return qHashMulti(seed, id.entityName, id.primaryKey);
}

} // namespace qb::objectstore
