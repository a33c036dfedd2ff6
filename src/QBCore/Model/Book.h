#pragma once

#include "QBCore/Model/TargetRule.h"

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class DocumentType;
class Merchant;
class Receipt;
class ReceiptCategory;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_BOOK_FIELDS(attribute, toOne, toMany)                                                             \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(ownerName, setOwnerName, std::optional<QString>, absent)                                       \
    attribute(year, setYear, std::optional<qint64>, absent)                                                  \
    /* In the base currency; absent or not above 0 means no target. */                                       \
    attribute(targetAmount, setTargetAmount, std::optional<foundation::Decimal>, absent)                     \
    attribute(targetRuleRaw, setTargetRuleRaw, QString, QStringLiteral("all"))                               \
    attribute(notes, setNotes, std::optional<QString>, absent)                                               \
    attribute(validatesTaxID, setValidatesTaxID, bool, false)                                                \
    attribute(keepUntil, setKeepUntil, std::optional<foundation::Date>, absent)                              \
    attribute(isArchived, setIsArchived, bool, false)                                                        \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})                                                    \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    attribute(legacyID, setLegacyID, std::optional<QString>, absent)                                         \
    toOne(defaultCategory, setDefaultCategory, ReceiptCategory, defaultForBooks, inverseSide)                \
    toMany(receipts, setReceipts, Receipt, book, nullify)                                                    \
    toMany(defaultForMerchants, setDefaultForMerchants, Merchant, defaultBook, nullify)                      \
    toMany(defaultForTypes, setDefaultForTypes, DocumentType, defaultBook, nullify)
// clang-format on

// A book of receipts: a named collection (a tax year, a project) with an
// optional spending target in the library's base currency, and the defaults it
// hands on. Books are listed by ascending `sortOrder`, then by name; names need
// not be unique. Deleting a book leaves its receipts without a book and clears
// it as default book of merchants and document types.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class Book : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(Book, QB_BOOK_FIELDS)

    // A new book, not in any context: defaults first, then `name` and `year`.
    static std::shared_ptr<Book> make(const QString& name, std::optional<qint64> year);

    // The store predicate true exactly for the object whose `id` equals `id`
    // (see Queries/IdentifiedByUUID.h).
    static objectstore::Predicate idPredicate(const QUuid& id);

    // Typed accessor over `targetRuleRaw`: exactly "electronicPaymentsOnly"
    // reads as such; every other stored text reads as `all` and stays stored
    // until written. Writing stores the rule's raw value.
    TargetRule targetRule() const;
    void setTargetRule(TargetRule rule);
};

} // namespace qb::core
