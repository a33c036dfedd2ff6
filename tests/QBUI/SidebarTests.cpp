/*
 * Drives the library's sidebar against a real store: the tests put books, folders, categories,
 * tags and receipts into the main context, save, and compare the sidebar's rows, menus and drops
 * with what the sqlite3 shell reads from the saved file. SidebarModel turns the library and its
 * settings into rows, and LibrarySidebar shows them in a tree view, carries the chosen row to
 * LibraryModel and mirrors that model's own changes back. Rebuilds and counts arrive over turns of
 * the event loop, so checks of them come after settle(), refresh() or a wait with a limit. A
 * rebuild makes earlier model indexes stale, which is why rows are looked up again by id or item
 * after a step that can cause one. The tests before SidebarTest need no library and check the item
 * type and the folder tree on their own.
 */
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Sidebar/LibrarySidebar.h"
#include "QBUI/Sidebar/SidebarFolderTree.h"
#include "QBUI/Sidebar/SidebarModel.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QAbstractItemModelTester>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace qb::ui {
namespace {

using namespace std::chrono_literals;
using core::Folder;
using core::Receipt;
using core::ReceiptFilter;
using Scope = core::ReceiptFilter::Scope;
using Kind = SidebarModel::RowKind;
using foundation::Decimal;

// Makes a folder that belongs to no context yet. The tree tests use such loose folders directly,
// while the store tests pass the result to insert(). The order places it among its siblings, and a
// null parent leaves it at the top level.
std::shared_ptr<Folder> folder(const QString& name, qint64 order, const std::shared_ptr<Folder>& parent = {})
{
    auto made = Folder::make(name);
    made->setSortOrder(order);
    if (parent)
        made->setParent(parent);
    return made;
}

// Lists one level only: children are not followed, so a test that cares about a deeper level has
// to pass that level's list itself.
QStringList names(const QList<SidebarFolderNode>& nodes)
{
    QStringList list;
    for (const auto& node : nodes)
        list.append(node.folder->name());
    return list;
}

// Gives the texts as stored, with a doubled "&" left doubled, and writes a divider as "-". The
// entries of a submenu are not listed, only the title that opens it.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Finds the first item with exactly this text. A missing one adds a failure that names the text
// before null is returned, so the log tells which title was wrong or renamed.
QAction* action(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
}

TEST(SidebarItemTest, equalsAndHashesByCaseAndPayload)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // The id a stands in a book scope, a tag scope and a saved search. The three must still
    // differ, so comparing the ids alone would not be enough: the kind of item and the kind of
    // scope count too.
    const QList<SidebarItem> distinct{SidebarItem::insights(),
                                      SidebarItem::recurringBills(),
                                      SidebarItem::scope(Scope::all()),
                                      SidebarItem::scope(Scope::book(a)),
                                      SidebarItem::scope(Scope::book(b)),
                                      SidebarItem::scope(Scope::tag(a)),
                                      SidebarItem::savedSearch(a),
                                      SidebarItem::savedSearch(b)};
    // Compares each pair in both directions and each item with itself: 8 items give 64
    // comparisons, of which the 8 with i == j must be equal.
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        for (qsizetype j = 0; j < distinct.size(); ++j)
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " " << j;
    }
    EXPECT_EQ(SidebarItem::scope(Scope::book(a)), SidebarItem::scope(Scope::book(a)));
    // Equal items must have equal hashes or a QSet would hold the same place twice. Different
    // items may share a hash, so that is not tested; the set below keeping its full size shows
    // that none of them are merged.
    EXPECT_EQ(qHash(SidebarItem::savedSearch(a)), qHash(SidebarItem::savedSearch(a)));
    EXPECT_EQ(QSet<SidebarItem>(distinct.begin(), distinct.end()).size(), distinct.size());
}

TEST(SidebarFolderTreeTest, levelsFollowOrderThenNameWithNumbersByValue)
{
    auto top10 = folder(QStringLiteral("Trip 10"), 1);
    auto top2 = folder(QStringLiteral("Trip 2"), 1);
    auto first = folder(QStringLiteral("Zoo"), 0);
    auto inner = folder(QStringLiteral("Inner"), 0, first);
    // The list arrives in display order, as the store sorts it.
    const QList<std::shared_ptr<Folder>> all{first, inner, top2, top10};
    // Zoo has order 0 and comes first. The two trips share order 1, so the number in the name
    // decides by value, 2 before 10, where comparing character by character would put "Trip 10"
    // first. Inner has a parent and moves from the flat list into Zoo's children.
    const auto tree = SidebarFolderTree::nodes(all);
    EXPECT_EQ(names(tree),
              (QStringList{QStringLiteral("Zoo"), QStringLiteral("Trip 2"), QStringLiteral("Trip 10")}));
    // The children are optional, and a folder without subfolders has none at all instead of an
    // empty list. The check has to come before the dereference below.
    ASSERT_TRUE(tree[0].children);
    EXPECT_EQ(names(*tree[0].children), QStringList{QStringLiteral("Inner")});
    EXPECT_FALSE(tree[1].children) << "a leaf stores no list";
    EXPECT_TRUE(SidebarFolderTree::nodes({}).isEmpty());

    // Flattening goes depth first and pairs each folder with its depth: Zoo 0, Inner 1, Trip 2 0,
    // Trip 10 0. Position 1 is therefore Inner at depth 1, and position 3 is back at depth 0.
    const auto flat = SidebarFolderTree::flattened(tree);
    ASSERT_EQ(flat.size(), 4);
    EXPECT_EQ(flat[1].first->name(), QStringLiteral("Inner"));
    EXPECT_EQ(flat[1].second, 1);
    EXPECT_EQ(flat[3].second, 0);
}

TEST(SidebarFolderTreeTest, foldersOnALoopShowAtTheTopLevelWithWhatHangsBelowThem)
{
    // A is made without a parent because B, its later parent, does not exist yet. The loop can
    // only be closed afterwards.
    auto a = folder(QStringLiteral("A"), 0);
    auto b = folder(QStringLiteral("B"), 1, a);
    a->setParent(b); // a loop A -> B -> A, as a merge can leave it
    auto c = folder(QStringLiteral("C"), 0, a);
    auto d = folder(QStringLiteral("D"), 2);
    auto below = folder(QStringLiteral("Below"), 0, d);
    // Neither A nor B has a path to a top-level folder, so a walk that starts from folders without
    // a parent would lose both and C with them. They are lifted to the top level instead, next to
    // D, which is the one true top-level folder here.
    const auto tree = SidebarFolderTree::nodes({a, c, b, d, below});
    EXPECT_EQ(names(tree), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}));
    ASSERT_TRUE(tree[0].children);
    EXPECT_EQ(names(*tree[0].children), QStringList{QStringLiteral("C")}) << "B is not shown twice";
    // B has no list although A names it as parent: A already stands at the top level, and showing
    // it again below B would follow the loop without end. The 3 top-level folders, C and Below
    // make the 5 rows counted next.
    EXPECT_FALSE(tree[1].children);
    EXPECT_EQ(SidebarFolderTree::flattened(tree).size(), 5) << "every folder once";
}

TEST(SidebarFolderTreeTest, theOpenListKeepsOrderAndPrunesGoneFolders)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    const QString textA = SidebarFolderTree::idText(a);
    const QString textB = SidebarFolderTree::idText(b);
    // The text is the 32 hex digits with 4 hyphens and no braces, in capitals. The case matters
    // because the text is compared as written when the list is read back.
    EXPECT_EQ(textA.size(), 36);
    EXPECT_EQ(textA, textA.toUpper());

    // The last argument lists the folders that still exist. Each change of the list also drops ids
    // that are not among them, so ids of deleted folders do not pile up in the setting.
    QString open = SidebarFolderTree::withOpen({}, a, true, {a, b});
    open = SidebarFolderTree::withOpen(open, b, true, {a, b});
    EXPECT_EQ(open, textA + u',' + textB);
    open = SidebarFolderTree::withOpen(open, a, false, {a, b});
    // Closing takes out the id together with its comma, which leaves B's text alone. In the next
    // step B is not among the existing folders and goes, and A exists but was not open, so it does
    // not come back.
    EXPECT_EQ(open, textB);
    // B deleted, then C opened: only C stays.
    EXPECT_EQ(SidebarFolderTree::withOpen(open, c, true, {a, c}), SidebarFolderTree::idText(c));

    // Empty entries between commas are passed over, so a list with stray commas still works. The
    // same id in small letters does not match, and an empty list means that no folder is open.
    EXPECT_TRUE(SidebarFolderTree::isOpen(QStringLiteral(",,") + textA + QStringLiteral(",,"), a));
    EXPECT_FALSE(SidebarFolderTree::isOpen(textA.toLower(), a));
    EXPECT_FALSE(SidebarFolderTree::isOpen({}, a));
}

