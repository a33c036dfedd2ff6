/*
 * Checks the small state behind the library window: enum raw values, work put off by a timer, a
 * cache of names by id, and the type and book a new receipt is given. The deferred-work tests run
 * the event loop themselves and compare the list of what ran. The cache and receipt tests fill a
 * library of their own through its context, then ask for an answer through that same context. In
 * the cache tests the order of asking, saving and clearing matters, because an answer once given
 * is expected to stand until the cache is cleared.
 */
#include "QBUI/WindowModel/DeferredTask.h"
#include "QBUI/WindowModel/LibraryModelTypes.h"
#include "QBUI/WindowModel/NameCache.h"
#include "QBCore/Capture/NewReceiptType.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFolder.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "WidgetApplication.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using testsupport::succeeded;

// --- Enumerations ---

TEST(LibraryModelTypes, RawValuesReadBackAndOthersReadAsNone)
{
    EXPECT_EQ(foundation::allCases<ViewMode>(), (std::array{ViewMode::list, ViewMode::grid}));
    EXPECT_EQ(foundation::rawValue(ViewMode::list), QStringLiteral("list"));
    EXPECT_EQ(foundation::rawValue(ViewMode::grid), QStringLiteral("grid"));

    const std::pair<CreateRequest, const char16_t*> requests[] = {
        {CreateRequest::book, u"book"},
        {CreateRequest::folder, u"folder"},
        {CreateRequest::smartFolder, u"smartFolder"},
        {CreateRequest::category, u"category"},
        {CreateRequest::tag, u"tag"}};
    for (const auto& [request, raw] : requests) {
        EXPECT_EQ(foundation::rawValue(request), QString::fromUtf16(raw));
        EXPECT_EQ(foundation::fromRaw<CreateRequest>(QString::fromUtf16(raw)), request);
    }
    // Reading back is exact: no trimming (" grid"), no folding of case ("List", "Tag",
    // "smartfolder"), and an empty text names nothing. Each text is tried on both enums and must
    // be refused by both.
    for (const char16_t* other : {u"", u"List", u" grid", u"table", u"smartfolder", u"Tag"}) {
        EXPECT_EQ(foundation::fromRaw<ViewMode>(QString::fromUtf16(other)), std::nullopt);
        EXPECT_EQ(foundation::fromRaw<CreateRequest>(QString::fromUtf16(other)), std::nullopt);
    }
    // Destination::receipts is listed twice, so four entries must shrink to three. That holds only
    // while equal destinations also hash alike.
    const QSet<Destination> destinations{Destination::receipts, Destination::insights,
                                         Destination::recurringBills, Destination::receipts};
    EXPECT_EQ(destinations.size(), 3);
    // Only the sum of the two waits is pinned here. Moving time from one to the other passes,
    // changing the total does not.
    EXPECT_EQ(DeferredDelays::search.count() + DeferredDelays::busyFlag.count(), 400);
}

// --- Deferred work ---

class DeferredTaskTest : public testing::Test {
protected:
    // Timers and QTest::qWaitFor need an application object, so it is asked for before each test
    // body.
    void SetUp() override { testsupport::widgetApplication(); }

    QObject owner_;
    // What ran, in order. Tests compare the whole list, so an extra run or a wrong order shows as
    // well as a lacking one.
    QStringList ran_;
};

TEST_F(DeferredTaskTest, StartingAgainRunsOnlyTheLastWork)
{
    DeferredTask task;
    task.start(std::chrono::milliseconds(0), &owner_, [this] { ran_.append(QStringLiteral("first")); });
    task.start(std::chrono::milliseconds(0), &owner_, [this] { ran_.append(QStringLiteral("second")); });
    // Even a wait of 0 ms goes through the event loop: nothing has run when start returns.
    EXPECT_TRUE(task.isPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task.isPending(); }));
    // One more turn of the event loop gives the replaced first work a chance to show itself before
    // the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran_, QStringList{QStringLiteral("second")});
}

