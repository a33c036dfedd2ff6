/*
 * These tests build the receipt list's context menu, trigger its items and call the table's key,
 * paste and double-click commands directly, without a table. The fixture saves four receipts whose
 * notes, A to D, serve as their names in expectations. Menu contents are compared as lists of
 * titles, while effects are read from the model or from the saved store, so that a change left
 * unsaved would not pass. The last test covers the alert that offers a category as a merchant's
 * default.
 */
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/ReceiptEditing/MerchantOfferAlert.h"
#include "QBUI/ReceiptList/ReceiptListCommands.h"
#include "QBUI/ReceiptList/ReceiptListMenu.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBUI/AttachmentDisplay/AttachmentWindows.h"

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Desktop/FileViewer.h"

#include "SheetFixture.h"

#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace qb::ui {
namespace {

using core::Receipt;
using core::ReceiptFilter;
using foundation::Date;
using Scope = ReceiptFilter::Scope;

// A library with four receipts: A needs review, has a file and an unpaid
// pay-by date; B is paid; C is plain; D is in Recently Deleted. Folders: two
// plain ones of equal sort order, one before them and a smart one.
class ReceiptListMenuTest : public testsupport::SheetFixture {
protected:
    // Everything is inserted first, saved once and only then shown. Tests that add more objects
    // call saveSetUp() again, because their checks read the saved store.
    void SetUp() override
    {
        SheetFixture::SetUp();
        book(QStringLiteral("Trip"), 0);
        category(QStringLiteral("Food"), 0);
        a_ = receipt(QStringLiteral("A"));
        a_->setReviewState(core::ReviewState::needsReview);
        a_->setPayBy(Date::now());
        ASSERT_TRUE(capture::AttachmentActions::attachData(pngBytes(), QStringLiteral("scan.png"), *a_).ok());
        b_ = receipt(QStringLiteral("B"));
        b_->setPayBy(Date::now());
        b_->setPaidAt(Date::now());
        c_ = receipt(QStringLiteral("C"));
        d_ = receipt(QStringLiteral("D"), true);
        // Folder "b" is made before "C" with the same sort order, so neither order of creation nor
        // a sort that ignores case gives the expected "C" before "b".
        later_ = folder(QStringLiteral("b"), 1);
        folder(QStringLiteral("C"), 1);
        folder(QStringLiteral("Z"), 0);
        auto smart = folder(QStringLiteral("Smart"), 0);
        // The filter data is what makes this folder a smart one. It must not turn up under Add to
        // Folder.
        smart->setFilterData(ReceiptFilter(Scope::all(), QStringLiteral("x"), {}).encoded().value());
        // D stays out of the folder. The folder scope and Remove from Folder rely on C being in
        // it.
        core::Folders::addReceipts({a_, b_, c_}, later_);
        saveSetUp();
        show(Scope::all());
    }

    // Only inserts the folder into the context; the caller has to save it.
    std::shared_ptr<core::Folder> folder(const QString& name, qint64 order)
    {
        auto made = core::Folder::make(name);
        made->setSortOrder(order);
        context().insert(made);
        return made;
    }

    void show(const Scope& scope)
    {
        model().setScope(scope);
        model().reload();
    }

    // Builds the menu for the clicked receipts and chooses `title` in it.
    void choose(const QSet<QUuid>& clicked, const QString& title)
    {
        // The menu is built anew for each choice, so it reflects the scope, selection and
        // inspector of that moment. A failed ASSERT here returns from this helper only, and the
        // calling test goes on.
        QMenu menu;
        ReceiptListMenu::build(menu, actions(), clicked);
        QAction* action = item(menu, title);
        ASSERT_NE(action, nullptr) << title.toStdString() << " in " << titles(menu).join(u'|').toStdString();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        settle();
    }

    // The receipt of SetUp with these notes.
    QUuid idOf(const char* notes) const
    {
        // Searches only the four receipts of SetUp, by their current notes, and gives a null id
        // when none match. A copy made by Duplicate has the same notes but is never found here.
        for (const auto& receipt : {a_, b_, c_, d_}) {
            if (receipt->notes() == QString::fromLatin1(notes))
                return receipt->id();
        }
        return {};
    }

    // The saved store as another program reads it.
    QString stored(const QString& query) { return sql(query); }

