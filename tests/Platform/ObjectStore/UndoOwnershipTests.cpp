// Undo of a saved deletion brings the whole record graph back, files
// included; unsaved objects that link to each other are freed once nothing
// holds them.

#include "StoreFixture.h"

#include "Platform/Foundation/UndoManager.h"

#include "DecimalText.h"

using namespace qb::testsupport;
using qb::foundation::UndoManager;

namespace {

class UndoDeletion : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // An item with everything: lazy notes, a blob kept in a file, a
        // label, a shelf that favours it.
        auto shelf = Shelf::make(QStringLiteral("hall"));
        auto item = Item::make(QStringLiteral("lamp"), dec("10.25"));
        item->setNotes(QStringLiteral("brass, 1920s"));
        item->setCount(3);
        ModelContext writer(*container_);
        writer.insert(shelf);
        item->setShelf(shelf);
        shelf->setFavourite(item);
        item->setBlob(Blob::make(QByteArray(300 * 1024, 's')));
        item->addLabel(Label::make(QStringLiteral("antique")));
        ASSERT_TRUE(succeeded(writer.save()));
        id_ = item->persistentModelID();
        blobId_ = item->blob()->persistentModelID();
        rows_ = snapshot();
    }

    // Every row of the store, as the shell prints it.
    QString snapshot() const
    {
        return shell(
            QStringLiteral("SELECT Z_PK, ZTITLE, ZPRICE, ZCOUNT, ZNOTES, ZSHELF, ZBLOB FROM ZITEM; "
                           "SELECT Z_PK, ZNAME, ZFAVOURITE FROM ZSHELF; SELECT Z_PK, ZTEXT FROM ZLABEL; "
                           "SELECT * FROM Z_2LABELS; SELECT Z_PK, ZITEM, hex(ZDATA) FROM ZBLOB;"));
    }

    PersistentIdentifier id_;
    PersistentIdentifier blobId_;
    QString rows_;
};

TEST_F(UndoDeletion, undoAfterASavedDeleteRestoresTheGraphExactly)
{
    // Given a context that has read only the item's list columns (its notes
    // and the blob's bytes were never loaded),
    ModelContext context(*container_);
    UndoManager undo;
    context.setUndoManager(&undo);
    auto item = context.model<Item>(id_);
    ASSERT_EQ(item->title(), QStringLiteral("lamp"));
    const QStringList files = dataFiles();
    ASSERT_EQ(files.size(), 1);

    // when it deletes the item (the blob goes with it) as one step, saves,
    // undoes and saves again,
    undo.beginUndoGrouping();
    context.deleteObject(item);
    undo.endUndoGrouping();
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZITEM")), QStringLiteral("0"));
    EXPECT_EQ(dataFiles(), files); // kept while undo can bring it back
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    ASSERT_TRUE(succeeded(context.save()));

    // then every row is as it was, under the same keys, and the file too.
    EXPECT_EQ(snapshot(), rows_);
    EXPECT_EQ(dataFiles(), files);
    EXPECT_EQ(referencedFiles(), files);
    EXPECT_EQ(brokenLinks(), QString());
    ModelContext reader(*container_);
    auto back = reader.model<Item>(id_);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->notes(), QStringLiteral("brass, 1920s"));
    EXPECT_EQ(back->blob()->data(), QByteArray(300 * 1024, 's'));
    EXPECT_EQ(back->labels().size(), 1);
    EXPECT_EQ(back->shelf()->favourite(), back);
}

TEST_F(UndoDeletion, theFileGoesWhenNoUndoStepCanBringTheRecordBack)
{
    ModelContext context(*container_);
    UndoManager undo;
    context.setUndoManager(&undo);
    {
        auto item = context.model<Item>(id_);
        undo.beginUndoGrouping();
        context.deleteObject(item);
        undo.endUndoGrouping();
    }
    ASSERT_TRUE(succeeded(context.save()));
    ASSERT_EQ(dataFiles().size(), 1);

    // Redo after undo deletes it again; dropping the history lets it go.
    undo.undo();
    ASSERT_TRUE(succeeded(context.save()));
    undo.redo();
    ASSERT_TRUE(succeeded(context.save()));
    ASSERT_EQ(dataFiles().size(), 1);
    undo.removeAllActions();
    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(u' ').toStdString();
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZBLOB")), QStringLiteral("0"));
}

// A step of the person's that another operation saves along with its own
// changes, recorded apart (registration off, or the manager detached).
TEST_F(UndoDeletion, aRecordedDeletionSavedWhileRegistrationIsOffCanStillBeUndone)
{
    ModelContext context(*container_);
    UndoManager undo;
    context.setUndoManager(&undo);
    auto item = context.model<Item>(id_);
    const QStringList files = dataFiles();
    undo.beginUndoGrouping();
    context.deleteObject(item);
    undo.endUndoGrouping();

    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "manager detached" : "registration off");
        if (detached) {
            undo.redo();
            context.setUndoManager(nullptr);
        } else {
            undo.disableUndoRegistration();
        }
        ASSERT_TRUE(succeeded(context.save()));
        context.setUndoManager(&undo);
        undo.enableUndoRegistration();
        EXPECT_EQ(dataFiles(), files) << "kept while undo can bring it back";

        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        ASSERT_TRUE(succeeded(context.save()));
        EXPECT_EQ(snapshot(), rows_);
        EXPECT_EQ(referencedFiles(), files);
    }
}

