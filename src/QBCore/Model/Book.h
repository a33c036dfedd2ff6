#pragma once

#include "QBCore/Model/TargetRule.h"

#include "Platform/ObjectStore/PersistentModel.h"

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        ownerName,
        year,
        targetAmount,
        targetRuleRaw,
        notes,
        validatesTaxID,
        keepUntil,
        isArchived,
        sortOrder,
        createdAt,
        legacyID,
        defaultCategory,
        receipts,
        defaultForMerchants,
        defaultForTypes,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new book, not in any context: defaults first, then `name` and `year`.
    static std::shared_ptr<Book> make(const QString& name, std::optional<qint64> year);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<QString> ownerName() const;
    void setOwnerName(const std::optional<QString>& value);
    std::optional<qint64> year() const;
    void setYear(const std::optional<qint64>& value);
    // In the base currency; absent or not above 0 means no target.
    std::optional<foundation::Decimal> targetAmount() const;
    void setTargetAmount(const std::optional<foundation::Decimal>& value);
    QString targetRuleRaw() const;
    void setTargetRuleRaw(const QString& value);
    std::optional<QString> notes() const;
    void setNotes(const std::optional<QString>& value);
    bool validatesTaxID() const;
    void setValidatesTaxID(bool value);
    std::optional<foundation::Date> keepUntil() const;
    void setKeepUntil(const std::optional<foundation::Date>& value);
    bool isArchived() const;
    void setIsArchived(bool value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);
    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    std::optional<QString> legacyID() const;
    void setLegacyID(const std::optional<QString>& value);
    std::shared_ptr<ReceiptCategory> defaultCategory() const;
    void setDefaultCategory(const std::shared_ptr<ReceiptCategory>& value);
    QList<std::shared_ptr<Receipt>> receipts() const;
    void setReceipts(const QList<std::shared_ptr<Receipt>>& value);
    QList<std::shared_ptr<Merchant>> defaultForMerchants() const;
    void setDefaultForMerchants(const QList<std::shared_ptr<Merchant>>& value);
    QList<std::shared_ptr<DocumentType>> defaultForTypes() const;
    void setDefaultForTypes(const QList<std::shared_ptr<DocumentType>>& value);

    // Typed accessor over `targetRuleRaw`: exactly "electronicPaymentsOnly"
    // reads as such; every other stored text reads as `all` and stays stored
    // until written. Writing stores the rule's raw value.
    TargetRule targetRule() const;
    void setTargetRule(TargetRule rule);

private:
    Book();                       // a new object: the base applies the defaults
    explicit Book(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
