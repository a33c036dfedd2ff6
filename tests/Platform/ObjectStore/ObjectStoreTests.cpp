/*
 * Runs the object store against a real store file in a temporary folder, from plain round trips to
 * failed saves, undo and large values. A test changes objects through one context and saves. It
 * then reads back through a second context on the same container, which holds none of those
 * objects and so has to go to the file. Where the layout or the state after a failure matters, the
 * file is also read or altered by the sqlite shell, behind the container's back. The later tests
 * follow long texts that wait outside memory until they are saved.
 */
#include "TestModels.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SqliteShell.h"
#include "StoreAssertions.h"
#include "TestApplication.h"

#include "DecimalText.h"

using namespace qb::testsupport;
using qb::foundation::Decimal;

namespace {

// Gives each test its own folder, store file and container, so nothing saved by one test is seen
// by another.
class ObjectStore : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on without a
        // folder to write in.
        ASSERT_TRUE(dir_.isValid());
        container_ = open();
    }

    // A failed opening is recorded as a test failure and null is returned. EXPECT is used because
    // the fatal ASSERT macros only compile in functions that return nothing.
    std::unique_ptr<ModelContainer> open()
    {
        auto container = ModelContainer::open(storePath(), testSchema());
        EXPECT_TRUE(container.ok()) << (container.ok() ? "" : container.error().description().toStdString());
        return container.ok() ? std::move(container).value() : nullptr;
    }

    // The base name matters: the tests look for large values in .Library_SUPPORT beside this file,
    // so renaming the store means changing those paths too.
    QString storePath() const { return dir_.filePath(QStringLiteral("Library.store")); }
    // The context belongs to the container, so the reference must not be kept past container_.
    ModelContext& context() { return container_->mainContext(); }

    // Declared before container_ because members are destroyed in reverse order: the container
    // goes first, and the folder is removed after it.
    QTemporaryDir dir_;
    std::unique_ptr<ModelContainer> container_;
};

TEST_F(ObjectStore, savesAndReadsBackEveryAttributeType)
{
    // The price is written as 12.50 and compared with 12.5 below, so equality has to go by value
    // and not by the digits typed. The weight and the date are exact in binary, which makes plain
    // comparison of doubles sound here.
    auto item = Item::make(QStringLiteral("Crème brûlée"), dec("12.50"));
    item->setCount(-3);
    item->setWeight(0.25);
    item->setBought(qb::foundation::Date(123456.5));
    item->setIsNew(true);
    item->setNotes(QStringLiteral("long text"));
    const QUuid id = item->id();
    context().insert(item);
    ASSERT_TRUE(succeeded(context().save()));

    // The main context would answer with the object it already holds. A fresh context has to build
    // its own from the store, which the inequality of the two pointers below confirms.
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
    // Taken before the shelves are made, so the creation time can be equal to it but not earlier.
    const auto before = qb::foundation::Date::now();
    auto a = Shelf::make(QStringLiteral("A"));
    auto b = Shelf::make(QStringLiteral("B"));
    EXPECT_NE(a->id(), b->id());
    EXPECT_GE(a->createdAt(), before);
    EXPECT_EQ(a->modelContext(), nullptr);
    EXPECT_TRUE(a->items().isEmpty());
    // Never inserted: the defaults come from making the object, without a context or a store.
    auto item = Item::make(QStringLiteral("x"), Decimal(1));
    EXPECT_EQ(item->count(), 0);
    EXPECT_FALSE(item->weight().has_value());
    EXPECT_FALSE(item->isNew());
}

TEST_F(ObjectStore, oneContextHoldsOneObjectPerRecord)
{
    // A fetch that finds a record this context already holds gives back that same object, not a
    // copy, so edits made through either pointer cannot drift apart.
    auto item = Item::make(QStringLiteral("x"), Decimal(1));
    context().insert(item);
    ASSERT_TRUE(succeeded(context().save()));
    auto again = context().fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->front(), item);
    EXPECT_EQ(context().model(item->persistentModelID()), item);

    // Another record with the same id is another object.
    auto twin = Item::make(QStringLiteral("x"), Decimal(1));
    // The id attribute is ordinary data and may repeat. What tells two records apart is the
    // persistent identifier, which still differs after both are saved.
    twin->setId(item->id());
    context().insert(twin);
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_EQ(twin->id(), item->id());
    EXPECT_NE(twin, item);
    EXPECT_NE(twin->persistentModelID(), item->persistentModelID());
}

TEST_F(ObjectStore, identifiersWorkInEveryContextOfTheContainer)
{
    auto shelf = Shelf::make(QStringLiteral("Kitchen"));
    context().insert(shelf);
    EXPECT_TRUE(shelf->persistentModelID().isTemporary());
    ASSERT_TRUE(succeeded(context().save()));
    // Copied only after the save, since saving replaces the temporary identifier with the lasting
    // one. One copied earlier would not name the stored record.
    const PersistentIdentifier id = shelf->persistentModelID();
    EXPECT_FALSE(id.isTemporary());
    EXPECT_EQ(id.entityName, QStringLiteral("Shelf"));

    ModelContext background(*container_);
    // registeredModel looks only among the objects a context holds and so gives null here, while
    // model goes on to the store. Once model has loaded the shelf, registeredModel finds it too.
    EXPECT_EQ(background.registeredModel(id), nullptr);
    auto there = background.model<Shelf>(id);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->name(), QStringLiteral("Kitchen"));
    EXPECT_EQ(background.registeredModel(id), there);
    // An identifier with no record behind it gives null, not an empty object.
    EXPECT_EQ(background.model({QStringLiteral("Shelf"), 9999}), nullptr);
}