TEST_F(UndoDeletion, aDeletionNoStepRecordedLeavesNoFileBehindWhateverTheRegistrationAtTheSave)
{
    ModelContext context(*container_);
    UndoManager undo;
    context.setUndoManager(&undo);
    // Held, as a window holds what it shows.
    auto item = context.model<Item>(id_);
    ASSERT_EQ(dataFiles().size(), 1);
    undo.disableUndoRegistration();
    context.deleteObject(item);
    undo.enableUndoRegistration();

    ASSERT_TRUE(succeeded(context.save()));

    EXPECT_TRUE(dataFiles().isEmpty()) << dataFiles().join(u' ').toStdString();
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoDeletion, aRecordBroughtBackReadsWhatItsDeletionKeptBeforeItIsSaved)
{
    ModelContext context(*container_);
    UndoManager undo;
    context.setUndoManager(&undo);
    auto item = context.model<Item>(id_);
    ASSERT_EQ(item->title(), QStringLiteral("lamp"));
    undo.beginUndoGrouping();
    context.deleteObject(item);
    undo.endUndoGrouping();
    ASSERT_TRUE(succeeded(context.save()));
    undo.undo();
    // Not saved yet: the values come from what the deletion kept.
    EXPECT_EQ(item->notes(), QStringLiteral("brass, 1920s"));
    EXPECT_EQ(item->blob()->data(), QByteArray(300 * 1024, 's'));
    EXPECT_EQ(item->persistentModelID(), id_);
    // A value changed after it came back is saved as changed.
    item->setTitle(QStringLiteral("restored lamp"));
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT ZTITLE || ' ' || ZNOTES FROM ZITEM")),
              QStringLiteral("restored lamp brass, 1920s"));
}

TEST_F(UndoDeletion, undoReachesObjectsNothingElseHolds)
{
    ModelContext context(*container_);
    UndoManager undo;
    context.setUndoManager(&undo);
    context.model<Item>(id_)->setTitle(QStringLiteral("renamed"));
    ASSERT_TRUE(succeeded(context.save()));
    // Nothing holds the item object any more; undo still renames it back.
    undo.undo();
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT ZTITLE FROM ZITEM")), QStringLiteral("lamp"));
}

class Ownership : public StoreFixture {};

TEST_F(Ownership, unsavedObjectsLinkedBothWaysAreFreed)
{
    std::weak_ptr<Item> item;
    std::weak_ptr<Blob> blob;
    std::weak_ptr<Label> label;
    std::weak_ptr<Shelf> shelf;
    {
        // Never inserted anywhere.
        auto i = Item::make(QStringLiteral("free"), dec("1"));
        auto s = Shelf::make(QStringLiteral("free"));
        i->setBlob(Blob::make(QByteArray(1024, 'f')));
        i->addLabel(Label::make(QStringLiteral("free")));
        i->setShelf(s);
        s->setFavourite(i);
        item = i;
        blob = i->blob();
        label = i->labels().front();
        shelf = s;
    }
    EXPECT_TRUE(item.expired() && blob.expired() && label.expired() && shelf.expired());

    {
        // Inserted, then rolled back.
        ModelContext context(*container_);
        auto i = Item::make(QStringLiteral("rolled back"), dec("1"));
        context.insert(i);
        i->setBlob(Blob::make(QByteArray(64 * 1024, 'r')));
        i->addLabel(Label::make(QStringLiteral("rolled back")));
        item = i;
        blob = i->blob();
        i.reset();
        context.rollback();
        EXPECT_TRUE(item.expired());
        EXPECT_TRUE(blob.expired());
    }
    {
        // Inserted, and the context goes away unsaved.
        auto context = std::make_unique<ModelContext>(*container_);
        auto i = Item::make(QStringLiteral("abandoned"), dec("1"));
        context->insert(i);
        i->setBlob(Blob::make(QByteArray(64 * 1024, 'a')));
        item = i;
        blob = i->blob();
        i.reset();
        context.reset();
        EXPECT_TRUE(item.expired());
        EXPECT_TRUE(blob.expired());
    }
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZITEM")), QStringLiteral("0"));
}

TEST_F(Ownership, aNewObjectMadeForALinkLivesAsLongAsItsOwner)
{
    auto item = Item::make(QStringLiteral("owner"), dec("1"));
    item->setBlob(Blob::make(QByteArray("kept")));
    item->setShelf(Shelf::make(QStringLiteral("kept")));
    ASSERT_TRUE(item->blob());
    ModelContext context(*container_);
    context.insert(item);
    ASSERT_TRUE(succeeded(context.save()));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZBLOB")), QStringLiteral("1"));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZSHELF")), QStringLiteral("1"));
}

} // namespace
