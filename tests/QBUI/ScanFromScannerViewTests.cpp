/*
 * Runs the scanner view on SANE's test devices and follows a scan from the button to the receipt
 * in the store; the last two tests check the failure texts alone. Clicks and option changes merely
 * start work in the scanner session, so the helpers wait for its signals before anything is
 * checked. A finished scan goes to the function given to the view, which records it and passes it
 * to the CaptureCoordinator. That attaches files after the scan has ended, so the store is queried
 * once isAttaching() is false. chooseScanner() has to come before options and scans.
 */
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Scanner/ScanAreaView.h"
#include "QBUI/Scanner/ScanFromScannerView.h"
#include "QBUI/Scanner/ScannerControls.h"
#include "QBUI/Scanner/ScannerPanel.h"

#include "InterfaceLanguage.h"
#include "LibraryFixture.h"
#include "QtPrinting.h"
#include "SaneTestScanner.h"
#include "SqliteShell.h"
#include "WidgetApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

// A wait ends as soon as its condition holds, so this long limit costs time only when something
// fails.
constexpr int waitMs = 30000;

const QString instruction = QStringLiteral("Choose a scanner, then Scan. Each scan becomes a receipt in "
                                           "Needs Review. For a receipt of several pages, "
                                           "choose PDF and Combine into single document.");

// The window's content on the SANE test backend; its scans become
// receipts of a real library through the capture coordinator.
class ScanFromScannerViewTest : public testsupport::LibraryFixture {
protected:
    // Skipping leaves SetUp() early with model_, capture_ and view_ still null. TearDown() runs
    // all the same, which is why it tests capture_.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        std::string missing;
        if (!testsupport::SaneTestScanner::available(&missing))
            GTEST_SKIP() << missing;
        model_ = makeModel();
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
        capture_->setReadsAutomatically(false);
        view_ = std::make_unique<ScanFromScannerView>(
            [this](const QByteArray& bytes, const QString& name) {
                // Name and bytes are recorded before accepts_ is looked at, so a refused scan
                // still appears in names_. The returned value tells the view whether the scan was
                // taken and may be counted.
                names_.append(name);
                lastScan_ = bytes;
                if (!accepts_)
                    return false;
                return capture_->intakeFiles({{bytes, name}}).tookAnything();
            },
            scanner::makeSaneBackend);
        // The layout checks and the mouse positions on the overview need a visible view of a
        // known, sufficient size.
        view_->resize(980, 660);
        view_->show();
    }
    // The view goes first, since its function calls capture_. The coordinator then finishes its
    // attachments while it and the model still exist.
    void TearDown() override
    {
        view_.reset();
        if (capture_)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !capture_->isAttaching(); }, waitMs));
    }

    ScannerControls& controls() { return *view_->panel()->scannerView(); }
    QListWidget& browser() { return *view_->panel()->browser(); }
    QString status() const { return view_->statusLabel()->text(); }

    // Chooses the test scanner `row` once listed, and waits until it is open.
    void chooseScanner(int row = 0)
    {
        // Both test devices must be listed before a row is picked, or the row might not exist yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser().count() == 2; }, waitMs)) << browser().count();
        browser().item(row)->setSelected(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return controls().scanButton()->isEnabled(); }, waitMs));
        // The resolution it is given on opening has come back.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return controls().resolutionBox()->currentText().startsWith(u"300"); }, waitMs));
    }
    // The spy is made before the click so that it is connected before the scan can end. scanEnded
    // also comes for a failed scan, so this works for both outcomes. Events are processed
    // afterwards so that queued handlers have run before the caller checks. A failed ASSERT leaves
    // this helper, not the test.
    void scanAndWait()
    {
        QSignalSpy ended(&view_->panel()->session(), &scanner::ScannerSession::scanEnded);
        QTest::mouseClick(controls().scanButton(), Qt::LeftButton);
        ASSERT_TRUE(ended.wait(waitMs));
        QCoreApplication::processEvents();
    }
    // Sets the option on the session directly, past the controls. The session applies it later and
    // answers with optionsChanged; a scan started before that could still use the old value.
    void setOption(const QByteArray& name, const QVariant& value)
    {
        QSignalSpy changed(&view_->panel()->session(), &scanner::ScannerSession::optionsChanged);
        view_->panel()->session().setOption(name, value);
        ASSERT_TRUE(changed.wait(waitMs)) << name.toStdString();
    }
    QString store(const QString& sql) { return testsupport::sqliteShell(storePath(), sql); }

    // Declared first and so destroyed last, after the view that uses the test devices.
    testsupport::SaneTestScanner scanners_;
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<CaptureCoordinator> capture_;
    std::unique_ptr<ScanFromScannerView> view_;
    QStringList names_;
    QByteArray lastScan_;
    // Set to false, it makes the view's function turn scans away as if no library took them.
    bool accepts_ = true;
};

