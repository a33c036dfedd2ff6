#include "TestModels.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DecimalText.h"

using namespace qb::testsupport;
using qb::foundation::Decimal;

namespace {

class ObjectStore : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        container_ = open();
    }

    std::unique_ptr<ModelContainer> open()
    {
        auto container = ModelContainer::open(storePath(), testSchema());
        EXPECT_TRUE(container.ok()) << (container.ok() ? "" : container.error().description().toStdString());
        return container.ok() ? std::move(container).value() : nullptr;
    }

    QString storePath() const { return dir_.filePath(QStringLiteral("Library.store")); }
    ModelContext& context() { return container_->mainContext(); }

    QTemporaryDir dir_;
    std::unique_ptr<ModelContainer> container_;
};

TEST_F(ObjectStore, savesAndReadsBackEveryAttributeType)
{
    auto item = Item::make(QStringLiteral("Crème brûlée"), dec("12.50"));
    item->setCount(-3);
    item->setWeight(0.25);
    item->setBought(qb::foundation::Date(123456.5));
    item->setIsNew(true);
    item->setNotes(QStringLiteral("long text"));
    const QUuid id = item->id();
    context().insert(item);
    ASSERT_FALSE(context().save().has_value());

    ModelContext other(*container_);
    auto items = other.fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_TRUE(items.ok()) << items.error().description().toStdString();
    ASSERT_EQ(items->size(), 1);
    const auto& read = items->front();
    EXPECT_NE(read, item);
    EXPECT_EQ(read->id(), id);
    EXPECT_EQ(read->title(), QStringLiteral("Crème brûlée"));
    EXPECT_EQ(read->price(), dec("12.5"));
    EXPECT_EQ(read->count(), -3);
    EXPECT_EQ(read->weight(), 0.25);
    EXPECT_EQ(read->bought(), qb::foundation::Date(123456.5));
    EXPECT_TRUE(read->isNew());
    EXPECT_EQ(read->notes(), QStringLiteral("long text"));
}

TEST_F(ObjectStore, newObjectsTakeTheirDefaultsAndDistinctIds)
{
    const auto before = qb::foundation::Date::now();
    auto a = Shelf::make(QStringLiteral("A"));
    auto b = Shelf::make(QStringLiteral("B"));
    EXPECT_NE(a->id(), b->id());
    EXPECT_GE(a->createdAt(), before);
    EXPECT_EQ(a->modelContext(), nullptr);
    EXPECT_TRUE(a->items().isEmpty());
    auto item = Item::make(QStringLiteral("x"), Decimal(1));
    EXPECT_EQ(item->count(), 0);
    EXPECT_FALSE(item->weight().has_value());
    EXPECT_FALSE(item->isNew());
}

TEST_F(ObjectStore, oneContextHoldsOneObjectPerRecord)
{
    auto item = Item::make(QStringLiteral("x"), Decimal(1));
    context().insert(item);
    ASSERT_FALSE(context().save());
    auto again = context().fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->front(), item);
    EXPECT_EQ(context().model(item->persistentModelID()), item);

    // Another record with the same id is another object.
    auto twin = Item::make(QStringLiteral("x"), Decimal(1));
    twin->setId(item->id());
    context().insert(twin);
    ASSERT_FALSE(context().save());
    EXPECT_EQ(twin->id(), item->id());
    EXPECT_NE(twin, item);
    EXPECT_NE(twin->persistentModelID(), item->persistentModelID());
}

TEST_F(ObjectStore, identifiersWorkInEveryContextOfTheContainer)
{
    auto shelf = Shelf::make(QStringLiteral("Kitchen"));
    context().insert(shelf);
    EXPECT_TRUE(shelf->persistentModelID().isTemporary());
    ASSERT_FALSE(context().save());
    const PersistentIdentifier id = shelf->persistentModelID();
    EXPECT_FALSE(id.isTemporary());
    EXPECT_EQ(id.entityName, QStringLiteral("Shelf"));

    ModelContext background(*container_);
    EXPECT_EQ(background.registeredModel(id), nullptr);
    auto there = background.model<Shelf>(id);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->name(), QStringLiteral("Kitchen"));
    EXPECT_EQ(background.registeredModel(id), there);
    EXPECT_EQ(background.model({QStringLiteral("Shelf"), 9999}), nullptr);
}

TEST_F(ObjectStore, linkingANewObjectInsertsIt)
{
    auto shelf = Shelf::make(QStringLiteral("Hall"));
    context().insert(shelf);
    auto item = Item::make(QStringLiteral("lamp"), Decimal(30));
    item->setShelf(shelf);
    EXPECT_EQ(item->modelContext(), &context());
    ASSERT_FALSE(context().save());

    ModelContext other(*container_);
    auto shelves = other.fetch<Shelf>(FetchDescriptor::of<Shelf>());
    ASSERT_TRUE(shelves.ok());
    ASSERT_EQ(shelves->size(), 1);
    const auto items = shelves->front()->items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front()->title(), QStringLiteral("lamp"));
    EXPECT_EQ(items.front()->shelf(), shelves->front());
}

