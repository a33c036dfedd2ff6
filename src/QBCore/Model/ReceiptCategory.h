#pragma once

#include "QBCore/Model/TaxLine.h"

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class Book;
class DocumentType;
class Merchant;
class Receipt;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_RECEIPT_CATEGORY_FIELDS(attribute, toOne, toMany)                                                 \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(symbolName, setSymbolName, QString, QStringLiteral("tag"))                                     \
    attribute(colorHex, setColorHex, QString, QStringLiteral("#8E8E93"))                                     \
    attribute(taxLineRaw, setTaxLineRaw, std::optional<QString>, absent)                                     \
    attribute(deductiblePercent, setDeductiblePercent, foundation::Decimal, foundation::Decimal(100))        \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})                                                    \
    attribute(isArchived, setIsArchived, bool, false)                                                        \
    attribute(seedKey, setSeedKey, std::optional<QString>, absent)                                           \
    attribute(legacyID, setLegacyID, std::optional<QString>, absent)                                         \
    toMany(receipts, setReceipts, Receipt, category, nullify)                                                \
    toMany(defaultForBooks, setDefaultForBooks, Book, defaultCategory, nullify)                              \
    toMany(defaultForMerchants, setDefaultForMerchants, Merchant, defaultCategory, nullify)                  \
    toMany(defaultForTypes, setDefaultForTypes, DocumentType, defaultCategory, nullify)
// clang-format on

// A spending category: name, symbol, colour ("#RRGGBB"), the tax-form line it
// counts towards and the share that is deductible. Lower `sortOrder` comes
// first; archived categories stay on their receipts but are hidden from the
// sidebar and pickers. Deleting a category deletes nothing else: receipts lose
// it and books, merchants and document types lose it as their default.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class ReceiptCategory : public objectstore::PersistentModel {
public:
    QB_MODEL_FIELDS(ReceiptCategory, QB_RECEIPT_CATEGORY_FIELDS)

    // A new category, not in any context: defaults first, then `name`,
    // `symbolName` and `colorHex`. Callers without a symbol or colour of their
    // own pass "tag" and "#8E8E93".
    static std::shared_ptr<ReceiptCategory> make(const QString& name, const QString& symbolName,
                                                 const QString& colorHex);

    // The store predicate true exactly for the object whose `id` equals `id`
    // (see Queries/IdentifiedByUUID.h).
    static objectstore::Predicate idPredicate(const QUuid& id);

    // Typed accessor over `taxLineRaw`: absent, or a text that names no line
    // exactly, reads as no line (the text stays stored until written). Writing
    // no line stores absent, never "".
    std::optional<TaxLine> taxLine() const;
    void setTaxLine(std::optional<TaxLine> line);
};

} // namespace qb::core