// Gives each test a library model over the fixture's store, with the settings suffix ".L1", and
// the actions the sidebar needs. Test data goes in through insert() and save(), and effects are
// read back with shell(), which sees the saved file and not the objects in memory.
class SidebarTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // The suffix ".L1" is added to the names of settings kept per library. A test can thus
        // tell a setting of this library from the same one without a suffix or with ".L2".
        library_ = std::make_unique<LibraryModel>(container_, false, QStringLiteral(".L1"), *defaults_,
                                                  LibraryModel::Timing{30ms, 30ms});
        actions_ = makeActions(*library_);
    }

    objectstore::ModelContext& context() { return library_->mainContext(); }

    // Inserts into the window's main context without saving, so shell() does not see the object
    // until save() has run. Returning the same pointer lets a test make, insert and name an object
    // in one statement.
    template <typename T>
    std::shared_ptr<T> insert(std::shared_ptr<T> object)
    {
        context().insert(object);
        return object;
    }

    // Makes unsaved receipts of 10, 11, 12 and so on, in EUR, without book, category, tag, folder
    // or file. The tests set just the property they count, so the other receipts serve as the ones
    // that must not be counted.
    QList<std::shared_ptr<Receipt>> addReceipts(int count)
    {
        QList<std::shared_ptr<Receipt>> made;
        for (int i = 0; i < count; ++i)
            made.append(
                insert(Receipt::make(Decimal(static_cast<long long>(10 + i)), QStringLiteral("EUR"))));
        return made;
    }

    // Saves at once instead of waiting for the model's own timing, then lets what the save has
    // posted run. A failed ASSERT ends this helper and marks the test as failed, but the calling
    // test goes on.
    void save()
    {
        ASSERT_TRUE(library_->saveNow().ok());
        settle();
    }

    // Handles what is already due, several times over, because handling one event can post the
    // next. It does not wait for time to pass: work that needs longer, such as counts, is awaited
    // with a condition instead.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QString shell(const QString& sql) { return testsupport::sqliteShell(container_->path(), sql); }

    // The receipts linked through the join table whose name ends in `suffix`.
    QString joinCount(const QString& suffix)
    {
        // The number in a join table's name is not fixed, so the name is looked up first: the
        // suffix TAGS matches a table named like Z_7TAGS. The suffix must fit exactly one table,
        // since the result is put straight into the next query as its name.
        const QString table =
            shell(QStringLiteral(
                      "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'Z_[0-9]*%1';")
                      .arg(suffix))
                .trimmed();
        return shell(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table));
    }

    // Builds the sidebar without a capture coordinator, so files dropped on it lead to nothing;
    // the test that takes in a file builds its own. The fixed width matters to the tests that
    // measure wrapped rows. The widget stays hidden until a test shows it.
    std::unique_ptr<LibrarySidebar> sidebar()
    {
        auto made = std::make_unique<LibrarySidebar>(*library_, *actions_, nullptr);
        made->resize(260, 600);
        return made;
    }

    std::unique_ptr<LibraryModel> library_;
    // Declared after library_, so it is destroyed first: the actions work on that model and must
    // not outlive it.
    std::unique_ptr<ReceiptActions> actions_;
};

TEST_F(SidebarTest, sectionsAndRowsFollowTheLibraryAndTheSettings)
{
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    // Checks the rules of Qt's item models on each change from here on and aborts at the first
    // breach, so a rebuild that announces its rows wrongly fails here and not later in the view.
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(items.sectionIndex(SidebarModel::Section::library).isValid());
    EXPECT_TRUE(items.sectionIndex(SidebarModel::Section::books).isValid());
    EXPECT_TRUE(items.rowIndex(Kind::booksHint).isValid()) << "no books: the hint";
    // A section without rows is left out altogether. Books is the exception, since its hint takes
    // the place of the missing books. The reimbursement and return rows are absent for another
    // reason: their settings are still unset.
    EXPECT_FALSE(items.sectionIndex(SidebarModel::Section::folders).isValid());
    EXPECT_FALSE(items.sectionIndex(SidebarModel::Section::categories).isValid());
    EXPECT_FALSE(items.sectionIndex(SidebarModel::Section::tags).isValid());
    EXPECT_TRUE(items.rowIndex(Kind::recentlyDeleted).isValid());
    EXPECT_FALSE(items.indexOf(SidebarItem::scope(Scope::notReimbursed())).isValid());
    EXPECT_FALSE(items.indexOf(SidebarItem::scope(Scope::returns())).isValid());
    EXPECT_FALSE(items.indexOf(SidebarItem::scope(Scope::warranties())).isValid());

    // The hint opens the new-book editor; closing Books hides it.
    QSignalSpy newBook(view.get(), &LibrarySidebar::newBookRequested);
    view->show();
    QTreeView* tree = view->treeView();
    // Measured while the sidebar is 260 wide. The rectangle is used again for the click further
    // down, which works because the width is set back before it.
    const QRect hint = tree->visualRect(items.rowIndex(Kind::booksHint));
    // A row with a short title gives the height of one line, so the test needs no pixel number
    // that would depend on the font.
    const int oneLine = tree->visualRect(items.rowIndex(Kind::recentlyDeleted)).height();
    EXPECT_GT(hint.height(), oneLine) << "the hint wraps instead of being cut off";
    view->resize(1400, 600);
    settle();
    const QRect wide = tree->visualRect(items.rowIndex(Kind::booksHint));
    EXPECT_LT(wide.height(), hint.height()) << "a wider sidebar needs fewer lines";
    view->resize(260, 600);
    settle();
    // The old height has to come back with the old width. If the view kept the heights worked out
    // for the wide sidebar, the hint would be cut off after narrowing it.
    EXPECT_EQ(tree->visualRect(items.rowIndex(Kind::booksHint)).height(), hint.height());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, hint.center());
    EXPECT_EQ(newBook.count(), 1);
    tree->collapse(items.sectionIndex(SidebarModel::Section::books));
    settle();
    // The hint is gone from the model itself and not merely hidden under a closed section: its
    // index is invalid. Opening the section brings the row back with a rebuild, hence settle()
    // before each check.
    EXPECT_FALSE(items.rowIndex(Kind::booksHint).isValid());
    tree->expand(items.sectionIndex(SidebarModel::Section::books));
    settle();
    EXPECT_TRUE(items.rowIndex(Kind::booksHint).isValid());

    auto book = insert(core::Book::make(QStringLiteral("Tax & Co"), std::nullopt));
    auto smart = insert(Folder::make(QStringLiteral("Smart")));
    smart->setFilterData(ReceiptFilter().encoded().value());
    auto archived = insert(
        core::ReceiptCategory::make(QStringLiteral("Old"), QStringLiteral("tag"), QStringLiteral("#FF0000")));
    archived->setIsArchived(true);
    insert(core::ReceiptTag::make(QStringLiteral("trip")));
    save();
    // These two settings have no library suffix, unlike the hidden fields set further down through
    // LibraryDefault with ".L1".
    defaults_->setValue(QStringLiteral("showsReimbursements"), true);
    defaults_->setValue(QStringLiteral("showsReturns"), true);
    settle();
    // Rebuilds at once, so the checks below do not depend on when the sidebar would have got round
    // to the changed settings.
    items.refresh();
    EXPECT_FALSE(items.rowIndex(Kind::booksHint).isValid());
    EXPECT_EQ(items.rowIndex(Kind::book, book->id()).data().toString(), QStringLiteral("Tax & Co"));
    // A tooltip is read as rich text, so the name is escaped: "Tax & Co" becomes "Tax &amp; Co".
    // The row's own title is plain text and keeps the sign as it is.
    EXPECT_EQ(items.rowIndex(Kind::book, book->id()).data(Qt::ToolTipRole).toString(),
              QStringLiteral("<p>Tax &amp; Co</p>"));
    EXPECT_TRUE(items.sectionIndex(SidebarModel::Section::folders).isValid()) << "one smart folder is enough";
    EXPECT_FALSE(items.sectionIndex(SidebarModel::Section::categories).isValid()) << "only archived ones";
    EXPECT_TRUE(items.sectionIndex(SidebarModel::Section::tags).isValid());
    EXPECT_TRUE(items.indexOf(SidebarItem::scope(Scope::notReimbursed())).isValid());
    EXPECT_TRUE(items.indexOf(SidebarItem::scope(Scope::returns())).isValid());

    // The setting is a list separated by commas. "notes,tags,," hides the tags in spite of the
    // empty entries at its end, "Tags" hides nothing because the case must match, and ",," holds
    // no name at all.
    const struct {
        QString hidden;
        bool tagsShown;
    } cases[] = {{QStringLiteral("notes,tags,,"), false},
                 {QStringLiteral("Tags"), true},
                 {QStringLiteral(",,"), true}};
    for (const auto& c : cases) {
        core::LibraryDefault(core::LibraryDefaults::fieldLayoutHiddenKey.toString(), QStringLiteral(".L1"),
                             *defaults_)
            .setValue(c.hidden);
        items.refresh();
        EXPECT_EQ(items.sectionIndex(SidebarModel::Section::tags).isValid(), c.tagsShown)
            << c.hidden.toStdString();
    }
    // The Warranties row stays while it is the chosen place.
    library_->setScope(Scope::warranties());
    items.refresh();
    EXPECT_TRUE(items.indexOf(SidebarItem::scope(Scope::warranties())).isValid());

    // Every row's symbol has an icon of the theme.
    Symbols::installTheme();
    QStringList symbols;
    // A std::function and not a plain lambda, because it calls itself for the children. A row
    // without a symbol adds nothing, but its children are still visited, and the invalid index
    // passed first stands for the root.
    const std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
        for (int row = 0; row < items.rowCount(parent); ++row) {
            const QModelIndex index = items.index(row, 0, parent);
            if (const QString symbol = index.data(SidebarModel::SymbolRole).toString(); !symbol.isEmpty())
                symbols.append(symbol);
            collect(index);
        }
    };
    collect({});
    // Guards the loop below, which would pass without checking anything if no symbol had been
    // collected.
    EXPECT_GE(symbols.size(), 10);
    for (const QString& symbol : symbols) {
        EXPECT_TRUE(QIcon::hasThemeIcon(Symbols::themeName(symbol))) << symbol.toStdString();
        // Having a name in the theme does not prove that a picture comes out of it, so each icon
        // is also drawn at 16 pixels.
        EXPECT_FALSE(Symbols::icon(symbol).pixmap(16).isNull()) << symbol.toStdString();
    }
}