TEST_F(ObjectStore, manyIdentifiersGiveTheirObjectsInOrderLeavingOutTheMissing)
{
    std::vector<std::shared_ptr<Shelf>> shelves;
    for (const char* name : {"A", "B", "C", "D"}) {
        shelves.push_back(Shelf::make(QString::fromLatin1(name)));
        context().insert(shelves.back());
    }
    ASSERT_TRUE(succeeded(context().save()));
    context().deleteObject(shelves[3]); // deleted here, not saved yet

    ModelContext background(*container_);
    (void)background.model<Shelf>(shelves[1]->persistentModelID()); // one already held there
    // Asked for as C, missing, A, B, D. The answer has to keep this order although B is already
    // held and the others must be loaded.
    const std::vector<PersistentIdentifier> asked = {shelves[2]->persistentModelID(),
                                                     {QStringLiteral("Shelf"), 9999},
                                                     shelves[0]->persistentModelID(),
                                                     shelves[1]->persistentModelID(),
                                                     shelves[3]->persistentModelID()};
    // D is still found here: its deletion is an unsaved change of the main context, and the store
    // still has the row.
    const auto there = background.models(asked);
    QStringList names;
    for (const auto& object : there)
        names << std::static_pointer_cast<Shelf>(object)->name();
    EXPECT_EQ(names, (QStringList{u"C"_qs, u"A"_qs, u"B"_qs, u"D"_qs})) << "the missing record is left out";

    // The same list in the context that deleted D loses two entries, the missing record and D,
    // which leaves C, A, B.
    const auto here = context().models(asked);
    names.clear();
    for (const auto& object : here)
        names << std::static_pointer_cast<Shelf>(object)->name();
    EXPECT_EQ(names, (QStringList{u"C"_qs, u"A"_qs, u"B"_qs})) << "an object deleted here is left out";
    EXPECT_TRUE(context().models({}).empty());
}

TEST_F(ObjectStore, linkingANewObjectInsertsIt)
{
    auto shelf = Shelf::make(QStringLiteral("Hall"));
    context().insert(shelf);
    auto item = Item::make(QStringLiteral("lamp"), Decimal(30));
    // The item is never inserted by hand. Linking it to an object that has a context brings it
    // into that context, and the save below writes both.
    item->setShelf(shelf);
    EXPECT_EQ(item->modelContext(), &context());
    ASSERT_TRUE(succeeded(context().save()));

    ModelContext other(*container_);
    auto shelves = other.fetch<Shelf>(FetchDescriptor::of<Shelf>());
    ASSERT_TRUE(shelves.ok());
    ASSERT_EQ(shelves->size(), 1);
    const auto items = shelves->front()->items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front()->title(), QStringLiteral("lamp"));
    // Compares pointers: the way from shelf to item and back must end at the very same shelf
    // object.
    EXPECT_EQ(items.front()->shelf(), shelves->front());
}

TEST_F(ObjectStore, freeObjectsLinkedBeforeInsertionJoinTogether)
{
    auto shelf = Shelf::make(QStringLiteral("Loft"));
    auto item = Item::make(QStringLiteral("box"), Decimal(2));
    auto label = Label::make(QStringLiteral("fragile"));
    // None of the three objects has a context yet, but both sides of a link are already kept in
    // step, as the two counts below show.
    item->setShelf(shelf);
    item->addLabel(label);
    EXPECT_EQ(shelf->items().size(), 1);
    EXPECT_EQ(label->items().size(), 1);
    // Only the shelf is inserted. The item follows through the shelf's link and the label through
    // the item's, so the label checked next is two links away.
    context().insert(shelf);
    EXPECT_EQ(label->modelContext(), &context());
    ASSERT_TRUE(succeeded(context().save()));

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
    // Also inserts the cup, which is why only the two shelves are inserted by hand.
    cup->setShelf(kitchen);
    ASSERT_TRUE(succeeded(context().save()));

    // Set from the to-many side. An item has one shelf, so giving the cup to the hall must also
    // take it off the kitchen's list.
    hall->setItems({cup});
    EXPECT_EQ(cup->shelf(), hall);
    EXPECT_TRUE(kitchen->items().isEmpty());

    auto red = Label::make(QStringLiteral("red"));
    red->setItems({cup});
    EXPECT_EQ(cup->labels().size(), 1);
    // Clearing the list from the item's side has to empty the label's list as well.
    cup->setLabels({});
    EXPECT_TRUE(red->items().isEmpty());
    // Linked once more so that the save has a label for the second context to read back.
    red->setItems({cup});
    ASSERT_TRUE(succeeded(context().save()));

    // One-to-one: a blob moved to another item leaves the first.
    auto blob = Blob::make(QByteArray("x"));
    auto plate = Item::make(QStringLiteral("plate"), Decimal(4));
    context().insert(plate);
    // The blob is put on the cup first and then on the plate. The second call has to clear the
    // cup's link, or two items would claim one blob.
    cup->setBlob(blob);
    plate->setBlob(blob);
    EXPECT_EQ(cup->blob(), nullptr);
    EXPECT_EQ(blob->item(), plate);
    ASSERT_TRUE(succeeded(context().save()));

    ModelContext other(*container_);
    // Filtered by title because the plate is in the store by now too, and an unfiltered fetch
    // would give two items.
    auto cups = other.fetch<Item>(FetchDescriptor::of<Item>(
        Expression::compare(Expression::Comparison::equal, Expression::root().member(QStringLiteral("title")),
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
    // A second link from the shelf to the same item, apart from its list of items. The deletion
    // has to clear both.
    shelf->setFavourite(saw);
    ASSERT_TRUE(succeeded(context().save()));

    // Deleting an item cascades to its blob and clears the others' links.
    context().deleteObject(saw);
    // The deletion shows on the objects at once, before any save: the item and its blob are marked
    // deleted, while the label stays and merely loses the item.
    EXPECT_TRUE(saw->isDeleted());
    EXPECT_TRUE(blob->isDeleted());
    EXPECT_FALSE(label->isDeleted());
    EXPECT_TRUE(label->items().isEmpty());
    EXPECT_EQ(shelf->favourite(), nullptr);
    EXPECT_TRUE(shelf->items().isEmpty());
    ASSERT_TRUE(succeeded(context().save()));

    ModelContext other(*container_);
    // The label count stays at 1, since a label is only linked to the item and not owned by it.
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Item>()).value(), 0);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Blob>()).value(), 0);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Label>()).value(), 1);
    auto shelves = other.fetch<Shelf>(FetchDescriptor::of<Shelf>());
    EXPECT_EQ(shelves->front()->favourite(), nullptr);

    // Deleting the shelf cascades to the items it holds, and on to their blobs.
    auto hammer = Item::make(QStringLiteral("hammer"), Decimal(9));
    // The shelf outlived the first deletion and is still in the context, so this link inserts the
    // hammer, and the blob set next comes in with it.
    hammer->setShelf(shelf);
    hammer->setBlob(Blob::make(QByteArray("b")));
    ASSERT_TRUE(succeeded(context().save()));
    context().deleteObject(shelf);
    ASSERT_TRUE(succeeded(context().save()));
    // This context fetched the shelf earlier and its object is still alive in the list above. A
    // count of 0 therefore reflects the store and not the objects held.
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Shelf>()).value(), 0);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Item>()).value(), 0);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Blob>()).value(), 0);
}