TEST_F(ScanFromScannerViewTest, AScanBecomesAReceiptInNeedsReviewAndTheStatusCountsIt)
{
    EXPECT_EQ(status(), instruction);
    EXPECT_FALSE(view_->warningSymbol()->isVisible());
    EXPECT_FALSE(view_->doneSymbol()->isVisible());
    EXPECT_GE(view_->panel()->splitter()->sizes().front(), 200);
    chooseScanner();
    EXPECT_EQ(controls().format(), scanner::ScanFormat::pdf);

    scanAndWait();

    EXPECT_EQ(names_, QStringList{QStringLiteral("Scan.pdf")});
    EXPECT_EQ(view_->added(), 1);
    EXPECT_EQ(status(), QStringLiteral("1 scan added to Needs Review"));
    EXPECT_TRUE(view_->doneSymbol()->isVisible());
    // The status counts a scan as soon as it is taken, but its attachment is written later; the
    // store may be read only once that is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture_->isAttaching(); }, waitMs));
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1")), u"1");
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPTATTACHMENT")), u"1");

    // Pictures of each page of the feeder, one receipt each.
    controls().setFormat(scanner::ScanFormat::jpeg);
    // Combining pages is offered for PDF. As JPEG, each page arrives as a scan of its own.
    EXPECT_FALSE(controls().combineBox()->isEnabled());
    setOption("source", QStringLiteral("Automatic Document Feeder"));
    EXPECT_FALSE(controls().overviewButton()->isEnabled()) << "a feeder has no glass to look at";
    scanAndWait();
    // The test feeder holds ten pages, less the scans made before.
    EXPECT_EQ(view_->added(), 10);
    // One "Scan.pdf" from the glass and nine "Scan.jpeg" from the feeder. The count in the status
    // carries on from the first scan instead of starting over.
    EXPECT_EQ(names_.size(), 10);
    EXPECT_EQ(names_.last(), u"Scan.jpeg");
    EXPECT_EQ(status(), QStringLiteral("10 scans added to Needs Review"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture_->isAttaching(); }, waitMs));
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT WHERE ZREVIEWSTATERAW = 1")), u"10");
}

TEST_F(ScanFromScannerViewTest, SeveralPagesCombinedBecomeOneReceipt)
{
    chooseScanner();
    setOption("source", QStringLiteral("Automatic Document Feeder"));
    // PDF is the format set at the start, so the box can be used. All pages of the feeder then
    // reach the view's function in one call, with one name and one count.
    controls().combineBox()->setChecked(true);
    scanAndWait();
    EXPECT_EQ(names_, QStringList{QStringLiteral("Scan.pdf")});
    EXPECT_EQ(view_->added(), 1);
}

