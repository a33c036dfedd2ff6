/*
 * Drives ScannerSession through the SANE backend against SANE's test devices, which need no
 * hardware. The session answers by signals, so the fixture's helpers set up a spy, make the call,
 * wait for the signal and hand back its arguments as plain values. Each test gets a new session
 * and opens a device before it sets options or scans. Options stay set from one scan to the next,
 * so the order of set and scan calls matters within a test.
 */
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Scanner/ScannerSession.h"

#include "GuiApplication.h"
#include "SaneTestScanner.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::scanner {
namespace {

// Milliseconds for a single wait. A wait returns as soon as its signal comes, so the full time is
// spent only when something has failed.
constexpr int waitMs = 30000;

// The helpers that return values check with EXPECT, because gtest's ASSERT macros can only be used
// in functions returning void. Tests therefore have to check for empty results themselves before
// they index into them.
class ScannerSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::guiApplication();
        std::string missing;
        // GTEST_SKIP returns from SetUp, so session_ stays null here; gtest then doesn't run the
        // test body, which would use it.
        if (!testsupport::SaneTestScanner::available(&missing))
            GTEST_SKIP() << missing;
        session_ = std::make_unique<ScannerSession>(makeSaneBackend);
    }

    QList<ScanOption> openTest0()
    {
        // The wait counts only signals that arrive after it has begun, so the helper relies on
        // opened being delivered from the event loop and not from within open.
        QSignalSpy opened(session_.get(), &ScannerSession::opened);
        session_->open(QStringLiteral("test:0"));
        EXPECT_TRUE(opened.wait(waitMs));
        // The options are the signal's second argument. After a timeout the spy is empty, and
        // front() must not be called on it.
        return opened.isEmpty() ? QList<ScanOption>() : opened.front().at(1).value<QList<ScanOption>>();
    }
    // Gives the whole option list as it stands after the change, not just the option that was set,
    // so tests also use it to read the other settings.
    QList<ScanOption> set(const QByteArray& name, const QVariant& value)
    {
        QSignalSpy changed(session_.get(), &ScannerSession::optionsChanged);
        session_->setOption(name, value);
        EXPECT_TRUE(changed.wait(waitMs)) << name.toStdString();
        return changed.isEmpty() ? QList<ScanOption>() : changed.front().at(0).value<QList<ScanOption>>();
    }
    // Scans and answers the documents and how it ended.
    std::pair<QList<ScannedDocument>, std::optional<ScanError>> scan(ScannerSession::ScanRequest request)
    {
        QList<ScannedDocument> documents;
        // The slot writes into a local list by reference, so the connection has to be cut before
        // this function returns; otherwise the next scan would append to a list that is gone.
        auto got = connect(session_.get(), &ScannerSession::documentScanned,
                           [&](const ScannedDocument& document) { documents.append(document); });
        QSignalSpy ended(session_.get(), &ScannerSession::scanEnded);
        session_->scan(request);
        EXPECT_TRUE(ended.wait(waitMs));
        QObject::disconnect(got);
        // True as the first argument means that the scan ended well, so there is no error to give.
        // A timeout takes this branch too and shows only through the failed EXPECT above.
        if (ended.isEmpty() || ended.front().at(0).toBool())
            return {documents, std::nullopt};
        return {documents, ended.front().at(1).value<ScanError>()};
    }
    // The session is also the context object: the slot runs in the session's thread, and the
    // connection ends with the session.
    static QMetaObject::Connection connect(ScannerSession* session,
                                           void (ScannerSession::*signal)(const ScannedDocument&),
                                           std::function<void(const ScannedDocument&)> slot)
    {
        return QObject::connect(session, signal, session, std::move(slot));
    }

    // Declared before session_ and therefore destroyed after it, so the test scanners outlast the
    // session that uses them.
    testsupport::SaneTestScanner scanners_;
    std::unique_ptr<ScannerSession> session_;
};

TEST_F(ScannerSessionTest, ListsTheTestScannersAndOpensOneWithItsOptions)
{
    QSignalSpy found(session_.get(), &ScannerSession::devicesFound);
    session_->findDevices();
    ASSERT_TRUE(found.wait(waitMs));
    const auto devices = found.front().at(0).value<QList<ScannerDevice>>();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].name, u"test:0");
    EXPECT_TRUE(devices[0].isScanner());

    const QList<ScanOption> options = openTest0();
    const ScanOption* source = findOption(options, "source");
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->choices.contains(u"Automatic Document Feeder"));
    const ScanOption* mode = findOption(options, "mode");
    ASSERT_TRUE(mode);
    // Gray is the value before anything is set, which makes the change to Color below a real one.
    EXPECT_EQ(mode->value.toString(), u"Gray");
    const ScanOption* resolution = findOption(options, "resolution");
    ASSERT_TRUE(resolution && resolution->range);
    EXPECT_EQ(resolution->unit, ScanOption::Unit::dpi);

    const QList<ScanOption> color = set("mode", QStringLiteral("Color"));
    ASSERT_TRUE(findOption(color, "mode"));
    EXPECT_EQ(findOption(color, "mode")->value.toString(), u"Color");
}