TEST_F(SidebarTest, switchingTrackingOffWhileItsListShowsGoesToAllReceipts)
{
    const auto view = sidebar();
    const struct {
        QString key;
        Scope shown;
        Scope other;
    } cases[] = {{QStringLiteral("showsReturns"), Scope::returns(), Scope::notReimbursed()},
                 {QStringLiteral("showsReimbursements"), Scope::notReimbursed(), Scope::returns()}};
    for (const auto& c : cases) {
        // Both settings are switched on again in each round, because the round before ends with
        // one of them off and its row gone.
        defaults_->setValue(QStringLiteral("showsReturns"), true);
        defaults_->setValue(QStringLiteral("showsReimbursements"), true);
        // Switched on, or off while another list shows: the list stays.
        library_->setScope(c.shown);
        defaults_->setValue(c.key, true);
        settle();
        EXPECT_EQ(library_->scope(), c.shown) << c.key.toStdString();
        // The setting that goes off belongs to a list that is not on show, so the chosen place
        // must not change. With showsReturns, for example, the reimbursement list stays open.
        library_->setScope(c.other);
        defaults_->setValue(c.key, false);
        settle();
        EXPECT_EQ(library_->scope(), c.other) << c.key.toStdString();

        // The step before left the setting off. It has to be on again first, so that switching it
        // off is a real change made while its own list is open. The row then disappears, and the
        // window falls back to all receipts instead of showing a place that cannot be chosen any
        // more.
        defaults_->setValue(c.key, true);
        library_->setScope(c.shown);
        defaults_->setValue(c.key, false);
        settle();
        EXPECT_EQ(library_->scope(), Scope::all()) << c.key.toStdString();
        EXPECT_FALSE(view->sidebarModel().indexOf(SidebarItem::scope(c.shown)).isValid())
            << c.key.toStdString();
    }
}

TEST_F(SidebarTest, choosingEachRowShowsItsPlace)
{
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    auto plain = insert(folder(QStringLiteral("Plain"), 0));
    auto category = insert(core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                       QStringLiteral("#FF8800")));
    auto tag = insert(core::ReceiptTag::make(QStringLiteral("trip")));
    addReceipts(1);
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    items.refresh();

    // The order of the rows matters. Insights and recurring bills change the destination but leave
    // the scope alone, so both expect missingAttachment, the scope chosen just before them. Moving
    // or inserting a case ahead of them changes what they must expect.
    const struct {
        SidebarItem item;
        Destination destination;
        Scope scope;
    } cases[] = {
        {SidebarItem::scope(Scope::needsReview()), Destination::receipts, Scope::needsReview()},
        {SidebarItem::scope(Scope::missingAttachment()), Destination::receipts, Scope::missingAttachment()},
        {SidebarItem::insights(), Destination::insights, Scope::missingAttachment()},
        {SidebarItem::recurringBills(), Destination::recurringBills, Scope::missingAttachment()},
        {SidebarItem::scope(Scope::book(book->id())), Destination::receipts, Scope::book(book->id())},
        {SidebarItem::scope(Scope::folder(plain->id())), Destination::receipts, Scope::folder(plain->id())},
        {SidebarItem::scope(Scope::category(category->id())), Destination::receipts,
         Scope::category(category->id())},
        {SidebarItem::scope(Scope::tag(tag->id())), Destination::receipts, Scope::tag(tag->id())},
        {SidebarItem::scope(Scope::recentlyDeleted()), Destination::receipts, Scope::recentlyDeleted()},
        {SidebarItem::scope(Scope::all()), Destination::receipts, Scope::all()},
    };
    // Any id will do: it only makes sure that a saved search is active, so the first choice below
    // has something to clear.
    library_->setActiveSavedSearch(QUuid::createUuid());
    for (const auto& c : cases) {
        // Looked up in each round, since choosing a row can rebuild the rows and leave the index
        // of the round before stale.
        const QModelIndex row = items.indexOf(c.item);
        ASSERT_TRUE(row.isValid());
        view->treeView()->setCurrentIndex(row);
        // Checked before settle(): the choice reaches the library within setCurrentIndex() itself.
        // What comes after settle() tests something else, that the rebuild finds the chosen row
        // again.
        EXPECT_EQ(library_->destination(), c.destination) << row.data().toString().toStdString();
        EXPECT_EQ(library_->scope(), c.scope) << row.data().toString().toStdString();
        EXPECT_FALSE(library_->activeSavedSearch());
        settle();
        EXPECT_EQ(view->selectionItem(), c.item);
        EXPECT_EQ(view->treeView()->currentIndex().data(SidebarModel::ItemRole).value<SidebarItem>(), c.item)
            << "the chosen row stays highlighted after the rebuild";
    }

    // The model's own change is mirrored; a saved search highlights nothing.
    library_->setScope(Scope::tag(tag->id()));
    EXPECT_EQ(view->treeView()->currentIndex(), items.indexOf(SidebarItem::scope(Scope::tag(tag->id()))));
    // A saved search takes over from the tag chosen a moment ago. Keeping the tag highlighted
    // would name a place that is not what the list shows, so the selection is emptied.
    library_->setActiveSavedSearch(QUuid::createUuid());
    EXPECT_FALSE(view->treeView()->selectionModel()->hasSelection());
}

TEST_F(SidebarTest, choosingASavedSearchShowsItAndOneThatIsGoneChangesOnlyTheDestination)
{
    auto category = insert(
        core::ReceiptCategory::make(QStringLiteral("Tea"), QStringLiteral("cup"), QStringLiteral("#FF9500")));
    auto search = core::SavedSearch::make(QStringLiteral("Tea shops"));
    // The stored query carries both a scope and a search text. Both have to reach the library when
    // the search is chosen, which is checked below with the category and "green".
    search->setQueryData(
        *ReceiptFilter(Scope::category(category->id()), QStringLiteral("green"), {}).encoded());
    insert(search);
    save();
    auto view = sidebar();

    // Set to Insights first, so the return to the receipts is the work of applySelection() and not
    // the state the library started in.
    library_->setDestination(Destination::insights);
    view->applySelection(SidebarItem::savedSearch(search->id()));
    EXPECT_EQ(library_->destination(), Destination::receipts);
    EXPECT_EQ(library_->activeSavedSearch(), std::optional<QUuid>(search->id()));
    EXPECT_EQ(library_->scope(), Scope::category(category->id()));
    EXPECT_EQ(library_->searchText(), QStringLiteral("green"));
    EXPECT_EQ(view->selectionItem(), SidebarItem::savedSearch(search->id()));

    // Moves away from the category of the saved search and clears the active one. If the unknown
    // id below still applied an old search, the scope or the active search would differ from these
    // values.
    library_->setScope(Scope::needsReview());
    library_->setActiveSavedSearch(std::nullopt);
    library_->setDestination(Destination::insights);
    view->applySelection(SidebarItem::savedSearch(QUuid::createUuid()));
    EXPECT_EQ(library_->destination(), Destination::receipts);
    EXPECT_FALSE(library_->activeSavedSearch());
    EXPECT_EQ(library_->scope(), Scope::needsReview());
}

TEST_F(SidebarTest, dropsFileReceiptsOnEachTargetInTheStore)
{
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    auto plain = insert(folder(QStringLiteral("Plain"), 0));
    auto smart = insert(folder(QStringLiteral("Smart"), 1));
    smart->setFilterData(ReceiptFilter().encoded().value());
    auto category = insert(core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                       QStringLiteral("#FF8800")));
    auto tag = insert(core::ReceiptTag::make(QStringLiteral("trip")));
    const auto made = addReceipts(3);
    // The third receipt has a category and is never dragged. It shows that a drop touches only the
    // receipts named in the drag: counts of categories go from this 1 to 3 and back to 1.
    made[2]->setCategory(category);
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    // Shown, Uncategorized stays a row when no receipt is left without one.
    library_->setScope(Scope::uncategorized());
    items.refresh();

    QMimeData receipts;
    // A drag inside the window carries receipts as text that names their ids. Only the first two
    // are in it.
    receipts.setText(receiptDragText({made[0]->id(), made[1]->id()}));
    // Every drop saves, and the rows are built anew: indexes are looked up
    // at each drop.
    const auto drop = [&](const SidebarItem& target) {
        const QModelIndex index = items.indexOf(target);
        EXPECT_TRUE(index.isValid());
        // Row and column -1 are Qt's way of saying that the drop landed on the item itself and not
        // between two rows.
        const bool taken = items.dropMimeData(&receipts, Qt::MoveAction, -1, -1, index);
        settle();
        return taken;
    };
    const QString withBook = QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZBOOK IS NOT NULL");
    const QString withCategory = QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZCATEGORY IS NOT NULL");
    const QString deleted = QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZDELETEDAT IS NOT NULL");
    // The cases are one sequence and each builds on the store the earlier ones left. Food raises
    // the receipts with a category from 1 to 3, and Uncategorized takes it from the two dragged
    // ones, which leaves 1. Recently Deleted comes last, because the two cases before it expect
    // that nothing is deleted yet.
    const struct {
        SidebarItem target;
        bool taken;
        // A function and not a value: the query has to run after the drop, not while the table is
        // being filled.
        std::function<QString()> effect;
        QString expected;
    } cases[] = {
        {SidebarItem::scope(Scope::all()), true, [&] { return shell(withBook); }, QStringLiteral("0")},
        {SidebarItem::scope(Scope::book(book->id())), true, [&] { return shell(withBook); },
         QStringLiteral("2")},
        {SidebarItem::scope(Scope::category(category->id())), true, [&] { return shell(withCategory); },
         QStringLiteral("3")},
        {SidebarItem::scope(Scope::uncategorized()), true, [&] { return shell(withCategory); },
         QStringLiteral("1")},
        {SidebarItem::scope(Scope::tag(tag->id())), true, [&] { return joinCount(QStringLiteral("TAGS")); },
         QStringLiteral("2")},
        {SidebarItem::scope(Scope::folder(plain->id())), true,
         [&] { return joinCount(QStringLiteral("FOLDERS")); }, QStringLiteral("2")},
        {SidebarItem::scope(Scope::folder(smart->id())), false,
         [&] { return joinCount(QStringLiteral("FOLDERS")); }, QStringLiteral("2")},
        {SidebarItem::scope(Scope::needsReview()), false, [&] { return shell(deleted); },
         QStringLiteral("0")},
        {SidebarItem::insights(), false, [&] { return shell(deleted); }, QStringLiteral("0")},
        {SidebarItem::scope(Scope::recentlyDeleted()), true, [&] { return shell(deleted); },
         QStringLiteral("2")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drop(c.target), c.taken) << items.indexOf(c.target).data().toString().toStdString();
        // A refused target is checked in the store as well. The smart folder must leave the 2
        // links made by the plain folder before it, since its contents come from its filter.
        EXPECT_EQ(c.effect().trimmed(), c.expected)
            << items.indexOf(c.target).data().toString().toStdString();
    }

    // Files are taken only by books; between rows nothing is taken.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("scan.pdf")))});
    settle();
    EXPECT_FALSE(items.canDropMimeData(&file, Qt::CopyAction, -1, -1,
                                       items.indexOf(SidebarItem::scope(Scope::all()))));
    EXPECT_FALSE(items.canDropMimeData(&file, Qt::CopyAction, -1, -1, items.rowIndex(Kind::tag, tag->id())));
    EXPECT_FALSE(items.canDropMimeData(&file, Qt::CopyAction, -1, -1, items.rowIndex(Kind::recentlyDeleted)));
    EXPECT_TRUE(items.canDropMimeData(&file, Qt::CopyAction, -1, -1, items.rowIndex(Kind::book, book->id())));
    // Row 0 under the Books section means the gap above the first book. There is no receipt order
    // or place to drop into there, so even receipts are refused.
    EXPECT_FALSE(items.canDropMimeData(&receipts, Qt::CopyAction, 0, -1,
                                       items.sectionIndex(SidebarModel::Section::books)));
    // Without a capture coordinator a file dropped on a book does nothing.
    EXPECT_TRUE(items.dropMimeData(&file, Qt::CopyAction, -1, -1, items.rowIndex(Kind::book, book->id())));
    settle();
    // Still the three receipts from the start. The two dropped on Recently Deleted keep their rows
    // in the table and only carry a deletion date.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), QStringLiteral("3"));
}

