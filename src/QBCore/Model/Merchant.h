#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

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
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        name,
        taxID,
        defaultTaxRate,
        defaultNotes,
        defaultAmount,
        defaultIsBusiness,
        isPinned,
        legacyID,
        defaultCategory,
        defaultBook,
        repeatMonths,
        repeatsFrom,
        repeatsUntil,
        expectedDay,
        otherNames,
        declinedNames,
        skippedPeriods,
        receipts,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new merchant, not in any context: defaults first, then `name`.
    static std::shared_ptr<Merchant> make(const QString& name);

    QUuid id() const;
    void setId(const QUuid& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<QString> taxID() const;
    void setTaxID(const std::optional<QString>& value);
    std::optional<foundation::Decimal> defaultTaxRate() const;
    void setDefaultTaxRate(const std::optional<foundation::Decimal>& value);
    std::optional<QString> defaultNotes() const;
    void setDefaultNotes(const std::optional<QString>& value);
    std::optional<foundation::Decimal> defaultAmount() const;
    void setDefaultAmount(const std::optional<foundation::Decimal>& value);
    // Absent means no default; false is the default "personal".
    std::optional<bool> defaultIsBusiness() const;
    void setDefaultIsBusiness(const std::optional<bool>& value);
    bool isPinned() const;
    void setIsPinned(bool value);
    std::optional<QString> legacyID() const;
    void setLegacyID(const std::optional<QString>& value);
    std::shared_ptr<ReceiptCategory> defaultCategory() const;
    void setDefaultCategory(const std::shared_ptr<ReceiptCategory>& value);
    std::shared_ptr<Book> defaultBook() const;
    void setDefaultBook(const std::shared_ptr<Book>& value);
    // A RecurringBills::Schedule raw value: 0 none, 1, 3 or 12 months.
    qint64 repeatMonths() const;
    void setRepeatMonths(qint64 value);
    std::optional<foundation::Date> repeatsFrom() const;
    void setRepeatsFrom(const std::optional<foundation::Date>& value);
    std::optional<foundation::Date> repeatsUntil() const;
    void setRepeatsUntil(const std::optional<foundation::Date>& value);
    std::optional<qint64> expectedDay() const;
    void setExpectedDay(const std::optional<qint64>& value);
    QStringList otherNames() const;
    void setOtherNames(const QStringList& value);
    QStringList declinedNames() const;
    void setDeclinedNames(const QStringList& value);
    // Period keys ("2024-03") of skipped bills.
    QStringList skippedPeriods() const;
    void setSkippedPeriods(const QStringList& value);
    QList<std::shared_ptr<Receipt>> receipts() const;
    void setReceipts(const QList<std::shared_ptr<Receipt>>& value);

    // True when `repeatMonths` > 0 (an expired `repeatsUntil` still counts).
    // Reads only `repeatMonths`.
    bool isRecurring() const;
    // True when pinned, without reading `repeatMonths`; otherwise isRecurring().
    bool isPinnedOrRecurring() const;

private:
    Merchant();                       // a new object: the base applies the defaults
    explicit Merchant(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