TEST_F(ScanFromScannerViewTest, AScannerFailingMidScanIsReportedAndNothingIsAdded)
{
    chooseScanner();
    // An option of the SANE test backend that makes its reads return this status, so the scan
    // starts and then fails.
    setOption("read-return-value", QStringLiteral("SANE_STATUS_IO_ERROR"));
    scanAndWait();
    EXPECT_TRUE(names_.isEmpty());
    EXPECT_EQ(status(),
              QStringLiteral("“frontend-tester” stopped responding. Make sure it is connected and turned "
                             "on, then scan again."));
    EXPECT_TRUE(view_->warningSymbol()->isVisible());
    EXPECT_EQ(store(QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT")), u"0");

    // Only a scan that is added clears the failure.
    setOption("read-return-value", QStringLiteral("Default"));
    accepts_ = false;
    scanAndWait();
    // The refused scan did reach the view's function, so the unchanged status is due to the
    // refusal and not to another failed scan.
    EXPECT_EQ(names_.size(), 1);
    EXPECT_TRUE(status().contains(u"stopped responding"))
        << "a scan no library took leaves the line as it was";
    accepts_ = true;
    scanAndWait();
    // The count is 1 although two scans arrived, as the refused one is left out.
    EXPECT_EQ(status(), QStringLiteral("1 scan added to Needs Review"));
    EXPECT_FALSE(view_->warningSymbol()->isVisible());
}

TEST_F(ScanFromScannerViewTest, ACancelledScanIsReportedAndAddsNothing)
{
    chooseScanner();
    // Limits a read to 64 bytes. With the delay of 50000 microseconds set below, that is at most
    // 20 reads or 1280 bytes a second, far too slow for a page to finish before the cancel.
    setOption("read-limit", true);
    setOption("read-limit-size", 64);
    // Each read waits 50 ms, so that the page is still being read
    // when the cancel lands however fast the machine is.
    setOption("read-delay", true);
    setOption("read-delay-duration", 50000);
    QSignalSpy started(&view_->panel()->session(), &scanner::ScannerSession::progress);
    QSignalSpy ended(&view_->panel()->session(), &scanner::ScannerSession::scanEnded);
    QTest::mouseClick(controls().scanButton(), Qt::LeftButton);
    // Checked straight after the click, with no wait between: the buttons must swap at once, not
    // when the scanner first answers.
    EXPECT_TRUE(controls().cancelButton()->isVisible());
    EXPECT_FALSE(controls().scanButton()->isEnabled());
    ASSERT_TRUE(started.wait(waitMs));
    // Cancelled once the scanner library's reader is well under way: its
    // reader thread is cancelled asynchronously, and a cancel that lands
    // while that thread still starts up can leave the loader's lock held,
    // which hangs the library's unloading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() >= 8; }, waitMs));
    QTest::mouseClick(controls().cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(waitMs));
    QCoreApplication::processEvents();
    // The part of the page already read is dropped and does not reach the view's function.
    EXPECT_TRUE(names_.isEmpty());
    EXPECT_EQ(status(), QStringLiteral("The scan was cancelled. The page being scanned was not added."));
    EXPECT_FALSE(controls().cancelButton()->isVisible());
    EXPECT_TRUE(controls().scanButton()->isEnabled());
}

TEST_F(ScanFromScannerViewTest, AScannerThatIsGoneIsReportedAndNothingElseLeavesTheControlsWithoutOne)
{
    chooseScanner();
    // Clearing the choice leaves the controls without a scanner.
    browser().clearSelection();
    EXPECT_FALSE(controls().device());
    EXPECT_FALSE(controls().scanButton()->isEnabled());

    // Bypasses the list with a device that the backend doesn't have. Opening it fails later, hence
    // the wait for failure(). The message shows the third value, "Desk Scanner", not the device
    // name or the maker.
    controls().setDevice(scanner::ScannerDevice{QStringLiteral("test:9"), QStringLiteral("Noname"),
                                                QStringLiteral("Desk Scanner"),
                                                QStringLiteral("flatbed scanner")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_->failure().has_value(); }, waitMs));
    EXPECT_EQ(status(),
              QStringLiteral("“Desk Scanner” isn’t available. Make sure it is connected and turned on, "
                             "then choose it again."));
    EXPECT_FALSE(controls().scanButton()->isEnabled());
}

TEST_F(ScanFromScannerViewTest, TwoScannersOfOneModelAreToldApartInTheList)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser().count() == 2; }, waitMs));
    const QString first = browser().item(0)->text();
    const QString second = browser().item(1)->text();
    EXPECT_NE(first, second);
    // An item holds two lines, the model and the device name. For two scanners of one model the
    // second line is the whole difference.
    EXPECT_EQ(first, u"frontend-tester\ntest:0");
    EXPECT_EQ(second, u"frontend-tester\ntest:1");
}

