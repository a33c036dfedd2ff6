// Dragging a column's edge resizes it at every step of the mouse: the
// widths show at once and are stored once, where the drag comes to rest,
// and before anything reads or replaces the stored layouts.

#include "QBUI/ReceiptList/ReceiptColumnLayout.h"
#include "QBUI/ReceiptList/ReceiptList.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/ColumnCustomization.h"
#include "QBCore/Settings/ColumnLayouts.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

using Scope = core::ReceiptFilter::Scope;
using namespace Qt::StringLiterals;

// Keeps one saved receipt and a model over it, and notes in stores_ each change to a default whose
// key starts with receiptColumns. A test can so tell how many stores there were, in what order and
// under which key.
class ColumnResizeTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        auto receipt = core::Receipt::make(foundation::Decimal(12), QStringLiteral("EUR"));
        receipt->setMerchantName(QStringLiteral("Corner Cafe"));
        container_->mainContext().insert(receipt);
        ASSERT_TRUE(container_->mainContext().save().ok());
        model_ = makeModel();
        actions_ = makeActions(*model_);
        // Connected once the model and the actions exist, so anything they write while being made
        // is not recorded. Matching the prefix, not the whole key, lets a store under a longer key
        // show up as well.
        QObject::connect(defaults_.get(), &foundation::Defaults::changed, defaults_.get(),
                         [this](const QString& key) {
                             if (key.startsWith(u"receiptColumns"))
                                 stores_.append(key);
                         });
    }

    // Handles the events already waiting, in a few rounds because one event can post another. It
    // does not wait for time to pass: a timer not yet due stays pending, so a delayed store needs
    // qWaitFor.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // The layout stored under the key; none when nothing is.
    std::optional<core::ColumnCustomization> stored(const QString& key) const
    {
        // None means either that the key holds no bytes or that fromJson gives nothing for them,
        // so the tests assert on the result before they read a width from it.
        const auto bytes = defaults_->bytes(key);
        return bytes ? core::ColumnCustomization::fromJson(*bytes) : std::nullopt;
    }

    static core::ColumnCustomization widths(int date)
    {
        return core::ColumnCustomization({{u"date"_s, true, date}});
    }

    // Declared before actions_, which is made from it, so that it is destroyed after them.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
    QStringList stores_;
};

TEST_F(ColumnResizeTest, aDragOfAColumnsEdgeStoresTheWidthItEndsAtOnce)
{
    auto view = std::make_unique<ReceiptList>(*model_, *actions_, nullptr);
    view->resize(900, 500);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    settle();
    // Drops whatever showing the list stored, so that what follows comes from the drag.
    stores_.clear();

    QHeaderView* header = view->table()->horizontalHeader();
    const int date = view->tableModel().columnIndex(u"date");
    // Taken before the press, because the widths expected below are counted from it.
    const int startWidth = header->sectionSize(date);
    // The handle between Date and the column after it, as a person grabs it.
    const int edge = header->sectionViewportPosition(date) + startWidth - 1;
    // The edge is the section's last pixel: one that begins at 40 and is 100 wide is grabbed at 40
    // + 100 - 1 = 139. Half the header's height keeps the pointer inside it.
    const int y = header->height() / 2;
    QWidget* grip = header->viewport();
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
    // Thirty moves of 2 pixels make 60 in all. The width is checked after each one, so a header
    // that catches up only at the release fails at the first step.
    for (int step = 1; step <= 30; ++step) {
        QTest::mouseMove(grip, QPoint(edge + 2 * step, y));
        settle();
        ASSERT_EQ(header->sectionSize(date), startWidth + 2 * step) << "the width follows at once";
    }
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, QPoint(edge + 60, y));
    settle();
    // Neither the moves nor the release has stored anything so far; the store follows by itself,
    // within the five seconds allowed below.
    EXPECT_TRUE(stores_.isEmpty()) << stores_.join(u' ').toStdString();
    EXPECT_EQ(view->table()->horizontalHeader()->sectionSize(date), startWidth + 60);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !stores_.isEmpty(); }, 5000));
    // Gives a second store, if one were queued, the chance to arrive before the list is compared.
    settle();
    EXPECT_EQ(stores_, QStringList{u"receiptColumns"_s}) << "one store, All Receipts' layout";
    ASSERT_TRUE(stored(u"receiptColumns"_s));
    EXPECT_EQ(stored(u"receiptColumns"_s)->width(u"date"), startWidth + 60);

    // A new list on the library reads it back.
    view.reset();
    auto again = std::make_unique<ReceiptList>(*model_, *actions_, nullptr);
    again->resize(900, 500);
    again->show();
    settle();
    EXPECT_EQ(again->table()->horizontalHeader()->sectionSize(date), startWidth + 60);
}