    std::shared_ptr<Receipt> a_, b_, c_, d_;
    std::shared_ptr<core::Folder> later_;
};

QStringList split(const char* titles)
{
    return QString::fromUtf8(titles).split(u'|');
}

TEST_F(ReceiptListMenuTest, itemsFollowTheScopeTheSelectionAndTheReceipts)
{
    struct Case {
        const char* name;
        bool recentlyDeleted;
        bool folderScope;
        // With the inspector hidden, a single receipt gets View Receipt as an extra item; a
        // selection of two does not.
        bool inspector;
        QList<const char*> selected; // notes of the selected receipts
        // Empty stands for a click below the rows. That menu ignores the selection's own items:
        // with A selected it is just Delete, or just Restore in Recently Deleted.
        QList<const char*> clicked;
        // Titles are joined by "|". A "-" is a separator and a trailing ">" marks an item that
        // opens a submenu.
        const char* titles;
    };
    // A click inside the selection acts on all of it. With A and B selected and B clicked, the
    // menu offers Mark as Reviewed and Mark as Paid, which only A calls for, along with Combine 2
    // Receipts. A click on C outside that selection gives the same menu as C alone.
    const QList<Case> cases{
        {"one plain receipt",
         false,
         false,
         true,
         {},
         {"C"},
         "Category>|Move to Book>|Add to Folder>|Duplicate|-|Delete"},
        {"inspector hidden, files, review, unpaid",
         false,
         false,
         false,
         {},
         {"A"},
         "View Receipt|Open Attachment|Open in Another Program|Quick Look|-|Mark as "
         "Reviewed|-|Category>|Move to "
         "Book>|Add to Folder>|Mark as Paid|Duplicate|-|Delete"},
        {"all paid",
         false,
         false,
         true,
         {},
         {"B"},
         "Category>|Move to Book>|Add to Folder>|Mark as Not Paid|Duplicate|-|Delete"},
        {"clicked within a selection of two",
         false,
         false,
         false,
         {"A", "B"},
         {"B"},
         "Mark as Reviewed|-|Category>|Move to Book>|Add to Folder>|Mark as Paid|Export>|Combine 2 "
         "Receipts|Duplicate|-|Delete"},
        {"clicked outside the selection",
         false,
         false,
         true,
         {"A", "B"},
         {"C"},
         "Category>|Move to Book>|Add to Folder>|Duplicate|-|Delete"},
        {"below the rows", false, false, true, {"A"}, {}, "Delete"},
        {"plain folder",
         false,
         true,
         true,
         {},
         {"C"},
         "Category>|Move to Book>|Add to Folder>|Remove from Folder|Duplicate|-|Delete"},
        {"recently deleted", true, false, true, {}, {"D"}, "Restore|Delete Immediately…"},
        {"recently deleted, inspector hidden",
         true,
         false,
         false,
         {},
         {"D"},
         "View Receipt|Restore|Delete Immediately…"},
        {"recently deleted, below the rows", true, false, true, {}, {}, "Restore"},
    };
    const auto idsOf = [&](const QList<const char*>& names) {
        QSet<QUuid> set;
        for (const char* name : names)
            set.insert(idOf(name));
        return set;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets scope, inspector and selection itself, so nothing carries over from the
        // case before. The selection comes after the scope, so that it is the one in force when
        // the menu is built.
        show(c.recentlyDeleted ? Scope::recentlyDeleted()
             : c.folderScope   ? Scope::folder(later_->id())
                               : Scope::all());
        model().setShowsInspector(c.inspector);
        model().setSelection(idsOf(c.selected));
        QMenu menu;
        ReceiptListMenu::build(menu, actions(), idsOf(c.clicked));
        EXPECT_EQ(titles(menu), split(c.titles));
    }
}

TEST_F(ReceiptListMenuTest, itemsWithoutTheirSubsystemAreShownDisabledAndCombineExplainsItself)
{
    model().setSelection({a_->id(), b_->id()});
    QMenu one;
    // A and C are not both in the selection of A and B, but whichever pair the menu uses, it
    // covers two receipts and so has no file items.
    ReceiptListMenu::build(one, actions(), {a_->id(), c_->id()});
    EXPECT_EQ(item(one, QStringLiteral("Open Attachment")), nullptr) << "two receipts have no file items";
    QMenu menu;
    // A alone is clicked, yet the menu says "Combine 2" because A belongs to the selection.
    ReceiptListMenu::build(menu, actions(), {a_->id()});
    ASSERT_NE(item(menu, QStringLiteral("Combine 2 Receipts")), nullptr);
    EXPECT_TRUE(
        item(menu, QStringLiteral("Combine 2 Receipts"))->toolTip().contains(QStringLiteral("highest")));
    // Export has its sheet now: every kind is offered.
    for (const QAction* action : item(menu, QStringLiteral("Export"))->menu()->actions())
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();

    // Without a selection the menu is about A alone, which brings the file items back.
    model().setSelection({});
    QMenu single;
    ReceiptListMenu::build(single, actions(), {a_->id()});
    EXPECT_FALSE(item(single, QStringLiteral("Open Attachment"))->isEnabled())
        << "no attachment window can open without the application";
    EXPECT_TRUE(item(single, QStringLiteral("Open in Another Program"))->isEnabled());
    EXPECT_TRUE(item(single, QStringLiteral("Quick Look"))->isEnabled());

    // With the application's windows, the receipt's first file opens.
    QList<QUuid> presented;
    // The presenter is set for the whole class, not for one menu, and it decides whether Open
    // Attachment is enabled. A new menu is built below to pick that up.
    AttachmentWindows::setPresenter([&presented](const QUuid& id) { presented.append(id); });
    QMenu withWindows;
    ReceiptListMenu::build(withWindows, actions(), {a_->id()});
    ASSERT_TRUE(item(withWindows, QStringLiteral("Open Attachment"))->isEnabled());
    item(withWindows, QStringLiteral("Open Attachment"))->trigger();
    // The presenter holds a reference to the local list, so it has to be taken away before this
    // test ends.
    AttachmentWindows::setPresenter({});
    const auto files = capture::AttachmentActions::orderedAttachments(*a_);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(presented, QList<QUuid>{files.first()->id()});
}

TEST_F(ReceiptListMenuTest, addToFolderListsPlainFoldersBySortOrderThenPlainTextName)
{
    QMenu menu;
    ReceiptListMenu::build(menu, actions(), {c_->id()});
    QMenu* folders = item(menu, QStringLiteral("Add to Folder"))->menu();
    ASSERT_NE(folders, nullptr);
    // Z comes first with sort order 0. C and b share order 1 and are compared as plain text, where
    // capitals precede small letters; a comparison by language rules would put b first. Smart also
    // has order 0 but is left out.
    EXPECT_EQ(titles(*folders), (QStringList{QStringLiteral("Z"), QStringLiteral("C"), QStringLiteral("b")}));
    EXPECT_FALSE(folders->actions().first()->icon().isNull());
}

// Each command, chosen in the menu, changes the saved library as it says.
struct CommandCase {
    const char* title;
    // What to set up before the menu opens: Combine needs a selection of two, and Restore exists
    // only in the Recently Deleted scope.
    enum class Before { nothing, selectBAndC, recentlyDeleted } before;
    const char* clicked; // notes of the clicked receipt
    // An SQL condition on ZRECEIPT. It is checked over the whole store, so a command that also
    // changed some other receipt would show in the result.
    const char* condition;
    const char* expected; // notes of the receipts meeting it, in order
};

// GoogleTest finds this by its name and argument type, and prints the title in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.title;
}