TEST_F(ScanFromScannerViewTest, TheAreaDraggedOutOnTheOverviewIsWhatAScanTakes)
{
    chooseScanner();
    setOption("mode", QStringLiteral("Gray"));
    // A PNG can be loaded into a QImage, which is how the size of the scan is measured below.
    controls().setFormat(scanner::ScanFormat::png);
    ScanAreaView& overview = *controls().previewLabel();
    EXPECT_FALSE(overview.showsOverview());
    // The overview is itself a scan by the same session and ends with the same signal.
    // scanAndWait() can't be used for it because that clicks the Scan button.
    QSignalSpy ended(&view_->panel()->session(), &scanner::ScannerSession::scanEnded);
    QTest::mouseClick(controls().overviewButton(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(waitMs));
    QCoreApplication::processEvents();
    ASSERT_TRUE(overview.showsOverview());
    // The overview is of the whole glass (200 by 200 mm) and shows the
    // scanner's own area on it (80 by 100 mm).
    ASSERT_TRUE(overview.area());
    // Areas are fractions of the glass: 80 of 200 mm is 0.4 and 100 of 200 mm is 0.5.
    EXPECT_NEAR(overview.area()->width(), 0.4, 0.01);
    EXPECT_NEAR(overview.area()->height(), 0.5, 0.01);

    const QRect picture = overview.pictureRect();
    // With more than 200 pixels across, one pixel is less than 0.005 of the width, so rounding to
    // whole mouse positions stays within the tolerance of 0.01.
    ASSERT_GT(picture.width(), 200);
    // Turns a fraction of the glass into a point of the widget. The picture needn't start at the
    // widget's corner, so its own left and top are added.
    const auto at = [&](double x, double y) {
        return QPoint(picture.left() + int(x * picture.width()), picture.top() + int(y * picture.height()));
    };
    // The area runs from the press at 0.1, 0.2 to the release at 0.35, 0.5, so it is 0.25 wide and
    // 0.3 high. The move in between must not settle its size. On a glass of 200 mm that makes the
    // 50 × 60 mm the controls report.
    QTest::mousePress(&overview, Qt::LeftButton, {}, at(0.1, 0.2));
    QTest::mouseMove(&overview, at(0.2, 0.35));
    QTest::mouseRelease(&overview, Qt::LeftButton, {}, at(0.35, 0.5));
    ASSERT_TRUE(controls().area());
    const QRectF area = *controls().area();
    EXPECT_NEAR(area.left(), 0.1, 0.01);
    EXPECT_NEAR(area.top(), 0.2, 0.01);
    EXPECT_NEAR(area.width(), 0.25, 0.01);
    EXPECT_NEAR(area.height(), 0.3, 0.01);
    EXPECT_TRUE(controls().stateLabel()->text().contains(u"50 × 60 mm"))
        << controls().stateLabel()->text().toStdString();

    // At 300 dpi: the area's own size, about 591 by 709 pixels.
    scanAndWait();
    const QSize scanned = QImage::fromData(lastScan_).size();
    // Reckons with the area the controls hold, not with the 0.25 and 0.3 aimed at, so the rounding
    // of the mouse positions doesn't count as an error of the scan.
    EXPECT_NEAR(scanned.width(), area.width() * 200 / 25.4 * 300, 3);
    EXPECT_NEAR(scanned.height(), area.height() * 200 / 25.4 * 300, 3);
    EXPECT_EQ(view_->added(), 1);
    // The overview stays for the next scan, with its area.
    EXPECT_TRUE(overview.showsOverview());
    EXPECT_EQ(controls().area(), area);

    // A click goes back to the whole glass.
    QTest::mouseClick(&overview, Qt::LeftButton, {}, at(0.6, 0.6));
    // No area means the whole glass, not the scanner's own 80 by 100 mm that the overview first
    // showed.
    EXPECT_FALSE(controls().area());
    // At 75 dpi the 200 mm of glass make about 591 pixels a side; at 300 dpi it would be about
    // 2362, a much larger scan for the same check.
    setOption("resolution", 75.0);
    scanAndWait();
    EXPECT_NEAR(QImage::fromData(lastScan_).width(), 200 / 25.4 * 75, 2);
    EXPECT_NEAR(QImage::fromData(lastScan_).height(), 200 / 25.4 * 75, 2);

    // Another scanner has another glass: no overview, no area.
    browser().item(1)->setSelected(true);
    // The change of scanner takes effect later, so the device name is awaited before the overview
    // is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls().device() && controls().device()->name == u"test:1"; },
                                waitMs));
    EXPECT_FALSE(overview.showsOverview());
    EXPECT_FALSE(controls().area());
}

