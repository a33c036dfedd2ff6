#include "ReceiptAttachment.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"

namespace qb::core {

using foundation::Date;

const objectstore::EntityDescription& ReceiptAttachment::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("ReceiptAttachment"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            optionalAttribute(QStringLiteral("originalFilename"), AttributeType::string),
            attribute(QStringLiteral("contentType"), AttributeType::string,
                      AttributeValue(QStringLiteral("public.jpeg"))),
            attribute(QStringLiteral("pageCount"), AttributeType::integer64, AttributeValue(qint64{1})),
            optionalAttribute(QStringLiteral("sha256"), AttributeType::string),
            attribute(QStringLiteral("sortOrder"), AttributeType::integer64, AttributeValue(qint64{0})),
            attribute(QStringLiteral("rotationQuarterTurns"), AttributeType::integer64,
                      AttributeValue(qint64{0})),
            optionalAttribute(QStringLiteral("cropX"), AttributeType::double_),
            optionalAttribute(QStringLiteral("cropY"), AttributeType::double_),
            optionalAttribute(QStringLiteral("cropWidth"), AttributeType::double_),
            optionalAttribute(QStringLiteral("cropHeight"), AttributeType::double_),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            externallyStored(optionalAttribute(QStringLiteral("thumbnail"), AttributeType::binary)),
            toOne(QStringLiteral("blob"), QStringLiteral("AttachmentBlob"), QStringLiteral("attachment"),
                  DeleteRule::cascade),
            toOne(QStringLiteral("receipt"), QStringLiteral("Receipt"), QStringLiteral("attachments")),
        },
        [] { return std::shared_ptr<PersistentModel>(new ReceiptAttachment(ForRecord{})); });
    return description;
}

std::shared_ptr<ReceiptAttachment> ReceiptAttachment::make(const QString& contentType,
                                                           const std::optional<QString>& originalFilename)
{
    std::shared_ptr<ReceiptAttachment> object(new ReceiptAttachment());
    object->setContentType(contentType);
    object->setOriginalFilename(originalFilename);
    return object;
}

ReceiptAttachment::ReceiptAttachment()
    : PersistentModel(schemaMetadata())
{}

ReceiptAttachment::ReceiptAttachment(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

QUuid ReceiptAttachment::id() const
{
    return valueAs<QUuid>(Field::id);
}

void ReceiptAttachment::setId(const QUuid& value)
{
    setValue(Field::id, value);
}

std::optional<QString> ReceiptAttachment::originalFilename() const
{
    return optionalValueAs<QString>(Field::originalFilename);
}

void ReceiptAttachment::setOriginalFilename(const std::optional<QString>& value)
{
    setOptionalValue(Field::originalFilename, value);
}

QString ReceiptAttachment::contentType() const
{
    return valueAs<QString>(Field::contentType);
}

void ReceiptAttachment::setContentType(const QString& value)
{
    setValue(Field::contentType, value);
}

qint64 ReceiptAttachment::pageCount() const
{
    return valueAs<qint64>(Field::pageCount);
}

void ReceiptAttachment::setPageCount(qint64 value)
{
    setValue(Field::pageCount, value);
}

std::optional<QString> ReceiptAttachment::sha256() const
{
    return optionalValueAs<QString>(Field::sha256);
}

void ReceiptAttachment::setSha256(const std::optional<QString>& value)
{
    setOptionalValue(Field::sha256, value);
}

qint64 ReceiptAttachment::sortOrder() const
{
    return valueAs<qint64>(Field::sortOrder);
}

void ReceiptAttachment::setSortOrder(qint64 value)
{
    setValue(Field::sortOrder, value);
}

qint64 ReceiptAttachment::rotationQuarterTurns() const
{
    return valueAs<qint64>(Field::rotationQuarterTurns);
}

void ReceiptAttachment::setRotationQuarterTurns(qint64 value)
{
    setValue(Field::rotationQuarterTurns, value);
}

std::optional<double> ReceiptAttachment::cropX() const
{
    return optionalValueAs<double>(Field::cropX);
}

void ReceiptAttachment::setCropX(const std::optional<double>& value)
{
    setOptionalValue(Field::cropX, value);
}

std::optional<double> ReceiptAttachment::cropY() const
{
    return optionalValueAs<double>(Field::cropY);
}

void ReceiptAttachment::setCropY(const std::optional<double>& value)
{
    setOptionalValue(Field::cropY, value);
}

std::optional<double> ReceiptAttachment::cropWidth() const
{
    return optionalValueAs<double>(Field::cropWidth);
}

void ReceiptAttachment::setCropWidth(const std::optional<double>& value)
{
    setOptionalValue(Field::cropWidth, value);
}

std::optional<double> ReceiptAttachment::cropHeight() const
{
    return optionalValueAs<double>(Field::cropHeight);
}

void ReceiptAttachment::setCropHeight(const std::optional<double>& value)
{
    setOptionalValue(Field::cropHeight, value);
}

foundation::Date ReceiptAttachment::createdAt() const
{
    return valueAs<foundation::Date>(Field::createdAt);
}

void ReceiptAttachment::setCreatedAt(const foundation::Date& value)
{
    setValue(Field::createdAt, value);
}

std::optional<QByteArray> ReceiptAttachment::thumbnail() const
{
    return optionalValueAs<QByteArray>(Field::thumbnail);
}

void ReceiptAttachment::setThumbnail(const std::optional<QByteArray>& value)
{
    setOptionalValue(Field::thumbnail, value);
}

std::shared_ptr<AttachmentBlob> ReceiptAttachment::blob() const
{
    return relatedAs<AttachmentBlob>(Field::blob);
}

void ReceiptAttachment::setBlob(const std::shared_ptr<AttachmentBlob>& value)
{
    setRelated(Field::blob, value);
}

std::shared_ptr<Receipt> ReceiptAttachment::receipt() const
{
    return relatedAs<Receipt>(Field::receipt);
}

void ReceiptAttachment::setReceipt(const std::shared_ptr<Receipt>& value)
{
    setRelated(Field::receipt, value);
}

} // namespace qb::core
