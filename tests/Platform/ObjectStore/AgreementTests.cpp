// Contexts and processes that share a store agree: a save against rows
// that changed or vanished since they were read is a conflict that writes
// nothing; a save is heard by every other context; a record deleted
// elsewhere reads as deleted.

#include "StoreFixture.h"

#include "Platform/ObjectStore/ChangeHub.h"

#include <QSignalSpy>

#include "DecimalText.h"

using namespace qb::testsupport;
using qb::foundation::Decimal;

namespace {

class Agreement : public StoreFixture {
protected:
    // A saved item on a saved shelf, with a label.
    std::shared_ptr<Item> savedItem(const QString& title = QStringLiteral("lamp"))
    {
        auto shelf = Shelf::make(QStringLiteral("hall"));
        auto item = Item::make(title, dec("10"));
        item->setNotes(QStringLiteral("brass"));
        context().insert(shelf);
        item->setShelf(shelf);
        item->addLabel(Label::make(QStringLiteral("old")));
        EXPECT_TRUE(succeeded(context().save()));
        return item;
    }
    ModelContext& context() { return container_->mainContext(); }
    QString key(const std::shared_ptr<PersistentModel>& object) const
    {
        return QString::number(object->persistentModelID().primaryKey);
    }
};

// What a context's change hub announced, as "Entity.field" in order.
class Announcements {
public:
    explicit Announcements(ModelContext& context)
        : hub_(context.changes())
    {
        token_ = hub_.didChange.connect([this](const ChangeHub::Change& change) {
            seen_ << change.object->entityDescription().name() + u'.' +
                         change.object->entityDescription().property(change.property).name;
        });
    }
    ~Announcements() { hub_.didChange.disconnect(token_); }
    QStringList take() { return std::exchange(seen_, {}); }

private:
    ChangeHub& hub_;
    int token_ = 0;
    QStringList seen_;
};

TEST_F(Agreement, savingARecordAnotherContextDeletedIsAConflictThatWritesNothing)
{
    // Given context A holding an item, and context B deleting it,
    auto item = savedItem();
    ModelContext b(*container_);
    b.deleteObject(in(b, item));
    ASSERT_TRUE(succeeded(b.save()));

    // when A edits it, gives it a blob and a new label, and saves,
    item->setTitle(QStringLiteral("edited"));
    item->setBlob(Blob::make(QByteArray(64 * 1024, 'b')));
    item->addLabel(Label::make(QStringLiteral("new")));
    const StoreStatus saved = context().save();

    // then the save is a conflict naming the item, nothing was written, and
    // A keeps its changes.
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::conflict);
    EXPECT_TRUE(saved.error().objects.contains(item->persistentModelID()))
        << saved.error().message.toStdString();
    EXPECT_TRUE(context().hasChanges());
    EXPECT_EQ(item->title(), QStringLiteral("edited"));
    EXPECT_EQ(
        shell(QStringLiteral("SELECT (SELECT COUNT(*) FROM ZITEM) || ' ' || (SELECT COUNT(*) FROM ZBLOB) || "
                             "' ' || (SELECT COUNT(*) FROM Z_2LABELS) || ' ' || (SELECT group_concat(ZTEXT) "
                             "FROM ZLABEL)")),
        QStringLiteral("0 0 0 old"));
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(u' ').toStdString();
    EXPECT_EQ(brokenLinks(), QString());
}

TEST_F(Agreement, aRecordAnotherProcessDeletedIsAConflictToo)
{
    // Given an item read by this process, then deleted by another one,
    auto item = savedItem();
    ASSERT_EQ(item->title(), QStringLiteral("lamp"));
    shell(QStringLiteral("DELETE FROM ZITEM WHERE Z_PK = %1; DELETE FROM Z_2LABELS;").arg(key(item)));

    // when this process edits and links it without fetching anything,
    item->setTitle(QStringLiteral("edited"));
    item->addLabel(Label::make(QStringLiteral("new")));
    const StoreStatus saved = context().save();

    // then nothing is written and the conflict is reported.
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::conflict);
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM Z_2LABELS")), QStringLiteral("0"));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZLABEL")), QStringLiteral("1"));
    EXPECT_EQ(brokenLinks(), QString());
}

