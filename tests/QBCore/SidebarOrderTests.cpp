// The sidebar's own order of books and folders: step moves, sorting folders
// by name (through subfolders), the reparent check and the reparent move;
// failed fetches included. Results are read back through a fresh context.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Reader/SidebarOrder.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "ScopedLocale.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QHash>

#include <memory>
#include <string>

namespace qb::core {
namespace {

using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using SidebarOrder::Step;
using testsupport::succeeded;

// Builds small sidebars of books and folders in a test store, runs one SidebarOrder operation on
// them, and compares the result with short texts such as "B:0 A:1 C:2". The fixture holds one
// context that creates the objects and is handed to the operation. A test saves before the call,
// so that unsaved changes afterwards can only come from the call, and saves again before reading
// the store, because the operations leave saving to the caller. An operation answers in two parts:
// whether its fetches worked, and whether it changed anything. A refused move is therefore a
// success holding false, not an error.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// These words become part of the parameterized test names, so they may hold only letters, digits
// and underscores.
const char* stepName(Step step)
{
    switch (step) {
    case Step::top:
        return "top";
    case Step::up:
        return "up";
    case Step::down:
        return "down";
    case Step::bottom:
        return "bottom";
    }
    // Reached only by a value outside the four steps; the switch has no default, so a compiler can
    // warn when a new step is not handled.
    return "?";
}

class SidebarOrderTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // The base fixture must run first: the context is built on the container checked here.
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
    }

    ModelContext& context() { return *context_; }

    // Inserts without saving. The order number is stored just as given, so a test can set up gaps
    // and duplicates on purpose.
    std::shared_ptr<Book> book(const char* name, qint64 sortOrder, bool archived = false)
    {
        auto made = Book::make(q(name), std::nullopt);
        made->setSortOrder(sortOrder);
        made->setIsArchived(archived);
        context_->insert(made);
        return made;
    }

    // Inserts without saving; with no parent the folder is at the top level. The order number
    // counts among the folders of the same parent, so folders under different parents may share
    // one.
    std::shared_ptr<Folder> folder(const char* name, qint64 sortOrder,
                                   const std::shared_ptr<Folder>& parent = nullptr)
    {
        auto made = Folder::make(q(name));
        made->setSortOrder(sortOrder);
        context_->insert(made);
        made->setParent(parent);
        return made;
    }

    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs
    // on.
    void save() { ASSERT_TRUE(succeeded(context_->save())); }

    // Every stored book as "name:order", archived ones marked "*", by order
    // then name.
    std::string storedBooks()
    {
        ModelContext reading(*container_);
        // The name as second key makes ties come out the same way each time: First and Old, both
        // numbered 1, read as "First:1 Old*:1".
        auto books = reading.fetch<Book>(
            FetchDescriptor::of<Book>(std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), true},
                                                     SortDescriptor{QStringLiteral("name")}}));
        EXPECT_TRUE(books.ok());
        QStringList out;
        // A failed fetch has no list to read; the test then goes on with an empty text.
        if (books.ok()) {
            for (const auto& each : *books)
                out.append(each->name() + (each->isArchived() ? QStringLiteral("*:") : QStringLiteral(":")) +
                           QString::number(each->sortOrder()));
        }
        return out.join(u' ').toStdString();
    }

    // The stored folders under the folder named `parent` (top level for
    // nullptr) as "name:order", in their sidebar order.
    std::string storedChildren(const char* parent)
    {
        ModelContext reading(*container_);
        std::shared_ptr<Folder> under;
        if (parent) {
            auto all = reading.fetch<Folder>(FetchDescriptor::of<Folder>());
            EXPECT_TRUE(all.ok());
            if (all.ok()) {
                for (const auto& each : *all) {
                    // The match is exact, case included, and the loop does not stop at the first
                    // hit: with two folders of one name the last one fetched is used. Give a
                    // folder looked up here a name of its own.
                    if (each->name() == q(parent))
                        under = each;
                }
            }
            // A null folder stands for the top level below, so without this check a misspelt name
            // would quietly list the top-level folders.
            EXPECT_TRUE(under) << parent;
        }
        auto children = Folders::children(under, reading);
        EXPECT_TRUE(children.ok());
        QStringList out;
        if (children.ok()) {
            for (const auto& each : *children)
                out.append(each->name() + u':' + QString::number(each->sortOrder()));
        }
        return out.join(u' ').toStdString();
    }

    // Makes every later fetch of the table's entity fail.
    void drop(const char* table)
    {
        // Drops the table over a connection of its own, so the objects already held by the
        // fixture's context stay usable.
        auto connection = container_->connect();
        ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
        // SQL cannot bind a table name as a parameter, so it is put into the statement as text.
        ASSERT_TRUE(succeeded((*connection)->execute(QStringLiteral("DROP TABLE %1;").arg(q(table)))));
    }

    // Set when the fixture is constructed, before SetUp runs, and kept until it is destroyed. The
    // expected orders by name depend on the locale, so they must not follow the machine's own.
    testsupport::ScopedLocale locale_{QStringLiteral("en_US")};
    std::unique_ptr<ModelContext> context_;
};