TEST_F(ObjectStore, rollbackDropsUnsavedChanges)
{
    auto shelf = Shelf::make(QStringLiteral("Old"));
    context().insert(shelf);
    ASSERT_TRUE(succeeded(context().save()));
    shelf->setName(QStringLiteral("New"));
    auto item = Item::make(QStringLiteral("temp"), Decimal(1));
    // Brings the new item into the context, which is why the item's type counts as changed below
    // while the label's does not.
    item->setShelf(shelf);
    EXPECT_TRUE(context().hasChanges());
    EXPECT_TRUE(context().hasChanges(Shelf::schemaMetadata()));
    EXPECT_TRUE(context().hasChanges(Item::schemaMetadata()));
    EXPECT_FALSE(context().hasChanges(Label::schemaMetadata()));
    context().rollback();
    EXPECT_FALSE(context().hasChanges());
    EXPECT_FALSE(context().hasChanges(Shelf::schemaMetadata()));
    EXPECT_FALSE(context().hasChanges(Item::schemaMetadata()));
    EXPECT_EQ(shelf->name(), QStringLiteral("Old"));
    // A second round with a deletion as the unsaved change: it marks the type as changed, and
    // rolling back must undo it.
    context().deleteObject(shelf);
    EXPECT_TRUE(context().hasChanges(Shelf::schemaMetadata()));
    context().rollback();
    // The item was only ever an unsaved insertion, so the first rollback took it off the shelf's
    // list and out of the context.
    EXPECT_TRUE(shelf->items().isEmpty());
    EXPECT_EQ(item->modelContext(), nullptr);
}