TEST_F(Agreement, linkingToARecordThatVanishedIsAConflict)
{
    // Given a shelf this context read, deleted meanwhile by another process,
    auto item = savedItem();
    auto shelf = Shelf::make(QStringLiteral("attic"));
    context().insert(shelf);
    ASSERT_TRUE(succeeded(context().save()));
    shell(QStringLiteral("DELETE FROM ZSHELF WHERE Z_PK = %1").arg(key(shelf)));

    // moving the item there, or putting a new item on it, is refused.
    item->setShelf(shelf);
    auto fresh = Item::make(QStringLiteral("fresh"), dec("1"));
    fresh->setShelf(shelf);
    const StoreStatus saved = context().save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::conflict);
    EXPECT_TRUE(saved.error().objects.contains(shelf->persistentModelID()));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZITEM")), QStringLiteral("1"));
    EXPECT_EQ(brokenLinks(), QString());
}

TEST_F(Agreement, contextsThatChangeDifferentFieldsBothKeepThem)
{
    // Given two contexts that read the same item,
    auto item = savedItem();
    ModelContext b(*container_);
    auto other = in(b, item);
    ASSERT_EQ(other->price(), dec("10"));

    // when each changes a different field and both save,
    item->setTitle(QStringLiteral("desk lamp"));
    other->setPrice(dec("12.5"));
    ASSERT_TRUE(succeeded(context().save()));
    ASSERT_TRUE(succeeded(b.save()));

    // then the store has both changes.
    EXPECT_EQ(shell(QStringLiteral("SELECT ZTITLE || ' ' || ZPRICE FROM ZITEM")),
              QStringLiteral("desk lamp 12.5"));
}

TEST_F(Agreement, anotherProcessChangingOtherFieldsIsNoConflictButTheSameFieldIs)
{
    auto item = savedItem();
    ASSERT_EQ(item->title(), QStringLiteral("lamp"));

    // Another process changes the price (and the row version).
    shell(QStringLiteral("UPDATE ZITEM SET ZPRICE = '11', Z_OPT = Z_OPT + 1"));
    item->setTitle(QStringLiteral("desk lamp"));
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT ZTITLE || ' ' || ZPRICE FROM ZITEM")),
              QStringLiteral("desk lamp 11"));
    // This context learnt of the price while saving.
    EXPECT_EQ(item->price(), dec("11"));

    // Another process changes the title this context is changing too.
    shell(QStringLiteral("UPDATE ZITEM SET ZTITLE = 'floor lamp', Z_OPT = Z_OPT + 1"));
    item->setTitle(QStringLiteral("table lamp"));
    const StoreStatus saved = context().save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::conflict);
    EXPECT_EQ(shell(QStringLiteral("SELECT ZTITLE FROM ZITEM")), QStringLiteral("floor lamp"));
    EXPECT_EQ(item->title(), QStringLiteral("table lamp"));
}

TEST_F(Agreement, deletingARecordChangedOrGivenAChildElsewhereIsAConflict)
{
    auto item = savedItem();
    auto shelf = item->shelf();
    ASSERT_EQ(shelf->name(), QStringLiteral("hall"));
    ASSERT_EQ(shelf->items().size(), 1);

    // A row changed since it was read is not this context's to delete.
    shell(QStringLiteral("UPDATE ZSHELF SET ZNAME = 'renamed', Z_OPT = Z_OPT + 1"));
    context().deleteObject(shelf);
    StoreStatus saved = context().save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::conflict);
    context().rollback();
    context().refreshFromStore();
    EXPECT_EQ(shelf->name(), QStringLiteral("renamed"));

    // A child another process put on the shelf, without touching the
    // shelf's row, would be left pointing nowhere: a conflict too.
    shell(QStringLiteral("INSERT INTO ZITEM (Z_PK, Z_ENT, Z_OPT, ZTITLE, ZPRICE, ZCOUNT, ZISNEW, ZSHELF) "
                         "VALUES (99, 2, 1, 'sneaked in', '1', 0, 0, %1)")
              .arg(key(shelf)));
    context().deleteObject(shelf);
    saved = context().save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::conflict);
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZSHELF")), QStringLiteral("1"));
    EXPECT_EQ(brokenLinks(), QString());

    // Read again, the shelf deletes with both items.
    context().rollback();
    context().refreshFromStore();
    EXPECT_EQ(shelf->items().size(), 2);
    context().deleteObject(shelf);
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZITEM")), QStringLiteral("0"));
}

