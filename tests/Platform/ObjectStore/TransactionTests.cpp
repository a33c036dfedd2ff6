// One transaction over many saves: each save writes into it and lets its
// objects go, the commit makes all of it visible at once, and a failure or a
// context gone before the commit leaves the store as it was, files included.

#include "StoreFixture.h"

#include "Platform/Foundation/UndoManager.h"

#include "DecimalText.h"

using namespace qb::testsupport;

namespace {

constexpr int kPerSave = 50;

class Transaction : public StoreFixture {
protected:
    // Items of one save: on the shelf, labelled, every tenth with a blob
    // large enough for a file of its own.
    void addItems(ModelContext& context, int save, const std::shared_ptr<Shelf>& shelf,
                  const std::shared_ptr<Label>& label, const QString& odd = {})
    {
        for (int i = 0; i < kPerSave; ++i) {
            const QString title =
                i == kPerSave / 2 && !odd.isEmpty() ? odd : QStringLiteral("item %1-%2").arg(save).arg(i);
            auto item = Item::make(title, dec("1.25"));
            context.insert(item);
            item->setShelf(shelf);
            item->addLabel(label);
            if (i % 10 == 0)
                item->setBlob(Blob::make(QByteArray(80 * 1024, char('a' + i / 10))));
        }
    }

    QString counts() const
    {
        return shell(QStringLiteral("SELECT (SELECT COUNT(*) FROM ZITEM), (SELECT COUNT(*) FROM ZSHELF), "
                                    "(SELECT COUNT(*) FROM ZLABEL), (SELECT COUNT(*) FROM Z_2LABELS), "
                                    "(SELECT COUNT(*) FROM ZBLOB);"));
    }

    // What is there before any test's transaction: one item.
    void SetUp() override
    {
        StoreFixture::SetUp();
        ModelContext writer(*container_);
        writer.insert(Item::make(QStringLiteral("before"), dec("9")));
        ASSERT_TRUE(succeeded(writer.save()));
        before_ = counts();
        ASSERT_EQ(before_, QStringLiteral("1|0|0|0|0"));
    }

    QString before_;
};

TEST_F(Transaction, savesWriteIntoItLetTheirObjectsGoAndShowOnlyAtTheCommit)
{
    // Given a transaction with three saves of linked items,
    ModelContext context(*container_);
    int notices = 0;
    SaveInfo told;
    context.didSave.connect([&](const SaveInfo& info) {
        ++notices;
        told = info;
    });
    ASSERT_TRUE(succeeded(context.beginTransaction()));
    ASSERT_TRUE(context.inTransaction());
    auto shelf = Shelf::make(QStringLiteral("hall"));
    auto label = Label::make(QStringLiteral("new"));
    context.insert(shelf);
    context.insert(label);
    std::weak_ptr<Item> firstSaved;
    for (int save = 0; save < 3; ++save) {
        addItems(context, save, shelf, label);
        if (save == 0) {
            auto items = context.fetch<Item>(FetchDescriptor::of<Item>(Expression::compare(
                Expression::Comparison::equal, Expression::root().member(QStringLiteral("title")),
                Expression::constant(QStringLiteral("item 0-1")))));
            ASSERT_TRUE(items.ok());
            ASSERT_EQ(items->size(), 1);
            firstSaved = items->front();
        }
        ASSERT_TRUE(succeeded(context.save()));
        EXPECT_FALSE(context.hasChanges());
    }

    // Then the saved objects are no longer held, the context still reads
    // them from its transaction, and no one else sees them yet;
    EXPECT_TRUE(firstSaved.expired()) << "a saved item is still held by its context";
    EXPECT_EQ(context.fetchCount(FetchDescriptor::of<Item>()).value(), 1 + 3 * kPerSave);
    ModelContext other(*container_);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Item>()).value(), 1);
    EXPECT_EQ(counts(), before_);
    EXPECT_EQ(notices, 0);

    // When it commits, everything is there at once and told in one notice.
    ASSERT_TRUE(succeeded(context.commitTransaction()));
    EXPECT_FALSE(context.inTransaction());
    EXPECT_EQ(counts(), QStringLiteral("151|1|1|150|15"));
    EXPECT_EQ(brokenLinks(), QString());
    EXPECT_EQ(referencedFiles(), [&] {
        QStringList files = dataFiles();
        files.sort();
        return files;
    }());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(told.inserted.size(), std::size_t(2 + 3 * kPerSave + 15));
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Item>()).value(), 151);
    // And the context goes on as any other.
    shelf->setName(QStringLiteral("hallway"));
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT ZNAME FROM ZSHELF;")), QStringLiteral("hallway"));
}

