#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace qb::foundation {
namespace {

// Without an event loop every registration is a step of its own.
TEST(UndoManagerTest, aStepNamedWhileUndoingNamesTheRedoStepAndLeavesEarlierStepsAlone)
{
    UndoManager undo;
    undo.registerUndo([] {});
    undo.setActionName(QStringLiteral("Typing"));
    int deleted = 1;
    std::function<void(bool)> change = [&](bool deleting) {
        deleted = deleting ? 1 : 0;
        undo.registerUndo([&, deleting] { change(!deleting); });
        undo.setActionName(deleting ? QStringLiteral("Delete") : QStringLiteral("Restore"));
    };
    change(true);
    ASSERT_EQ(undo.undoActionName(), QStringLiteral("Delete"));

    undo.undo();
    EXPECT_EQ(deleted, 0);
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

} // namespace
} // namespace qb::foundation