TEST_F(SidebarTest, aFileDroppedOnABookBecomesAReceiptOfThatBook)
{
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    insert(core::Book::make(QStringLiteral("Other"), std::nullopt));
    save();
    // Declared before the sidebar that is given its address, so it is destroyed after it.
    CaptureCoordinator capture(*library_);
    capture.setReadsAutomatically(false);
    // Built by hand because sidebar() passes no coordinator, and without one the drop would make
    // no receipt.
    LibrarySidebar view(*library_, *actions_, &capture);
    SidebarModel& items = view.sidebarModel();
    items.refresh();
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString path = dir_.filePath(QStringLiteral("scan.png"));
    ASSERT_TRUE(image.save(path));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path)});
    // Refused although a coordinator is there to take the file: only a book says where the new
    // receipt belongs. The total of 1 at the end confirms that this drop left nothing behind.
    EXPECT_FALSE(
        items.dropMimeData(&file, Qt::CopyAction, -1, -1, items.indexOf(SidebarItem::scope(Scope::all()))));
    ASSERT_TRUE(items.dropMimeData(&file, Qt::CopyAction, -1, -1, items.rowIndex(Kind::book, book->id())));
    // Looks the book up by name in the store. With a second book present, a receipt filed in the
    // wrong one would not be counted.
    const QString inBook =
        QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZBOOK = (SELECT Z_PK FROM ZBOOK WHERE "
                       "ZNAME = 'Home');");
    // The drop returns before the receipt is written, so the test waits for its row. It also waits
    // until nothing is being attached, so that the coordinator is not destroyed in the middle of
    // its work.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shell(inBook).trimmed() == QStringLiteral("1") && !capture.isAttaching(); }, 5000));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")).trimmed(), QStringLiteral("1"));
}

TEST_F(SidebarTest, countsAreTheStoresAndBookCountsNeedTheSetting)
{
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    auto plain = insert(folder(QStringLiteral("Plain"), 0));
    const auto made = addReceipts(3);
    // Of the three receipts, two are in the book, one is in the folder and two need review. The
    // expected counts differ from the total of 3, so a count that ignored its condition would be
    // noticed.
    made[0]->setBook(book);
    made[1]->setBook(book);
    made[0]->setFolders({plain});
    made[0]->setReviewStateRaw(1);
    made[2]->setReviewStateRaw(1);
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    // Waits up to 100 times 50 ms, about 5 seconds. Each signal ends one wait early, and the
    // condition is then tested again, so a signal for another change does not end the loop and a
    // signal missed between two spies costs 50 ms at most.
    for (int round = 0; round < 100 && library_->needsReviewCount() == 0; ++round)
        QSignalSpy(library_.get(), &LibraryModel::countsChanged).wait(50);
    items.refresh();
    EXPECT_EQ(items.rowIndex(Kind::book, book->id()).data(SidebarModel::CountRole).toLongLong(), 0)
        << "book counts only with showsSidebarCounts";
    EXPECT_EQ(QString::number(items.indexOf(SidebarItem::scope(Scope::needsReview()))
                                  .data(SidebarModel::CountRole)
                                  .toLongLong()),
              shell(QStringLiteral(
                        "SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1 AND ZDELETEDAT IS NULL"))
                  .trimmed());
    // The row for all receipts shows no number, although three receipts are there.
    EXPECT_EQ(items.indexOf(SidebarItem::scope(Scope::all())).data(SidebarModel::CountRole).toLongLong(), 0);

    defaults_->setValue(QStringLiteral("showsSidebarCounts"), true);
    // Asks for the counts again now that the setting wants them for books and folders too.
    library_->reload();
    const auto bookScope = Scope::book(book->id());
    // The default of -1 keeps a scope that has not been counted yet apart from one counted as 0.
    for (int round = 0; round < 100 && library_->sidebarCounts().value(bookScope, -1) != 2; ++round)
        QSignalSpy(library_.get(), &LibraryModel::sidebarCountsChanged).wait(50);
    items.refresh();
    EXPECT_EQ(
        QString::number(items.rowIndex(Kind::book, book->id()).data(SidebarModel::CountRole).toLongLong()),
        shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZBOOK IS NOT NULL")).trimmed());
    EXPECT_EQ(
        QString::number(items.rowIndex(Kind::folder, plain->id()).data(SidebarModel::CountRole).toLongLong()),
        joinCount(QStringLiteral("FOLDERS")).trimmed());

    // The chosen row's selection runs under its count as well.
    QTreeView* tree = view->treeView();
    view->resize(260, 600);
    view->show();
    // The colours are read from a picture of the window, which has to be on the screen and laid
    // out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QModelIndex row = items.rowIndex(Kind::book, book->id());
    tree->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    const QRect rect = tree->visualRect(row);
    const QImage picture = tree->viewport()->grab().toImage();
    // Both samples lie 3 pixels below the top of the row, one in its middle and one 4 pixels from
    // its right end, where the count stands. The difference allowed is summed over red, green and
    // blue: 7 in each makes 21 and passes, 8 in each makes 24 and fails.
    const QColor underTitle = picture.pixelColor(rect.left() + rect.width() / 2, rect.top() + 3);
    const QColor underCount = picture.pixelColor(rect.right() - 4, rect.top() + 3);
    // The style shades its selection a little across the row.
    EXPECT_LT(std::abs(underCount.red() - underTitle.red()) +
                  std::abs(underCount.green() - underTitle.green()) +
                  std::abs(underCount.blue() - underTitle.blue()),
              24)
        << underCount.name().toStdString() << " beside " << underTitle.name().toStdString();
    // Without this the comparison above would also pass if the row were not highlighted at all,
    // since both samples would then show the same plain background.
    EXPECT_NE(underTitle, tree->palette().color(QPalette::Base));
}

TEST_F(SidebarTest, bookTargetsFolderRowsAndCompactRows)
{
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    book->setTargetAmount(Decimal(200LL));
    const auto made = addReceipts(1);
    made[0]->setBook(book);
    // The version number in this filter is higher than the program knows. Such a folder must stay
    // visible, set back in its look and with an explanation, instead of being dropped or shown as
    // a plain folder.
    auto unreadable = insert(folder(QStringLiteral("Future"), 0));
    unreadable->setFilterData(QByteArray(R"({"version": 99, "scope": {"kind": "all"}})"));
    auto described = insert(folder(QStringLiteral("Described"), 1));
    // An empty description is not the same as none. This folder gets no tooltip, while the next
    // one has no description and falls back to its name.
    described->setDescriptionText(QString());
    auto named = insert(folder(QStringLiteral("Named"), 2));
    // Five hex digits are not a valid colour. The row must still come out as an ordinary one, not
    // set back and with its name as the tooltip.
    named->setColorHex(QStringLiteral("#12345"));
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    // Progress is worked out apart from the rows, so the test waits for the book to appear in it,
    // for about 5 seconds at most.
    for (int round = 0; round < 100 && !library_->bookProgress().contains(book->id()); ++round)
        QSignalSpy(library_.get(), &LibraryModel::bookProgressChanged).wait(50);
    ASSERT_TRUE(library_->bookProgress().contains(book->id()));
    items.refresh();
    // Looks the row up at each use, because refresh() makes an index held from before stale.
    const auto bookRow = [&] { return items.rowIndex(Kind::book, book->id()); };
    // The library already knows the progress at this point, as the wait above proves. It is the
    // unset setting that keeps it out of the row and its tooltip.
    EXPECT_FALSE(bookRow().data(SidebarModel::ProgressRole).isValid()) << "targets are off while unset";
    EXPECT_EQ(bookRow().data(Qt::ToolTipRole).toString(),
              Qt::convertFromPlainText(QStringLiteral("Home"), Qt::WhiteSpaceNormal));
    EXPECT_EQ(bookRow().data(SidebarModel::SymbolRole).toString(), QStringLiteral("book.closed"));

    defaults_->setValue(QStringLiteral("showsBookTargets"), true);
    items.refresh();
    EXPECT_DOUBLE_EQ(bookRow().data(SidebarModel::ProgressRole).toDouble(),
                     library_->bookProgress().value(book->id()).fraction());
    const QString tooltip = bookRow().data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral(" of "))) << tooltip.toStdString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("200"))) << tooltip.toStdString();

    const struct {
        std::shared_ptr<Folder> folder;
        bool secondary;
        QString tooltip;
    } cases[] = {
        {unreadable, true,
         QStringLiteral(
             "Made with a newer version of Tallyworth. Update Tallyworth on this computer to use it.")},
        {described, false, QString()},
        {named, false, QStringLiteral("Named")},
    };
    for (const auto& c : cases) {
        const QModelIndex row = items.rowIndex(Kind::folder, c.folder->id());
        EXPECT_EQ(row.data(SidebarModel::SecondaryRole).toBool(), c.secondary)
            << c.folder->name().toStdString();
        // The empty case is kept apart because convertFromPlainText() wraps even an empty text in
        // a paragraph, which would not equal the empty tooltip of a row that has none.
        EXPECT_EQ(row.data(Qt::ToolTipRole).toString(),
                  c.tooltip.isEmpty() ? QString() : Qt::convertFromPlainText(c.tooltip, Qt::WhiteSpaceNormal))
            << c.folder->name().toStdString();
    }
    EXPECT_FALSE(items.dropScope(items.rowIndex(Kind::folder, unreadable->id())))
        << "a smart folder takes nothing";

    EXPECT_EQ(view->treeView()->iconSize(), QSize(18, 18));
    defaults_->setValue(QStringLiteral("sidebarCompact"), true);
    settle();
    EXPECT_EQ(view->treeView()->iconSize(), QSize(14, 14));
}

