#include "TestModels.h"

namespace qb::testsupport {

const EntityDescription& Shelf::schemaMetadata()
{
    static const EntityDescription description(
        QStringLiteral("Shelf"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("name"), AttributeType::string, AttributeValue(QString())),
            attribute(QStringLiteral("createdAt"), AttributeType::date, DefaultValue::now()),
            toMany(QStringLiteral("items"), QStringLiteral("Item"), QStringLiteral("shelf"),
                   DeleteRule::cascade),
            toOne(QStringLiteral("favourite"), QStringLiteral("Item"), QStringLiteral("favouriteOf"),
                  DeleteRule::nullify),
        },
        [] { return std::shared_ptr<PersistentModel>(new Shelf(ForRecord{})); });
    return description;
}

std::shared_ptr<Shelf> Shelf::make(const QString& name)
{
    std::shared_ptr<Shelf> shelf(new Shelf());
    shelf->setName(name);
    return shelf;
}

const EntityDescription& Item::schemaMetadata()
{
    static const EntityDescription description(
        QStringLiteral("Item"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("title"), AttributeType::string, AttributeValue(QString())),
            attribute(QStringLiteral("price"), AttributeType::decimal, AttributeValue(foundation::Decimal())),
            attribute(QStringLiteral("count"), AttributeType::integer64, AttributeValue(qint64(0))),
            optionalAttribute(QStringLiteral("weight"), AttributeType::double_),
            optionalAttribute(QStringLiteral("bought"), AttributeType::date),
            attribute(QStringLiteral("isNew"), AttributeType::boolean, AttributeValue(false)),
            loadedLazily(optionalAttribute(QStringLiteral("notes"), AttributeType::string)),
            toOne(QStringLiteral("shelf"), QStringLiteral("Shelf"), QStringLiteral("items")),
            toMany(QStringLiteral("labels"), QStringLiteral("Label"), QStringLiteral("items"),
                   DeleteRule::nullify),
            toOne(QStringLiteral("blob"), QStringLiteral("Blob"), QStringLiteral("item"),
                  DeleteRule::cascade),
            toMany(QStringLiteral("favouriteOf"), QStringLiteral("Shelf"), QStringLiteral("favourite")),
        },
        [] { return std::shared_ptr<PersistentModel>(new Item(ForRecord{})); });
    return description;
}

std::shared_ptr<Item> Item::make(const QString& title, const foundation::Decimal& price)
{
    std::shared_ptr<Item> item(new Item());
    item->setTitle(title);
    item->setPrice(price);
    return item;
}

QList<std::shared_ptr<Item>> Shelf::items() const
{
    return relatedListAs<Item>(Field::items);
}

void Shelf::setItems(const QList<std::shared_ptr<Item>>& value)
{
    setRelatedListOf(Field::items, value);
}

std::shared_ptr<Item> Shelf::favourite() const
{
    return relatedAs<Item>(Field::favourite);
}

void Shelf::setFavourite(const std::shared_ptr<Item>& value)
{
    setRelated(Field::favourite, value);
}

QList<std::shared_ptr<Label>> Item::labels() const
{
    return relatedListAs<Label>(Field::labels);
}

void Item::setLabels(const QList<std::shared_ptr<Label>>& value)
{
    setRelatedListOf(Field::labels, value);
}

std::shared_ptr<Blob> Item::blob() const
{
    return relatedAs<Blob>(Field::blob);
}

void Item::addLabel(const std::shared_ptr<Label>& value)
{
    addRelated(Field::labels, value);
}

void Item::setBlob(const std::shared_ptr<Blob>& value)
{
    setRelated(Field::blob, value);
}

const EntityDescription& Label::schemaMetadata()
{
    static const EntityDescription description(
        QStringLiteral("Label"),
        {
            attribute(QStringLiteral("id"), AttributeType::uuid, DefaultValue::newUUID()),
            attribute(QStringLiteral("text"), AttributeType::string, AttributeValue(QString())),
            toMany(QStringLiteral("items"), QStringLiteral("Item"), QStringLiteral("labels")),
        },
        [] { return std::shared_ptr<PersistentModel>(new Label(ForRecord{})); });
    return description;
}

std::shared_ptr<Label> Label::make(const QString& text)
{
    std::shared_ptr<Label> label(new Label());
    label->setText(text);
    return label;
}

const EntityDescription& Blob::schemaMetadata()
{
    static const EntityDescription description(
        QStringLiteral("Blob"),
        {
            externallyStored(optionalAttribute(QStringLiteral("data"), AttributeType::binary)),
            toOne(QStringLiteral("item"), QStringLiteral("Item"), QStringLiteral("blob")),
        },
        [] { return std::shared_ptr<PersistentModel>(new Blob(ForRecord{})); });
    return description;
}

std::shared_ptr<Blob> Blob::make(const QByteArray& data)
{
    std::shared_ptr<Blob> blob(new Blob());
    blob->setData(data);
    return blob;
}

const Schema& testSchema()
{
    static const Schema schema(QStringLiteral("1.0.0"), {&Shelf::schemaMetadata(), &Item::schemaMetadata(),
                                                         &Label::schemaMetadata(), &Blob::schemaMetadata()});
    return schema;
}

} // namespace qb::testsupport