TEST(ScannerTexts, EveryFailureIsASentenceNamingTheScanner)
{
    using Kind = scanner::ScanError::Kind;
    // noDocuments is not in this list because its sentence speaks of the feeder and names no
    // scanner; it is checked on its own below.
    for (Kind kind : {Kind::deviceGone, Kind::deviceBusy, Kind::jammed, Kind::coverOpen, Kind::ioError,
                      Kind::accessDenied, Kind::other}) {
        const QString text = ScannerControls::failureText({kind, QStringLiteral("Error during device I/O")},
                                                          QStringLiteral("Desk"));
        EXPECT_TRUE(text.contains(u"“Desk”")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(u'.')) << text.toStdString();
    }
    EXPECT_EQ(
        ScannerControls::failureText({Kind::noDocuments, {}}, {}),
        QStringLiteral("There are no pages in the document feeder. Put the pages in, then scan again."));
    // The source is recognised by its name, in the long form as well as by the abbreviation with a
    // word after it.
    EXPECT_TRUE(ScannerControls::isFeeder(QStringLiteral("Automatic Document Feeder")));
    EXPECT_TRUE(ScannerControls::isFeeder(QStringLiteral("ADF Duplex")));
    EXPECT_FALSE(ScannerControls::isFeeder(QStringLiteral("Flatbed")));
}

TEST(ScannerTexts, inSpanishEveryFailureIsASpanishSentenceThatStartsWithTheScanner)
{
    using Kind = scanner::ScanError::Kind;
    // Qt needs its application object before a translation can be installed.
    testsupport::widgetApplication();
    const testsupport::InterfaceLanguage spanish(QStringLiteral("es"));
    // Without the translation the texts would stay English and the checks below would fail for a
    // reason hard to see.
    ASSERT_TRUE(spanish.installed());
    for (Kind kind : {Kind::deviceGone, Kind::deviceBusy, Kind::jammed, Kind::coverOpen, Kind::ioError,
                      Kind::accessDenied, Kind::other}) {
        const QString text = ScannerControls::failureText({kind, QStringLiteral("Error during device I/O")},
                                                          QStringLiteral("Desk"));
        // The name leads, so that the scanner's own words fit any sentence.
        EXPECT_TRUE(text.startsWith(u"“Desk” ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(u'.')) << text.toStdString();
        // A leftover " the " gives away an untranslated sentence. The device's own message passed
        // in above is English too, but doesn't contain that word.
        EXPECT_FALSE(text.contains(u" the ")) << text.toStdString();
    }
    // With an empty name the sentence starts with the general word for a scanner instead of empty
    // quotation marks.
    EXPECT_EQ(ScannerControls::failureText({Kind::deviceBusy, {}}, {}),
              QStringLiteral("El escáner está ocupado. Espere a que quede libre y vuelva a escanear."));
}

} // namespace
} // namespace qb::ui