TEST_F(ObjectStore, storeFileHasTheZTableLayout)
{
    auto shelf = Shelf::make(QStringLiteral("Den"));
    context().insert(shelf);
    auto item = Item::make(QStringLiteral("book"), dec("19.99"));
    item->setShelf(shelf);
    item->addLabel(Label::make(QStringLiteral("paper")));
    ASSERT_TRUE(succeeded(context().save()));

    // SQLite compares names byte by byte, and capital letters come before the underscore. That
    // puts ZSHELF ahead of Z_2LABELS, and the digit puts Z_2LABELS ahead of Z_METADATA.
    const QString tables = sqliteShell(
        storePath(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    // The whole list is compared, so an additional table fails the test. An AUTOINCREMENT column
    // would do that by adding sqlite_sequence.
    EXPECT_EQ(tables.split(u'\n'),
              QStringList({QStringLiteral("ZBLOB"), QStringLiteral("ZITEM"), QStringLiteral("ZLABEL"),
                           QStringLiteral("ZSHELF"), QStringLiteral("Z_2LABELS"),
                           QStringLiteral("Z_METADATA"), QStringLiteral("Z_PRIMARYKEY")}));
    // The price is kept as text, so 19.99 comes back digit for digit instead of as the nearest
    // binary fraction. The last column is the key of the shelf's row.
    EXPECT_EQ(
        sqliteShell(storePath(), QStringLiteral("SELECT ZTITLE, ZPRICE, typeof(ZPRICE), ZSHELF FROM ZITEM")),
        QStringLiteral("book|19.99|text|1"));
    // Items and labels link many to many, so each pair has a row in a table of its own. One label
    // on one item makes one row.
    EXPECT_EQ(sqliteShell(storePath(), QStringLiteral("SELECT COUNT(*) FROM Z_2LABELS")),
              QStringLiteral("1"));
    EXPECT_EQ(sqliteShell(storePath(), QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
}

TEST_F(ObjectStore, largeValuesLiveInFilesThatGoWithTheirRecord)
{
    const QByteArray large(200 * 1024, 'x');
    auto item = Item::make(QStringLiteral("scan"), Decimal(1));
    auto small = Blob::make(QByteArray("tiny"));
    auto big = Blob::make(large);
    context().insert(item);
    item->setBlob(big);
    context().insert(small);
    ASSERT_TRUE(succeeded(context().save()));

    // hex() writes two digits for each byte, so the first two characters of a row are the byte
    // that tells where the value is kept.
    const QString column =
        sqliteShell(storePath(), QStringLiteral("SELECT hex(ZDATA) FROM ZBLOB ORDER BY Z_PK"));
    const QStringList rows = column.split(u'\n');
    ASSERT_EQ(rows.size(), 2);
    // Inline: 0x01 then the bytes. Outside: 0x02 then the file's name.
    const QStringList kinds = {rows[0].left(2), rows[1].left(2)};
    EXPECT_TRUE(kinds.contains(QStringLiteral("01")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("02")));
    // Either blob may have the lower key, so the row is picked by its first byte and not by its
    // position.
    const QString reference = rows[0].startsWith(QStringLiteral("02")) ? rows[0] : rows[1];
    // Drops the two digits of the kind byte and turns the rest back into characters: 0241 would
    // give the name A.
    const QString name = QString::fromLatin1(QByteArray::fromHex(reference.mid(2).toLatin1()));
    const QString file = dir_.filePath(QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA/") + name);
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(QFile(file).size(), large.size());

    ModelContext other(*container_);
    auto blobs = other.fetch<Blob>(FetchDescriptor::of<Blob>());
    ASSERT_TRUE(blobs.ok());
    QList<QByteArray> values;
    for (const auto& blob : *blobs)
        values << blob->data().value_or(QByteArray());
    EXPECT_TRUE(values.contains(large));
    EXPECT_TRUE(values.contains(QByteArray("tiny")));

    // Replacing the value removes the old file; deleting the record too.
    big->setData(QByteArray(100 * 1024, 'y'));
    ASSERT_TRUE(succeeded(context().save()));
    // The new value of 100 KB gets a file of its own. The old file must be gone after the save,
    // and the folder holds exactly one file.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(
        QDir(dir_.filePath(QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA"))).entryList(QDir::Files).size(),
        1);
    // The big blob is not deleted by hand: it goes by cascade with its item, and its file with it.
    // The small blob stays, but it lives in its row, so the folder ends up empty.
    context().deleteObject(item);
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA")))
                    .entryList(QDir::Files)
                    .isEmpty());
}

// The bytes a stored file holds, read through its descriptor from the start.
QByteArray bytesOf(const StoredFile& file)
{
    // Left uninitialised because the array is returned only when the read has filled it
    // completely.
    QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    // pread takes its own offset and leaves the descriptor's position alone, so the result does
    // not depend on earlier reads. A short read, or -1 on an error, gives an empty array, which
    // cannot equal the expected bytes.
    return ::pread(file.descriptor(), bytes.data(), static_cast<size_t>(bytes.size()), 0) == bytes.size()
               ? bytes
               : QByteArray();
}

TEST_F(ObjectStore, aLargeValuesFileIsHandedOutOnlyWhileItHoldsWhatTheFieldReads)
{
    const QByteArray large(200 * 1024, 'x');
    auto big = Blob::make(large);
    auto small = Blob::make(QByteArray("tiny"));
    auto empty = Blob::make(QByteArray());
    // Makes the value absent, which is not the same as a value of no bytes.
    empty->setData(std::nullopt);
    context().insert(big);
    context().insert(small);
    context().insert(empty);
    // Not saved yet: no file holds it.
    EXPECT_FALSE(context().storedFile(*big, Blob::Field::data).has_value());
    ASSERT_TRUE(succeeded(context().save()));

    const std::optional<StoredFile> file = context().storedFile(*big, Blob::Field::data);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), large.size());
    EXPECT_EQ(bytesOf(*file), large);
    // Kept in the row, or absent: no file.
    EXPECT_FALSE(context().storedFile(*small, Blob::Field::data).has_value());
    EXPECT_FALSE(context().storedFile(*empty, Blob::Field::data).has_value());

    // Another context's object is no object of this one.
    ModelContext other(*container_);
    auto blobs = other.fetch<Blob>(FetchDescriptor::of<Blob>());
    ASSERT_TRUE(blobs.ok());
    // Found by size because a fetch without an order promises no sequence. An absent value counts
    // as size 0 here, so only the large blob can match.
    const auto theirs = std::find_if(blobs->begin(), blobs->end(), [](const auto& blob) {
        return blob->data().value_or(QByteArray()).size() == 200 * 1024;
    });
    ASSERT_NE(theirs, blobs->end());
    // The same record is asked of two contexts. The one that does not hold this object must refuse
    // it, and the one that fetched it hands the file out.
    EXPECT_FALSE(context().storedFile(**theirs, Blob::Field::data).has_value());
    EXPECT_TRUE(other.storedFile(**theirs, Blob::Field::data).has_value());

    // An unsaved new value wins over the file; once saved, its new file.
    const QByteArray changed(100 * 1024, 'y');
    big->setData(changed);
    // The old file is still in the folder, but it no longer holds what reading the field gives, so
    // nothing is handed out until the save.
    EXPECT_FALSE(context().storedFile(*big, Blob::Field::data).has_value());
    ASSERT_TRUE(succeeded(context().save()));
    const std::optional<StoredFile> now = context().storedFile(*big, Blob::Field::data);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(bytesOf(*now), changed);

    // A file put in place by a link is refused, as reading the field is.
    const QString folder = dir_.filePath(QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA"));
    const QStringList names = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const QString path = folder + u'/' + names.front();
    const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere"));
    // The bytes stay reachable under the old name through the link, so the content is the same as
    // before. Only the kind of directory entry has changed.
    ASSERT_TRUE(QFile::rename(path, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, path));
    ModelContext third(*container_);
    auto again = third.fetch<Blob>(FetchDescriptor::of<Blob>());
    ASSERT_TRUE(again.ok());
    for (const auto& blob : *again)
        EXPECT_FALSE(third.storedFile(*blob, Blob::Field::data).has_value());
}

TEST_F(ObjectStore, referencesThatLeadOutsideTheDataFolderReadAsMissing)
{
    // A file outside the folder that a crafted reference might reach.
    QFile secret(dir_.filePath(QStringLiteral("secret.txt")));
    // The file lies directly in the temporary folder, two levels above the data folder, which is
    // where ../../secret.txt leads.
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("do not read");
    secret.close();
    const QString folder = dir_.filePath(QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA"));
    // No large value has been saved in this test, so the data folder may not exist yet. The link
    // below needs it.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString linkName = QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA");
    ASSERT_TRUE(QFile::link(secret.fileName(), folder + u'/' + linkName));

    // Gives the table a row to overwrite. Its own value does not matter.
    auto blob = Blob::make(QByteArray("placeholder"));
    context().insert(blob);
    ASSERT_TRUE(succeeded(context().save()));

    // In turn: a path that climbs out of the folder, the name of the link made above, that name in
    // lower case, and a well-formed name with no file behind it.
    const QStringList crafted = {
        QStringLiteral("X'02'||CAST('../../secret.txt' AS BLOB)"),
        QStringLiteral("X'02'||CAST('") + linkName + QStringLiteral("' AS BLOB)"),
        QStringLiteral("X'02'||CAST('") + linkName.toLower() + QStringLiteral("' AS BLOB)"),
        QStringLiteral("X'02'||CAST('BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB' AS BLOB)"),
    };
    for (const QString& value : crafted) {
        sqliteShell(storePath(), QStringLiteral("UPDATE ZBLOB SET ZDATA = %1").arg(value));
        // A new context for each value, since one that already holds the blob could answer with
        // what it read before.
        ModelContext reader(*container_);
        auto blobs = reader.fetch<Blob>(FetchDescriptor::of<Blob>());
        // The fetch itself succeeds: a bad reference costs the record that one value and does not
        // make it unreadable.
        ASSERT_TRUE(blobs.ok());
        ASSERT_EQ(blobs->size(), 1);
        EXPECT_FALSE(blobs->front()->data().has_value()) << value.toStdString();
    }
}

TEST_F(ObjectStore, aFailedSaveKeepsTheChangesAndTheStore)
{
    auto shelf = Shelf::make(QStringLiteral("Kept"));
    context().insert(shelf);
    ASSERT_TRUE(succeeded(context().save()));

    auto item = Item::make(QStringLiteral("pending"), Decimal(5));
    item->setShelf(shelf);
    auto big = Blob::make(QByteArray(64 * 1024, 'z'));
    // Puts a second table into the same save, so the checks below can tell whether a part of it
    // was written before the failure.
    item->setBlob(big);
    // Break the store from outside: the item table is gone.
    sqliteShell(storePath(), QStringLiteral("ALTER TABLE ZITEM RENAME TO ZITEM_AWAY"));
    // Fails because SQLite no longer finds the table, though its rows are safe under the other
    // name.
    const StoreStatus saved = context().save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, StoreError::Kind::sqlite);
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral("ZITEM")))
        << saved.error().message.toStdString();
    EXPECT_TRUE(context().hasChanges());
    // A lasting identifier is given only by a save that succeeds. Had the item received one here,
    // it would name a row that does not exist.
    EXPECT_TRUE(item->persistentModelID().isTemporary());
    // Nothing was half-written: no blob row, no file left behind.
    EXPECT_EQ(sqliteShell(storePath(), QStringLiteral("SELECT COUNT(*) FROM ZBLOB")), QStringLiteral("0"));
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA")))
                    .entryList(QDir::Files)
                    .isEmpty());

    sqliteShell(storePath(), QStringLiteral("ALTER TABLE ZITEM_AWAY RENAME TO ZITEM"));
    // The save is simply repeated. The changes were kept, so the item, its link and its blob need
    // not be set again.
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_FALSE(context().hasChanges());
    ModelContext other(*container_);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Item>()).value(), 1);
    EXPECT_EQ(other.fetchCount(FetchDescriptor::of<Blob>()).value(), 1);
}

