/*
 * Defines the shelf's fields, the factories of the four models and the schema that joins them.
 * Each factory makes an object, fills it through its setters and leaves its other fields as the
 * list declares them. None of them takes a context, so the caller inserts the result.
 */
#include "TestModels.h"

namespace qb::testsupport {

// One model's field definitions per source file (see ModelFields.h); the
// item's, label's and blob's are in files of their own.
QB_MODEL_FIELD_DEFINITIONS(Shelf, QB_TEST_SHELF_FIELDS)

std::shared_ptr<Shelf> Shelf::make(const QString& name)
{
    std::shared_ptr<Shelf> shelf(new Shelf());
    shelf->setName(name);
    return shelf;
}

std::shared_ptr<Item> Item::make(const QString& title, const foundation::Decimal& price)
{
    std::shared_ptr<Item> item(new Item());
    item->setTitle(title);
    item->setPrice(price);
    return item;
}

void Item::addLabel(const std::shared_ptr<Label>& value)
{
    addRelated(Field::labels, value);
}

std::shared_ptr<Label> Label::make(const QString& text)
{
    std::shared_ptr<Label> label(new Label());
    label->setText(text);
    return label;
}

std::shared_ptr<Blob> Blob::make(const QByteArray& data)
{
    std::shared_ptr<Blob> blob(new Blob());
    blob->setData(data);
    return blob;
}

const Schema& testSchema()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // while tests run.
    static const Schema schema(QStringLiteral("1.0.0"), {&Shelf::schemaMetadata(), &Item::schemaMetadata(),
                                                         &Label::schemaMetadata(), &Blob::schemaMetadata()});
    return schema;
}

} // namespace qb::testsupport