class ReceiptListMenuCommandTest : public ReceiptListMenuTest,
                                   public testing::WithParamInterface<CommandCase> {};

TEST_P(ReceiptListMenuCommandTest, actsOnTheSavedLibrary)
{
    const CommandCase& c = GetParam();
    using Before = CommandCase::Before;
    switch (c.before) {
    case Before::nothing:
        break;
    case Before::selectBAndC:
        // The clicked receipt C is part of this selection, so the menu acts on both.
        model().setSelection({b_->id(), c_->id()});
        break;
    case Before::recentlyDeleted:
        show(Scope::recentlyDeleted());
        break;
    }
    choose({idOf(c.clicked)}, QString::fromUtf8(c.title));
    // The inner query sorts before group_concat joins, which gives a fixed order to compare. If
    // nothing matches, group_concat yields NULL, and that reads as the empty text some cases
    // expect.
    EXPECT_EQ(
        stored(QStringLiteral("SELECT group_concat(ZNOTES, ',') FROM (SELECT ZNOTES FROM ZRECEIPT r WHERE "
                              "%1 ORDER BY ZNOTES)")
                   .arg(QString::fromLatin1(c.condition))),
        QString::fromUtf8(c.expected));
}

using Before = CommandCase::Before;
// D starts out in Recently Deleted and B starts out paid, so they appear in results the command
// did not cause. Delete on C gives "C,D". Combining B and C gives "B,D": C is kept and B is moved
// to Recently Deleted. Duplicate copies the notes too, hence "C,C".
INSTANTIATE_TEST_SUITE_P(
    Items, ReceiptListMenuCommandTest,
    testing::Values(CommandCase{"Mark as Reviewed", Before::nothing, "A", "ZREVIEWSTATERAW = 1", ""},
                    CommandCase{"Mark as Paid", Before::nothing, "A", "ZPAIDAT IS NOT NULL", "A,B"},
                    CommandCase{"Mark as Not Paid", Before::nothing, "B", "ZPAIDAT IS NOT NULL", ""},
                    CommandCase{"Duplicate", Before::nothing, "C", "ZDELETEDAT IS NULL", "A,B,C,C"},
                    CommandCase{"Delete", Before::nothing, "C", "ZDELETEDAT IS NOT NULL", "C,D"},
                    CommandCase{"Combine 2 Receipts", Before::selectBAndC, "C", "ZDELETEDAT IS NOT NULL",
                                "B,D"},
                    CommandCase{"Restore", Before::recentlyDeleted, "D", "ZDELETEDAT IS NOT NULL", ""}),
    [](const testing::TestParamInfo<CommandCase>& info) {
        // GoogleTest does not accept spaces in test names, so "Mark as Paid" becomes MarkasPaid.
        QString name = QString::fromUtf8(info.param.title);
        name.remove(u' ');
        return name.toStdString();
    });