TEST_F(ObjectStore, didSaveTellsWhatWasWritten)
{
    SaveInfo last;
    int saves = 0;
    // The handler writes to the two locals by reference, so the checks below see the latest notice
    // and the number of them.
    context().didSave.connect([&](const SaveInfo& info) {
        last = info;
        ++saves;
    });
    auto shelf = Shelf::make(QStringLiteral("S"));
    context().insert(shelf);
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(last.inserted.size(), 1);
    // Equal to the identifier read after the save, so the notice carries the lasting identifier
    // and not the temporary one.
    EXPECT_EQ(last.inserted.front(), shelf->persistentModelID());
    shelf->setName(QStringLiteral("T"));
    ASSERT_TRUE(succeeded(context().save()));
    EXPECT_EQ(last.updated.size(), 1);
    ASSERT_TRUE(succeeded(context().save())); // nothing to write: no notice
    EXPECT_EQ(saves, 2);
}

TEST_F(ObjectStore, fieldChangesAreAnnouncedAndReadsTracked)
{
    auto shelf = Shelf::make(QStringLiteral("A"));
    context().insert(shelf);
    std::vector<int> announced;
    // Connected after the insertion, so the count starts with the first rename. Other objects'
    // changes are left out by comparing addresses.
    context().changes().didChange.connect([&](const ChangeHub::Change& change) {
        if (change.object == shelf.get())
            announced.push_back(change.property);
    });
    shelf->setName(QStringLiteral("B"));
    ASSERT_TRUE(succeeded(context().save()));
    // Writing the value a field holds is still announced, but is no change.
    shelf->setName(QStringLiteral("B"));
    // Two entries: one for changing A to B and one for writing B again. The save in between must
    // not add a third.
    EXPECT_EQ(announced, std::vector<int>(2, static_cast<int>(Shelf::Field::name)));
    EXPECT_FALSE(context().hasChanges());

    // Records the reads that follow, in the order they are made: first the name, then the list of
    // items.
    ChangeHub::Tracking tracking;
    (void)shelf->name();
    (void)shelf->items();
    ASSERT_EQ(tracking.accessed().size(), 2);
    EXPECT_EQ(tracking.accessed()[0].property, static_cast<int>(Shelf::Field::name));
    EXPECT_EQ(tracking.accessed()[1].property, static_cast<int>(Shelf::Field::items));
}

