#include "Merchant.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"

namespace qb::core {

using foundation::Date;
using foundation::Decimal;

const objectstore::EntityDescription& Merchant::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("Merchant"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            optionalAttribute(QStringLiteral("taxID"), AttributeType::string),
            optionalAttribute(QStringLiteral("defaultTaxRate"), AttributeType::decimal),
            optionalAttribute(QStringLiteral("defaultNotes"), AttributeType::string),
            optionalAttribute(QStringLiteral("defaultAmount"), AttributeType::decimal),
            optionalAttribute(QStringLiteral("defaultIsBusiness"), AttributeType::boolean),
            attribute(QStringLiteral("isPinned"), AttributeType::boolean, AttributeValue(false)),
            optionalAttribute(QStringLiteral("legacyID"), AttributeType::string),
            toOne(QStringLiteral("defaultCategory"), QStringLiteral("ReceiptCategory"),
                  QStringLiteral("defaultForMerchants")),
            toOne(QStringLiteral("defaultBook"), QStringLiteral("Book"),
                  QStringLiteral("defaultForMerchants")),
            attribute(QStringLiteral("repeatMonths"), AttributeType::integer64, AttributeValue(qint64{0})),
            optionalAttribute(QStringLiteral("repeatsFrom"), AttributeType::date),
            optionalAttribute(QStringLiteral("repeatsUntil"), AttributeType::date),
            optionalAttribute(QStringLiteral("expectedDay"), AttributeType::integer64),
            attribute(QStringLiteral("otherNames"), AttributeType::binary,
                      AttributeValue(SchemaV4::encodeStringList({}))),
            attribute(QStringLiteral("declinedNames"), AttributeType::binary,
                      AttributeValue(SchemaV4::encodeStringList({}))),
            attribute(QStringLiteral("skippedPeriods"), AttributeType::binary,
                      AttributeValue(SchemaV4::encodeStringList({}))),
            toMany(QStringLiteral("receipts"), QStringLiteral("Receipt"), QStringLiteral("merchant"),
                   DeleteRule::nullify),
        },
        [] { return std::shared_ptr<PersistentModel>(new Merchant(ForRecord{})); });
    return description;
}

std::shared_ptr<Merchant> Merchant::make(const QString& name)
{
    std::shared_ptr<Merchant> object(new Merchant());
    object->setName(name);
    return object;
}

Merchant::Merchant()
    : PersistentModel(schemaMetadata())
{}

Merchant::Merchant(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid Merchant::id() const
{
    return valueAs<QUuid>(Field::id);
}

void Merchant::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString Merchant::name() const
{
    return valueAs<QString>(Field::name);
}

void Merchant::setName(const QString& value)
{
    setValue(Field::name, value);
}

std::optional<QString> Merchant::taxID() const
{
    return optionalValueAs<QString>(Field::taxID);
}

void Merchant::setTaxID(const std::optional<QString>& value)
{
    setOptionalValue(Field::taxID, value);
}

std::optional<foundation::Decimal> Merchant::defaultTaxRate() const
{
    return optionalValueAs<foundation::Decimal>(Field::defaultTaxRate);
}

void Merchant::setDefaultTaxRate(const std::optional<foundation::Decimal>& value)
{
    setOptionalValue(Field::defaultTaxRate, value);
}

std::optional<QString> Merchant::defaultNotes() const
{
    return optionalValueAs<QString>(Field::defaultNotes);
}

void Merchant::setDefaultNotes(const std::optional<QString>& value)
{
    setOptionalValue(Field::defaultNotes, value);
}

std::optional<foundation::Decimal> Merchant::defaultAmount() const
{
    return optionalValueAs<foundation::Decimal>(Field::defaultAmount);
}

void Merchant::setDefaultAmount(const std::optional<foundation::Decimal>& value)
{
    setOptionalValue(Field::defaultAmount, value);
}

std::optional<bool> Merchant::defaultIsBusiness() const
{
    return optionalValueAs<bool>(Field::defaultIsBusiness);
}

void Merchant::setDefaultIsBusiness(const std::optional<bool>& value)
{
    setOptionalValue(Field::defaultIsBusiness, value);
}

bool Merchant::isPinned() const
{
    return valueAs<bool>(Field::isPinned);
}

void Merchant::setIsPinned(bool value)
{
    setValue(Field::isPinned, value);
}

std::optional<QString> Merchant::legacyID() const
{
    return optionalValueAs<QString>(Field::legacyID);
}

void Merchant::setLegacyID(const std::optional<QString>& value)
{
    setOptionalValue(Field::legacyID, value);
}

std::shared_ptr<ReceiptCategory> Merchant::defaultCategory() const
{
    return relatedAs<ReceiptCategory>(Field::defaultCategory);
}

void Merchant::setDefaultCategory(const std::shared_ptr<ReceiptCategory>& value)
{
    setRelated(Field::defaultCategory, value);
}

std::shared_ptr<Book> Merchant::defaultBook() const
{
    return relatedAs<Book>(Field::defaultBook);
}

void Merchant::setDefaultBook(const std::shared_ptr<Book>& value)
{
    setRelated(Field::defaultBook, value);
}

qint64 Merchant::repeatMonths() const
{
    return valueAs<qint64>(Field::repeatMonths);
}

void Merchant::setRepeatMonths(qint64 value)
{
    setValue(Field::repeatMonths, value);
}

std::optional<foundation::Date> Merchant::repeatsFrom() const
{
    return optionalValueAs<foundation::Date>(Field::repeatsFrom);
}

void Merchant::setRepeatsFrom(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::repeatsFrom, value);
}

std::optional<foundation::Date> Merchant::repeatsUntil() const
{
    return optionalValueAs<foundation::Date>(Field::repeatsUntil);
}

void Merchant::setRepeatsUntil(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::repeatsUntil, value);
}

std::optional<qint64> Merchant::expectedDay() const
{
    return optionalValueAs<qint64>(Field::expectedDay);
}

void Merchant::setExpectedDay(const std::optional<qint64>& value)
{
    setOptionalValue(Field::expectedDay, value);
}

QStringList Merchant::otherNames() const
{
    return SchemaV4::decodeStringList(optionalValueAs<QByteArray>(Field::otherNames));
}

void Merchant::setOtherNames(const QStringList& value)
{
    setValue(Field::otherNames, SchemaV4::encodeStringList(value));
}

QStringList Merchant::declinedNames() const
{
    return SchemaV4::decodeStringList(optionalValueAs<QByteArray>(Field::declinedNames));
}

void Merchant::setDeclinedNames(const QStringList& value)
{
    setValue(Field::declinedNames, SchemaV4::encodeStringList(value));
}

QStringList Merchant::skippedPeriods() const
{
    return SchemaV4::decodeStringList(optionalValueAs<QByteArray>(Field::skippedPeriods));
}

void Merchant::setSkippedPeriods(const QStringList& value)
{
    setValue(Field::skippedPeriods, SchemaV4::encodeStringList(value));
}

QList<std::shared_ptr<Receipt>> Merchant::receipts() const
{
    return relatedListAs<Receipt>(Field::receipts);
}

void Merchant::setReceipts(const QList<std::shared_ptr<Receipt>>& value)
{
    setRelatedListOf(Field::receipts, value);
}

bool Merchant::isRecurring() const
{
    return repeatMonths() > 0;
}

bool Merchant::isPinnedOrRecurring() const
{
    if (isPinned())
        return true;
    return repeatMonths() > 0;
}

} // namespace qb::core