TEST_F(ReceiptListMenuTest, viewReceiptQuickLookAndDeleteImmediatelyReachTheModel)
{
    QList<QUrl> opened;
    // Stands in for the desktop's viewer: it records the file and answers that it was taken, so no
    // program starts.
    desktop::FileViewer::ScopedOpener opener([&](const QUrl& file) {
        opened.append(file);
        return true;
    });
    // View Receipt is offered only while the inspector is hidden, and choosing it must show the
    // inspector again.
    model().setShowsInspector(false);
    choose({a_->id()}, QStringLiteral("View Receipt"));
    EXPECT_EQ(model().selection(), QSet<QUuid>{a_->id()});
    EXPECT_TRUE(model().showsInspector());
    EXPECT_EQ(model().scrollRequest(), a_->id());

    // Cleared so that the selection checked below can only come from Quick Look itself.
    model().setSelection({});
    choose({a_->id()}, QStringLiteral("Quick Look"));
    EXPECT_EQ(model().selection(), QSet<QUuid>{a_->id()});
    waitForQuickLook();
    EXPECT_EQ(opened.size(), 1);
    model().setQuickLookURL(std::nullopt);

    show(Scope::recentlyDeleted());
    // The menu item only raises the question; the ids land in deletingForever and nothing is
    // deleted yet.
    choose({d_->id()}, QStringLiteral("Delete Immediately…"));
    EXPECT_EQ(model().deletingForever(), QSet<QUuid>{d_->id()});
}