TEST_F(ObjectStore, undoAndRedoFollowTheContextsChanges)
{
    qb::foundation::UndoManager undo;
    context().setUndoManager(&undo);
    auto shelf = Shelf::make(QStringLiteral("Before"));
    // Each step is put in a group of its own, so one call of undo takes back exactly that step and
    // not the ones before it.
    undo.beginUndoGrouping();
    context().insert(shelf);
    undo.endUndoGrouping();
    ASSERT_TRUE(succeeded(context().save()));

    undo.beginUndoGrouping();
    shelf->setName(QStringLiteral("After"));
    undo.endUndoGrouping();
    // The insertion has already been saved in a group of its own. Undoing the rename brings back
    // the old name and leaves the shelf in place.
    undo.undo();
    EXPECT_EQ(shelf->name(), QStringLiteral("Before"));
    undo.redo();
    EXPECT_EQ(shelf->name(), QStringLiteral("After"));

    // A deletion with its cascade comes back whole, links included.
    auto item = Item::make(QStringLiteral("vase"), Decimal(7));
    auto label = Label::make(QStringLiteral("glass"));
    undo.beginUndoGrouping();
    item->setShelf(shelf);
    item->addLabel(label);
    undo.endUndoGrouping();
    ASSERT_TRUE(succeeded(context().save()));
    undo.beginUndoGrouping();
    context().deleteObject(shelf);
    undo.endUndoGrouping();
    EXPECT_TRUE(item->isDeleted());
    // Saving the deletion removes the rows, so the undo that follows has to bring back records the
    // store no longer has. The next save writes them again.
    ASSERT_TRUE(succeeded(context().save()));
    undo.undo();
    EXPECT_FALSE(shelf->isDeleted());
    EXPECT_FALSE(item->isDeleted());
    // Links come back to the same objects as before the deletion, so pointers the caller kept
    // still belong together.
    EXPECT_EQ(item->shelf(), shelf);
    EXPECT_EQ(label->items().size(), 1);
    ASSERT_TRUE(succeeded(context().save()));

    ModelContext other(*container_);
    auto items = other.fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->front()->shelf()->name(), QStringLiteral("After"));
    EXPECT_EQ(items->front()->labels().size(), 1);
    // The undo manager is a local and dies at the end of this body, while the context lives on in
    // the fixture. Without this the context would be left with a dangling pointer.
    context().setUndoManager(nullptr);
}

} // namespace

namespace {

TEST_F(ObjectStore, listsReadFromTheStoreKeepEveryMember)
{
    auto item = Item::make(QStringLiteral("x"), Decimal(1));
    context().insert(item);
    for (const char* text : {"a", "b", "c", "d"})
        item->addLabel(Label::make(QString::fromLatin1(text)));
    // The four labels are saved with the item: each was brought into the context by being added to
    // it.
    ASSERT_TRUE(succeeded(context().save()));
    ModelContext other(*container_);
    auto items = other.fetch<Item>(FetchDescriptor::of<Item>());
    QStringList texts;
    for (const auto& label : items->front()->labels())
        texts << label->text();
    // Sorted because the check is about no member being lost, not about the order the store gives
    // them in.
    texts.sort();
    EXPECT_EQ(texts.join(u','), QStringLiteral("a,b,c,d"));
}

} // namespace