TEST_F(SidebarTest, selectAllWithTheSidebarFocusedSelectsTheList)
{
    const auto made = addReceipts(3);
    save();
    // Loads the list, so that there are three receipts to select when the key arrives.
    library_->reload();
    settle();
    auto view = sidebar();
    view->show();
    view->treeView()->setFocus();
    QSignalSpy focus(library_.get(), &LibraryModel::listFocusRequestChanged);
    QTest::keyClick(view->treeView(), Qt::Key_A, Qt::ControlModifier);
    // The key goes to the tree, yet the receipts are selected and the list is asked to take the
    // focus once. The tree itself holds one current row and has no use for selecting all.
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(library_->selection().size(), 3);

    // Emptied first, so a selection found after the second key press could only have come from
    // that press.
    library_->setSelection({});
    library_->setDestination(Destination::insights);
    QTest::keyClick(view->treeView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(library_->selection().isEmpty()) << "nothing while Insights is shown";
}

TEST_F(SidebarTest, receiptsDroppedOnTheViewReachTheRowUnderThem)
{
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    const auto made = addReceipts(1);
    save();
    auto view = sidebar();
    view->show();
    QTreeView* tree = view->treeView();
    // In the coordinates of the viewport, which is also the widget the events are sent to. The
    // tree must have been shown for its rows to be laid out.
    const QPoint at = tree->visualRect(view->sidebarModel().rowIndex(Kind::book, book->id())).center();
    QMimeData data;
    data.setText(receiptDragText({made[0]->id()}));
    // The whole path of a drag is sent in Qt's order: enter, move, drop. The test of the model's
    // drops skips this part, so an enter or a move refused by the view would be noticed only here.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    settle();
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZBOOK IS NOT NULL;")).trimmed(),
              QStringLiteral("1"));
}

TEST_F(SidebarTest, sectionAndFolderOpenStateIsKeptPerLibrary)
{
    auto outer = insert(folder(QStringLiteral("Outer"), 0));
    auto inner = insert(folder(QStringLiteral("Inner"), 0, outer));
    insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    items.refresh();
    QTreeView* tree = view->treeView();
    const QModelIndex books = items.sectionIndex(SidebarModel::Section::books);
    EXPECT_TRUE(tree->isExpanded(books)) << "open while unset";
    tree->collapse(books);
    // The state is written the moment the section closes, under the name with this library's
    // suffix. The name without a suffix stays unset, so the main library's sidebar is not changed
    // by this window.
    EXPECT_EQ(defaults_->boolean(QStringLiteral("sidebarBooksExpanded.L1")), std::optional<bool>(false));
    EXPECT_FALSE(defaults_->contains(QStringLiteral("sidebarBooksExpanded")));
    settle();
    // The section is looked up again because the change of the setting has rebuilt the rows. The
    // view has to take the closed state from the setting, as its own memory of it goes with the
    // old index.
    EXPECT_FALSE(tree->isExpanded(items.sectionIndex(SidebarModel::Section::books))) << "after the rebuild";

    // Folders start closed, unlike sections, which start open. That is why the sections store a
    // yes or no and the folders a list of the open ones.
    const QModelIndex outerRow = items.rowIndex(Kind::folder, outer->id());
    EXPECT_FALSE(tree->isExpanded(outerRow));
    tree->expand(outerRow);
    // One open folder makes a list of one id without a comma.
    EXPECT_EQ(defaults_->text(QStringLiteral("sidebarOpenFolders.L1")),
              SidebarFolderTree::idText(outer->id()));
    settle();
    EXPECT_TRUE(tree->isExpanded(items.rowIndex(Kind::folder, outer->id())));

    // Another library's window reads its own keys.
    LibraryModel other(container_, false, QStringLiteral(".L2"), *defaults_,
                       LibraryModel::Timing{30ms, 30ms});
    ReceiptActions otherActions(other);
    SidebarModel otherItems(other, otherActions);
    // Same store, other suffix: Books is open and Outer closed there, the state of a library for
    // which nothing has been stored, although this window has just set both the other way round.
    EXPECT_TRUE(otherItems.isExpanded(otherItems.sectionIndex(SidebarModel::Section::books)));
    EXPECT_FALSE(otherItems.isExpanded(otherItems.rowIndex(Kind::folder, outer->id())));
    (void)inner;
}

// Settings change often (a column's width at every step of a drag, a
// window's frame): the rows are rebuilt only for the ones they are read from.
TEST_F(SidebarTest, onlyTheSettingsTheRowsAreBuiltFromRebuildThem)
{
    // The folder with a subfolder and the tag are there so that the settings for open folders,
    // hidden fields and the Tags section have rows to act on.
    auto outer = insert(folder(QStringLiteral("Outer"), 0));
    insert(folder(QStringLiteral("Inner"), 0, outer));
    insert(core::ReceiptTag::make(QStringLiteral("trip")));
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    QSignalSpy refreshed(&items, &SidebarModel::refreshed);
    // Lets rebuilds still due from setting up pass before the first case, where they would be
    // counted as caused by its setting.
    settle();

    // The values stay set from case to case, and the checks after the loop look at the sum of
    // them. The pairs that differ only in the suffix are the point: the hidden fields without
    // ".L1" belong to another library and must leave the rows alone, the same setting with it must
    // rebuild them.
    const struct {
        QString key;
        QVariant value;
        bool rebuilds;
    } cases[] = {
        {QStringLiteral("receiptColumns"), QByteArray("{}"), false},
        {QStringLiteral("receiptColumns.area.needsReview.L1"), QByteArray("{}"), false},
        {QStringLiteral("libraryFiles.frame.A1B2C3D4-1111-4111-8111-0123456789AB"), QStringLiteral("AdnQyw"),
         false},
        {QStringLiteral("sidebarBooksExpanded"), false, false}, // the main library's
        {QStringLiteral("sidebarBooksExpanded.L2"), false, false},
        {QStringLiteral("sidebarOpenFolders.L2"), SidebarFolderTree::idText(outer->id()), false},
        {QStringLiteral("fieldLayout.hidden"), QStringLiteral("tags"), false},
        {QStringLiteral("sidebarCompact"), true, false}, // the view draws the rows smaller
        {QStringLiteral("showsReimbursements"), true, true},
        {QStringLiteral("showsReturns"), true, true},
        {QStringLiteral("showsBookTargets"), true, true},
        {QStringLiteral("fieldLayout.hidden.L1"), QStringLiteral("tags"), true},
        {QStringLiteral("sidebarBooksExpanded.L1"), false, true},
        {QStringLiteral("sidebarTagsExpanded.L1"), false, true},
        {QStringLiteral("sidebarOpenFolders.L1"), SidebarFolderTree::idText(outer->id()), true},
    };
    for (const auto& c : cases) {
        refreshed.clear();
        defaults_->setValue(c.key, c.value);
        settle();
        // Exactly one rebuild for a setting that matters, not merely at least one: a second would
        // be wasted work at each change. readsKey() must give the same answer as the behaviour
        // seen here.
        EXPECT_EQ(refreshed.size(), c.rebuilds ? 1 : 0) << c.key.toStdString();
        EXPECT_EQ(items.readsKey(c.key), c.rebuilds) << c.key.toStdString();
    }
    // What the rebuilt rows show follows the settings, no refresh asked for.
    EXPECT_TRUE(items.indexOf(SidebarItem::scope(Scope::notReimbursed())).isValid());
    EXPECT_TRUE(items.indexOf(SidebarItem::scope(Scope::returns())).isValid());
    EXPECT_FALSE(items.sectionIndex(SidebarModel::Section::tags).isValid()) << "tags hidden in this library";
    EXPECT_TRUE(view->treeView()->isExpanded(items.rowIndex(Kind::folder, outer->id())));
    EXPECT_FALSE(view->treeView()->isExpanded(items.sectionIndex(SidebarModel::Section::books)));
    EXPECT_EQ(view->treeView()->iconSize(), QSize(14, 14)) << "compact without a rebuild";
    refreshed.clear();
    defaults_->setValue(QStringLiteral("showsReturns"), false);
    settle();
    EXPECT_EQ(refreshed.size(), 1);
    EXPECT_FALSE(items.indexOf(SidebarItem::scope(Scope::returns())).isValid());
}

