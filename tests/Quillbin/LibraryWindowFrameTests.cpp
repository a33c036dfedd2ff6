/*
 * Drives the object that keeps a library window's geometry in the settings, using real widgets and
 * a store in a temporary folder of each test's own. A test attaches a keeper with keep, moves or
 * resizes the window, and waits on isStorePending before it reads the text stored under
 * key(library). The wait is needed because the store follows the movement instead of happening
 * during it. A second widget kept for the same library then shows whether the stored frame is
 * applied.
 */
#include "Quillbin/Libraries/LibraryWindowFrame.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include "WidgetApplication.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

// Written in lower case so that the key test can see the letters change to upper case.
const QUuid library = QUuid::fromString(QStringLiteral("{a1b2c3d4-1111-4111-8111-0123456789ab}"));

class LibraryWindowFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }

    // Declared before defaults_ and so destroyed after it: the folder has to outlast the store
    // whose file lies in it.
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
};

TEST_F(LibraryWindowFrameTest, KeyIsTheUpperCaseUUIDText)
{
    EXPECT_EQ(LibraryWindowFrame::key(library),
              QStringLiteral("libraryFiles.frame.A1B2C3D4-1111-4111-8111-0123456789AB"));
}

TEST_F(LibraryWindowFrameTest, MovingStoresTheFrameAndTheNextWindowComesBackThere)
{
    {
        QWidget window;
        window.resize(900, 500);
        LibraryWindowFrame* keeper = LibraryWindowFrame::keep(window, library, *defaults_);
        window.show();
        window.move(140, 90);
        window.resize(1010, 610);
        QCoreApplication::processEvents();
        // Stored once the window has come to rest.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !keeper->isStorePending(); }, 5000));
        ASSERT_TRUE(defaults_->text(LibraryWindowFrame::key(library)));
    }
    // The same id on a new widget plays the next launch. It starts at 900 by 500, so 1010 by 610
    // can come only from the store.
    QWidget again;
    again.resize(900, 500);
    LibraryWindowFrame::keep(again, library, *defaults_);
    again.show();
    // The saved frame wins over the first placement, on the next turn.
    ASSERT_TRUE(QTest::qWaitFor([&again] { return again.size() == QSize(1010, 610); }, 5000));
    EXPECT_EQ(again.pos(), QPoint(140, 90));
}

// A drag moves the window at every step; only where it comes to rest is
// stored, once, and at once when the window closes, hides or goes first.
TEST_F(LibraryWindowFrameTest, ADragStoresTheFrameItEndsAtOnce)
{
    const QString key = LibraryWindowFrame::key(library);
    int stores = 0;
    QObject::connect(defaults_.get(), &foundation::Defaults::changed, defaults_.get(),
                     [&](const QString& changed) { stores += changed == key ? 1 : 0; });
    const auto savedFrame = [&] {
        // The frame is stored as Base64 text of the saveGeometry bytes. With nothing stored this
        // gives an empty array, which cannot equal a real frame.
        return QByteArray::fromBase64(defaults_->text(key).value_or(QString()).toLatin1());
    };
    enum class End { rest, close, hide, deletion };
    for (End end : {End::rest, End::close, End::hide, End::deletion}) {
        SCOPED_TRACE(static_cast<int>(end));
        stores = 0;
        auto* window = new QWidget;
        window->resize(900, 500);
        LibraryWindowFrame* keeper = LibraryWindowFrame::keep(*window, library, *defaults_);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        QPointer<LibraryWindowFrame> kept(keeper);
        if (kept->isStorePending())
            kept->store(); // the first placement, or the saved frame applied
        // Reset after the flush above, so that showing the window does not count as a store of the
        // drag.
        stores = 0;
        // Each drag ends elsewhere, so that each stores a new frame.
        const int start = 100 + 40 * static_cast<int>(end);
        // For End::close, start is 100 + 40 = 140, so step 30 leaves the window at (230, 110) and
        // 930 by 530. The size changes at steps 10, 20 and 30.
        for (int step = 1; step <= 30; ++step) {
            window->move(start + 3 * step, 80 + step);
            if (step % 10 == 0)
                window->resize(900 + step, 500 + step);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(stores, 0) << "nothing stored during the drag";
        ASSERT_TRUE(kept->isStorePending());
        // Taken while the window still exists, as the deletion case leaves nothing to ask
        // afterwards.
        const QByteArray finalFrame = window->saveGeometry();
        switch (end) {
        case End::rest:
            ASSERT_TRUE(QTest::qWaitFor([&] { return !kept->isStorePending(); }, 5000));
            delete window;
            break;
        case End::close:
            window->close();
            EXPECT_FALSE(kept->isStorePending());
            delete window;
            break;
        case End::hide:
            window->hide();
            EXPECT_FALSE(kept->isStorePending());
            delete window;
            break;
        // The keeper goes with its window, so isStorePending cannot be asked here; the counter and
        // the stored text have to show that it stored first.
        case End::deletion: // the windows going at quit
            delete window;
            break;
        }
        EXPECT_FALSE(kept);
        EXPECT_EQ(stores, 1);
        EXPECT_EQ(savedFrame(), finalFrame);
    }
}

TEST_F(LibraryWindowFrameTest, KeepingTheSameLibraryTwiceAddsNoSecondKeeper)
{
    QWidget window;
    LibraryWindowFrame* first = LibraryWindowFrame::keep(window, library, *defaults_);
    EXPECT_EQ(LibraryWindowFrame::keep(window, library, *defaults_), first);
    EXPECT_EQ(window.findChildren<LibraryWindowFrame*>().size(), 1);
}

TEST_F(LibraryWindowFrameTest, WithoutASavedFrameNothingIsRestored)
{
    QWidget window;
    window.resize(920, 490);
    LibraryWindowFrame::keep(window, library, *defaults_);
    // A saved frame is applied on a later turn of the event loop, so without this turn the check
    // would pass before anything could be restored.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(920, 490));
}

} // namespace
} // namespace qb::app