namespace {

TEST_F(ObjectStore, autosaveWritesAtTheEndOfTheEvent)
{
    // The automatic save waits for the event loop, so an application object must exist before
    // events can be processed.
    const TestApplication app;

    ModelContext background(*container_);
    EXPECT_FALSE(background.autosaveEnabled());
    background.setAutosaveEnabled(true);
    auto shelf = Shelf::make(QStringLiteral("Auto"));
    // The change is still pending right after this call. It is written when the events are
    // processed, not inside the insertion.
    background.insert(shelf);
    EXPECT_TRUE(background.hasChanges());
    QCoreApplication::processEvents();
    EXPECT_FALSE(background.hasChanges());
    // A separate context shows that the shelf reached the store, beyond the first context merely
    // reporting no changes.
    ModelContext reader(*container_);
    EXPECT_EQ(reader.fetchCount(FetchDescriptor::of<Shelf>()).value(), 1);

    // Switched off, changes wait for an explicit save.
    background.setAutosaveEnabled(false);
    shelf->setName(QStringLiteral("Manual"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(background.hasChanges());
}

} // namespace

// Large unsaved values of lazily read fields wait outside memory; whatever
// happens to the context they are never lost or mixed up.
class LargeUnsavedValues : public ObjectStore {
protected:
    // The number is put into each of the 100 repeats, so a mix-up between two texts shows. With n
    // = 0 a repeat has 25 characters, which makes 2,500 in all, or 5,000 bytes in memory.
    static QString text(int n) { return QStringLiteral("line of a long receipt %1 ").repeated(100).arg(n); }
};

TEST_F(LargeUnsavedValues, areSavedReadBeforeSavingAndReadAgainAfterwards)
{
    ModelContext editing(*container_);
    std::vector<std::shared_ptr<Item>> items;
    for (int i = 0; i < 50; ++i) {
        auto item = Item::make(QStringLiteral("item %1").arg(i), Decimal(i));
        item->setNotes(text(i)); // before joining the context
        editing.insert(item);
        items.push_back(item);
    }
    // Replaces a long text that is already waiting. The waiting value has to be the later one, and
    // in the next line a short text has to win over a long one.
    items[7]->setNotes(text(700)); // after joining
    items[8]->setNotes(QStringLiteral("short"));
    // Read before the save, so the text must come from where it waits, as the store does not have
    // it yet.
    EXPECT_EQ(items[3]->notes(), text(3));
    EXPECT_EQ(items[7]->notes(), text(700));
    ASSERT_TRUE(succeeded(editing.save()));
    EXPECT_EQ(items[4]->notes(), text(4)); // read back from the store
    items[5]->setNotes(text(500));         // a saved record changed
    ASSERT_TRUE(succeeded(editing.save()));

    ModelContext fresh(*container_);
    const auto saved = fresh.fetch<Item>(FetchDescriptor::of<Item>()).value();
    ASSERT_EQ(saved.size(), 50);
    for (const auto& item : saved) {
        // Skips the five characters of "item ", so "item 7" gives 7, the number its text was made
        // from.
        const int n = item->title().mid(5).toInt();
        const QString expected = n == 7   ? text(700)
                                 : n == 8 ? QStringLiteral("short")
                                 : n == 5 ? text(500)
                                          : text(n);
        EXPECT_EQ(item->notes(), expected) << item->title().toStdString();
    }
    // Tests and orders read them too.
    const auto found = fresh.fetch<Item>(FetchDescriptor::of<Item>(
        Expression::standardContains(Expression::root().member(QStringLiteral("notes")),
                                     Expression::constant(QStringLiteral("receipt 700")))));
    // Only item 7 can match: the other long notes repeat a number from 0 to 49, or 500, and item 8
    // holds only the word short.
    ASSERT_EQ(found.value().size(), 1);
    EXPECT_EQ(found.value().front()->title(), QStringLiteral("item 7"));
}

// The files of this process open in the store's support folder: where
// unsaved values wait.
int openFilesInSupportFolder(const QString& support)
{
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // Lists one entry for each open descriptor. The System filter adds entries that are not plain
    // files, such as sockets and devices.
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
        // The link's target is the path of the open file. For a file already removed Linux appends
        // a note after the path, so comparing the beginning still counts it. The added slash keeps
        // a folder with a longer name from matching.
        if (QFile::symLinkTarget(descriptors.filePath(fd)).startsWith(support + u'/'))
            ++count;
    }
    return count;
}

// Saves that grow the log past SQLite's threshold have it folded into the
// store by the container's own thread, its pages written out ahead of the
// checkpoint's sync; nothing of what was saved meanwhile is lost.
TEST_F(LargeUnsavedValues, aLogGrownPastItsThresholdIsFoldedIntoTheStoreWithEverySave)
{
    ModelContext editing(*container_);
    const qint64 storeBefore = QFileInfo(storePath()).size();
    // Numbers the items across batches and ends at 100 times 50, or 5,000. Their notes come to
    // about 13.9 million characters, well above the 8 MiB (8 << 20) by which the store file has to
    // grow.
    int saved = 0;
    // Saves go on while the log is folded: a few megabytes more than the
    // threshold's thousand pages.
    for (int batch = 0; batch < 100; ++batch) {
        for (int i = 0; i < 50; ++i) {
            auto item = Item::make(QStringLiteral("log %1").arg(saved), Decimal(saved));
            item->setNotes(text(saved));
            editing.insert(item);
            ++saved;
        }
        ASSERT_TRUE(succeeded(editing.save()));
    }
    // Folded: the store file holds the pages the log held.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo(storePath()).size() > storeBefore + (8 << 20); }, 20'000))
        << QFileInfo(storePath()).size();
    // Reads after the folding, through a context that has none of the saved objects, so the texts
    // come from the store.
    ModelContext fresh(*container_);
    const auto items = fresh.fetch<Item>(FetchDescriptor::of<Item>()).value();
    ASSERT_EQ(items.size(), saved);
    for (const auto& item : items) {
        // Skips the four characters of "log ", so "log 37" gives 37 and the expected text can be
        // made again from the title.
        const int n = item->title().mid(4).toInt();
        ASSERT_EQ(item->notes(), text(n)) << item->title().toStdString();
    }
    // Another process reads the same.
    EXPECT_EQ(sqliteShell(storePath(), QStringLiteral("SELECT COUNT(*) FROM ZITEM;")),
              QString::number(saved));
}

TEST_F(LargeUnsavedValues, stayInMemoryInAContextThatKeepsThemOffDisk)
{
    // Links in the path are resolved because /proc shows resolved paths, and a temporary folder
    // may lie behind a link. The result is empty when the folder does not exist, which the next
    // line rules out.
    const QString support = QFileInfo(dir_.filePath(QStringLiteral(".Library_SUPPORT"))).canonicalFilePath();
    ASSERT_FALSE(support.isEmpty());
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        ModelContext editing(*container_);
        // Keeping large values on disk is the default. It is changed before anything is inserted.
        EXPECT_TRUE(editing.keepsLargeValuesOnDisk());
        editing.setKeepsLargeValuesOnDisk(onDisk);
        EXPECT_EQ(editing.keepsLargeValuesOnDisk(), onDisk);
        // Counted anew in each round, since the container may have files of its own open in that
        // folder.
        const int before = openFilesInSupportFolder(support);
        std::vector<std::shared_ptr<Item>> items;
        for (int i = 0; i < 20; ++i) {
            auto item = Item::make(QStringLiteral("%1 %2").arg(onDisk).arg(i), Decimal(i));
            item->setNotes(text(i));
            editing.insert(item);
            items.push_back(item);
        }
        items[3]->setNotes(text(300));
        // Both sides are truth values: more files must be open than before when values wait on
        // disk, and no more than before when they stay in memory.
        EXPECT_EQ(openFilesInSupportFolder(support) > before, onDisk);
        EXPECT_EQ(items[3]->notes(), text(300));
        ASSERT_TRUE(succeeded(editing.save()));
    }
    ModelContext fresh(*container_);
    const auto saved = fresh.fetch<Item>(FetchDescriptor::of<Item>()).value();
    // Both rounds save 20 items into the same store, so there are 40, two for each number.
    ASSERT_EQ(saved.size(), 40);
    for (const auto& item : saved) {
        // The title is the round's flag and the number with a space between. Taking everything
        // after the first space turns "1 7" into 7.
        const int n = item->title().section(u' ', 1).toInt();
        EXPECT_EQ(item->notes(), n == 3 ? text(300) : text(n)) << item->title().toStdString();
    }
}