TEST_F(Transaction, aFailureAfterSeveralSavesLeavesNothingAndTheContextRefusesMore)
{
    // A trigger the store did not make fails one insert of the third save.
    shell(QStringLiteral("CREATE TRIGGER fails BEFORE INSERT ON ZITEM WHEN NEW.ZTITLE = 'boom' "
                         "BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    ModelContext context(*container_);
    int notices = 0;
    context.didSave.connect([&](const SaveInfo&) { ++notices; });
    ASSERT_TRUE(succeeded(context.beginTransaction()));
    auto shelf = Shelf::make(QStringLiteral("hall"));
    auto label = Label::make(QStringLiteral("new"));
    context.insert(shelf);
    context.insert(label);
    for (int save = 0; save < 2; ++save) {
        addItems(context, save, shelf, label);
        ASSERT_TRUE(succeeded(context.save()));
    }
    ASSERT_FALSE(dataFiles().isEmpty()) << "the saves wrote their files";
    addItems(context, 2, shelf, label, QStringLiteral("boom"));
    const StoreStatus failed = context.save();
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().message.contains(QStringLiteral("injected")))
        << failed.error().description().toStdString();

    // Nothing of any save is in the store, and their files are gone.
    EXPECT_FALSE(context.inTransaction());
    EXPECT_EQ(counts(), before_);
    EXPECT_EQ(dataFiles(), QStringList());
    EXPECT_EQ(notices, 0);
    // The context no longer matches the store: it refuses to go on.
    shelf->setName(QStringLiteral("other"));
    EXPECT_FALSE(context.save().ok());
    EXPECT_FALSE(context.fetch<Item>(FetchDescriptor::of<Item>()).ok());
    EXPECT_FALSE(context.commitTransaction().ok());
    EXPECT_FALSE(context.beginTransaction().ok());
    // Others write as before.
    ModelContext other(*container_);
    other.insert(Item::make(QStringLiteral("after"), dec("2")));
    ASSERT_TRUE(succeeded(other.save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT ZTITLE FROM ZITEM ORDER BY Z_PK;")),
              QStringLiteral("before\nafter"));
}

TEST_F(Transaction, rolledBackOrLeftUncommittedItLeavesNothing)
{
    for (const bool rollBack : {true, false}) {
        SCOPED_TRACE(rollBack ? "rolled back" : "the context went");
        {
            ModelContext context(*container_);
            ASSERT_TRUE(succeeded(context.beginTransaction()));
            auto shelf = Shelf::make(QStringLiteral("hall"));
            auto label = Label::make(QStringLiteral("new"));
            context.insert(shelf);
            context.insert(label);
            for (int save = 0; save < 2; ++save) {
                addItems(context, save, shelf, label);
                ASSERT_TRUE(succeeded(context.save()));
            }
            addItems(context, 2, shelf, label); // never saved
            ASSERT_FALSE(dataFiles().isEmpty());
            if (rollBack) {
                context.rollbackTransaction();
                EXPECT_FALSE(context.inTransaction());
                EXPECT_FALSE(context.save().ok());
            }
        }
        EXPECT_EQ(counts(), before_);
        EXPECT_EQ(dataFiles(), QStringList());
    }
}

TEST_F(Transaction, opensOnlyOnceAndNotWhereUndoIsRecorded)
{
    ModelContext context(*container_);
    EXPECT_EQ(context.commitTransaction().error().kind, StoreError::Kind::invalidRequest);
    ASSERT_TRUE(succeeded(context.beginTransaction()));
    EXPECT_EQ(context.beginTransaction().error().kind, StoreError::Kind::invalidRequest);
    EXPECT_TRUE(context.inTransaction()) << "the refused begin ended the open transaction";
    ASSERT_TRUE(succeeded(context.commitTransaction()));

    ModelContext recording(*container_);
    qb::foundation::UndoManager undo;
    recording.setUndoManager(&undo);
    EXPECT_EQ(recording.beginTransaction().error().kind, StoreError::Kind::invalidRequest);
    EXPECT_FALSE(recording.inTransaction());
    recording.setUndoManager(nullptr);
}

} // namespace