TEST_F(ScannerSessionTest, AFlatbedPageBecomesOneDocumentOfEachFormat)
{
    openTest0();
    set("resolution", 100.0);
    for (ScanFormat format : {ScanFormat::pdf, ScanFormat::jpeg, ScanFormat::png}) {
        // As used in these tests, the three flags stand for combining the pages, reading from the
        // feeder and making an overview.
        const auto [documents, failure] = scan({format, false, false, false});
        EXPECT_FALSE(failure);
        ASSERT_EQ(documents.size(), 1);
        EXPECT_EQ(documents[0].format, format);
        EXPECT_EQ(documents[0].pages, 1);
        EXPECT_FALSE(documents[0].preview.isNull());
        // 80 by 100 mm at 100 dpi.
        EXPECT_NEAR(documents[0].preview.width(), 315, 2);
        // 100 / 25.4 * 100 = 394 pixels; likewise the width is 80 / 25.4 * 100 = 315.
        EXPECT_NEAR(documents[0].preview.height(), 394, 2);
        if (format == ScanFormat::pdf) {
            auto pdf = platform::pdf::PdfDocument::open(documents[0].bytes);
            ASSERT_TRUE(pdf);
            EXPECT_EQ(pdf->pageCount(), 1);
            // The page size follows from the millimetres alone: about 227 points, whatever the
            // resolution.
            EXPECT_NEAR(pdf->pageSize(0).width(), 80 / 25.4 * 72, 2);
        } else {
            EXPECT_EQ(QImage::fromData(documents[0].bytes).size(), documents[0].preview.size());
        }
    }
}

TEST_F(ScannerSessionTest, TheFeederScansUntilItIsEmptyAsPagesOrAsOnePdf)
{
    openTest0();
    set("source", QStringLiteral("Automatic Document Feeder"));
    // The test feeder holds ten pages.
    const auto [pages, pagesFailure] = scan({ScanFormat::jpeg, false, true, false});
    // Running out of paper after at least one page is the normal end of a feeder scan, not a
    // noDocuments error.
    EXPECT_FALSE(pagesFailure);
    EXPECT_EQ(pages.size(), 10);

    // Cancelling a run resets the feeder: combined, the ten are one PDF.
    const auto [combined, combinedFailure] = scan({ScanFormat::pdf, true, true, false});
    EXPECT_FALSE(combinedFailure);
    ASSERT_EQ(combined.size(), 1);
    EXPECT_EQ(combined[0].pages, 10);
    auto pdf = platform::pdf::PdfDocument::open(combined[0].bytes);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 10);
}

TEST_F(ScannerSessionTest, AScannerThatIsNotThereIsReportedAsGone)
{
    QSignalSpy failed(session_.get(), &ScannerSession::failed);
    session_->open(QStringLiteral("test:7"));
    ASSERT_TRUE(failed.wait(waitMs));
    EXPECT_EQ(failed.front().at(0).value<ScanError>().kind, ScanError::Kind::deviceGone);

    // Nothing open: a scan ends at once with the same.
    const auto [documents, failure] = scan({});
    EXPECT_TRUE(documents.isEmpty());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, ScanError::Kind::deviceGone);
}

TEST_F(ScannerSessionTest, AScannerFailingMidScanLeavesNothingHalfMade)
{
    openTest0();
    // Pairs the status that the test device is told to return when read with the error kind the
    // session has to report for it.
    struct Case {
        const char* status;
        ScanError::Kind kind;
    };
    for (const Case& c : {Case{"SANE_STATUS_IO_ERROR", ScanError::Kind::ioError},
                          Case{"SANE_STATUS_JAMMED", ScanError::Kind::jammed},
                          Case{"SANE_STATUS_NO_DOCS", ScanError::Kind::noDocuments},
                          Case{"SANE_STATUS_DEVICE_BUSY", ScanError::Kind::deviceBusy}}) {
        set("read-return-value", QString::fromLatin1(c.status));
        // The status stays set for both runs, so separate and combined pages must both end without
        // a document.
        for (bool combine : {false, true}) {
            const auto [documents, failure] = scan({ScanFormat::pdf, combine, false, false});
            EXPECT_TRUE(documents.isEmpty()) << c.status;
            ASSERT_TRUE(failure) << c.status;
            EXPECT_EQ(failure->kind, c.kind) << c.status;
        }
    }
    // The scanner is usable again afterwards.
    set("read-return-value", QStringLiteral("Default"));
    // The device was opened only once, at the top, so this also shows that the failed scans left
    // it open.
    EXPECT_EQ(scan({}).first.size(), 1);
}

