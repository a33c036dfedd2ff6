#pragma once

#include "QBCore/Model/TaxLine.h"

#include "Platform/ObjectStore/PersistentModel.h"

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        symbolName,
        colorHex,
        taxLineRaw,
        deductiblePercent,
        sortOrder,
        isArchived,
        seedKey,
        legacyID,
        receipts,
        defaultForBooks,
        defaultForMerchants,
        defaultForTypes,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new category, not in any context: defaults first, then `name`,
    // `symbolName` and `colorHex`. Callers without a symbol or colour of their
    // own pass "tag" and "#8E8E93".
    static std::shared_ptr<ReceiptCategory> make(const QString& name, const QString& symbolName,
                                                 const QString& colorHex);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    QString symbolName() const;
    void setSymbolName(const QString& value);
    QString colorHex() const;
    void setColorHex(const QString& value);
    std::optional<QString> taxLineRaw() const;
    void setTaxLineRaw(const std::optional<QString>& value);
    foundation::Decimal deductiblePercent() const;
    void setDeductiblePercent(const foundation::Decimal& value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);
    bool isArchived() const;
    void setIsArchived(bool value);
    std::optional<QString> seedKey() const;
    void setSeedKey(const std::optional<QString>& value);
    std::optional<QString> legacyID() const;
    void setLegacyID(const std::optional<QString>& value);
    QList<std::shared_ptr<Receipt>> receipts() const;
    void setReceipts(const QList<std::shared_ptr<Receipt>>& value);
    QList<std::shared_ptr<Book>> defaultForBooks() const;
    void setDefaultForBooks(const QList<std::shared_ptr<Book>>& value);
    QList<std::shared_ptr<Merchant>> defaultForMerchants() const;
    void setDefaultForMerchants(const QList<std::shared_ptr<Merchant>>& value);
    QList<std::shared_ptr<DocumentType>> defaultForTypes() const;
    void setDefaultForTypes(const QList<std::shared_ptr<DocumentType>>& value);

    // Typed accessor over `taxLineRaw`: absent, or a text that names no line
    // exactly, reads as no line (the text stays stored until written). Writing
    // no line stores absent, never "".
    std::optional<TaxLine> taxLine() const;
    void setTaxLine(std::optional<TaxLine> line);

private:
    ReceiptCategory();                       // a new object: the base applies the defaults
    explicit ReceiptCategory(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
