#pragma once

#include "QBCore/Model/StoredStringList.h"

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class Book;
class Receipt;
class ReceiptCategory;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_MERCHANT_FIELDS(attribute, toOne, toMany)                                                         \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(taxID, setTaxID, std::optional<QString>, absent)                                               \
    attribute(defaultTaxRate, setDefaultTaxRate, std::optional<foundation::Decimal>, absent)                 \
    attribute(defaultNotes, setDefaultNotes, std::optional<QString>, absent)                                 \
    attribute(defaultAmount, setDefaultAmount, std::optional<foundation::Decimal>, absent)                   \
    /* Absent means no default; false is the default "personal". */                                          \
    attribute(defaultIsBusiness, setDefaultIsBusiness, std::optional<bool>, absent)                          \
    attribute(isPinned, setIsPinned, bool, false)                                                            \
    attribute(legacyID, setLegacyID, std::optional<QString>, absent)                                         \
    toOne(defaultCategory, setDefaultCategory, ReceiptCategory, defaultForMerchants, inverseSide)            \
    toOne(defaultBook, setDefaultBook, Book, defaultForMerchants, inverseSide)                               \
    /* A RecurringBills::Schedule raw value: 0 none, 1, 3 or 12 months. */                                   \
    attribute(repeatMonths, setRepeatMonths, qint64, qint64{0})                                              \
    attribute(repeatsFrom, setRepeatsFrom, std::optional<foundation::Date>, absent)                          \
    attribute(repeatsUntil, setRepeatsUntil, std::optional<foundation::Date>, absent)                        \
    attribute(expectedDay, setExpectedDay, std::optional<qint64>, absent)                                    \
    attribute(otherNames, setOtherNames, QStringList, QStringList())                                         \
    attribute(declinedNames, setDeclinedNames, QStringList, QStringList())                                   \
    /* Period keys ("2024-03") of skipped bills. */                                                          \
    attribute(skippedPeriods, setSkippedPeriods, QStringList, QStringList())                                 \
    toMany(receipts, setReceipts, Receipt, merchant, nullify)
// clang-format on

// A merchant: its name and tax ID, the defaults it gives new receipts, and
// its recurring-bill schedule (`repeatMonths`, 0 for none). Deleting a
// merchant unlinks its receipts, which keep their `merchantName` text.
//
// `otherNames`, `declinedNames` and `skippedPeriods` are lists stored whole in
// the row (see SchemaV4::encodeStringList); they are never absent. Nothing here
// checks `repeatMonths` or `expectedDay`: consumers must clamp.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class Merchant : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(Merchant, QB_MERCHANT_FIELDS)

    // A new merchant, not in any context: defaults first, then `name`.
    static std::shared_ptr<Merchant> make(const QString& name);

    // The store predicate true exactly for the object whose `id` equals `id`
    // (see Queries/IdentifiedByUUID.h).
    static objectstore::Predicate idPredicate(const QUuid& id);

    // True when `repeatMonths` > 0 (an expired `repeatsUntil` still counts).
    // Reads only `repeatMonths`.
    bool isRecurring() const;
    // True when pinned, without reading `repeatMonths`; otherwise isRecurring().
    bool isPinnedOrRecurring() const;
};

} // namespace qb::core