// A shoebox being read saves each receipt twice: the rows stay where they
// are, their counts follow the store, and nothing is rebuilt for it.
TEST_F(SidebarTest, savesOfReceiptsAloneKeepTheRowsAndTheirCountsFollowTheStore)
{
    defaults_->setValue(QStringLiteral("showsSidebarCounts"), true);
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    const auto made = addReceipts(6);
    made[0]->setBook(book);
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Counts the receipts in the saved file that meet a condition, to hold against the number a
    // row shows.
    const auto sql = [&](const QString& where) {
        return shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE %1").arg(where))
            .trimmed()
            .toLongLong();
    };
    const auto shown = [&](const QModelIndex& row) { return row.data(SidebarModel::CountRole).toLongLong(); };
    const auto needsReview = [&] { return shown(items.indexOf(SidebarItem::scope(Scope::needsReview()))); };
    const auto inBook = [&] { return shown(items.rowIndex(Kind::book, book->id())); };
    // Waits up to 200 times 10 ms, about 2 seconds, while events are handled. It returns the
    // condition tested once more, so the caller's ASSERT judges the final state and not the fact
    // that time ran out.
    const auto settleUntil = [&](const std::function<bool()>& done) {
        for (int round = 0; round < 200 && !done(); ++round)
            QTest::qWait(10);
        return done();
    };
    // The first count must have arrived before the spies are set up, or the changes of the start
    // would be taken for a rebuild caused by the saves.
    ASSERT_TRUE(settleUntil([&] { return inBook() == 1; }));
    QSignalSpy resets(&items, &QAbstractItemModel::modelReset);
    QSignalSpy rebuilt(&items, &SidebarModel::refreshed);

    // Saves told one at a time and several in one turn.
    const auto saveReceipts = [&](int first, int end) {
        // Each receipt is saved by itself and no events are handled in between, so one call with
        // several receipts makes several saves within one turn of the event loop.
        for (int i = first; i < end; ++i) {
            made[i]->setReviewStateRaw(1);
            made[i]->setBook(book);
            ASSERT_TRUE(library_->saveNow().ok());
        }
    };
    // The first call saves one receipt and lets the sidebar take notice, the second makes four
    // saves in a row. Receipts 1 to 5 then need review, which makes 5, and together with receipt 0
    // all 6 are in the book.
    saveReceipts(1, 2);
    settle();
    saveReceipts(2, 6);
    ASSERT_TRUE(settleUntil([&] { return needsReview() == 5 && inBook() == 6; }))
        << needsReview() << " to review, " << inBook() << " in the book";
    EXPECT_EQ(needsReview(), sql(QStringLiteral("ZREVIEWSTATERAW = 1 AND ZDELETEDAT IS NULL")));
    EXPECT_EQ(inBook(), sql(QStringLiteral("ZBOOK IS NOT NULL")));
    // Neither a reset nor a rebuild: the new counts reached the rows that were already there. A
    // reset would make the view drop and restore its selection and open sections at each save.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(rebuilt.size(), 0);

    // A row that stays in its place takes a new title in place too.
    QSignalSpy changed(&items, &QAbstractItemModel::dataChanged);
    book->setName(QStringLiteral("House"));
    save();
    ASSERT_TRUE(settleUntil(
        [&] { return items.rowIndex(Kind::book, book->id()).data().toString() == QStringLiteral("House"); }));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_FALSE(changed.isEmpty());
    // A new row is a rebuild.
    insert(core::ReceiptTag::make(QStringLiteral("trip")));
    // The first tag brings a whole section with it, which cannot be done by updating rows in
    // place. The spy still counts from before the saves of receipts, so the 1 below is the only
    // rebuild of the second half of this test.
    save();
    ASSERT_TRUE(settleUntil([&] { return items.sectionIndex(SidebarModel::Section::tags).isValid(); }));
    EXPECT_EQ(rebuilt.size(), 1);
}

// Receipts taken in save with their files: no row is made of them, only
// counts are (a smart folder of receipts without a file), and those follow
// the store.
TEST_F(SidebarTest, savesOfReceiptsWithTheirFilesKeepTheRowsAndTheirCountsFollowTheStore)
{
    defaults_->setValue(QStringLiteral("showsSidebarCounts"), true);
    auto folder = insert(core::Folder::make(QStringLiteral("No file")));
    // The filter picks receipts without a file. It has to count all three at first and lose one
    // with each file saved.
    folder->setFilterData(core::ReceiptFilter(Scope::missingAttachment(), QString(), {}).encoded().value());
    const auto made = addReceipts(3);
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    const auto shown = [&](const QModelIndex& row) { return row.data(SidebarModel::CountRole).toLongLong(); };
    const auto inFolder = [&] { return shown(items.rowIndex(Kind::folder, folder->id())); };
    const auto settleUntil = [&](const std::function<bool()>& done) {
        for (int round = 0; round < 200 && !done(); ++round)
            QTest::qWait(10);
        return done();
    };
    ASSERT_TRUE(settleUntil([&] { return inFolder() == 3; })) << inFolder();
    QSignalSpy resets(&items, &QAbstractItemModel::modelReset);
    QSignalSpy rebuilt(&items, &SidebarModel::refreshed);
    // The number of times the lists of books, folders and the like have been read so far. The
    // checks below compare with it to tell a rebuild that reads them again from an update that
    // makes do with what is known.
    const int reads = items.listReads();

    for (int i = 0; i < 2; ++i) {
        auto file = core::ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("scan.jpg"));
        library_->mainContext().insert(file);
        auto blob = core::AttachmentBlob::make(QByteArray("bytes"));
        library_->mainContext().insert(blob);
        file->setBlob(blob);
        // Linking the file to its receipt is what takes the receipt out of the folder's count: 3
        // before the loop, 1 after two files.
        file->setReceipt(made[i]);
        ASSERT_TRUE(library_->saveNow().ok());
    }
    ASSERT_TRUE(settleUntil([&] { return inFolder() == 1; })) << inFolder();
    // The condition inside the subquery is needed in SQL: NOT IN gives no match for any row as
    // soon as the list contains a NULL, and a file without a receipt would put one there.
    EXPECT_EQ(inFolder(),
              shell(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE Z_PK NOT IN "
                                   "(SELECT ZRECEIPT FROM ZRECEIPTATTACHMENT WHERE ZRECEIPT IS NOT NULL)"))
                  .trimmed()
                  .toLongLong());
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(rebuilt.size(), 0);
    EXPECT_EQ(items.listReads(), reads) << "the counts came from the lists read before";

    // An unsaved new tag of the window shows at the next rebuild.
    auto tag = insert(core::ReceiptTag::make(QStringLiteral("trip")));
    // The new tag is not saved, so no save tells the sidebar about it. Choosing another place
    // makes it rebuild, and that rebuild finds the tag and reads the lists one more time.
    library_->setScope(Scope::needsReview());
    ASSERT_TRUE(settleUntil([&] { return items.rowIndex(Kind::tag, tag->id()).isValid(); }));
    EXPECT_EQ(items.listReads(), reads + 1);

    // A folder saved with a file is a rebuild.
    insert(core::Folder::make(QStringLiteral("Plain")));
    auto file = core::ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("scan.jpg"));
    library_->mainContext().insert(file);
    file->setReceipt(made[2]);
    // One save carries the new folder, the new file and its link. The folder among them is enough
    // to need a rebuild, even though a save of the file alone would not. The smart folder falls to
    // 0 with it, as the last receipt now has a file.
    ASSERT_TRUE(library_->saveNow().ok());
    ASSERT_TRUE(settleUntil([&] { return inFolder() == 0 && items.folders().size() == 2; }))
        << items.folders().size();
    EXPECT_GE(items.listReads(), reads + 2);
}

// A hand-over holds its new receipts unsaved in the window until it saves
// them: the rebuilds meanwhile read none of the lists again, and a category
// made and not yet saved still shows at once.
TEST_F(SidebarTest, unsavedReceiptsOfTheWindowReadNoListsAgain)
{
    addReceipts(2);
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    // The lists are read for the first time after the sidebar is made, so the numbers to compare
    // with are taken only once that has happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.listReads() > 0; }));
    const int reads = items.listReads();
    const int builds = items.builds();

    addReceipts(1);
    ASSERT_TRUE(context().hasChanges());
    // A change of place causes a rebuild without a save. The wait on builds() proves that the
    // rebuild took place; otherwise an unchanged number of reads would prove nothing.
    library_->setScope(Scope::needsReview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.builds() > builds; }));
    EXPECT_EQ(items.listReads(), reads) << "the lists read again for an unsaved receipt";

    // A category is itself one of the sidebar's rows, so unlike the unsaved receipt it makes the
    // lists out of date. The next rebuild reads them once more, and the row shows although the
    // store does not have it yet.
    auto fuel = insert(core::ReceiptCategory::make(QStringLiteral("Fuel"), QStringLiteral("car"),
                                                   QStringLiteral("#0A84FF")));
    library_->setScope(Scope::all());
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.rowIndex(Kind::category, fuel->id()).isValid(); }));
    EXPECT_EQ(items.listReads(), reads + 1);
}