// ---------------------------------------------------------------------------
// Step moves of books

struct BookStep {
    const char* book;
    Step step;
    // Expected both as the call's answer and as the context's unsaved-changes flag.
    bool moves;
    // The text of storedBooks() after the save; for a refused step it is the starting order.
    const char* expected;
};

class SidebarOrderBookSteps : public SidebarOrderTest, public testing::WithParamInterface<BookStep> {};

TEST_P(SidebarOrderBookSteps, moveOneStepAndRenumber)
{
    // Given: A 0, B 1, C 2.
    QHash<QString, std::shared_ptr<Book>> books;
    for (const char* name : {"A", "B", "C"})
        books.insert(q(name), book(name, books.size()));
    // Without this save the new books themselves would count as unsaved changes, and the check of
    // hasChanges() after a refused step would fail.
    save();

    // When
    auto moved = SidebarOrder::moveBook(books.value(q(GetParam().book)), GetParam().step, context());

    // Then
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(*moved, GetParam().moves);
    // The answer and the context must agree: true comes with changes to save, false with none, not
    // even a rewritten number.
    EXPECT_EQ(context().hasChanges(), GetParam().moves);
    save();
    EXPECT_EQ(storedBooks(), GetParam().expected);
}

// Covers both ends of the list, where a step has nowhere to go, and real moves. For example, A to
// the bottom takes A, B, C to B, C, A, numbered 0, 1, 2.
INSTANTIATE_TEST_SUITE_P(Cases, SidebarOrderBookSteps,
                         testing::Values(BookStep{"A", Step::down, true, "B:0 A:1 C:2"},
                                         BookStep{"A", Step::bottom, true, "B:0 C:1 A:2"},
                                         BookStep{"A", Step::up, false, "A:0 B:1 C:2"},
                                         BookStep{"A", Step::top, false, "A:0 B:1 C:2"},
                                         BookStep{"C", Step::bottom, false, "A:0 B:1 C:2"},
                                         BookStep{"C", Step::down, false, "A:0 B:1 C:2"},
                                         BookStep{"C", Step::top, true, "C:0 A:1 B:2"},
                                         BookStep{"B", Step::up, true, "B:0 A:1 C:2"}),
                         [](const testing::TestParamInfo<BookStep>& info) {
                             // Gives names such as "A_down". Names must be unique within the
                             // suite, so a second case with the same book and step would clash.
                             return std::string(info.param.book) + "_" + stepName(info.param.step);
                         });

TEST_F(SidebarOrderTest, aStepMoveClosesGapsAndBreaksDuplicatesByName)
{
    // Given: duplicate 0s (broken by name, "Winter" before "X-Ray") and a gap.
    book("X-Ray", 0);
    // Created after X-Ray, so an order by creation would put it second; only the tie-break by name
    // puts it first.
    book("Winter", 0);
    auto zulu = book("Zulu", 5);
    save();

    // The list reads Winter 0, X-Ray 0, Zulu 5. Zulu changes places with X-Ray, and the whole list
    // is then numbered 0, 1, 2, which removes both the duplicate and the gap.
    auto moved = SidebarOrder::moveBook(zulu, Step::up, context());

    ASSERT_TRUE(moved.ok());
    EXPECT_TRUE(*moved);
    save();
    EXPECT_EQ(storedBooks(), "Winter:0 Zulu:1 X-Ray:2");
}