TEST_F(ReceiptListMenuTest, addToAndRemoveFromFolderFileTheReceipts)
{
    auto other = folder(QStringLiteral("Other"), 5);
    // The folder must be saved before the menu is built, and its sort order of 5 puts it after the
    // others.
    saveSetUp();
    // The folders of receipt C as saved, read by a context of its own.
    const auto savedFolders = [this] {
        // A fresh context has none of the fixture's objects in memory, so it shows what was really
        // written and not a pending change.
        objectstore::ModelContext reader(*container_);
        QStringList names;
        const auto found =
            reader.fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(Receipt::idPredicate(c_->id())));
        for (const auto& receipt : *found) {
            for (const auto& folder : receipt->folders())
                names.append(folder->name());
        }
        // The relation has no order to rely on. Plain sorting puts "Other" before "b", capitals
        // first.
        names.sort();
        return names;
    };
    QMenu menu;
    ReceiptListMenu::build(menu, actions(), {c_->id()});
    QAction* entry = item(*item(menu, QStringLiteral("Add to Folder"))->menu(), QStringLiteral("Other"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    settle();
    // Adding to a folder does not move the receipt: it stays in "b" as well.
    EXPECT_EQ(savedFolders(), (QStringList{QStringLiteral("Other"), QStringLiteral("b")}));

    // Remove from Folder exists only while a plain folder is shown, and that folder is the one it
    // acts on. Membership in Other survives.
    show(Scope::folder(later_->id()));
    choose({c_->id()}, QStringLiteral("Remove from Folder"));
    EXPECT_EQ(savedFolders(), QStringList{QStringLiteral("Other")});
}

// --- The table's commands ---

TEST_F(ReceiptListMenuTest, deleteAndSpaceLeaveTheKeyToACellBeingEdited)
{
    QList<QUrl> opened;
    desktop::FileViewer::ScopedOpener opener([&](const QUrl& file) {
        opened.append(file);
        return true;
    });
    model().setSelection({a_->id()});
    // The second argument says a cell is being edited. False means the key was not used and is
    // left to the editor.
    EXPECT_FALSE(ReceiptListCommands::spaceKey(actions(), true));
    ReceiptListCommands::deleteCommand(actions(), true);
    settle();
    EXPECT_TRUE(opened.isEmpty());
    // The 1 is D, deleted since SetUp; A would have made it 2.
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL")),
              QStringLiteral("1"));

    EXPECT_TRUE(ReceiptListCommands::spaceKey(actions(), false));
    waitForQuickLook();
    EXPECT_EQ(opened.size(), 1);
    // Whether the person closed the desktop's viewer is not known here.
    EXPECT_TRUE(ReceiptListCommands::spaceKey(actions(), false)) << "a second space opens the file again";
    waitForQuickLook();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(model().quickLookURL(), opened.last());
    // The same call with no cell being edited does delete: A joins D.
    ReceiptListCommands::deleteCommand(actions(), false);
    settle();
    EXPECT_EQ(stored(QStringLiteral(
                  "SELECT group_concat(ZNOTES) FROM (SELECT ZNOTES FROM ZRECEIPT WHERE ZDELETEDAT "
                  "IS NOT NULL ORDER BY ZNOTES)")),
              QStringLiteral("A,D"));

    // In Recently Deleted, Delete asks to delete for good.
    show(Scope::recentlyDeleted());
    model().setSelection({d_->id()});
    ReceiptListCommands::deleteCommand(actions(), false);
    // The receipt is already deleted, so the command asks instead of acting, as the menu's Delete
    // Immediately does.
    EXPECT_EQ(model().deletingForever(), QSet<QUuid>{d_->id()});
}

