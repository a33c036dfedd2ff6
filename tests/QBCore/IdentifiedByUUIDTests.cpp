// Looking model objects up again by their id, in the store and among unsaved
// objects, for every class that offers it.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/IdentifiedByUUID.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <memory>
#include <vector>

namespace qb::core {
namespace {

using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::Predicate;

// Pins the classes that do not meet the concept, so the build stops if one of them starts to. That
// class then belongs in Adopters below, with a makeOne of its own.
static_assert(!IdentifiedByUUID<DocumentType> && !IdentifiedByUUID<CustomField> &&
              !IdentifiedByUUID<PaymentCard> && !IdentifiedByUUID<SavedSearch>);

// Declared without a body on purpose: a class added to Adopters without its own specialization
// fails to link instead of being tested with a wrong object.
template <typename Model>
std::shared_ptr<Model> makeOne(const QString& name);
template <>
std::shared_ptr<Book> makeOne<Book>(const QString& name)
{
    return Book::make(name, std::nullopt);
}
template <>
std::shared_ptr<Receipt> makeOne<Receipt>(const QString& name)
{
    // The amount and currency are there because make asks for them; the tests here look at the id
    // alone.
    auto receipt = Receipt::make(testsupport::dec("1"), QStringLiteral("EUR"));
    receipt->setMerchantName(name);
    return receipt;
}
template <>
std::shared_ptr<ReceiptCategory> makeOne<ReceiptCategory>(const QString& name)
{
    return ReceiptCategory::make(name, QStringLiteral("tag"), QStringLiteral("#8E8E93"));
}
template <>
std::shared_ptr<ReceiptTag> makeOne<ReceiptTag>(const QString& name)
{
    return ReceiptTag::make(name);
}
template <>
std::shared_ptr<Merchant> makeOne<Merchant>(const QString& name)
{
    return Merchant::make(name);
}
template <>
std::shared_ptr<ReceiptAttachment> makeOne<ReceiptAttachment>(const QString& name)
{
    return ReceiptAttachment::make(QStringLiteral("public.jpeg"), name);
}
template <>
std::shared_ptr<Folder> makeOne<Folder>(const QString& name)
{
    return Folder::make(name);
}

// Gives each test three unsaved objects of one class in a store with the SchemaV4 schema. The
// tests build predicates from their ids and pass a check to inMemoryAndInStore, which runs it
// before and after saving.
template <typename Model>
class IdentityPredicate : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The base class goes first, since container_ is checked and used right after it.
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        seeding_ = std::make_unique<ModelContext>(*container_);
        // Three objects, so that a predicate matching too much shows up as extra ids. They are
        // inserted but not saved, and their order here is the index the tests use in objects_.
        for (const char* name : {"first", "second", "third"}) {
            auto object = makeOne<Model>(QString::fromLatin1(name));
            seeding_->insert(object);
            objects_.push_back(object);
        }
    }

    // The ids of what `predicate` fetches in `context`, in fetch order.
    static std::vector<QUuid> idsFetched(ModelContext& context, const Predicate& predicate)
    {
        auto found = context.fetch<Model>(FetchDescriptor::of<Model>(predicate));
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failed
        // fetch therefore yields an empty list, but the test has already been marked as failed by
        // then.
        EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error().description().toStdString());
        std::vector<QUuid> ids;
        if (found.ok()) {
            for (const auto& object : *found)
                ids.push_back(object->id());
        }
        return ids;
    }

    // Runs `check` on the unsaved objects (the predicate evaluated in
    // memory), then on the saved rows through a context that holds nothing
    // (the predicate as SQL).
    template <typename Check>
    void inMemoryAndInStore(Check check)
    {
        {
            // The inner block ends this trace, so a later failure is reported under "in the store"
            // alone.
            SCOPED_TRACE("in memory");
            check(*seeding_);
        }
        // Saving must come after the in-memory check, which needs unsaved objects, and before the
        // reader fetches. A failure here leaves this helper, so the second check is not run on an
        // empty store.
        ASSERT_TRUE(testsupport::succeeded(seeding_->save()));
        ModelContext reader(*container_);
        SCOPED_TRACE("in the store");
        check(reader);
    }

    // Declared before objects_, so the objects held there are released before the context that
    // they were inserted into.
    std::unique_ptr<ModelContext> seeding_;
    std::vector<std::shared_ptr<Model>> objects_;
};

using Adopters =
    testing::Types<Book, Receipt, ReceiptCategory, ReceiptTag, Merchant, ReceiptAttachment, Folder>;
TYPED_TEST_SUITE(IdentityPredicate, Adopters);

TYPED_TEST(IdentityPredicate, matchesTheObjectWithThatIdAlone)
{
    this->inMemoryAndInStore([this](ModelContext& context) {
        for (const auto& object : this->objects_) {
            // Comparing with a one-element list checks both that the object is found and that the
            // other two are not.
            EXPECT_EQ(this->idsFetched(context, TypeParam::idPredicate(object->id())),
                      std::vector<QUuid>{object->id()});
        }
    });
}

TYPED_TEST(IdentityPredicate, aFreshIdMatchesNothing)
{
    const Predicate unknown = TypeParam::idPredicate(QUuid::createUuid());
    // A null id is an ordinary value that no object has; it must not act as a missing condition
    // and match everything.
    const Predicate null = TypeParam::idPredicate(QUuid());
    this->inMemoryAndInStore([&](ModelContext& context) {
        EXPECT_TRUE(this->idsFetched(context, unknown).empty());
        EXPECT_TRUE(this->idsFetched(context, null).empty());
    });
}

TYPED_TEST(IdentityPredicate, eachPredicateKeepsTheIdItWasBuiltWith)
{
    QUuid id = this->objects_[0]->id();
    const Predicate first = TypeParam::idPredicate(id);
    id = this->objects_[2]->id();
    const Predicate third = TypeParam::idPredicate(id);
    // The variable is changed once more after the last predicate is built. If a predicate referred
    // to it instead of holding its own copy, it would now look for an id that no object has.
    id = QUuid::createUuid();

    this->inMemoryAndInStore([&](ModelContext& context) {
        EXPECT_EQ(this->idsFetched(context, first), std::vector<QUuid>{this->objects_[0]->id()});
        EXPECT_EQ(this->idsFetched(context, third), std::vector<QUuid>{this->objects_[2]->id()});
    });
}

using IdentityPredicateOfReceipts = IdentityPredicate<Receipt>;

// TEST_F takes the fixture name as a single identifier, hence the alias. With the type fixed, the
// members can be used without this->.
TEST_F(IdentityPredicateOfReceipts, findsAReceiptInRecentlyDeleted)
{
    // Set before the first check, so the receipt is marked as deleted both in memory and in the
    // saved row. Lookup by id must not filter on that date.
    objects_[1]->setDeletedAt(foundation::Date::now());
    inMemoryAndInStore([&](ModelContext& context) {
        EXPECT_EQ(idsFetched(context, Receipt::idPredicate(objects_[1]->id())),
                  std::vector<QUuid>{objects_[1]->id()});
    });
}

} // namespace
} // namespace qb::core