TEST_F(ObjectStore, freeObjectsLinkedBeforeInsertionJoinTogether)
{
    auto shelf = Shelf::make(QStringLiteral("Loft"));
    auto item = Item::make(QStringLiteral("box"), Decimal(2));
    auto label = Label::make(QStringLiteral("fragile"));
    item->setShelf(shelf);
    item->addLabel(label);
    EXPECT_EQ(shelf->items().size(), 1);
    EXPECT_EQ(label->items().size(), 1);
    context().insert(shelf);
    EXPECT_EQ(label->modelContext(), &context());
    ASSERT_FALSE(context().save());

    ModelContext other(*container_);
    auto labels = other.fetch<Label>(FetchDescriptor::of<Label>());
    ASSERT_TRUE(labels.ok());
    ASSERT_EQ(labels->size(), 1);
    ASSERT_EQ(labels->front()->items().size(), 1);
    EXPECT_EQ(labels->front()->items().front()->shelf()->name(), QStringLiteral("Loft"));
}

TEST_F(ObjectStore, settingOneSideUpdatesTheOther)
{
    auto kitchen = Shelf::make(QStringLiteral("Kitchen"));
    auto hall = Shelf::make(QStringLiteral("Hall"));
    auto cup = Item::make(QStringLiteral("cup"), Decimal(3));
    context().insert(kitchen);
    context().insert(hall);
    cup->setShelf(kitchen);
    ASSERT_FALSE(context().save());

    hall->setItems({cup});
    EXPECT_EQ(cup->shelf(), hall);
    EXPECT_TRUE(kitchen->items().isEmpty());

    auto red = Label::make(QStringLiteral("red"));
    red->setItems({cup});
    EXPECT_EQ(cup->labels().size(), 1);
    cup->setLabels({});
    EXPECT_TRUE(red->items().isEmpty());
    red->setItems({cup});
    ASSERT_FALSE(context().save());

    // One-to-one: a blob moved to another item leaves the first.
    auto blob = Blob::make(QByteArray("x"));
    auto plate = Item::make(QStringLiteral("plate"), Decimal(4));
    context().insert(plate);
    cup->setBlob(blob);
    plate->setBlob(blob);
    EXPECT_EQ(cup->blob(), nullptr);
    EXPECT_EQ(blob->item(), plate);
    ASSERT_FALSE(context().save());

    ModelContext other(*container_);
    auto cups = other.fetch<Item>(FetchDescriptor::of<Item>(Expression::compare(Expression::Comparison::equal,
                                                                                Expression::root().member(QStringLiteral("title")),
                                                                                Expression::constant(QStringLiteral("cup")))));
    ASSERT_TRUE(cups.ok());
    ASSERT_EQ(cups->size(), 1);
    EXPECT_EQ(cups->front()->shelf()->name(), QStringLiteral("Hall"));
    ASSERT_EQ(cups->front()->labels().size(), 1);
    EXPECT_EQ(cups->front()->labels().front()->text(), QStringLiteral("red"));
    EXPECT_EQ(cups->front()->blob(), nullptr);
}

TEST_F(ObjectStore, deletingCascadesAndNullifies)
{
    auto shelf = Shelf::make(QStringLiteral("Garage"));
    auto saw = Item::make(QStringLiteral("saw"), Decimal(20));
    auto label = Label::make(QStringLiteral("tools"));
    auto blob = Blob::make(QByteArray("manual"));
    context().insert(shelf);
    saw->setShelf(shelf);
    saw->addLabel(label);
    saw->setBlob(blob);
    shelf->setFavourite(saw);
    ASSERT_FALSE(context().save());

    // Deleting an item cascades to its blob and clears the others' links.
    context().deleteObject(saw);
    EXPECT_TRUE(saw->isDeleted());
    EXPECT_TRUE(blob->isDeleted());
    EXPECT_FALSE(label->isDeleted());
    EXPECT_TRUE(label->items().isEmpty());
    EXPECT_EQ(shelf->favourite(), nullptr);
    EXPECT_TRUE(shelf->items().isEmpty());
    ASSERT_FALSE(context().save());

    ModelContext other(*container_);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Item>()).value(), 0);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Blob>()).value(), 0);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Label>()).value(), 1);
    auto shelves = other.fetch<Shelf>(FetchDescriptor::of<Shelf>());
    EXPECT_EQ(shelves->front()->favourite(), nullptr);

    // Deleting the shelf cascades to the items it holds, and on to their blobs.
    auto hammer = Item::make(QStringLiteral("hammer"), Decimal(9));
    hammer->setShelf(shelf);
    hammer->setBlob(Blob::make(QByteArray("b")));
    ASSERT_FALSE(context().save());
    context().deleteObject(shelf);
    ASSERT_FALSE(context().save());
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Shelf>()).value(), 0);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Item>()).value(), 0);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Blob>()).value(), 0);
}

TEST_F(ObjectStore, rollbackDropsUnsavedChanges)
{
    auto shelf = Shelf::make(QStringLiteral("Old"));
    context().insert(shelf);
    ASSERT_FALSE(context().save());
    shelf->setName(QStringLiteral("New"));
    auto item = Item::make(QStringLiteral("temp"), Decimal(1));
    item->setShelf(shelf);
    EXPECT_TRUE(context().hasChanges());
    context().rollback();
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(shelf->name(), QStringLiteral("Old"));
    EXPECT_TRUE(shelf->items().isEmpty());
    EXPECT_EQ(item->modelContext(), nullptr);
}

} // namespace