TEST_F(ReceiptListMenuTest, aPastedPictureBecomesANewReceiptInNeedsReview)
{
    QMimeData data;
    QImage picture(4, 4, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(Qt::green);
    data.setImageData(picture);
    EXPECT_FALSE(ReceiptListCommands::pasteCommand(data, nullptr)) << "nothing without a coordinator";

    CaptureCoordinator capture(model());
    capture.setReadsAutomatically(false);
    ASSERT_TRUE(ReceiptListCommands::pasteCommand(data, &capture));
    // The new receipt is told apart by its missing notes: A also needs review and has a file, but
    // its notes are "A". The join counts only receipts whose file was saved too.
    const QString newOnes =
        QStringLiteral("SELECT count(*) FROM ZRECEIPT r JOIN ZRECEIPTATTACHMENT a ON a.ZRECEIPT = "
                       "r.Z_PK WHERE r.ZNOTES IS NULL AND r.ZREVIEWSTATERAW = 1");
    // The paste returns before the receipt is in the store, so the query is repeated until it
    // appears or ten seconds pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(newOnes) == QStringLiteral("1"); }, 10000));
}

TEST_F(ReceiptListMenuTest, thePrimaryActionOpensTheFileOrEditsAsTheClickAsks)
{
    enum Entry { none, mouseEdit, keyboardEdit, preview };
    struct Case {
        const char* name;
        ReceiptListCommands::PrimaryTrigger trigger;
        bool modifier;
        bool withFile;
        bool editStarts;
        bool previewExists;
        // The entries called, in the order they were called. This shows what is tried first and
        // also that nothing further is tried.
        QList<Entry> tried;
        // Whether a program took the file handed to it.
        bool fileTaken = true;
    };
    using T = ReceiptListCommands::PrimaryTrigger;
    // A plain double click prefers the file and edits only if there is no file or no way to open
    // one. A file that no program takes does not fall back to editing. With the modifier, editing
    // comes first and the file follows only if no edit starts. The Return key edits even when
    // there is a file.
    const QList<Case> cases{
        {"double click on a receipt with a file", T::doubleClick, false, true, true, true, {preview}},
        {"double click on a receipt without files", T::doubleClick, false, false, true, true, {mouseEdit}},
        {"double click, no Preview editing", T::doubleClick, false, true, true, false, {mouseEdit}},
        {"double click on a file no program takes",
         T::doubleClick,
         false,
         true,
         true,
         true,
         {preview},
         false},
        {"edit-modifier double click", T::doubleClick, true, true, true, true, {mouseEdit}},
        {"edit-modifier double click on a cell that can't be edited",
         T::doubleClick,
         true,
         true,
         false,
         true,
         {mouseEdit, preview}},
        {"Return", T::key, false, true, true, true, {keyboardEdit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Entry> tried;
        QUuid openedFile;
        ReceiptListCommands::PrimaryActionEntries entries;
        entries.mouseEdit = [&] {
            tried.append(mouseEdit);
            return c.editStarts;
        };
        entries.keyboardEdit = [&] {
            tried.append(keyboardEdit);
            return c.editStarts;
        };
        // Otherwise openInPreview stays an empty function, which is how the command learns that
        // there is no such way to open a file.
        if (c.previewExists)
            entries.openInPreview = [&](const QUuid& attachment) {
                tried.append(preview);
                openedFile = attachment;
                return c.fileTaken;
            };
        // A is the receipt with a file, C the one without.
        const QUuid receipt = c.withFile ? a_->id() : c_->id();
        ReceiptListCommands::primaryAction(model(), {receipt}, c.trigger, c.modifier, receipt, entries);
        EXPECT_EQ(tried, c.tried);
        if (tried.contains(preview)) {
            EXPECT_EQ(openedFile, a_->attachments().first()->id());
        }
    }
    // The clicked row wins when it is among the ids; otherwise any of them.
    EXPECT_EQ(ReceiptListCommands::receiptToOpen({a_->id(), b_->id()}, b_->id()), b_->id());
    // C was clicked but is not among the ids, so A, the only candidate, is chosen. With no ids at
    // all there is no answer, even though a row was clicked.
    EXPECT_EQ(ReceiptListCommands::receiptToOpen({a_->id()}, c_->id()), a_->id());
    EXPECT_EQ(ReceiptListCommands::receiptToOpen({}, c_->id()), std::nullopt);
}

// --- The merchant default offer ---

TEST_F(ReceiptListMenuTest, theMerchantOfferKeepsTheCategoryOnlyWhenAccepted)
{
    auto food = category(QStringLiteral("Groceries & more"), 1);
    c_->setMerchantName(QStringLiteral("Corner Shop"));
    c_->setCategory(food);
    saveSetUp();
    const MerchantDefaultOffer offer{QStringLiteral("Groceries & more"), QStringLiteral("Corner Shop")};
    QWidget window;
    // Escape has to come first: accepting saves the default, and a later escaped round would still
    // find it in the store.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "escaped");
        int closed = 0;
        // The callback must run exactly once, whether the alert is accepted or dismissed.
        QMessageBox* alert = MerchantOfferAlert::present(model(), c_, offer, &window, [&] { ++closed; });
        EXPECT_EQ(alert->text(),
                  QStringLiteral("Use “Groceries & more” for future receipts from Corner Shop?"));
        // As plain text, the "&" and anything that looks like markup in a category or merchant
        // name appear as typed.
        EXPECT_EQ(alert->textFormat(), Qt::PlainText);
        ASSERT_EQ(alert->defaultButton()->text(), QStringLiteral("Use for Future Receipts"));
        if (accept)
            alert->defaultButton()->click();
        else
            QTest::keyClick(alert, Qt::Key_Escape);
        settle();
        EXPECT_EQ(closed, 1);
        // A merchant without a default category would give "-". The empty text expected after
        // Escape means there is no merchant row at all, so dismissing the offer does not even
        // create one.
        EXPECT_EQ(stored(QStringLiteral(
                      "SELECT IFNULL(c.ZNAME, '-') FROM ZMERCHANT m LEFT JOIN ZRECEIPTCATEGORY c ON "
                      "c.Z_PK = m.ZDEFAULTCATEGORY")),
                  accept ? QStringLiteral("Groceries & more") : QString());
    }
}

} // namespace
} // namespace qb::ui