TEST_F(Agreement, aRecordDeletedElsewhereReadsAsDeleted)
{
    auto item = savedItem();
    const PersistentIdentifier id = item->persistentModelID();

    // Never read here: reading finds it gone.
    ModelContext b(*container_);
    auto unread = b.model<Item>(id);
    ASSERT_TRUE(unread);
    saveElsewhere(QStringLiteral("DELETE FROM ZITEM WHERE Z_PK = %1").arg(id.primaryKey));
    EXPECT_EQ(unread->title(), QString());
    EXPECT_EQ(unread->price(), Decimal());
    EXPECT_FALSE(unread->shelf());
    EXPECT_TRUE(unread->isDeleted());
    EXPECT_FALSE(b.model(id));

    // Read before: the next fetch (of anything) finds it gone, and it is
    // neither fetched nor found by its identifier.
    ASSERT_EQ(item->title(), QStringLiteral("lamp"));
    Announcements heard(context());
    EXPECT_EQ(context().fetchCount(FetchDescriptor::of<Shelf>()).value(), 1);
    EXPECT_TRUE(item->isDeleted());
    EXPECT_EQ(item->title(), QString());
    EXPECT_TRUE(heard.take().contains(QStringLiteral("Item.title")));
    EXPECT_TRUE(context().fetch<Item>(FetchDescriptor::of<Item>()).value().isEmpty());
    EXPECT_FALSE(context().model(id));
}

TEST_F(Agreement, aFailedLoadIsReportedNotTurnedIntoADefault)
{
    auto item = savedItem();
    auto blob = Blob::make(QByteArray(100 * 1024, 'q'));
    item->setBlob(blob);
    ASSERT_TRUE(succeeded(context().save()));
    ASSERT_EQ(dataFiles().size(), 1);

    ModelContext b(*container_);
    QList<StoreError> failures;
    b.didFailToLoad.connect([&](const StoreError& error) { failures << error; });

    // A file stored outside the row that is missing.
    const QString file = QDir(dataFolder()).filePath(dataFiles().front());
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
    auto other = in(b, blob);
    EXPECT_EQ(other->data(), std::nullopt);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.front().kind, StoreError::Kind::io);
    EXPECT_FALSE(other->isDeleted());
    // Once the file is back, reading again finds it.
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    EXPECT_EQ(other->data(), QByteArray(100 * 1024, 'q'));

    // A table the database cannot read: the lazy notes stay unread.
    auto item2 = in(b, item);
    shell(QStringLiteral("ALTER TABLE ZITEM RENAME TO ZITEM_AWAY"));
    failures.clear();
    EXPECT_EQ(item2->notes(), std::nullopt);
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_EQ(failures.front().kind, StoreError::Kind::sqlite);
    EXPECT_FALSE(item2->isDeleted());
    shell(QStringLiteral("ALTER TABLE ZITEM_AWAY RENAME TO ZITEM"));
    EXPECT_EQ(item2->notes(), QStringLiteral("brass"));
}

TEST_F(Agreement, otherContextsReadASaveAndAnnounceEachChangedField)
{
    // Given context B holding the item with its labels read,
    auto item = savedItem();
    ModelContext b(*container_);
    auto other = in(b, item);
    ASSERT_EQ(other->title(), QStringLiteral("lamp"));
    ASSERT_EQ(other->labels().size(), 1);
    ASSERT_EQ(other->notes(), QStringLiteral("brass"));
    Announcements heard(b);

    // when A changes the title, the lazy notes and the labels, and saves,
    item->setTitle(QStringLiteral("desk lamp"));
    item->setNotes(QStringLiteral("copper"));
    item->addLabel(Label::make(QStringLiteral("new")));
    ASSERT_TRUE(succeeded(context().save()));

    // then B has the new values, and heard of exactly those fields.
    EXPECT_EQ(other->title(), QStringLiteral("desk lamp"));
    EXPECT_EQ(other->notes(), QStringLiteral("copper"));
    EXPECT_EQ(other->labels().size(), 2);
    QStringList fields = heard.take();
    fields.removeDuplicates();
    fields.sort();
    EXPECT_EQ(fields.join(u' '), QStringLiteral("Item.labels Item.notes Item.title"));
    EXPECT_FALSE(b.hasChanges());
}

TEST_F(Agreement, unsavedChangesOfTheListeningContextWin)
{
    auto item = savedItem();
    ModelContext b(*container_);
    auto other = in(b, item);
    other->setPrice(dec("99"));

    item->setTitle(QStringLiteral("desk lamp"));
    item->setPrice(dec("20"));
    ASSERT_TRUE(succeeded(context().save()));

    // B takes the title it did not change and keeps its own price; saving
    // that price over A's is a conflict.
    EXPECT_EQ(other->title(), QStringLiteral("desk lamp"));
    EXPECT_EQ(other->price(), dec("99"));
    const StoreStatus saved = b.save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::conflict);
    EXPECT_EQ(shell(QStringLiteral("SELECT ZPRICE FROM ZITEM")), QStringLiteral("20"));
}