TEST_F(SidebarOrderTest, aMoveThatCannotHappenLeavesGapsAsTheyAre)
{
    auto winter = book("Winter", 0);
    book("X-Ray", 0);
    book("Zulu", 5);
    save();

    // Winter shares 0 with X-Ray but already comes first by name, so there is no move, and the
    // numbers 0, 0, 5 are not tidied either.
    auto moved = SidebarOrder::moveBook(winter, Step::top, context());

    ASSERT_TRUE(moved.ok());
    EXPECT_FALSE(*moved);
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(SidebarOrderTest, archivedBooksNeitherMoveNorGetRenumbered)
{
    // Given: an archived book between two others.
    auto first = book("First", 0);
    auto old = book("Old", 1, true);
    auto last = book("Last", 2);
    save();

    // When: the archived book is moved, every step does nothing.
    for (Step step : {Step::top, Step::up, Step::down, Step::bottom}) {
        auto moved = SidebarOrder::moveBook(old, step, context());
        ASSERT_TRUE(moved.ok());
        EXPECT_FALSE(*moved) << stepName(step);
    }
    EXPECT_FALSE(context().hasChanges());

    // When: another book moves, the archived one keeps its number.
    auto moved = SidebarOrder::moveBook(last, Step::top, context());
    ASSERT_TRUE(moved.ok());
    EXPECT_TRUE(*moved);
    save();
    // Last goes from 2 to 0 and First from 0 to 1. Old is left out of the numbering and keeps 1,
    // so an archived book may share a number with another.
    EXPECT_EQ(storedBooks(), "Last:0 First:1 Old*:1");
    // Looks at the object in the test's own context, while storedBooks() reads through another
    // one.
    EXPECT_EQ(first->sortOrder(), 1);
}

// ---------------------------------------------------------------------------
// Step moves of folders

TEST_F(SidebarOrderTest, aSingleTopLevelFolderCannotMove)
{
    // The number 3 would show an unwanted renumbering: a lone folder must not be brought down to
    // 0.
    auto only = folder("Only", 3);
    // A subfolder is not a sibling, so it must not make a move of its parent possible.
    folder("Inside", 0, only);
    save();

    for (Step step : {Step::top, Step::up, Step::down, Step::bottom}) {
        auto moved = SidebarOrder::moveFolder(only, step, context());
        ASSERT_TRUE(moved.ok());
        EXPECT_FALSE(*moved) << stepName(step);
    }
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(SidebarOrderTest, aFolderMovesAmongItsSiblingsOnly)
{
    // Given: three folders under Parent with a gap; top-level folders beside.
    auto parent = folder("Parent", 0);
    folder("Beside", 7);
    folder("X", 0, parent);
    folder("Y", 2, parent);
    auto z = folder("Z", 9, parent);
    save();

    // The siblings X 0, Y 2, Z 9 become Z 0, X 1, Y 2: the move also closes their gaps.
    auto moved = SidebarOrder::moveFolder(z, Step::top, context());

    ASSERT_TRUE(moved.ok());
    EXPECT_TRUE(*moved);
    save();
    EXPECT_EQ(storedChildren("Parent"), "Z:0 X:1 Y:2");
    // The gap between 0 and 7 at the top level stays, which shows that only the moved folder's
    // siblings were renumbered.
    EXPECT_EQ(storedChildren(nullptr), "Parent:0 Beside:7");
}

// ---------------------------------------------------------------------------
// Sorting folders A to Z

TEST_F(SidebarOrderTest, sortsByNameWithNumbersByValueAndCaseIgnored)
{
    folder("Folder 10", 0);
    folder("folder 2", 1);
    folder("Alpha", 2);
    save();

    // A null folder sorts the top level; false leaves subfolders alone. Compared character by
    // character, "Folder 10" would come before "folder 2", since 1 sorts before 2.
    auto sorted = SidebarOrder::sortFoldersByName(nullptr, false, context());
    ASSERT_TRUE(sorted.ok());
    EXPECT_TRUE(*sorted);
    save();
    EXPECT_EQ(storedChildren(nullptr), "Alpha:0 folder 2:1 Folder 10:2");

    // Sorted already: nothing is written.
    auto again = SidebarOrder::sortFoldersByName(nullptr, false, context());
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again);
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(SidebarOrderTest, foldersWithEqualNamesKeepTheirOrder)
{
    auto parent = folder("Parent", 0);
    folder("Same", 0, parent);
    folder("same", 1, parent);
    folder("Alpha", 2, parent);
    folder("Top", 0);
    save();

    // "Same" and "same" count as equal when case is ignored, so they keep their order 0, 1 from
    // before; Alpha moves ahead of them and they become 1 and 2.
    auto sorted = SidebarOrder::sortFoldersByName(parent, false, context());
    ASSERT_TRUE(sorted.ok());
    EXPECT_TRUE(*sorted);
    save();
    EXPECT_EQ(storedChildren("Parent"), "Alpha:0 Same:1 same:2");
}

TEST_F(SidebarOrderTest, sortingThroughSubfoldersReachesThreeLevelsDown)
{
    // Given: only the folders under the third level are out of order.
    auto a = folder("A", 0);
    folder("B", 1);
    auto c = folder("C", 0, a);
    auto d = folder("D", 0, c);
    folder("Zed", 0, d);
    folder("Ann", 1, d);
    save();

    // When: without subfolders nothing changes.
    auto shallow = SidebarOrder::sortFoldersByName(nullptr, false, context());
    ASSERT_TRUE(shallow.ok());
    EXPECT_FALSE(*shallow);

    // When: with subfolders the deep level is sorted.
    auto deep = SidebarOrder::sortFoldersByName(nullptr, true, context());
    ASSERT_TRUE(deep.ok());
    EXPECT_TRUE(*deep);
    save();
    EXPECT_EQ(storedChildren("D"), "Ann:0 Zed:1");
    EXPECT_EQ(storedChildren(nullptr), "A:0 B:1");
}

TEST_F(SidebarOrderTest, sortingThroughALoopOfParentsEnds)
{
    // Given: damaged links, X under Y and Y under X, each with a child.
    auto x = folder("X", 0);
    auto y = folder("Y", 0, x);
    // Closes the loop. Neither folder is at the top level any more, so the sort has to start from
    // X itself.
    x->setParent(y);
    folder("Two", 0, x);
    folder("One", 1, x);
    save();

    // Going down from X leads to Y, and from Y back to X, so a walk that did not notice folders it
    // had already been to would never end.
    auto sorted = SidebarOrder::sortFoldersByName(x, true, context());

    ASSERT_TRUE(sorted.ok());
    EXPECT_TRUE(*sorted);
    save();
    // Y is an ordinary child of X here and is sorted by name with One and Two.
    EXPECT_EQ(storedChildren("X"), "One:0 Two:1 Y:2");
}

// ---------------------------------------------------------------------------
// Putting a folder under another folder or at the top level

class SidebarOrderReparent : public SidebarOrderTest {
protected:
    // Parents are added before their children, because each child looks its parent up in the hash;
    // a missing key would give null and put the child at the top level. The save at the end lets
    // tests check for unsaved changes from a clean start.
    void SetUp() override
    {
        SidebarOrderTest::SetUp();
        // Top: T; P > C > G.
        folders_.insert(QStringLiteral("T"), folder("T", 0));
        folders_.insert(QStringLiteral("P"), folder("P", 1));
        folders_.insert(QStringLiteral("C"), folder("C", 0, folders_.value(QStringLiteral("P"))));
        folders_.insert(QStringLiteral("G"), folder("G", 0, folders_.value(QStringLiteral("C"))));
        save();
    }

    // A null name gives a null folder, which means the top level as a target. A name not in the
    // hash gives null too, so a misspelt target would be taken for the top level.
    std::shared_ptr<Folder> named(const char* name) { return name ? folders_.value(q(name)) : nullptr; }

    QHash<QString, std::shared_ptr<Folder>> folders_;
};

TEST_F(SidebarOrderReparent, checksEveryKindOfTarget)
{
    struct Case {
        const char* folder;
        // Null means the top level.
        const char* newParent;
        bool allowed;
    };
    const Case cases[] = {
        {"T", nullptr, false},                                          // already at the top level
        {"C", nullptr, true},  {"G", nullptr, true}, {"C", "P", false}, // its current parent
        {"P", "P", false},                                              // itself
        {"P", "C", false},                                              // its child
        {"P", "G", false},                                              // its grandchild
        {"C", "G", false},                                              // its child
        {"C", "T", true},      {"G", "P", true},     {"T", "G", true},
    };
    // A folder may go under any folder that is neither itself, nor below it, nor its present
    // parent. G into P is allowed because P is G's grandparent, not its parent.
    for (const Case& c : cases) {
        const std::string label = std::string(c.folder) + " into " + (c.newParent ? c.newParent : "top");
        EXPECT_EQ(SidebarOrder::canReparent(*named(c.folder), named(c.newParent)), c.allowed) << label;
        // Only the refused moves are carried out. They change nothing, so the later cases still
        // meet the tree built in SetUp.
        if (!c.allowed) {
            auto moved = SidebarOrder::reparentFolder(named(c.folder), named(c.newParent), context());
            ASSERT_TRUE(moved.ok()) << label;
            EXPECT_FALSE(*moved) << label;
            EXPECT_FALSE(context().hasChanges()) << label;
        }
    }
}

TEST_F(SidebarOrderReparent, aMovedFolderGoesLastAndClosesTheGapItLeft)
{
    // Given: A with X 0, Y 1, Z 2; B with two folders numbered 0 and 4.
    auto a = folder("A", 2);
    auto b = folder("B", 3);
    auto x = folder("X", 0, a);
    folder("Y", 1, a);
    folder("Z", 2, a);
    folder("B1", 0, b);
    folder("B2", 4, b);
    save();

    auto moved = SidebarOrder::reparentFolder(x, b, context());

    ASSERT_TRUE(moved.ok());
    EXPECT_TRUE(*moved);
    save();
    // X gets the highest number in B plus one, 4 + 1 = 5, not the count of folders there, and B's
    // own gap stays.
    EXPECT_EQ(storedChildren("B"), "B1:0 B2:4 X:5");
    // The folders left behind are renumbered from 0: Y goes from 1 to 0 and Z from 2 to 1.
    EXPECT_EQ(storedChildren("A"), "Y:0 Z:1");
}

TEST_F(SidebarOrderReparent, intoAnEmptyFolderOrToTheTopLevel)
{
    // Into T, which has no folders: order 0; P keeps nothing.
    auto intoEmpty = SidebarOrder::reparentFolder(named("C"), named("T"), context());
    ASSERT_TRUE(intoEmpty.ok());
    EXPECT_TRUE(*intoEmpty);
    save();
    EXPECT_EQ(storedChildren("T"), "C:0");
    EXPECT_EQ(storedChildren("P"), "");

    // To the top level: after T 0 and P 1; C keeps nothing.
    auto toTop = SidebarOrder::reparentFolder(named("G"), nullptr, context());
    ASSERT_TRUE(toTop.ok());
    EXPECT_TRUE(*toTop);
    save();
    EXPECT_EQ(storedChildren(nullptr), "T:0 P:1 G:2");
    EXPECT_EQ(storedChildren("C"), "");
}

// ---------------------------------------------------------------------------
// Failed fetches

TEST_F(SidebarOrderTest, failedFetchesArePassedOn)
{
    auto a = book("A", 0);
    book("B", 1);
    auto top = folder("Top", 0);
    auto inside = folder("Inside", 0, top);
    // Must come before the tables are dropped, since the new rows need them.
    save();
    drop("ZBOOK");
    drop("ZFOLDER");

    // The objects stay in the context; the fetches of their lists fail.
    EXPECT_FALSE(SidebarOrder::moveBook(a, Step::down, context()).ok());
    EXPECT_FALSE(SidebarOrder::moveFolder(top, Step::down, context()).ok());
    EXPECT_FALSE(SidebarOrder::sortFoldersByName(nullptr, true, context()).ok());
    // Inside lies under Top, so this move is allowed and has to read the folder lists; a refused
    // one could answer without a fetch.
    EXPECT_FALSE(SidebarOrder::reparentFolder(inside, nullptr, context()).ok());
    // A call that fails must not leave half of its renumbering in the context, where a later save
    // would store it.
    EXPECT_FALSE(context().hasChanges());
}

TEST(SidebarOrderStep, isEquatableAndHashable)
{
    QHash<Step, int> counts;
    for (Step step : {Step::top, Step::up, Step::down, Step::bottom, Step::up})
        ++counts[step];
    // Five steps are counted but up comes twice, so there are four keys, and up holds 2.
    EXPECT_EQ(counts.size(), 4);
    EXPECT_EQ(counts.value(Step::up), 2);
    EXPECT_NE(Step::top, Step::bottom);
}

} // namespace
} // namespace qb::core