TEST_F(SidebarTest, folderMenuEnablingAndTheMoveToList)
{
    auto a = insert(folder(QStringLiteral("A & B"), 0));
    auto child = insert(folder(QStringLiteral("Child"), 0, a));
    auto grandchild = insert(folder(QStringLiteral("Grandchild"), 0, child));
    auto other = insert(folder(QStringLiteral("Other"), 1));
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    items.refresh();

    auto menu = view->contextMenu(items.rowIndex(Kind::folder, a->id()));
    ASSERT_TRUE(menu);
    EXPECT_EQ(actionTexts(*menu),
              (QStringList{QStringLiteral("New Folder Inside"), QStringLiteral("New Smart Folder Inside"),
                           QStringLiteral("Edit Folder…"), QStringLiteral("-"), QStringLiteral("Move to Top"),
                           QStringLiteral("Move Up"), QStringLiteral("Move Down"),
                           QStringLiteral("Move to Bottom"), QStringLiteral("Move To"), QStringLiteral("-"),
                           QStringLiteral("Sort A to Z"), QStringLiteral("Sort Folders Inside A to Z"),
                           QStringLiteral("-"), QStringLiteral("Delete…")}));
    // A & B is the first of two top-level folders, so it can go down but not up. Sorting is
    // offered because its level has more than one folder.
    EXPECT_FALSE(action(*menu, QStringLiteral("Move to Top"))->isEnabled());
    EXPECT_FALSE(action(*menu, QStringLiteral("Move Up"))->isEnabled());
    EXPECT_TRUE(action(*menu, QStringLiteral("Move Down"))->isEnabled());
    EXPECT_TRUE(action(*menu, QStringLiteral("Sort A to Z"))->isEnabled());
    EXPECT_TRUE(action(*menu, QStringLiteral("Delete…"))->property("destructive").toBool());
    // Nobody answers the folder editor's requests yet.
    for (const QString& text : {QStringLiteral("New Folder Inside"),
                                QStringLiteral("New Smart Folder Inside"), QStringLiteral("Edit Folder…")})
        EXPECT_FALSE(action(*menu, text)->isEnabled()) << text.toStdString();

    QMenu* moveTo = action(*menu, QStringLiteral("Move To"))->menu();
    ASSERT_NE(moveTo, nullptr);
    QStringList entries;
    QList<bool> enabled;
    for (QAction* entry : moveTo->actions()) {
        entries.append(entry->isSeparator() ? QStringLiteral("-") : entry->text());
        enabled.append(entry->isEnabled());
    }
    // In a menu a single "&" marks a shortcut letter, so the name is written with two to show one.
    // Each level is set in by four spaces, which puts Grandchild eight spaces in.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Top Level"), QStringLiteral("-"),
                                    QStringLiteral("A && B"), QStringLiteral("    Child"),
                                    QStringLiteral("        Grandchild"), QStringLiteral("Other")}));
    EXPECT_FALSE(enabled[0]) << "already at the top level";
    // The folder itself and the two below it are shown but cannot be chosen, since moving a folder
    // into its own branch would make a loop. Other lies outside the branch and stays open to it.
    EXPECT_FALSE(enabled[2]);
    EXPECT_FALSE(enabled[3]);
    EXPECT_FALSE(enabled[4]);
    EXPECT_TRUE(enabled[5]);

    // Grandchild: alone on its level, no subfolders; its parent is disabled.
    auto leafMenu = view->contextMenu(items.rowIndex(Kind::folder, grandchild->id()));
    for (const QString& text :
         {QStringLiteral("Move to Top"), QStringLiteral("Move Up"), QStringLiteral("Move Down"),
          QStringLiteral("Move to Bottom"), QStringLiteral("Sort A to Z")})
        EXPECT_FALSE(action(*leafMenu, text)->isEnabled()) << text.toStdString();
    EXPECT_FALSE(actionTexts(*leafMenu).contains(QStringLiteral("Sort Folders Inside A to Z")));
    // The positions follow the list checked above: 0 is the top level, 1 the divider, 2 A & B and
    // 3 Child. Grandchild can go to A & B, two levels up, but not to Child, where it already is.
    const auto leafTargets = action(*leafMenu, QStringLiteral("Move To"))->menu()->actions();
    EXPECT_TRUE(leafTargets[0]->isEnabled());
    EXPECT_TRUE(leafTargets[2]->isEnabled()) << "A";
    EXPECT_FALSE(leafTargets[3]->isEnabled()) << "Child, its parent";

    // The spies are connected before the menu is built, because the items are enabled only when
    // somebody listens to the sidebar's requests. The first menu in this test was made without
    // listeners and has them disabled.
    QSignalSpy smart(view.get(), &LibrarySidebar::newSmartFolderRequested);
    QSignalSpy plain(view.get(), &LibrarySidebar::newFolderRequested);
    auto listened = view->contextMenu(items.rowIndex(Kind::folder, a->id()));
    action(*listened, QStringLiteral("New Smart Folder Inside"))->trigger();
    action(*listened, QStringLiteral("New Folder Inside"))->trigger();
    ASSERT_EQ(smart.count(), 1);
    // The request carries an empty filter to start from and the id of the folder the new one goes
    // into.
    EXPECT_EQ(smart[0][0].value<ReceiptFilter>(), ReceiptFilter());
    EXPECT_EQ(smart[0][1].value<std::optional<QUuid>>(), std::optional<QUuid>(a->id()));
    ASSERT_EQ(plain.count(), 1);
    (void)other;
}

TEST_F(SidebarTest, reorderingMovingAndSortingFoldersRenumbersAndSaves)
{
    auto first = insert(folder(QStringLiteral("First"), 0));
    // The orders 0, 5, 9 and 10 leave gaps on purpose, to show that a move numbers the whole level
    // anew and not just the two folders that change places.
    auto second = insert(folder(QStringLiteral("Second"), 5));
    auto third = insert(folder(QStringLiteral("Third"), 9));
    auto target = insert(folder(QStringLiteral("Target"), 10));
    for (qint64 order : {0, 1, 7})
        insert(folder(QStringLiteral("In %1").arg(order), order, target));
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    items.refresh();
    // Writes one level as a single text such as "Second=0 First=1", in the order the sidebar shows
    // it, so one comparison covers both the order and the numbers.
    const auto orders = [&](const QString& where) {
        return shell(
                   QStringLiteral("SELECT group_concat(ZNAME || '=' || ZSORTORDER, ' ') FROM (SELECT ZNAME, "
                                  "ZSORTORDER FROM ZFOLDER WHERE %1 ORDER BY ZSORTORDER, ZNAME);")
                       .arg(where))
            .trimmed();
    };

    auto menu = view->contextMenu(items.rowIndex(Kind::folder, second->id()));
    // Second changes places with First, and the level is numbered 0 to 3 without gaps. Target goes
    // from 10 to 3 although it has not moved.
    action(*menu, QStringLiteral("Move Up"))->trigger();
    EXPECT_EQ(orders(QStringLiteral("ZPARENT IS NULL")), QStringLiteral("Second=0 First=1 Third=2 Target=3"));

    items.refresh();
    menu = view->contextMenu(items.rowIndex(Kind::folder, first->id()));
    const auto targets = action(*menu, QStringLiteral("Move To"))->menu()->actions();
    QAction* intoTarget = nullptr;
    for (QAction* entry : targets)
        intoTarget = entry->text() == QStringLiteral("Target") ? entry : intoTarget;
    ASSERT_NE(intoTarget, nullptr);
    intoTarget->trigger();
    // The folders inside Target have the orders 0, 1 and 7, and First is put after them with 7 + 1
    // = 8. They keep their own numbers, while the level First has left is closed up, as the next
    // check shows.
    EXPECT_EQ(shell(QStringLiteral("SELECT ZSORTORDER FROM ZFOLDER WHERE ZNAME = 'First';")).trimmed(),
              QStringLiteral("8"));
    EXPECT_EQ(orders(QStringLiteral("ZPARENT IS NULL")), QStringLiteral("Second=0 Third=1 Target=2"));
    EXPECT_TRUE(items.isFolderOpen(target->id())) << "the target opens";

    // Sorting: names ending 10, 2, 1 come out 1, 2, 10; again saves nothing.
    items.refresh();
    // Before sorting, the level reads Box 2=0, Box 1=1, Box 10=2. Ordered by value it becomes 1,
    // 2, 10, while an order by characters would put Box 10 in front of Box 2.
    target->setName(QStringLiteral("Box 10"));
    second->setName(QStringLiteral("Box 2"));
    third->setName(QStringLiteral("Box 1"));
    save();
    items.refresh();
    menu = view->contextMenu(items.rowIndex(Kind::folder, third->id()));
    action(*menu, QStringLiteral("Sort A to Z"))->trigger();
    EXPECT_EQ(orders(QStringLiteral("ZPARENT IS NULL")), QStringLiteral("Box 1=0 Box 2=1 Box 10=2"));
    // Connected only now, so the saves made by the steps above are not counted.
    QSignalSpy saves(container_->changes(), &objectstore::ContainerChanges::didSave);
    items.refresh();
    auto header = view->contextMenu(items.sectionIndex(SidebarModel::Section::folders));
    ASSERT_TRUE(header);
    EXPECT_EQ(actionTexts(*header), QStringList{QStringLiteral("Sort All Folders A to Z")});
    // The top level is in order already. Inside Box 10 the folders stand as In 0, In 1, In 7 and
    // First, so First moves to the front and the level is numbered 0 to 3. Both levels are dealt
    // with in one save.
    action(*header, QStringLiteral("Sort All Folders A to Z"))->trigger();
    EXPECT_EQ(saves.count(), 1) << "the deeper level was out of name order";
    EXPECT_EQ(orders(QStringLiteral("ZPARENT IS NOT NULL")), QStringLiteral("First=0 In 0=1 In 1=2 In 7=3"));
    view->sortFolders(nullptr, true);
    EXPECT_EQ(saves.count(), 1) << "already sorted: nothing saved";

    // "Top Level" puts a folder after every top-level folder.
    items.refresh();
    menu = view->contextMenu(items.rowIndex(Kind::folder, first->id()));
    // The first entry is the top level. Its highest order is 2, so First gets 3.
    action(*menu, QStringLiteral("Move To"))->menu()->actions().first()->trigger();
    EXPECT_EQ(orders(QStringLiteral("ZPARENT IS NULL")), QStringLiteral("Box 1=0 Box 2=1 Box 10=2 First=3"));
}