TEST_F(Agreement, deletionsAreHeardAndTheContainerTellsWhatASaveWrote)
{
    auto item = savedItem();
    ModelContext b(*container_);
    auto other = in(b, item);
    auto shelf = other->shelf();
    ASSERT_EQ(shelf->items().size(), 1);
    Announcements heard(b);
    QSignalSpy saves(container_->changes(), &ContainerChanges::didSave);

    context().deleteObject(item);
    ASSERT_TRUE(succeeded(context().save()));

    EXPECT_TRUE(other->isDeleted());
    EXPECT_TRUE(shelf->items().isEmpty());
    EXPECT_TRUE(heard.take().contains(QStringLiteral("Shelf.items")));
    ASSERT_EQ(saves.size(), 1);
    const auto info = saves.front().front().value<SaveInfo>();
    ASSERT_EQ(info.deleted.size(), 1u);
    EXPECT_EQ(info.deleted.front(), item->persistentModelID());
    EXPECT_FALSE(info.updated.empty()); // the shelf and the label
}

TEST_F(Agreement, anotherProcessesChangesArePickedUpAtTheNextFetchOrWhenAsked)
{
    auto item = savedItem();
    ASSERT_EQ(item->title(), QStringLiteral("lamp"));
    Announcements heard(context());

    saveElsewhere(QStringLiteral("UPDATE ZITEM SET ZTITLE = 'moved', Z_OPT = Z_OPT + 1"));
    EXPECT_EQ(item->title(), QStringLiteral("lamp"));
    ASSERT_TRUE(context().fetchCount(FetchDescriptor::of<Label>()).ok());
    EXPECT_EQ(item->title(), QStringLiteral("moved"));
    EXPECT_EQ(heard.take(), QStringList{QStringLiteral("Item.title")});

    shell(QStringLiteral("UPDATE ZITEM SET ZCOUNT = 7, Z_OPT = Z_OPT + 1"));
    context().refreshFromStore();
    EXPECT_EQ(item->count(), 7);
}

// A context holding thousands of records (a list scrolled far) checks them
// in one pass over their keys when they lie close together, and one by one
// when they are spread out: either way it finds what another process changed
// or deleted, and only that.
TEST_F(Agreement, anotherProcessesChangesAreFoundAmongThousandsOfHeldRecords)
{
    for (const int spread : {1, 7}) {
        SCOPED_TRACE(spread);
        std::vector<std::shared_ptr<Item>> items;
        for (int i = 0; i < 3000 * spread; ++i) {
            auto item = Item::make(QStringLiteral("item %1").arg(i), dec("1"));
            context().insert(item);
            if (i % spread == 0)
                items.push_back(item);
        }
        // Only every spread-th item stays held once saved.
        ASSERT_TRUE(succeeded(context().save()));
        const auto& changed = items[items.size() / 2];
        const auto& deleted = items[items.size() / 3];
        shell(QStringLiteral("UPDATE ZITEM SET ZTITLE = 'changed', Z_OPT = Z_OPT + 1 WHERE Z_PK = %1;"
                             "DELETE FROM ZITEM WHERE Z_PK = %2;")
                  .arg(key(changed), key(deleted)));
        Announcements heard(context());
        context().refreshFromStore();

        EXPECT_EQ(changed->title(), QStringLiteral("changed"));
        EXPECT_TRUE(deleted->isDeleted());
        // Every field of the deleted item, then the changed one's title:
        // no other held item is announced.
        const QStringList announced = heard.take();
        EXPECT_EQ(announced.size(), deleted->entityDescription().propertyCount() + 1)
            << announced.join(u' ').toStdString();
        EXPECT_EQ(announced.value(announced.size() - 1), QStringLiteral("Item.title"));
        int stillThere = 0;
        for (const auto& item : items)
            stillThere += item->isDeleted() ? 0 : 1;
        EXPECT_EQ(stillThere, static_cast<int>(items.size()) - 1);

        shell(QStringLiteral("DELETE FROM ZITEM"));
        context().refreshFromStore();
    }
}

TEST_F(Agreement, rollbackAnnouncesTheFieldsItRestores)
{
    auto item = savedItem();
    ASSERT_EQ(item->labels().size(), 1);
    item->setTitle(QStringLiteral("unsaved"));
    item->setNotes(QStringLiteral("unsaved notes"));
    item->addLabel(Label::make(QStringLiteral("unsaved")));
    Announcements heard(context());

    context().rollback();

    EXPECT_EQ(item->title(), QStringLiteral("lamp"));
    EXPECT_EQ(item->notes(), QStringLiteral("brass"));
    EXPECT_EQ(item->labels().size(), 1);
    QStringList fields = heard.take();
    fields.removeDuplicates();
    fields.sort();
    EXPECT_EQ(fields.join(u' '), QStringLiteral("Item.labels Item.notes Item.title"));
}

} // namespace
