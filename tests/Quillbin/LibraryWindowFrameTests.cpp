#include "Quillbin/Libraries/LibraryWindowFrame.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include "WidgetApplication.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

const QUuid library = QUuid::fromString(QStringLiteral("{a1b2c3d4-1111-4111-8111-0123456789ab}"));

class LibraryWindowFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }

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
        LibraryWindowFrame::keep(window, library, *defaults_);
        window.show();
        window.move(140, 90);
        window.resize(1010, 610);
        QCoreApplication::processEvents();
        ASSERT_TRUE(defaults_->text(LibraryWindowFrame::key(library)));
    }
    QWidget again;
    again.resize(900, 500);
    LibraryWindowFrame::keep(again, library, *defaults_);
    again.show();
    // The saved frame wins over the first placement, on the next turn.
    ASSERT_TRUE(QTest::qWaitFor([&again] { return again.size() == QSize(1010, 610); }, 5000));
    EXPECT_EQ(again.pos(), QPoint(140, 90));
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
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(920, 490));
}

} // namespace
} // namespace qb::app