TEST_F(DeferredTaskTest, TheWaitCountsFromTheLastStart)
{
    DeferredTask task;
    QElapsedTimer clock;
    clock.start();
    // Elapsed time is not negative, so -1 can stand for "has not run yet".
    qint64 ranAt = -1;
    task.start(std::chrono::milliseconds(60), &owner_, [&] { ranAt = clock.elapsed(); });
    // Restarting about halfway tells the two rules apart. With a restart at 30 ms, work counted
    // from the first start would run at about 60 ms, while work counted from the last start runs
    // at 90 ms or later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 30; }));
    const qint64 restartedAt = clock.elapsed();
    task.start(std::chrono::milliseconds(60), &owner_, [&] { ranAt = clock.elapsed(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranAt >= 0; }));
    // Only the lower bound is checked, since a busy machine may run the work later than asked.
    EXPECT_GE(ranAt, restartedAt + 60);
}

TEST_F(DeferredTaskTest, CancelledOrOwnerlessWorkNeverRuns)
{
    DeferredTask cancelled;
    cancelled.start(std::chrono::milliseconds(0), &owner_,
                    [this] { ran_.append(QStringLiteral("cancelled")); });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());

    DeferredTask orphaned;
    // The owner sits on the heap so that it can be destroyed after start and before the event loop
    // turns, which is the moment the work would still be waiting.
    auto owner = std::make_unique<QObject>();
    orphaned.start(std::chrono::milliseconds(0), owner.get(),
                   [this] { ran_.append(QStringLiteral("orphaned")); });
    owner.reset();

    // A later task of the same wait is the mark that the earlier ones are due.
    DeferredTask mark;
    // The mark waits 5 ms against 0 ms for the other two, so once it has run they would have had
    // their turn. Without it an empty list could just mean that it was read too early.
    mark.start(std::chrono::milliseconds(5), &owner_, [this] { ran_.append(QStringLiteral("mark")); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mark.isPending(); }));
    EXPECT_EQ(ran_, QStringList{QStringLiteral("mark")});
    // Losing the owner must also end the pending state, although the work itself did not run.
    EXPECT_FALSE(orphaned.isPending());
}

TEST_F(DeferredTaskTest, WorkMayStartItsOwnTaskAgain)
{
    DeferredTask task;
    // The work names itself, which a lambda held in an `auto` variable could not do in its own
    // initializer. It captures `again` by reference, so that variable has to outlive the last run.
    std::function<void()> again = [&] {
        ran_.append(QStringLiteral("run"));
        // The size is read after the append: at 1 and 2 the task is started again, at 3 it is not,
        // which gives exactly three runs.
        if (ran_.size() < 3)
            task.start(std::chrono::milliseconds(0), &owner_, again);
    };
    task.start(std::chrono::milliseconds(0), &owner_, again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran_.size() == 3; }));
    EXPECT_FALSE(task.isPending());
}

// --- Name cache ---

class NameCacheTest : public testing::Test {
protected:
    void SetUp() override { testsupport::widgetApplication(); }

    // Inserts and saves `object`, then hands the same pointer back so that a caller can go on with
    // `->id()`. The check is an EXPECT because gtest's fatal assertions cannot be used in a
    // function that returns a value.
    template <typename Model>
    std::shared_ptr<Model> saved(std::shared_ptr<Model> object)
    {
        library_.context().insert(object);
        EXPECT_TRUE(succeeded(library_.context().save()));
        return object;
    }

    std::optional<QString> name(const QUuid& id) { return cache_.cachedName(id, library_.context()); }

    testsupport::LibraryFolder library_;
    NameCache cache_;
};

