#include "ReceiptCategory.h"

#include "Platform/Foundation/RawEnum.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"

namespace qb::core {

using foundation::Decimal;

const objectstore::EntityDescription& ReceiptCategory::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("ReceiptCategory"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            attribute(QStringLiteral("symbolName"), AttributeType::string,
                      AttributeValue(QStringLiteral("tag"))),
            attribute(QStringLiteral("colorHex"), AttributeType::string,
                      AttributeValue(QStringLiteral("#8E8E93"))),
            optionalAttribute(QStringLiteral("taxLineRaw"), AttributeType::string),
            attribute(QStringLiteral("deductiblePercent"), AttributeType::decimal,
                      AttributeValue(Decimal(100))),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
            attribute(QStringLiteral("isArchived"), AttributeType::boolean, AttributeValue(false)),
            optionalAttribute(QStringLiteral("seedKey"), AttributeType::string),
            optionalAttribute(QStringLiteral("legacyID"), AttributeType::string),
            toMany(QStringLiteral("receipts"), QStringLiteral("Receipt"), QStringLiteral("category"),
                   DeleteRule::nullify),
            toMany(QStringLiteral("defaultForBooks"), QStringLiteral("Book"),
                   QStringLiteral("defaultCategory"), DeleteRule::nullify),
            toMany(QStringLiteral("defaultForMerchants"), QStringLiteral("Merchant"),
                   QStringLiteral("defaultCategory"), DeleteRule::nullify),
            toMany(QStringLiteral("defaultForTypes"), QStringLiteral("DocumentType"),
                   QStringLiteral("defaultCategory"), DeleteRule::nullify),
        },
        [] { return std::shared_ptr<PersistentModel>(new ReceiptCategory(ForRecord{})); });
    return description;
}

std::shared_ptr<ReceiptCategory> ReceiptCategory::make(const QString& name, const QString& symbolName,
                                                       const QString& colorHex)
{
    std::shared_ptr<ReceiptCategory> object(new ReceiptCategory());
    object->setName(name);
    object->setSymbolName(symbolName);
    object->setColorHex(colorHex);
    return object;
}

ReceiptCategory::ReceiptCategory()
    : PersistentModel(schemaMetadata())
{}

ReceiptCategory::ReceiptCategory(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid ReceiptCategory::id() const
{
    return valueAs<QUuid>(Field::id);
}

void ReceiptCategory::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

QString ReceiptCategory::name() const
{
    return valueAs<QString>(Field::name);
}

void ReceiptCategory::setName(const QString& value)
{
    setValue(Field::name, value);
}

QString ReceiptCategory::symbolName() const
{
    return valueAs<QString>(Field::symbolName);
}

void ReceiptCategory::setSymbolName(const QString& value)
{
    setValue(Field::symbolName, value);
}

QString ReceiptCategory::colorHex() const
{
    return valueAs<QString>(Field::colorHex);
}

void ReceiptCategory::setColorHex(const QString& value)
{
    setValue(Field::colorHex, value);
}

std::optional<QString> ReceiptCategory::taxLineRaw() const
{
    return optionalValueAs<QString>(Field::taxLineRaw);
}

void ReceiptCategory::setTaxLineRaw(const std::optional<QString>& value)
{
    setOptionalValue(Field::taxLineRaw, value);
}

foundation::Decimal ReceiptCategory::deductiblePercent() const
{
    return valueAs<foundation::Decimal>(Field::deductiblePercent);
}

void ReceiptCategory::setDeductiblePercent(const foundation::Decimal& value)
{
    setValue(Field::deductiblePercent, value);
}

qint64 ReceiptCategory::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void ReceiptCategory::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

bool ReceiptCategory::isArchived() const
{
    return valueAs<bool>(Field::isArchived);
}

void ReceiptCategory::setIsArchived(bool value)
{
    setValue(Field::isArchived, value);
}

std::optional<QString> ReceiptCategory::seedKey() const
{
    return optionalValueAs<QString>(Field::seedKey);
}

void ReceiptCategory::setSeedKey(const std::optional<QString>& value)
{
    setOptionalValue(Field::seedKey, value);
}

std::optional<QString> ReceiptCategory::legacyID() const
{
    return optionalValueAs<QString>(Field::legacyID);
}

void ReceiptCategory::setLegacyID(const std::optional<QString>& value)
{
    setOptionalValue(Field::legacyID, value);
}

QList<std::shared_ptr<Receipt>> ReceiptCategory::receipts() const
{
    return relatedListAs<Receipt>(Field::receipts);
}

void ReceiptCategory::setReceipts(const QList<std::shared_ptr<Receipt>>& value)
{
    setRelatedListOf(Field::receipts, value);
}

QList<std::shared_ptr<Book>> ReceiptCategory::defaultForBooks() const
{
    return relatedListAs<Book>(Field::defaultForBooks);
}

void ReceiptCategory::setDefaultForBooks(const QList<std::shared_ptr<Book>>& value)
{
    setRelatedListOf(Field::defaultForBooks, value);
}

QList<std::shared_ptr<Merchant>> ReceiptCategory::defaultForMerchants() const
{
    return relatedListAs<Merchant>(Field::defaultForMerchants);
}

void ReceiptCategory::setDefaultForMerchants(const QList<std::shared_ptr<Merchant>>& value)
{
    setRelatedListOf(Field::defaultForMerchants, value);
}

QList<std::shared_ptr<DocumentType>> ReceiptCategory::defaultForTypes() const
{
    return relatedListAs<DocumentType>(Field::defaultForTypes);
}

void ReceiptCategory::setDefaultForTypes(const QList<std::shared_ptr<DocumentType>>& value)
{
    setRelatedListOf(Field::defaultForTypes, value);
}

std::optional<TaxLine> ReceiptCategory::taxLine() const
{
    const std::optional<QString> raw = taxLineRaw();
    if (!raw)
        return std::nullopt;
    return foundation::fromRaw<TaxLine>(*raw);
}

void ReceiptCategory::setTaxLine(std::optional<TaxLine> line)
{
    setTaxLineRaw(line ? std::optional<QString>(foundation::rawValue(*line)) : std::nullopt);
}

} // namespace qb::core
