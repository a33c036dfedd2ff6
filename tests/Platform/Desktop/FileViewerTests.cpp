/*
 * Checks what FileViewer::open hands to xdg-open and which failure it reports, at once or later.
 * FakeOpener takes the place of xdg-open: it records its arguments and ends with a chosen exit
 * code after a chosen time. Failures reach the fixture's record_ callback, either inside open or
 * through the event loop once the opener has ended, so the later ones are waited for with
 * qWaitFor. A ScopedOpener bypasses xdg-open for as long as it lives.
 */
#include "Platform/Desktop/FileViewer.h"

#include "CoreApplication.h"
#include "FakeOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace qb::desktop {
namespace {

using Failure = FileViewer::Failure;

class FileViewerTest : public testing::Test {
protected:
    void SetUp() override { testsupport::coreApplication(); }

    // Gives only a URL; the file itself is not created.
    QUrl fileNamed(const QString& name) const
    {
        return QUrl::fromLocalFile(QDir(dir_.path()).filePath(name));
    }

    QTemporaryDir dir_;
    std::optional<Failure> failure_;
    // Expects failure_ to be empty, so a test that calls open again after a failure has to reset
    // it first.
    FileViewer::Failed record_ = [this](Failure failure) {
        EXPECT_FALSE(failure_.has_value()) << "told once";
        failure_ = failure;
    };
};

TEST_F(FileViewerTest, onlyAbsoluteLocalFilesAreHandedOver)
{
    testsupport::FakeOpener opener(true);
    for (const QUrl& url : {QUrl(QStringLiteral("https://example.com/a.pdf")),
                            QUrl::fromLocalFile(QStringLiteral("relative/a.pdf")), QUrl()}) {
        failure_.reset();
        EXPECT_FALSE(FileViewer::open(url, record_)) << url.toString().toStdString();
        // Compared right after open returns, so the callback has run within the call.
        EXPECT_EQ(failure_, Failure::notLocal);
    }
    EXPECT_TRUE(opener.opened().isEmpty());
}

TEST_F(FileViewerTest, withoutXdgOpenTheCallerIsToldAtOnce)
{
    testsupport::FakeOpener none(false);
    EXPECT_FALSE(FileViewer::open(fileNamed(QStringLiteral("a.pdf")), record_));
    EXPECT_EQ(failure_, Failure::noOpener);
}

TEST_F(FileViewerTest, thePathReachesXdgOpenAsOneArgumentUntouchedByAShell)
{
    testsupport::FakeOpener opener(true);
    // A shell would split this name at the space and the semicolon and run the command in $( ).
    const QString name = QStringLiteral("a b;$(touch x)'\".pdf");
    EXPECT_TRUE(FileViewer::open(fileNamed(name), record_));
    // open returns once the opener is started; its record of the argument appears only later.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return opener.opened() == QStringList{QDir(dir_.path()).filePath(name)}; }, 5000));
    // It ends well: nothing to tell.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.allEnded(); }, 5000));
    EXPECT_FALSE(failure_.has_value());
    EXPECT_FALSE(QFileInfo::exists(QDir(dir_.path()).filePath(QStringLiteral("x"))));
}

TEST_F(FileViewerTest, whenNoProgramTakesTheFileTheCallerIsToldLater)
{
    // The opener starts, so open returns true. Its exit code 3 arrives afterwards and becomes
    // noProgram.
    testsupport::FakeOpener opener(true, 3);
    EXPECT_TRUE(FileViewer::open(fileNamed(QStringLiteral("a.heic")), record_));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return failure_ == std::optional<Failure>(Failure::noProgram); }, 5000));
    EXPECT_EQ(opener.opened().size(), 1);
}

TEST_F(FileViewerTest, aViewerEndingBadlyAfterTheFileWasShownIsNoFailureToOpen)
{
    // xdg-open runs the viewer itself where no desktop is there to ask, and
    // ends with the viewer's status when the person closes it.
    const FileViewer::ScopedFailureWindow window(std::chrono::milliseconds(1000));
    // With a window of 1000 ms, code 4 after 0 seconds counts as a failure to open, and the same
    // code after 2 seconds does not. Code 3 is told after 2 seconds too, so the window does not
    // apply to it.
    const struct {
        const char* name;
        int exitCode;
        double seconds;
        bool told;
    } cases[] = {
        {"fails at once", 4, 0, true},
        {"viewer closed later with an error", 4, 2, false},
        {"no program, however late", 3, 2, true},
    };
    for (const auto& c : cases) {
        testsupport::FakeOpener opener(true, c.exitCode, c.seconds);
        failure_.reset();
        EXPECT_TRUE(FileViewer::open(fileNamed(QStringLiteral("a.jpg")), record_)) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return opener.allEnded(); }, 10000)) << c.name;
        EXPECT_EQ(opener.opened().size(), 1) << c.name;
        EXPECT_EQ(failure_, c.told ? std::optional<Failure>(Failure::noProgram) : std::nullopt) << c.name;
    }
}

TEST_F(FileViewerTest, aScopedOpenerTakesTheFilesAndItsRefusalCountsAsNoProgram)
{
    testsupport::FakeOpener opener(true);
    QList<QUrl> taken;
    bool accepts = true;
    {
        // accepts is captured by reference, so setting it to false below changes the answer for
        // the second file.
        FileViewer::ScopedOpener scoped([&](const QUrl& file) {
            taken.append(file);
            return accepts;
        });
        EXPECT_TRUE(FileViewer::open(fileNamed(QStringLiteral("a.pdf")), record_));
        accepts = false;
        EXPECT_FALSE(FileViewer::open(fileNamed(QStringLiteral("b.pdf")), record_));
        EXPECT_EQ(failure_, Failure::noProgram);
    }
    // The refused file was offered as well, and neither of the two went on to xdg-open.
    EXPECT_EQ(taken.size(), 2);
    EXPECT_TRUE(opener.opened().isEmpty());
}

} // namespace
} // namespace qb::desktop