// A resize still waiting goes where it was made, before anything reads or
// replaces the stored layouts.
TEST_F(ColumnResizeTest, aWaitingResizeIsStoredFirstWheneverStoredLayoutsAreReadOrReplaced)
{
    // Each case takes the unique_ptr by reference, not the layout, so that "the layout gone" can
    // destroy it.
    const struct {
        const char* what;
        std::function<void(LibraryModel&, std::unique_ptr<ReceiptColumnLayout>&)> then;
        QString key; // where the resized widths end up
    } cases[] = {
        {"another area shown", [](LibraryModel& model, auto&) { model.setScope(Scope::needsReview()); },
         u"receiptColumns"_s},
        {"a setup saved",
         [](LibraryModel& model, auto&) {
             model.setColumnRequest(core::ColumnRequest::saveSetup(QStringLiteral("Mine")));
         },
         u"receiptColumns"_s},
        {"use everywhere",
         [](LibraryModel& model, auto&) { model.setColumnRequest(core::ColumnRequest::useEverywhere()); },
         u"receiptColumns"_s},
        {"the table hidden", [](LibraryModel&, auto& layout) { layout->tableHidden(); }, u"receiptColumns"_s},
        {"the layout gone", [](LibraryModel&, auto& layout) { layout.reset(); }, u"receiptColumns"_s},
        {"another change", [](LibraryModel&, auto& layout) { layout->setColumns(widths(140)); },
         u"receiptColumns"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the 130 left by the case before could pass for this one's. The scope is
        // put back too, as the first case leaves the model in Needs Review.
        defaults_->remove(u"receiptColumns"_s);
        model_->setScope(Scope::all());
        auto layout = std::make_unique<ReceiptColumnLayout>(*model_);
        layout->tableShown();
        stores_.clear();
        for (int width = 101; width <= 130; ++width)
            layout->resizeColumns(widths(width));
        EXPECT_EQ(layout->columns(), widths(130)) << "shown at once";
        EXPECT_TRUE(layout->isStorePending());
        EXPECT_TRUE(stores_.isEmpty());
        // No events are processed between the resizes and the checks, so the store has to happen
        // inside this call; one left to a timer would fail.
        c.then(*model_, layout);
        ASSERT_FALSE(stores_.isEmpty());
        // Just the first store is compared, which leaves room for an event to store more after it.
        EXPECT_EQ(stores_.first(), c.key);
        const auto kept = stored(c.key);
        ASSERT_TRUE(kept);
        if (QByteArray(c.what) == "another change")
            EXPECT_EQ(kept->width(u"date"), 140) << "the later change wins";
        else
            EXPECT_EQ(kept->width(u"date"), 130);
        // Null after "the layout gone", where nothing is left to ask.
        if (layout)
            EXPECT_FALSE(layout->isStorePending());
    }
    // Coming back to All Receipts shows the widths the drag left.
    auto layout = std::make_unique<ReceiptColumnLayout>(*model_);
    model_->setScope(Scope::needsReview());
    layout->tableShown();
    // Made while Needs Review is shown and still waiting when the scope changes. Leaving has to
    // store the 155 for Needs Review, since coming back reads it from there.
    layout->resizeColumns(widths(155));
    model_->setScope(Scope::all());
    model_->setScope(Scope::needsReview());
    EXPECT_EQ(layout->columns().width(u"date"), 155);
}

} // namespace
} // namespace qb::ui
