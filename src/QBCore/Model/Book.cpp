#include "Book.h"

#include "Platform/Foundation/RawEnum.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"

namespace qb::core {

using foundation::Date;
using foundation::Decimal;

const objectstore::EntityDescription& Book::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("Book"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            optionalAttribute(QStringLiteral("ownerName"), AttributeType::string),
            optionalAttribute(QStringLiteral("year"), AttributeType::integer64),
            optionalAttribute(QStringLiteral("targetAmount"), AttributeType::decimal),
            attribute(QStringLiteral("targetRuleRaw"), AttributeType::string,
                      AttributeValue(QStringLiteral("all"))),
            optionalAttribute(QStringLiteral("notes"), AttributeType::string),
            attribute(QStringLiteral("validatesTaxID"), AttributeType::boolean, AttributeValue(false)),
            optionalAttribute(QStringLiteral("keepUntil"), AttributeType::date),
            attribute(QStringLiteral("isArchived"), AttributeType::boolean, AttributeValue(false)),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            optionalAttribute(QStringLiteral("legacyID"), AttributeType::string),
            toOne(QStringLiteral("defaultCategory"), QStringLiteral("ReceiptCategory"),
                  QStringLiteral("defaultForBooks")),
            toMany(QStringLiteral("receipts"), QStringLiteral("Receipt"), QStringLiteral("book"),
                   DeleteRule::nullify),
            toMany(QStringLiteral("defaultForMerchants"), QStringLiteral("Merchant"),
                   QStringLiteral("defaultBook"), DeleteRule::nullify),
            toMany(QStringLiteral("defaultForTypes"), QStringLiteral("DocumentType"),
                   QStringLiteral("defaultBook"), DeleteRule::nullify),
        },
        [] { return std::shared_ptr<PersistentModel>(new Book(ForRecord{})); });
    return description;
}

std::shared_ptr<Book> Book::make(const QString& name, std::optional<qint64> year)
{
    std::shared_ptr<Book> object(new Book());
    object->setName(name);
    object->setYear(year);
    return object;
}

Book::Book()
    : PersistentModel(schemaMetadata())
{}

Book::Book(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid Book::id() const
{
    return valueAs<QUuid>(Field::id);
}

void Book::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString Book::name() const
{
    return valueAs<QString>(Field::name);
}

void Book::setName(const QString& value)
{
    setValue(Field::name, value);
}

std::optional<QString> Book::ownerName() const
{
    return optionalValueAs<QString>(Field::ownerName);
}

void Book::setOwnerName(const std::optional<QString>& value)
{
    setOptionalValue(Field::ownerName, value);
}

std::optional<qint64> Book::year() const
{
    return optionalValueAs<qint64>(Field::year);
}

void Book::setYear(const std::optional<qint64>& value)
{
    setOptionalValue(Field::year, value);
}

std::optional<foundation::Decimal> Book::targetAmount() const
{
    return optionalValueAs<foundation::Decimal>(Field::targetAmount);
}

void Book::setTargetAmount(const std::optional<foundation::Decimal>& value)
{
    setOptionalValue(Field::targetAmount, value);
}

QString Book::targetRuleRaw() const
{
    return valueAs<QString>(Field::targetRuleRaw);
}

void Book::setTargetRuleRaw(const QString& value)
{
    setValue(Field::targetRuleRaw, value);
}

std::optional<QString> Book::notes() const
{
    return optionalValueAs<QString>(Field::notes);
}

void Book::setNotes(const std::optional<QString>& value)
{
    setOptionalValue(Field::notes, value);
}

bool Book::validatesTaxID() const
{
    return valueAs<bool>(Field::validatesTaxID);
}

void Book::setValidatesTaxID(bool value)
{
    setValue(Field::validatesTaxID, value);
}

std::optional<foundation::Date> Book::keepUntil() const
{
    return optionalValueAs<foundation::Date>(Field::keepUntil);
}

void Book::setKeepUntil(const std::optional<foundation::Date>& value)
{
    setOptionalValue(Field::keepUntil, value);
}

bool Book::isArchived() const
{
    return valueAs<bool>(Field::isArchived);
}

void Book::setIsArchived(bool value)
{
    setValue(Field::isArchived, value);
}

qint64 Book::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void Book::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

foundation::Date Book::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void Book::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

std::optional<QString> Book::legacyID() const
{
    return optionalValueAs<QString>(Field::legacyID);
}

void Book::setLegacyID(const std::optional<QString>& value)
{
    setOptionalValue(Field::legacyID, value);
}

std::shared_ptr<ReceiptCategory> Book::defaultCategory() const
{
    return relatedAs<ReceiptCategory>(Field::defaultCategory);
}

void Book::setDefaultCategory(const std::shared_ptr<ReceiptCategory>& value)
{
    setRelated(Field::defaultCategory, value);
}

QList<std::shared_ptr<Receipt>> Book::receipts() const
{
    return relatedListAs<Receipt>(Field::receipts);
}

void Book::setReceipts(const QList<std::shared_ptr<Receipt>>& value)
{
    setRelatedListOf(Field::receipts, value);
}

QList<std::shared_ptr<Merchant>> Book::defaultForMerchants() const
{
    return relatedListAs<Merchant>(Field::defaultForMerchants);
}

void Book::setDefaultForMerchants(const QList<std::shared_ptr<Merchant>>& value)
{
    setRelatedListOf(Field::defaultForMerchants, value);
}

QList<std::shared_ptr<DocumentType>> Book::defaultForTypes() const
{
    return relatedListAs<DocumentType>(Field::defaultForTypes);
}

void Book::setDefaultForTypes(const QList<std::shared_ptr<DocumentType>>& value)
{
    setRelatedListOf(Field::defaultForTypes, value);
}

TargetRule Book::targetRule() const
{
    return foundation::fromRaw<TargetRule>(targetRuleRaw()).value_or(TargetRule::all);
}

void Book::setTargetRule(TargetRule rule)
{
    setTargetRuleRaw(foundation::rawValue(rule));
}

} // namespace qb::core
