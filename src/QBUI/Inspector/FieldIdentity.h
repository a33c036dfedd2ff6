#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace qb::ui {

// One field of one receipt. A row of the editor made for an identity is
// made afresh when the identity changes, so typed text and focus never carry
// over to another receipt or field.
struct FieldIdentity {
    QUuid receipt;
    QString field;

    friend bool operator==(const FieldIdentity&, const FieldIdentity&) = default;
};

inline size_t qHash(const FieldIdentity& identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.receipt, identity.field);
}

} // namespace qb::ui