TEST_F(NameCacheTest, NamesObjectsOfEveryKind)
{
    const std::pair<QUuid, QString> named[] = {
        {saved(core::ReceiptCategory::make(QStringLiteral("Meals"), QStringLiteral("tag"),
                                           QStringLiteral("#8E8E93")))
             ->id(),
         QStringLiteral("Meals")},
        {saved(core::Book::make(QStringLiteral("Taxes 2024"), 2024))->id(), QStringLiteral("Taxes 2024")},
        {saved(core::ReceiptTag::make(QStringLiteral("travel")))->id(), QStringLiteral("travel")},
        {saved(core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text")))->id(),
         QStringLiteral("Invoice")},
        {saved(core::PaymentCard::make(QStringLiteral("Blue card"), {QStringLiteral("1234")}))->id(),
         QStringLiteral("Blue card")},
        {saved(core::Folder::make(QStringLiteral("Projects")))->id(), QStringLiteral("Projects")},
    };
    for (const auto& [id, expected] : named)
        EXPECT_EQ(name(id), expected);
    // Six different ids were each asked for once, so the cache holds one entry for each.
    EXPECT_EQ(cache_.size(), 6);
}

TEST_F(NameCacheTest, KindsAreTriedInOrder)
{
    // The folder and the tag share one id, and the folder is saved first. The tag's name must
    // still come back, so the kind decides and not the order of saving.
    const QUuid shared = QUuid::createUuid();
    auto folder = core::Folder::make(QStringLiteral("Folder name"));
    folder->setId(shared);
    saved(folder);
    auto tag = core::ReceiptTag::make(QStringLiteral("Tag name"));
    tag->setId(shared);
    saved(tag);
    EXPECT_EQ(name(shared), QStringLiteral("Tag name"));
}

TEST_F(NameCacheTest, AnswersStayUntilCleared)
{
    // Given an id that names nothing yet and a category
    const QUuid later = QUuid::createUuid();
    // Asking now matters: it puts the answer "no name" into the cache, which must later outlast
    // the saving of a tag with this id.
    EXPECT_EQ(name(later), std::nullopt);
    auto category = saved(core::ReceiptCategory::make(QStringLiteral("Meals"), QStringLiteral("tag"),
                                                      QStringLiteral("#8E8E93")));
    EXPECT_EQ(name(category->id()), QStringLiteral("Meals"));

    // When the category is renamed and the id comes to name a tag
    category->setName(QStringLiteral("Dining"));
    auto tag = core::ReceiptTag::make(QStringLiteral("travel"));
    tag->setId(later);
    saved(tag);

    // Then the earlier answers stand, without a look in the store
    EXPECT_EQ(name(later), std::nullopt);
    EXPECT_EQ(name(category->id()), QStringLiteral("Meals"));

    // And after a reload every name is current
    cache_.clear();
    EXPECT_EQ(name(later), QStringLiteral("travel"));
    EXPECT_EQ(name(category->id()), QStringLiteral("Dining"));
    // The shared pointer keeps the object alive after the deletion, so its id can still be asked
    // for below.
    library_.context().deleteObject(category);
    ASSERT_TRUE(succeeded(library_.context().save()));
    cache_.clear();
    EXPECT_EQ(name(category->id()), std::nullopt);
}

// --- Document type of a new receipt ---

class NewReceiptTypeTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(settingsDir_.isValid());
    }

    // Inserts without saving, unlike `saved` above. The choice of a type therefore has to find
    // types that so far exist only in the context.
    template <typename Model>
    std::shared_ptr<Model> inserted(std::shared_ptr<Model> object)
    {
        library_.context().insert(object);
        return object;
    }

    // Sort order and creation time are set by hand, so a test decides which type comes first
    // instead of leaving it to the clock.
    std::shared_ptr<core::DocumentType> type(const char* name, qint64 sortOrder, double createdAt,
                                             const std::shared_ptr<core::Book>& defaultBook = nullptr)
    {
        auto made = inserted(core::DocumentType::make(QString::fromUtf8(name), QStringLiteral("doc.text")));
        made->setSortOrder(sortOrder);
        made->setCreatedAt(foundation::Date(createdAt));
        made->setDefaultBook(defaultBook);
        return made;
    }

    // A new receipt in `book`, given its type.
    std::shared_ptr<core::Receipt> newReceipt(const std::shared_ptr<core::Book>& book)
    {
        auto receipt = inserted(core::Receipt::make(foundation::Decimal(5), QStringLiteral("EUR")));
        // The book must be set before the type is assigned, because a book's default type and the
        // book a type brings along both depend on it.
        receipt->setBook(book);
        assignNewReceiptType(*receipt, library_.context(), suffix_, defaults_);
        return receipt;
    }

    // Writes `text` as it is under the key with the library's suffix, so a test can also store
    // something that is not an id.
    void chooseType(const QString& text)
    {
        defaults_.setValue(QStringLiteral("newReceiptTypeID") + suffix_, text);
    }

    // Must stay declared before `defaults_`: members are initialized in order of declaration, and
    // `defaults_` takes its path from this directory.
    QTemporaryDir settingsDir_;
    foundation::Defaults defaults_{settingsDir_.filePath(QStringLiteral("Settings.json"))};
    const QString suffix_ = QStringLiteral(".6F9619FF-8B86-D011-B42D-00C04FC964FF");
    testsupport::LibraryFolder library_;
};

