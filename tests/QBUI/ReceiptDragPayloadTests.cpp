/*
 * Tests how a drop finds the library window it came from and how the texts of dropped items reach
 * a callback. ReceiptDragSession is static state shared by the whole process, so a test that
 * depends on it records its own drag first. Loading depends on the event queue: a drop with text
 * is answered when posted events run, a drop without text inside the call itself.
 */
#include "QBUI/WindowModel/ReceiptDragPayload.h"
#include "QBUI/WindowModel/ReceiptDragSession.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "LibraryFolder.h"
#include "QtPrinting.h"
#include "WidgetApplication.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace qb::ui {
namespace {

using foundation::Date;

// Random on each run: the tests rely on the three ids being different, not on their values.
const QUuid a = QUuid::createUuid();
const QUuid b = QUuid::createUuid();
const QUuid c = QUuid::createUuid();
// Ages of a drag are passed in as offsets from this fixed instant, so no result depends on the
// clock.
const Date start(7.5e8);

// --- Recognising a drop from another library ---

enum class Source { otherWindow, dropTarget, cleared, closedWindow };

struct SourceCase {
    const char* name;
    Source source;
    // Compared as a set: {b, a} and {a, b, a} match a drag of a and b, while {a} and {a, b, c} do
    // not.
    QList<QUuid> dropped;
    double secondsSinceStart;
    bool recognised;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
// bytes.
void PrintTo(const SourceCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReceiptDragSource : public testing::TestWithParam<SourceCase> {
protected:
    // Runs after the two folders are constructed and before a test body asks for their actions.
    void SetUp() override { testsupport::widgetApplication(); }

    testsupport::LibraryFolder target_;
    testsupport::LibraryFolder other_;
};

TEST_P(ReceiptDragSource, AnswersTheOtherWindowOfACurrentDragOfTheSameReceipts)
{
    // Hides the id c of the file scope within this body.
    const SourceCase& c = GetParam();
    // Given a drag of a and b begun in a window
    ReceiptActions& origin = c.source == Source::dropTarget ? target_.actions() : other_.actions();
    // For ownWindow the recorded origin is the target itself, and a window is not another library
    // to itself, so nullptr is expected.
    ReceiptDragSession::record(&origin, {a, b}, start);
    if (c.source == Source::cleared)
        ReceiptDragSession::clearSource();
    // Closed after the drag was recorded, so the session still has ids and a fresh start time, yet
    // the window's actions must not be answered.
    if (c.source == Source::closedWindow)
        other_.closeWindow();

    // When the ids are dropped on the target's window
    ReceiptActions* found = ReceiptDragPayload::sourceLibrary(c.dropped, target_.actions(),
                                                              start.addingSeconds(c.secondsSinceStart));

    // Then
    if (c.recognised)
        EXPECT_EQ(found, &other_.actions());
    else
        EXPECT_EQ(found, nullptr);
}

// The age limit is exclusive: a drag 299 seconds old is recognised and one of 300 is not. The case
// names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Drops, ReceiptDragSource,
    testing::Values(SourceCase{"sameIds", Source::otherWindow, {a, b}, 0, true},
                    SourceCase{"otherOrderJustInTime", Source::otherWindow, {b, a}, 299, true},
                    SourceCase{"repeatedId", Source::otherWindow, {a, b, a}, 10, true},
                    SourceCase{"tooOld", Source::otherWindow, {a, b}, 300, false},
                    SourceCase{"oneFewer", Source::otherWindow, {a}, 0, false},
                    SourceCase{"oneMore", Source::otherWindow, {a, b, c}, 0, false},
                    SourceCase{"noIds", Source::otherWindow, {}, 0, false},
                    SourceCase{"ownWindow", Source::dropTarget, {a, b}, 0, false},
                    SourceCase{"afterATransfer", Source::cleared, {a, b}, 0, false},
                    SourceCase{"windowClosed", Source::closedWindow, {a, b}, 0, false}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

TEST(ReceiptDragSessionTest, ATransferClearsOnlyTheSourceAndANewDragReplacesAll)
{
    testsupport::widgetApplication();
    testsupport::LibraryFolder first;
    testsupport::LibraryFolder second;

    ReceiptDragSession::record(&first.actions(), {a, b}, start);
    ReceiptDragSession::clearSource();
    EXPECT_EQ(ReceiptDragSession::source(), nullptr);
    // The ids and the start outlive clearSource(); a lookup after a transfer fails for want of a
    // source alone.
    EXPECT_EQ(ReceiptDragSession::ids(), (QList<QUuid>{a, b}));
    EXPECT_EQ(ReceiptDragSession::startedAt(), start);

    ReceiptDragSession::record(&second.actions(), {c}, start.addingSeconds(5));
    EXPECT_EQ(ReceiptDragSession::source(), &second.actions());
    EXPECT_EQ(ReceiptDragSession::ids(), QList<QUuid>{c});
    EXPECT_EQ(ReceiptDragSession::startedAt(), start.addingSeconds(5));
    // The second drag began at 5, so 124.9 is an age of 119.9 seconds and still current, while 125
    // is an age of exactly 120 and is not.
    EXPECT_TRUE(ReceiptDragSession::isCurrent(start.addingSeconds(124.9),
                                              ReceiptDragSession::fallbackLifetimeSeconds));
    EXPECT_FALSE(
        ReceiptDragSession::isCurrent(start.addingSeconds(125), ReceiptDragSession::fallbackLifetimeSeconds));
}

// --- Loading the texts of a drop ---

std::unique_ptr<QMimeData> textItem(const QString& text)
{
    auto item = std::make_unique<QMimeData>();
    item->setText(text);
    return item;
}

class ReceiptDragLoading : public testing::Test {
protected:
    void SetUp() override { testsupport::widgetApplication(); }

    // Loads `items`; whether the completion ran before load() returned, and
    // its texts once the posted events have run.
    void load(const QList<const QMimeData*>& items)
    {
        // The receiver is passed as the context of the callback, which writes to this fixture;
        // both live until the test ends.
        ReceiptDragPayload::load(items, &receiver_, [this](const QStringList& texts) {
            ++calls_;
            texts_ = texts;
        });
        // Taken before any posted event runs, so it tells an answer given inside load() from one
        // given later.
        callsBeforeReturn_ = calls_;
        QCoreApplication::sendPostedEvents();
    }

    QObject receiver_;
    int calls_ = 0;
    int callsBeforeReturn_ = 0;
    QStringList texts_;
};

TEST_F(ReceiptDragLoading, ADropWithoutTextIsAnsweredAtOnce)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/scan.pdf"))});
    load({&files});
    EXPECT_EQ(callsBeforeReturn_, 1);
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(texts_, QStringList());

    // The counts add up over both loads, so 2 means that the empty drop was answered inside the
    // call too.
    load({});
    EXPECT_EQ(callsBeforeReturn_, 2);
}

TEST_F(ReceiptDragLoading, OtherTextIsReadButAnsweredLaterWithNothing)
{
    const auto plain = textItem(QStringLiteral("Corner Cafe, 12.50"));
    load({plain.get()});
    // Having text is enough to defer the answer, even when that text turns out to name no receipt.
    EXPECT_EQ(callsBeforeReturn_, 0);
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(texts_, QStringList());
}

TEST_F(ReceiptDragLoading, KeepsEveryTextThatNamesAReceiptInDropOrder)
{
    const QString first = receiptDragText({a, b});
    // A repeated id does not disqualify a text; it comes back unchanged.
    const QString second = receiptDragText({c, c});
    const auto one = textItem(first);
    const auto noIds = textItem(receiptDragText({}));
    // One id above the limit makes the whole text count as naming no receipt.
    const auto oversized = textItem(receiptDragText(QList<QUuid>(maximumReceiptDragIDs + 1, a)));
    const auto malformed =
        textItem(QStringLiteral("quillbin-receipts:{") + a.toString(QUuid::WithoutBraces) + u'}');
    QMimeData image;
    image.setImageData(QImage(2, 2, QImage::Format_RGB32));
    const auto two = textItem(second);
    const QString third = receiptDragText({b});
    // Carries its text under the charset format alone, which the loader must read as well.
    QMimeData utf8Only;
    utf8Only.setData(QStringLiteral("text/plain;charset=utf-8"), third.toUtf8());

    // Null entries are allowed. Of the eight items three remain, in the order they were dropped.
    load({one.get(), noIds.get(), nullptr, &image, oversized.get(), malformed.get(), two.get(), &utf8Only});

    EXPECT_EQ(callsBeforeReturn_, 0);
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(texts_, (QStringList{first, second, third}));
}

// Nothing of a drop is left out unsaid: every item's text is read.
TEST_F(ReceiptDragLoading, ReadsEveryItem)
{
    // The vector may move its owners as it grows, but the items stay where they are, so the plain
    // pointers in the list remain valid.
    std::vector<std::unique_ptr<QMimeData>> owned;
    QList<const QMimeData*> items;
    for (qsizetype i = 0; i < 100; ++i) {
        owned.push_back(textItem(receiptDragText({QUuid::createUuid()})));
        items.append(owned.back().get());
    }
    load(items);
    // Stops here on a wrong size, since last() must not be called on an empty list.
    ASSERT_EQ(texts_.size(), 100);
    EXPECT_EQ(texts_.last(), owned.back()->text());
}

TEST_F(ReceiptDragLoading, AGoneReceiverHearsNothing)
{
    auto receiver = std::make_unique<QObject>();
    const auto item = textItem(receiptDragText({a}));
    bool called = false;
    ReceiptDragPayload::load({item.get()}, receiver.get(), [&called](const QStringList&) { called = true; });
    // The receiver goes after the load was asked for and before the answer is delivered, which
    // must drop the callback.
    receiver.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace qb::ui
