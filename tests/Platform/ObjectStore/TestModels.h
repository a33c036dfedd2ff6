/*
 * Declares four linked models and the schema that test stores are opened with. Each model's fields
 * stand once, in a list macro that receives three macro names and calls the one that fits each
 * field's kind. The class body expands the list, and one source file per model expands it again
 * for the definitions, so a changed field needs no second edit there. Raw SQL in the fixture names
 * tables and columns after these models and fields, so a rename must reach it too.
 */
#pragma once

// A small schema of its own for the object store's tests: shelves hold
// items (one-to-many, cascade), items carry labels (many-to-many), each item
// may own one blob (one-to-one, cascade, bytes stored outside the row).

#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/PersistentModel.h"
#include "Platform/ObjectStore/Schema.h"

namespace qb::testsupport {

using namespace qb::objectstore;

// Shelf's field list names Item, and Item's names Label and Blob, each before its class is
// defined.
class Item;
class Label;
class Blob;

// clang-format off
#define QB_TEST_SHELF_FIELDS(attribute, toOne, toMany)                                                       \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(name, setName, QString, QString())                                                             \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    toMany(items, setItems, Item, shelf, cascade)                                                            \
    toOne(favourite, setFavourite, Item, favouriteOf, nullify)

// Two relationships join items and shelves, so each side names its inverse: shelf pairs with
// items, favouriteOf with favourite. One side of a pair carries the delete rule and the other says
// inverseSide; change both together.
#define QB_TEST_ITEM_FIELDS(attribute, toOne, toMany)                                                        \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(title, setTitle, QString, QString())                                                           \
    attribute(price, setPrice, foundation::Decimal, foundation::Decimal())                                   \
    attribute(count, setCount, qint64, qint64(0))                                                            \
    attribute(weight, setWeight, std::optional<double>, absent)                                              \
    attribute(bought, setBought, std::optional<foundation::Date>, absent)                                    \
    attribute(isNew, setIsNew, bool, false)                                                                  \
    attribute(notes, setNotes, std::optional<QString>, absent, lazy)                                         \
    toOne(shelf, setShelf, Shelf, items, inverseSide)                                                        \
    toMany(labels, setLabels, Label, items, nullify)                                                         \
    toOne(blob, setBlob, Blob, item, cascade)                                                                \
    toMany(favouriteOf, setFavouriteOf, Shelf, favourite, inverseSide)

#define QB_TEST_LABEL_FIELDS(attribute, toOne, toMany)                                                       \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(text, setText, QString, QString())                                                             \
    toMany(items, setItems, Item, labels, inverseSide)

// The data is optional, so a blob without bytes can be told from one with an empty array. For
// bytes kept in a file, the fixture expects a column that starts with byte 02 and continues with
// the file's name.
#define QB_TEST_BLOB_FIELDS(attribute, toOne, toMany)                                                        \
    attribute(data, setData, std::optional<QByteArray>, absent, external)                                    \
    toOne(item, setItem, Item, blob, inverseSide)
// clang-format on

class Shelf : public PersistentModel {
public:
    QB_MODEL_FIELDS(Shelf, QB_TEST_SHELF_FIELDS)
    static std::shared_ptr<Shelf> make(const QString& name);
};

class Item : public PersistentModel {
public:
    QB_MODEL_FIELDS(Item, QB_TEST_ITEM_FIELDS)
    static std::shared_ptr<Item> make(const QString& title, const foundation::Decimal& price);

    // Reads the title as an optional, though the list declares a plain QString, so no value and an
    // empty title stay distinct.
    std::optional<QString> titleIfAny() const { return optionalValueAs<QString>(Field::title); }
    void addLabel(const std::shared_ptr<Label>& value);
};

class Label : public PersistentModel {
public:
    QB_MODEL_FIELDS(Label, QB_TEST_LABEL_FIELDS)
    static std::shared_ptr<Label> make(const QString& text);
};

class Blob : public PersistentModel {
public:
    QB_MODEL_FIELDS(Blob, QB_TEST_BLOB_FIELDS)
    static std::shared_ptr<Blob> make(const QByteArray& data);
};

// The fixture passes this function's address as a template argument, so its signature has to match
// what StoreTest takes.
const Schema& testSchema();

} // namespace qb::testsupport
