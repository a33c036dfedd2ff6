/*
 * Checks how an undo manager names steps, nests groups and moves work between its undo and redo
 * sides. The reversible actions register their own inverse when they run, so a single closure
 * feeds undo and redo in turn. Closures capture the test's locals by reference and run inside
 * undo() or redo(), while those locals are still alive.
 */
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace qb::foundation {
namespace {

// Without an event loop every registration is a step of its own.
TEST(UndoManagerTest, aStepNamedWhileUndoingNamesTheRedoStepAndLeavesEarlierStepsAlone)
{
    UndoManager undo;
    undo.registerUndo([] {});
    undo.setActionName(QStringLiteral("Typing"));
    int deleted = 1;
    // A std::function rather than auto, because the body refers to change by name. deleting is
    // copied, since the parameter is gone when the action runs: change(true) registers a call of
    // change(false), which in turn registers change(true).
    std::function<void(bool)> change = [&](bool deleting) {
        deleted = deleting ? 1 : 0;
        undo.registerUndo([&, deleting] { change(!deleting); });
        undo.setActionName(deleting ? QStringLiteral("Delete") : QStringLiteral("Restore"));
    };
    change(true);
    ASSERT_EQ(undo.undoActionName(), QStringLiteral("Delete"));

    undo.undo();
    EXPECT_EQ(deleted, 0);
    // The name given during the undo went to the redo step; on the newest undo step it would show
    // here as Restore.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Restore"));

    undo.redo();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Delete"));
    EXPECT_FALSE(undo.canRedo());

    // Naming after the step closed still names the newest step.
    undo.registerUndo([] {});
    undo.setActionName(QStringLiteral("Paste"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Paste"));
}

// An undo action that opens a group of its own (as an operation that makes
// a named step does when it runs as an undo) adds to the redo step instead
// of replacing what it held or landing on the undo side.
TEST(UndoManagerTest, groupsOpenedWhileUndoingOrRedoingNestInTheReverseStep)
{
    UndoManager undo;
    int value = 0;
    // from is read before value is overwritten, so set(1) starting at 0 registers set(0). That
    // action must survive the group opened right after it.
    std::function<void(int)> set = [&](int to) {
        const int from = value;
        value = to;
        undo.registerUndo([&, from] { set(from); });
        undo.beginUndoGrouping();
        undo.registerUndo([] {});
        undo.setActionName(QStringLiteral("Set"));
        undo.endUndoGrouping();
    };
    // Joins the registration and the inner group in one step; apart, a single undo() would not
    // reach set(0).
    undo.beginUndoGrouping();
    set(1);
    undo.endUndoGrouping();
    ASSERT_EQ(undo.undoActionName(), QStringLiteral("Set"));

    // The second round undoes a step registered during redo(), which must be as complete as the
    // one the first call made.
    for (int round = 0; round < 2; ++round) {
        undo.undo();
        EXPECT_EQ(value, 0);
        EXPECT_FALSE(undo.canUndo()) << "the reverse step is no undo step";
        ASSERT_TRUE(undo.canRedo());
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Set"));

        undo.redo();
        EXPECT_EQ(value, 1) << "the redo step kept the action registered before the group";
        EXPECT_FALSE(undo.canRedo());
        ASSERT_TRUE(undo.canUndo());
    }
}

TEST(UndoManagerTest, aStepRegisteredInACallersGroupJoinsItAndNoneIsMadeWhileRegistrationIsOff)
{
    UndoManager undo;
    QStringList undone;
    undo.registerUndo([&] { undone.append(QStringLiteral("typing")); });
    undo.setActionName(QStringLiteral("Typing"));

    undo.beginUndoGrouping();
    undo.registerUndo([&] { undone.append(QStringLiteral("edit")); });
    // Joining the open group also names it, so the unnamed edit is undone under this name.
    undo.registerStep(QStringLiteral("Delete 1 Receipts"), [&] { undone.append(QStringLiteral("delete")); });
    undo.endUndoGrouping();

    undo.disableUndoRegistration();
    undo.registerStep(QStringLiteral("Restore 1 Receipts"),
                      [&] { undone.append(QStringLiteral("restore")); });
    undo.enableUndoRegistration();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Delete 1 Receipts"))
        << "not renamed by a step never made";

    undo.undo();
    // One undo() runs both actions of the group, the last registered first.
    EXPECT_EQ(undone, (QStringList{QStringLiteral("delete"), QStringLiteral("edit")}));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
}

TEST(UndoManagerTest, aStepRegisteredWhileUndoingIsTheNamedRedoStep)
{
    UndoManager undo;
    bool deleted = false;
    std::function<void(bool)> change = [&](bool deleting) {
        deleted = deleting;
        undo.registerStep(deleting ? QStringLiteral("Delete") : QStringLiteral("Restore"),
                          [&, deleting] { change(!deleting); });
    };
    change(true);
    ASSERT_EQ(undo.undoActionName(), QStringLiteral("Delete"));

    undo.undo();
    EXPECT_FALSE(deleted);
    // The only step has moved to the redo side, leaving nothing here.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Restore"));
    undo.redo();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Delete"));
}

} // namespace
} // namespace qb::foundation
