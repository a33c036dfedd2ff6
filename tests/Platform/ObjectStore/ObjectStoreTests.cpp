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

} // namespace
