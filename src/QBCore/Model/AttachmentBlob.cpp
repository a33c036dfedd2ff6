#include "AttachmentBlob.h"

#include "QBCore/Model/ReceiptAttachment.h"

namespace qb::core {

const objectstore::EntityDescription& AttachmentBlob::schemaMetadata()
{
    using namespace objectstore;
    static const EntityDescription description(
        QStringLiteral("AttachmentBlob"),
        {
            externallyStored(optionalAttribute(QStringLiteral("data"), AttributeType::binary)),
            toOne(QStringLiteral("attachment"), QStringLiteral("ReceiptAttachment"), QStringLiteral("blob")),
        },
        [] { return std::shared_ptr<PersistentModel>(new AttachmentBlob(ForRecord{})); });
    return description;
}

std::shared_ptr<AttachmentBlob> AttachmentBlob::make(const std::optional<QByteArray>& data)
{
    std::shared_ptr<AttachmentBlob> object(new AttachmentBlob());
    object->setData(data);
    return object;
}

AttachmentBlob::AttachmentBlob()
    : PersistentModel(schemaMetadata())
{}

AttachmentBlob::AttachmentBlob(ForRecord tag)
    : PersistentModel(schemaMetadata(), tag)
{}

std::optional<QByteArray> AttachmentBlob::data() const
{
    return optionalValueAs<QByteArray>(Field::data);
}

void AttachmentBlob::setData(const std::optional<QByteArray>& value)
{
    setOptionalValue(Field::data, value);
}

std::shared_ptr<ReceiptAttachment> AttachmentBlob::attachment() const
{
    return relatedAs<ReceiptAttachment>(Field::attachment);
}

void AttachmentBlob::setAttachment(const std::shared_ptr<ReceiptAttachment>& value)
{
    setRelated(Field::attachment, value);
}

} // namespace qb::core
