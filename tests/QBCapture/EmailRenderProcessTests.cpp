/*
 * Runs the e-mail renderer as a separate process and checks what comes back: a PDF on success, a
 * worded reason on failure, no call at all once the caller's context is gone. The suite set-up
 * prepares the environment that the renderer inherits. The fixture's render() turns the callback
 * interface into a blocking call, and pdfText() gets the words out of the PDF for the tests to
 * search. The environment belongs to the whole test process, so a test that changes it has to put
 * it back.
 */
#include "QBCapture/Email/EmailRenderProcess.h"

#include "GuiApplication.h"

#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

using namespace qb::capture;
using Outcome = qb::foundation::Result<QByteArray, QString>;

// The renderer is the real executable, started as the application starts
// it (as root in CI, where it must manage Chromium's sandbox itself); under
// the sanitizers the web engine's own faults and leaks are not ours to
// report (as for the application's process).
class EmailRenderProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qb::testsupport::guiApplication();
        qputenv("TALLYWORTH_EMAIL_RENDERER", QB_EMAIL_RENDERER);
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        // Appended after the inherited options, so these settings come last and win over an
        // earlier value of the same option.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":new_delete_type_mismatch=0:detect_leaks=0");
        qputenv("LSAN_OPTIONS", qgetenv("LSAN_OPTIONS") + ":detect_leaks=0");
    }

    // Waits in a local event loop until the callback has stored its outcome. The callback holds
    // references to these locals, which is sound because the loop is left through the callback's
    // own quit().
    Outcome render(const QByteArray& raw, std::chrono::milliseconds limit = EmailRenderProcess::timeLimit)
    {
        QObject context;
        std::optional<Outcome> outcome;
        QEventLoop loop;
        EmailRenderProcess::render(
            raw, false, 720, &context,
            [&](Outcome done) {
                outcome = std::move(done);
                loop.quit();
            },
            limit);
        // A callback that ran before render() returned has already called quit(), which does
        // nothing to a loop not yet running; exec() would then wait forever.
        if (!outcome)
            loop.exec();
        return outcome.value_or(Outcome(QStringLiteral("no outcome")));
    }

    static QString pdfText(const QByteArray& pdf)
    {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-"), QStringLiteral("-")});
        text.write(pdf);
        // Signals the end of the input; without it pdftotext would go on waiting for more of the
        // PDF.
        text.closeWriteChannel();
        text.waitForFinished(30000);
        return QString::fromUtf8(text.readAllStandardOutput());
    }
};

// The subject stands in the headers alone, not in the HTML, so finding it in the PDF's text proves
// that the header block was drawn.
const QByteArray invoice = "From: Orders <orders@example.com>\r\nTo: me@example.com\r\n"
                           "Subject: Your invoice 7\r\nDate: Tue, 03 Mar 2026 09:15:00 +0100\r\n"
                           "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                           "<html><body><h2>Lighthouse Books</h2><p>Total 30.00</p></body></html>\r\n";

TEST_F(EmailRenderProcessTest, aMessageBecomesAPdfOfItsPageAndHeaderBlock)
{
    const Outcome outcome = render(invoice);
    ASSERT_TRUE(outcome.ok()) << outcome.error().toStdString();
    ASSERT_TRUE(outcome.value().startsWith("%PDF-"));
    const QString text = pdfText(outcome.value());
    EXPECT_TRUE(text.contains(QStringLiteral("Lighthouse Books"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Total 30.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("Subject: Your invoice 7")));
}

// What the application logs while a test runs.
class LogCapture {
public:
    LogCapture()
    {
        // The list is static and outlives each capture, so lines left by an earlier one must go
        // first.
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Static because Qt takes a plain function as message handler, with no way to hand it an
    // object.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // The category goes in front so that a test can check who logged a line, as well as what
        // it says.
        lines() << QString::fromUtf8(context.category) + QStringLiteral(": ") + message;
    }
    QtMessageHandler previous_ = nullptr;
};

TEST_F(EmailRenderProcessTest, asRootTheRendererRunsWithoutChromiumsSandboxAndTheLogSaysSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a renderer started as root turns Chromium's sandbox off";
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        << "the renderer decides, not its environment";
    LogCapture log;
    const Outcome outcome = render(invoice);
    ASSERT_TRUE(outcome.ok()) << outcome.error().toStdString();
    EXPECT_TRUE(pdfText(outcome.value()).contains(QStringLiteral("Lighthouse Books")));
    const QStringList said = LogCapture::lines().filter(QStringLiteral("sandbox is off"));
    ASSERT_EQ(said.size(), 1) << LogCapture::lines().join(u'\n').toStdString();
    EXPECT_TRUE(said.front().startsWith(QStringLiteral("com.marrowfen.Quillbin.Email.Renderer: ")))
        << said.front().toStdString();
    EXPECT_TRUE(said.front().contains(QStringLiteral("request interceptor"))) << said.front().toStdString();
}

// The first input gives its length, 20, because it starts with a zero byte: measured up to its
// terminator it would be an empty array.
TEST_F(EmailRenderProcessTest, eachFailureIsAnOutcomeWithItsReason)
{
    // Bytes that are no message.
    Outcome outcome = render(QByteArray("\x00\x01 no headers at all", 20));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), QStringLiteral("the message could not be read"));

    // A renderer that overruns its time is killed.
    outcome = render(invoice, std::chrono::milliseconds(1));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), QStringLiteral("the renderer took too long"));

    // A renderer that is not there.
    const QByteArray kept = qgetenv("TALLYWORTH_EMAIL_RENDERER");
    qputenv("TALLYWORTH_EMAIL_RENDERER", "/nonexistent/tallyworth-email-renderer");
    outcome = render(invoice);
    // Restored before the assertions, since a failing ASSERT leaves the test at once and later
    // tests would inherit the bad path.
    qputenv("TALLYWORTH_EMAIL_RENDERER", kept);
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(
        outcome.error().startsWith(QStringLiteral("the renderer /nonexistent/tallyworth-email-renderer "
                                                  "could not be started")))
        << outcome.error().toStdString();
}

TEST_F(EmailRenderProcessTest, aContextGoneFirstHearsNothingAndTheRendererIsStopped)
{
    // Declared outside the inner block so that a late callback would still write to a living
    // variable.
    bool called = false;
    {
        QObject context;
        EmailRenderProcess::render(invoice, false, 720, &context, [&](Outcome) { called = true; });
        // The process is a child of the context, so destroying the context destroys the QProcess,
        // which kills a program still running.
        ASSERT_EQ(context.findChildren<QProcess*>().size(), 1);
    }
    // Events are handled for another 300 ms, to give a stray callback the chance to show itself.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(called);
}

} // namespace