TEST_F(ScannerSessionTest, ACancelledScanIsReportedAndGivesNoDocument)
{
    openTest0();
    // Slow enough to be cancelled while the page is read.
    set("resolution", 300.0);
    set("read-limit", true);
    set("read-limit-size", 64);
    for (bool feeder : {false, true}) {
        if (feeder)
            set("source", QStringLiteral("Automatic Document Feeder"));
        // Once the library's reader is well under way: its reader thread is
        // cancelled asynchronously, and a cancel that lands while that thread
        // still starts up can leave the loader's lock held.
        int reads = 0;
        auto once = QObject::connect(session_.get(), &ScannerSession::progress, session_.get(), [&] {
            // Compared with == so that cancel is called once, however many progress signals
            // follow.
            if (++reads == 8)
                session_->cancel();
        });
        const auto [documents, failure] = scan({ScanFormat::pdf, true, feeder, false});
        QObject::disconnect(once);
        EXPECT_TRUE(documents.isEmpty()) << feeder;
        ASSERT_TRUE(failure) << feeder;
        EXPECT_EQ(failure->kind, ScanError::Kind::cancelled) << feeder;
    }
}

TEST_F(ScannerSessionTest, AnOverviewIsAPictureAtLowResolutionAndPutsTheSettingsBack)
{
    openTest0();
    set("resolution", 300.0);
    QSignalSpy previewed(session_.get(), &ScannerSession::previewScanned);
    const auto [documents, failure] = scan({ScanFormat::pdf, false, false, true});
    EXPECT_FALSE(failure);
    EXPECT_TRUE(documents.isEmpty());
    // The spy is read without a wait, so the picture has to arrive before the scan is reported as
    // ended.
    ASSERT_EQ(previewed.size(), 1);
    // The whole glass (200 by 200 mm), not the scanner's area of 80 by 100
    // mm, at 75 dpi.
    EXPECT_NEAR(previewed.front().at(0).value<QImage>().width(), 591, 2);
    // 200 / 25.4 * 75 = 591.
    EXPECT_NEAR(previewed.front().at(0).value<QImage>().height(), 591, 2);

    QSignalSpy opened(session_.get(), &ScannerSession::opened);
    // Setting the mode serves to fetch a fresh option list; its resolution must be the 300 set
    // above, not the 75 used for the overview.
    const QList<ScanOption> options = set("mode", QStringLiteral("Gray"));
    ASSERT_TRUE(findOption(options, "resolution"));
    EXPECT_EQ(findOption(options, "resolution")->value.toDouble(), 300.0);
}

TEST_F(ScannerSessionTest, AScanOfAnAreaIsAPictureOfThatAreaAndLeavesTheScannersOwnAreaAsItWas)
{
    openTest0();
    set("resolution", 100.0);
    ScannerSession::ScanRequest request{ScanFormat::png};
    struct Case {
        // In fractions of the glass, from 0 to 1, not in millimetres.
        QRectF area;
        QSize pixels; // at 100 dpi on a glass of 200 by 200 mm
    };
    // A width of 0.25 * 200 = 50 mm gives 50 / 25.4 * 100 = 197 pixels. In the last case 0.7 + 0.6
    // passes the edge at 1, so only 0.3 is left: 60 mm, or 236 pixels.
    for (const Case& c : {Case{QRectF(0.1, 0.2, 0.25, 0.3), QSize(197, 236)},   // 50 by 60 mm
                          Case{QRectF(0.5, 0.5, 0.5, 0.5), QSize(394, 394)},    // the far corner
                          Case{QRectF(0.7, 0.0, 0.6, 0.2), QSize(236, 157)}}) { // clipped to the glass
        request.area = c.area;
        const auto [documents, failure] = scan(request);
        EXPECT_FALSE(failure);
        ASSERT_EQ(documents.size(), 1);
        const QImage picture = QImage::fromData(documents[0].bytes);
        EXPECT_NEAR(picture.width(), c.pixels.width(), 2) << c.area.x();
        EXPECT_NEAR(picture.height(), c.pixels.height(), 2) << c.area.x();
    }

    // Without an area, the scanner's own: 80 by 100 mm.
    request.area.reset();
    const auto [documents, failure] = scan(request);
    ASSERT_EQ(documents.size(), 1);
    EXPECT_NEAR(QImage::fromData(documents[0].bytes).width(), 315, 2);
    EXPECT_NEAR(QImage::fromData(documents[0].bytes).height(), 394, 2);
    // Fetches the options afresh: the corners, in millimetres, must not have kept any of the areas
    // scanned above.
    const QList<ScanOption> options = set("mode", QStringLiteral("Gray"));
    ASSERT_TRUE(findOption(options, "br-x"));
    EXPECT_EQ(findOption(options, "tl-x")->value.toDouble(), 0.0);
    EXPECT_EQ(findOption(options, "br-x")->value.toDouble(), 80.0);
    EXPECT_EQ(findOption(options, "br-y")->value.toDouble(), 100.0);
}

} // namespace
} // namespace qb::scanner