TEST_F(SidebarTest, aLoopedFolderCanBeMovedBackToTheTopLevel)
{
    auto a = insert(folder(QStringLiteral("A"), 0));
    auto b = insert(folder(QStringLiteral("B"), 1, a));
    a->setParent(b);
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    items.refresh();
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex folders = items.sectionIndex(SidebarModel::Section::folders);
    ASSERT_EQ(items.rowCount(folders), 2) << "both folders of the loop show at the top level";
    auto menu = view->contextMenu(items.rowIndex(Kind::folder, a->id()));
    // Both folders show at the top level, but each still has a parent in the store. The entry
    // therefore has to be enabled, in contrast to a folder that truly has none, because this move
    // is the way out of the loop.
    QAction* top = action(*menu, QStringLiteral("Move To"))->menu()->actions().first();
    ASSERT_TRUE(top->isEnabled());
    top->trigger();
    // A has lost its parent and B keeps A as its own. One top-level folder with the other below it
    // is left, so the section has a single row after the refresh.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZFOLDER WHERE ZPARENT IS NULL;")).trimmed(),
              QStringLiteral("1"));
    items.refresh();
    EXPECT_EQ(items.rowCount(items.sectionIndex(SidebarModel::Section::folders)), 1)
        << "the tree is whole again";
}

TEST_F(SidebarTest, deletingFoldersAsksOnlyWithSubfoldersAndLeavesAShownFolder)
{
    auto lone = insert(folder(QStringLiteral("Lone"), 0));
    auto parent = insert(folder(QStringLiteral("Parent"), 1));
    auto child = insert(folder(QStringLiteral("Child"), 0, parent));
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    items.refresh();

    // The folder to be deleted is the one on show, so the window must go to another place instead
    // of staying on a scope whose folder no longer exists.
    library_->setScope(Scope::folder(lone->id()));
    // The deletion is the last item of a folder's menu.
    view->contextMenu(items.rowIndex(Kind::folder, lone->id()))->actions().last()->trigger();
    EXPECT_EQ(view->deleteFolderConfirmation(), nullptr) << "no subfolders: no question";
    EXPECT_EQ(library_->scope(), Scope::all());
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZFOLDER;")).trimmed(), QStringLiteral("2"));

    items.refresh();
    // This time the child is on show and its parent is deleted. The child goes with it, so leaving
    // the place must take the whole branch into account and not only the folder named in the menu.
    library_->setScope(Scope::folder(child->id()));
    view->contextMenu(items.rowIndex(Kind::folder, parent->id()))->actions().last()->trigger();
    // The question does not hold up the code: trigger() has returned while the box is open, and
    // the two folders are still in the store until the button is clicked.
    QMessageBox* confirmation = view->deleteFolderConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Delete “Parent”?"));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZFOLDER;")).trimmed(), QStringLiteral("2"));
    // Found by its text, so the test does not depend on where the platform puts the button.
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : confirmation->buttons())
        remove = button->text() == QStringLiteral("Delete Folder") ? button : remove;
    ASSERT_NE(remove, nullptr);
    remove->click();
    settle();
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZFOLDER;")).trimmed(), QStringLiteral("0"));
    EXPECT_EQ(library_->scope(), Scope::all());
}

TEST_F(SidebarTest, bookCategoryTagAndRecentlyDeletedMenus)
{
    QList<std::shared_ptr<core::Book>> books;
    for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}) {
        books.append(insert(core::Book::make(name, std::nullopt)));
        books.last()->setSortOrder(books.size() - 1);
    }
    auto archived = insert(core::Book::make(QStringLiteral("Archived"), std::nullopt));
    // An archived book with the highest order takes no part in the moves. Three counts as the last
    // book although Archived comes after it in the store.
    archived->setIsArchived(true);
    archived->setSortOrder(7);
    auto category = insert(core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                       QStringLiteral("#FF8800")));
    auto tag = insert(core::ReceiptTag::make(QStringLiteral("trip")));
    save();
    auto view = sidebar();
    SidebarModel& items = view->sidebarModel();
    items.refresh();

    auto firstMenu = view->contextMenu(items.rowIndex(Kind::book, books[0]->id()));
    EXPECT_EQ(
        actionTexts(*firstMenu),
        (QStringList{QStringLiteral("Edit Book…"), QStringLiteral("-"), QStringLiteral("Move to Top"),
                     QStringLiteral("Move Up"), QStringLiteral("Move Down"), QStringLiteral("Move to Bottom"),
                     QStringLiteral("-"), QStringLiteral("Delete Book…")}));
    EXPECT_FALSE(action(*firstMenu, QStringLiteral("Move Up"))->isEnabled());
    EXPECT_TRUE(action(*firstMenu, QStringLiteral("Move Down"))->isEnabled());
    auto lastMenu = view->contextMenu(items.rowIndex(Kind::book, books[2]->id()));
    EXPECT_FALSE(action(*lastMenu, QStringLiteral("Move to Bottom"))->isEnabled());
    EXPECT_TRUE(action(*lastMenu, QStringLiteral("Move to Top"))->isEnabled());

    QSignalSpy edit(view.get(), &LibrarySidebar::editBookRequested);
    QSignalSpy remove(view.get(), &LibrarySidebar::deleteBookRequested);
    // These two items only pass on the wish, with the book's id where it is checked. The four
    // books left in the store show that the menu itself deletes nothing.
    action(*firstMenu, QStringLiteral("Edit Book…"))->trigger();
    action(*firstMenu, QStringLiteral("Delete Book…"))->trigger();
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit[0][0].toUuid(), books[0]->id());
    ASSERT_EQ(remove.count(), 1);
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM ZBOOK;")).trimmed(), QStringLiteral("4"))
        << "a dialog decides";

    // The three books are numbered 0 to 2 with One at the end. Archived keeps its 7, because the
    // new numbers are given to the books in the sidebar alone.
    action(*firstMenu, QStringLiteral("Move to Bottom"))->trigger();
    EXPECT_EQ(
        shell(QStringLiteral("SELECT group_concat(ZNAME || '=' || ZSORTORDER, ' ') FROM (SELECT * FROM ZBOOK "
                             "ORDER BY ZSORTORDER, ZNAME);"))
            .trimmed(),
        QStringLiteral("Two=0 Three=1 One=2 Archived=7"));

    const struct {
        QModelIndex row;
        QStringList texts;
    } cases[] = {
        {items.rowIndex(Kind::category, category->id()),
         {QStringLiteral("Rename…"), QStringLiteral("Delete…")}},
        {items.rowIndex(Kind::tag, tag->id()), {QStringLiteral("Rename…"), QStringLiteral("Delete…")}},
        {items.rowIndex(Kind::recentlyDeleted), {QStringLiteral("Empty Recently Deleted…")}}};
    for (const auto& c : cases) {
        auto menu = view->contextMenu(c.row);
        ASSERT_TRUE(menu);
        EXPECT_EQ(actionTexts(*menu), c.texts);
        // The last item in each of these menus takes something away and carries the mark for it,
        // including the one item of Recently Deleted, which is first and last at once.
        EXPECT_TRUE(menu->actions().last()->property("destructive").toBool());
    }
    QSignalSpy renameTag(view.get(), &LibrarySidebar::renameTagRequested);
    QSignalSpy deleteCategory(view.get(), &LibrarySidebar::deleteCategoryRequested);
    view->contextMenu(items.rowIndex(Kind::tag, tag->id()))->actions().first()->trigger();
    view->contextMenu(items.rowIndex(Kind::category, category->id()))->actions().last()->trigger();
    ASSERT_EQ(renameTag.count(), 1);
    EXPECT_EQ(renameTag[0][0].toUuid(), tag->id());
    ASSERT_EQ(deleteCategory.count(), 1);
    EXPECT_EQ(deleteCategory[0][0].toUuid(), category->id());
    // Rows with nothing to edit give no menu at all, not an empty one. The same holds for the
    // header of Books, while the header of Folders has one for sorting.
    EXPECT_FALSE(view->contextMenu(items.indexOf(SidebarItem::scope(Scope::all()))));
    EXPECT_FALSE(view->contextMenu(items.sectionIndex(SidebarModel::Section::books)));

    // Emptying Recently Deleted asks only when something is there.
    actions_->emptyRecentlyDeleted();
    // What is in Recently Deleted is read over turns of the event loop. Checking earlier would
    // find no question simply because the reading had not ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions_->isReadingRecentlyDeleted(); }, 10000));
    EXPECT_FALSE(library_->deletingForever());
    auto gone = addReceipts(2);
    gone[0]->setDeletedAt(foundation::Date::now());
    save();
    view->contextMenu(items.rowIndex(Kind::recentlyDeleted))->actions().first()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions_->isReadingRecentlyDeleted(); }, 10000));
    // Only the receipt with a deletion date is up for removal, not the second one made beside it.
    // The ids are held for the question first, and nothing has been removed at this point.
    EXPECT_EQ(library_->deletingForever(), std::optional<QSet<QUuid>>(QSet<QUuid>{gone[0]->id()}));
}

} // namespace
} // namespace qb::ui