TEST_F(LargeUnsavedValues, stayWithTheirObjectsThroughFailedSavesRollbacksAndTheContextsEnd)
{
    const QDir support(dir_.filePath(QStringLiteral(".Library_SUPPORT")));
    // Hidden and system entries are listed too, so a leftover file cannot escape the comparison at
    // the end.
    const QStringList before = support.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    std::shared_ptr<Item> kept;
    std::shared_ptr<Item> rolledBack;
    {
        ModelContext editing(*container_);
        rolledBack = Item::make(QStringLiteral("rolled back"), Decimal(1));
        editing.insert(rolledBack);
        rolledBack->setNotes(text(1));
        // The item had never been saved, so rolling back sets it free of the context. Its text
        // must move with it instead of going with the place where it waited.
        editing.rollback();
        EXPECT_EQ(rolledBack->modelContext(), nullptr);
        EXPECT_EQ(rolledBack->notes(), text(1));

        auto saved = Item::make(QStringLiteral("saved"), Decimal(2));
        editing.insert(saved);
        // Saved first without notes, so the stored value is absent. The rollback further down has
        // to return to that.
        ASSERT_TRUE(succeeded(editing.save()));
        saved->setNotes(text(2));
        sqliteShell(storePath(), QStringLiteral("ALTER TABLE ZITEM RENAME TO ZITEM_AWAY"));
        // The failed save must neither drop the waiting text nor take it for stored, as the read
        // after the table is put back shows.
        ASSERT_FALSE(editing.save().ok());
        sqliteShell(storePath(), QStringLiteral("ALTER TABLE ZITEM_AWAY RENAME TO ZITEM"));
        EXPECT_EQ(saved->notes(), text(2)); // still the unsaved value
        editing.rollback();
        EXPECT_EQ(saved->notes(), std::nullopt); // the stored one

        kept = Item::make(QStringLiteral("kept"), Decimal(3));
        editing.insert(kept);
        kept->setNotes(text(3));
    } // the context goes unsaved
    // The object outlives its context through the pointer declared outside the block, so its text
    // has to be brought to it before the context is gone.
    EXPECT_EQ(kept->notes(), text(3));
    // Where they waited leaves nothing behind.
    EXPECT_EQ(support.entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
}

#if !defined(__SANITIZE_ADDRESS__)
// The heap an import of many new records with long texts takes while they
// wait for the save: about what the records take without their texts.
TEST_F(LargeUnsavedValues, takeNoMemoryWhileTheyWait)
{
    ModelContext editing(*container_);
    // 2,500 characters. Each item adds its number to this text, because Qt strings share their
    // memory while equal copies are unchanged, and 5,000 copies of one text would take hardly any
    // heap.
    const QString base = text(0);
    malloc_trim(0);
    // Counts the bytes glibc's allocator has in use. AddressSanitizer puts its own allocator in
    // place, so the test is left out of such builds.
    const auto heap = [] { return static_cast<qint64>(mallinfo2().uordblks); };
    const qint64 before = heap();
    constexpr int kItems = 5'000;
    std::vector<std::shared_ptr<Item>> items;
    for (int i = 0; i < kItems; ++i) {
        auto item = Item::make(QStringLiteral("item"), Decimal(i));
        item->setNotes(base + QString::number(i)); // a text of its own, 5 KB in memory
        editing.insert(item);
        items.push_back(item);
    }
    // Measured while the list still holds the items and before the save, which is when the texts
    // would otherwise fill the heap.
    const qint64 grown = heap() - before;
    // 5,000 texts of 2,504 characters at two bytes each make 25,040,000 bytes. The heap may grow
    // by less than half of that, 12,520,000, which leaves room for the records but not for their
    // texts.
    const qint64 texts = qint64(kItems) * (base.size() + 4) * qint64(sizeof(QChar));
    EXPECT_LT(grown, texts / 2) << "the texts alone take " << texts << " bytes";
    ASSERT_TRUE(succeeded(editing.save()));
    // One item from the middle shows that the texts were really kept and saved, not just dropped
    // to save memory.
    EXPECT_EQ(items[1234]->notes(), base + QStringLiteral("1234"));
}
#endif