TEST_F(NewReceiptTypeTest, TheChosenTypeKeepsAReceiptInItsOwnBook)
{
    auto own = inserted(core::Book::make(QStringLiteral("Household"), std::nullopt));
    auto other = inserted(core::Book::make(QStringLiteral("Work"), std::nullopt));
    // The type's default book is "Work" while the first receipt is in "Household", so a type that
    // moved the receipt would be noticed.
    auto invoice = type("Invoice", 0, 100, other);
    chooseType(foundation::uuid::toString(invoice->id()));
    // The setting is the library's own: another library's key is not read.
    defaults_.setValue(QStringLiteral("newReceiptTypeID"), foundation::uuid::toString(QUuid::createUuid()));

    const auto inBook = newReceipt(own);
    EXPECT_EQ(inBook->documentType(), invoice);
    EXPECT_EQ(inBook->book(), own);

    // With no book of its own the receipt takes both from the setting: the type, and through it
    // the type's default book.
    const auto withoutBook = newReceipt(nullptr);
    EXPECT_EQ(withoutBook->documentType(), invoice);
    EXPECT_EQ(withoutBook->book(), other);
}

TEST_F(NewReceiptTypeTest, ABooksDefaultTypeWinsByOrderThenAge)
{
    struct Case {
        const char* name;
        std::pair<qint64, double> first;  // sortOrder, createdAt
        std::pair<qint64, double> second; // sortOrder, createdAt
        const char* expected;
    };
    // In the first case order 1 beats order 2 although it was created later (200 against 100). In
    // the second the orders are equal and 200 comes before 300. The third is again decided by age,
    // this time for the type made first.
    const Case cases[] = {
        {"lowerSortOrder", {2, 100}, {1, 200}, "second"},
        {"equalSortOrderEarlierCreated", {1, 300}, {1, 200}, "second"},
        {"firstIsFirst", {0, 100}, {0, 200}, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Types of earlier cases stay in the library, so each case gets a new book to which only
        // its own two types belong.
        auto book = inserted(core::Book::make(QString::fromUtf8(c.name), std::nullopt));
        auto first = type("first", c.first.first, c.first.second, book);
        auto second = type("second", c.second.first, c.second.second, book);
        // The book's own type outranks the setting.
        chooseType(foundation::uuid::toString(type("chosen", 0, 0)->id()));
        const auto receipt = newReceipt(book);
        ASSERT_TRUE(receipt->documentType());
        EXPECT_EQ(receipt->documentType()->name(), QString::fromUtf8(c.expected));
        EXPECT_EQ(receipt->book(), book);
    }
}

TEST_F(NewReceiptTypeTest, AnUnusableSettingLeavesNoType)
{
    auto deleted = type("Deleted", 0, 0);
    // Read before the deletion: a well-formed id that names nothing once the save is done.
    const QString deletedID = foundation::uuid::toString(deleted->id());
    library_.context().deleteObject(deleted);
    ASSERT_TRUE(succeeded(library_.context().save()));
    for (const QString& setting :
         {deletedID, QStringLiteral("not an id"), QString(), u'{' + deletedID + u'}'}) {
        SCOPED_TRACE(setting.toStdString());
        chooseType(setting);
        // Without a book no book's default type can step in, so the result rests on the setting
        // alone.
        const auto receipt = newReceipt(nullptr);
        EXPECT_EQ(receipt->documentType(), nullptr);
        EXPECT_EQ(receipt->book(), nullptr);
    }
}

} // namespace
} // namespace qb::ui
