/*
 * Checks when the question before a permanent delete appears and which receipt ids it covers. The
 * tests make receipts through the fixture, call show() to save them and build the dialog, then run
 * a command on actions(). The command leaves the ids concerned in the model's deletingForever(),
 * and the dialog's question() exists when there are some. Emptying reads its ids on a worker, so
 * its result may be checked once isReadingRecentlyDeleted() is false.
 */
#include "QBUI/Sheets/DeleteForeverDialog.h"

#include "SheetFixture.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

namespace qb::ui {
namespace {

using Scope = core::ReceiptFilter::Scope;

// Which receipts the question before deleting for good is about: the
// selection's receipts in Recently Deleted, or all of Recently Deleted.
class RecentlyDeletedQuestionTest : public testsupport::SheetFixture {
protected:
    // Saves the receipts made and shows `scope` with the window's question.
    DeleteForeverDialog& show(const Scope& scope)
    {
        saveSetUp();
        model().setScope(scope);
        model().reload();
        window_ = std::make_unique<QWidget>();
        // The window owns it.
        return *new DeleteForeverDialog(actions(), window_.get());
    }

    std::unique_ptr<QWidget> window_;
};

TEST_F(RecentlyDeletedQuestionTest, theDeleteCommandInRecentlyDeletedAsksAboutTheSelectionsDeletedReceipts)
{
    auto first = receipt(QStringLiteral("first"), true);
    auto second = receipt(QStringLiteral("second"), true);
    auto live = receipt(QStringLiteral("live"));
    DeleteForeverDialog& dialog = show(Scope::recentlyDeleted());

    // The live receipt is selected too but falls out of the expected set, so the text counts 2,
    // not 3.
    model().setSelection({first->id(), second->id(), live->id()});
    actions().deleteSelection();
    EXPECT_EQ(model().deletingForever(), (QSet<QUuid>{first->id(), second->id()}));
    ASSERT_NE(dialog.question(), nullptr);
    EXPECT_EQ(dialog.question()->text(), QStringLiteral("Delete 2 receipts immediately?"));
    EXPECT_FALSE(live->deletedAt()) << "asking changes nothing";
}

TEST_F(RecentlyDeletedQuestionTest, nothingIsAskedWhenNoChosenReceiptIsInRecentlyDeleted)
{
    auto live = receipt(QStringLiteral("live"));
    DeleteForeverDialog& dialog = show(Scope::recentlyDeleted());
    QSignalSpy asked(&model(), &LibraryModel::deletingForeverChanged);

    // One id is a live receipt's, the other belongs to no receipt made here.
    model().setSelection({live->id(), QUuid::createUuid()});
    actions().deleteSelection();
    actions().emptyRecentlyDeleted();
    // Without this wait the checks below could pass just because the read had not finished,
    // whatever it asked afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions().isReadingRecentlyDeleted(); }, 10000));
    EXPECT_EQ(asked.size(), 0);
    EXPECT_EQ(model().deletingForever(), std::nullopt);
    EXPECT_EQ(dialog.question(), nullptr);
}

TEST_F(RecentlyDeletedQuestionTest, emptyingRecentlyDeletedAsksAboutEveryReceiptThere)
{
    QSet<QUuid> gone;
    for (int i = 0; i < 3; ++i)
        gone.insert(receipt(QStringLiteral("gone %1").arg(i), true)->id());
    (void)receipt(QStringLiteral("live"));
    // From any list, not only Recently Deleted.
    DeleteForeverDialog& dialog = show(Scope::all());

    actions().emptyRecentlyDeleted();
    EXPECT_EQ(model().deletingForever(), std::nullopt) << "the ids are read on a worker";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions().isReadingRecentlyDeleted(); }, 10000));
    EXPECT_EQ(model().deletingForever(), gone);
    ASSERT_NE(dialog.question(), nullptr);
    EXPECT_EQ(dialog.question()->text(), QStringLiteral("Delete 3 receipts immediately?"));
}

} // namespace
} // namespace qb::ui
