/*
 * Runs the agent's file commands (add_attachment, capture_receipt, get_attachment) against a real
 * library, a local HTTP server and a scripted name lookup, and checks both the answers and what
 * reaches the store. A test calls perform() or error() on the fixture, which passes the command to
 * AgentCommands and waits for its reply; downloads then come back to FileServer in the same
 * process, so the event loop has to run while a test waits. The loopback permission and the
 * resolver are static settings of AgentDownload, so the fixture sets them up and puts them back
 * around each test. Store checks go through a separate SQLite shell, which shows what was really
 * written and not just what the model holds in memory.
 */
#include "QBUI/Agents/AgentCommands.h"
#include "QBUI/Agents/AgentDownload.h"
#include "QBUI/Agents/AgentFiles.h"
#include "QBUI/Agents/AgentService.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReviewState.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "AgentReplies.h"
#include "FileSizeLimit.h"
#include "LibraryFixture.h"
#include "PngBytes.h"
#include "SqliteShell.h"
#include "TextLayerPdf.h"

#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace qb::ui {
namespace {

using agent::AgentAccess;
using agent::AgentReply;
using foundation::JsonValue;

// Decodes as UTF-8 because several expected messages and file names hold curly quotes or an é.
QString text(const char* value)
{
    return QString::fromUtf8(value);
}

// A small HTTP server on this computer for the downloads: each path is one
// canned answer. "/huge" streams 200 MiB without announcing a length,
// "/announced" announces 200 MiB.
class FileServer : public QObject {
public:
    // Everything runs on the test's own event loop, with no thread of its own, so the server
    // answers only while the test is waiting for something.
    FileServer()
    {
        // No port is given, so the system picks a free one; addresses must therefore be built with
        // address() and can't be written out as constants.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // One answer per connection, once the whole head is in.
                    if (socket->property("answered").toBool())
                        return;
                    // A request head may arrive in pieces. What came so far is kept as a property
                    // of the socket, so connections can't mix their heads and the bytes go away
                    // with the socket.
                    const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                    socket->setProperty("head", head);
                    if (!head.contains("\r\n\r\n"))
                        return;
                    // Set before answering, so that more bytes on the same connection can't start
                    // a second answer.
                    socket->setProperty("answered", true);
                    answer(socket, head);
                });
        });
    }
    // The path is filled in last on purpose: QString::arg would take the "%20" of an escaped path
    // for a place marker if another arg followed.
    QString address(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(text(path));
    }
    // The same, by a host name (which the test's resolver answers).
    QString address(const char* host, const char* path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(text(host)).arg(server_.serverPort()).arg(text(path));
    }
    quint16 port() const { return server_.serverPort(); }
    // The body of the successful downloads; tests also send the same bytes as base64, so both ways
    // of adding a file use one document.
    QByteArray pdf = testsupport::textLayerPdf({1}, "CORNER CAFE TOTAL 12.50");
    // The Host header of every request, in order.
    QList<QByteArray> hosts;

private:
    // Picks the answer by the path alone; the method is not looked at. "GET /missing HTTP/1.1"
    // split at the spaces gives "/missing" as item 1, and a head without a second item gives an
    // empty path, which ends in the 500 answer.
    void answer(QTcpSocket* socket, const QByteArray& request)
    {
        const QByteArray path = request.split(' ').value(1);
        // Splitting at the line feed leaves a carriage return at the end of each field, which
        // trimmed() removes. Only the field's name is compared in lower case; the value is kept as
        // it was sent.
        for (const QByteArray& field : request.split('\n')) {
            if (field.toLower().startsWith("host:"))
                hosts.append(field.mid(5).trimmed());
        }
        // The head passed in must end with its own line break, since the last field and the blank
        // line are added here. disconnectFromHost() still sends what is queued before it closes.
        const auto send = [socket](const QByteArray& head, const QByteArray& body = {}) {
            socket->write(head + "Connection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        };
        if (path.startsWith("/scans/Caf%C3%A9%20bill.pdf") || path == "/bills/march/") {
            send("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: " +
                     QByteArray::number(pdf.size()) + "\r\n",
                 pdf);
        } else if (path.startsWith("/hop/")) {
            // "/hop/N" redirects N more times, then to the bill.
            const int left = path.mid(5).toInt();
            // "/hop/2" leads to "/hop/1", then "/hop/0", then the bill: three redirects, so
            // "/hop/N" costs N + 1 of them.
            const QByteArray next =
                left > 0 ? "/hop/" + QByteArray::number(left - 1) : "/scans/Caf%C3%A9%20bill.pdf";
            send("HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: 0\r\n");
        } else if (path.startsWith("/to-host/")) {
            // "/to-host/NAME" redirects to the bill on the host NAME, this port.
            send("HTTP/1.1 302 Found\r\nLocation: http://" + path.mid(9) + ":" +
                 QByteArray::number(server_.serverPort()) +
                 "/scans/Caf%C3%A9%20bill.pdf\r\nContent-Length: 0\r\n");
        } else if (path == "/missing") {
            send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n");
        } else if (path == "/to-file") {
            send("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n");
        } else if (path == "/to-metadata") {
            send("HTTP/1.1 302 Found\r\nLocation: "
                 "http://169.254.169.254/latest/meta-data/\r\nContent-Length: 0\r\n");
        } else if (path == "/announced") {
            // The length is 200 × 1024 × 1024, but only nine bytes follow. A refusal as too large
            // can therefore come only from the announced length, not from counting what arrived.
            send("HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n", "%PDF-1.4\n");
        } else if (path == "/huge") {
            // Without a Content-Length the body ends when the connection closes, so the client
            // can't know the size beforehand and has to count.
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nConnection: close\r\n\r\n%PDF-1.4\n");
            // The handler runs once for every batch written and its captures are constant copies,
            // so the running total lives behind a shared pointer.
            auto sent = std::make_shared<qint64>(0);
            const QByteArray chunk(1 << 20, 'x');
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket, sent, chunk] {
                // At most about 5 MiB wait in the socket: a new chunk is added only when 4 MiB or
                // less are left. The server shares the process whose peak memory is measured, so
                // queuing all 200 MiB at once would spoil that measurement.
                if (socket->bytesToWrite() > 4 * chunk.size())
                    return;
                if (*sent >= 200 * chunk.size()) {
                    socket->disconnectFromHost();
                    return;
                }
                *sent += chunk.size();
                socket->write(chunk);
            });
        } else {
            // A path without an answer fails loudly as a server error, so a mistyped address in a
            // test doesn't pass for the bill.
            send("HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n");
        }
    }
    QTcpServer server_;
};

// The figure is the highest memory use of the process so far, in kilobytes on Linux. It never goes
// down, so the difference between two calls shows only growth past the earlier peak.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A name server that answers each name with its next answer in turn, and
// keeps the last one for every later question: a name that answers a
// public address first and this computer's afterwards is what a
// rebinding attack looks like.
struct NameAnswers {
    // For each host, the answers in the order they are given out; one answer is itself a list,
    // since a name can have several addresses.
    QHash<QString, QList<QList<QHostAddress>>> answers;
    // Every lookup in order, repeats included, so a test can prove that a name was asked exactly
    // once.
    QStringList asked;

    // Calls `found` before it returns. A host without an entry gets an empty list, which stands
    // for a name that doesn't resolve.
    void answer(const QString& host, std::function<void(const QList<QHostAddress>&)> found)
    {
        asked.append(host);
        QList<QList<QHostAddress>>& left = answers[host];
        if (left.isEmpty())
            return found({});
        // With answers A and B the first question gets A and every later one B. A single answer is
        // never taken out, so it serves any number of questions.
        found(left.size() > 1 ? left.takeFirst() : left.first());
    }
};

// Gives each test a fresh library holding one saved receipt, with a coordinator, an agent service
// and a file server of its own. The members hold on to the model by reference, so model_ is
// declared first and is destroyed after them.
class AgentFilesTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // Comes first, because the model, the defaults and the directory used below belong to the
        // base fixture.
        LibraryFixture::SetUp();
        // FileServer listens on loopback, which downloads refuse unless this is switched on.
        AgentDownload::setAllowsLoopback(true);
        model_ = makeModel();
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
        service_ = std::make_unique<AgentService>(*defaults_, dir_.filePath(QStringLiteral("agent.sock")));
        // Saved before the test begins, so the store starts with one receipt row; the row counts
        // expected further down include it.
        receipt_ = core::Receipt::make(foundation::Decimal(5), text("EUR"));
        model_->mainContext().insert(receipt_);
        ASSERT_TRUE(model_->mainContext().save().ok());
    }
    // Both settings belong to the class and not to an object, so they would carry over into the
    // next test in this process.
    void TearDown() override
    {
        AgentDownload::setAllowsLoopback(false);
        AgentDownload::setResolver({});
    }
    // Host names answered by `names` from now on.
    void resolveWith(std::shared_ptr<NameAnswers> names)
    {
        // The lambda shares ownership of the answers, so they stay alive as long as the resolver
        // is set, even after the test's own pointer is gone.
        AgentDownload::setResolver([names](const QString& host, auto found) { names->answer(host, found); });
    }

    // Turns the command's callback into a return value by waiting for the answer. The arguments
    // are captured by reference, which works because this function doesn't return before the reply
    // is in. The tool must be in the catalog, since the lookup is dereferenced unchecked.
    AgentReply perform(const char* tool, JsonValue::Object arguments)
    {
        return testsupport::awaitReply([&](const AgentAnswer& answer) {
            AgentCommands::perform(*agent::AgentCatalog::tool(text(tool)), arguments, AgentAccess::change,
                                   *model_, capture_.get(), service_.get(), answer);
        });
    }
    // For commands that must fail: a result is reported as a test failure, and a reply without a
    // message gives an empty string. It uses EXPECT because googletest's ASSERT can't be used in a
    // function that returns a value.
    QString error(const char* tool, JsonValue::Object arguments)
    {
        const AgentReply reply = perform(tool, std::move(arguments));
        EXPECT_FALSE(reply.result);
        return reply.error.value_or(QString());
    }
    QString id() const { return foundation::uuid::toString(receipt_->id()); }
    // Counts what the receipt holds in memory; tests that care about stored rows ask SQLite
    // instead.
    qsizetype attachmentCount() { return receipt_->attachments().size(); }

    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<CaptureCoordinator> capture_;
    // The test's own: the process's service would keep the steps of an
    // earlier test's library, closed by now, as the last ones to undo.
    std::unique_ptr<AgentService> service_;
    std::shared_ptr<core::Receipt> receipt_;
    FileServer server_;
};

TEST_F(AgentFilesTest, IncomingFilesAreRefusedBeforeTheLibraryIsTouched)
{
    // The same document is sent in lines of 76 characters, the usual form of encoded mail, to show
    // that the breaks don't matter.
    const QString pdf64 = QString::fromLatin1(server_.pdf.toBase64());
    QString wrapped;
    for (qsizetype i = 0; i < pdf64.size(); i += 76)
        wrapped += pdf64.mid(i, 76) + u'\n';
    // A null message stands for "Couldn't download", followed by the address of the case.
    struct Case {
        JsonValue::Object arguments;
        const char* message;
    };
    const QString receipt = id();
    // Cases without a message are the ones whose address holds the server's port, which is known
    // only at run time. The last case sends a good PDF with a bad receipt ID, so nothing but the
    // ID can be at fault.
    const Case cases[] = {
        {{}, "receipt is needed."},
        {{{text("receipt"), receipt}},
         "Give url or data_base64, or on the command line --file - with the file on stdin."},
        {{{text("receipt"), receipt}, {text("data_base64"), text("")}}, "data_base64 isn't valid base64."},
        {{{text("receipt"), receipt},
          {text("data_base64"), QString::fromLatin1(QByteArray("plain words").toBase64())}},
         "That file isn't a photo or a PDF."},
        {{{text("receipt"), receipt}, {text("url"), text("HTTPS://example.com/a.pdf")}},
         "Only http and https addresses can be downloaded. Send a file from this computer as data_base64, or "
         "on "
         "the command line with --file and its path."},
        {{{text("receipt"), receipt}, {text("url"), text("/Users/x/scan.pdf")}},
         "Only http and https addresses can be downloaded. Send a file from this computer as data_base64, or "
         "on "
         "the command line with --file and its path."},
        {{{text("receipt"), receipt}, {text("url"), server_.address("/missing")}}, nullptr},
        {{{text("receipt"), receipt}, {text("url"), server_.address("/to-file")}}, nullptr},
        {{{text("receipt"), receipt}, {text("url"), server_.address("/to-metadata")}}, nullptr},
        {{{text("receipt"), receipt}, {text("url"), server_.address("/announced")}},
         "That file is too large: the most is 100 MB."},
        {{{text("receipt"), text("12")}, {text("data_base64"), wrapped}}, "“12” isn't a receipt ID."},
    };
    for (const Case& c : cases) {
        const JsonValue arguments(c.arguments);
        const JsonValue* url = arguments.find(u"url");
        // `url` is null for the cases without an address; it is used only when the message is
        // null, and each of those cases has one.
        const QString expected =
            c.message ? text(c.message) : QStringLiteral("Couldn't download %1.").arg(url->toString());
        EXPECT_EQ(error("add_attachment", c.arguments), expected) << expected.toStdString();
    }
    // One check after the loop covers all the cases, because an attachment left by any of them
    // would still be counted.
    EXPECT_EQ(attachmentCount(), 0);

    // Line breaks in the base64 are skipped.
    const AgentReply added = perform("add_attachment", {{text("receipt"), receipt.toLower()},
                                                        {text("data_base64"), wrapped},
                                                        {text("name"), text(" Bill.pdf ")}});
    // The receipt ID went in lower-cased and the name with spaces around it, and both are
    // accepted.
    ASSERT_TRUE(added.result) << added.error.value_or(QString()).toStdString();
    EXPECT_EQ(attachmentCount(), 1);
    EXPECT_EQ(receipt_->attachments().first()->originalFilename(), text("Bill.pdf"));
    // The command saves its own change, so nothing is left for a later save.
    EXPECT_FALSE(model_->mainContext().hasChanges());
}

TEST_F(AgentFilesTest, AHugeDownloadIsCutOffAtTheBound)
{
    // Taken before the download because earlier tests in the process may already have raised the
    // peak. The limit of 150 MiB lies between the 100 MB a download may reach and the 200 MiB on
    // offer, so it tells a download that was cut off from one held in full.
    const long before = peakKilobytes();
    EXPECT_EQ(error("add_attachment", {{text("receipt"), id()}, {text("url"), server_.address("/huge")}}),
              text("That file is too large: the most is 100 MB."));
#if !defined(__SANITIZE_ADDRESS__)
    // Well under the 200 MiB the server would have sent, beyond the bound
    // itself. (The address sanitizer keeps freed buffers in quarantine, so
    // the peak is measured in the plain build only.)
    EXPECT_LT(peakKilobytes() - before, 150 * 1024);
#else
    (void)before;
#endif
    EXPECT_EQ(attachmentCount(), 0);
}

TEST_F(AgentFilesTest, DownloadsNameTheFileFromTheAddress)
{
    const AgentReply added =
        perform("add_attachment",
                {{text("receipt"), id()}, {text("url"), server_.address("/scans/Caf%C3%A9%20bill.pdf")}});
    ASSERT_TRUE(added.result) << added.error.value_or(QString()).toStdString();
    // The last part of the path is percent-decoded as UTF-8: %C3%A9 becomes é and %20 a space.
    EXPECT_EQ(receipt_->attachments().first()->originalFilename(), text("Café bill.pdf"));

    // At most five redirects, each to http or https.
    for (const char* hops : {"/hop/0", "/hop/1", "/hop/4"}) {
        // "/hop/4" takes five redirects to reach the bill, which is exactly the most allowed.
        const AgentReply hopped =
            perform("add_attachment", {{text("receipt"), id()}, {text("url"), server_.address(hops)}});
        EXPECT_TRUE(hopped.result) << hops << ": " << hopped.error.value_or(QString()).toStdString();
    }
    // One more hop makes six redirects and fails. The message names the address that was asked
    // for, not the one where the chain stopped.
    EXPECT_EQ(error("add_attachment", {{text("receipt"), id()}, {text("url"), server_.address("/hop/5")}}),
              QStringLiteral("Couldn't download %1.").arg(server_.address("/hop/5")));

    // Only public addresses, unless a test serves its own.
    AgentDownload::setAllowsLoopback(false);
    EXPECT_EQ(error("add_attachment",
                    {{text("receipt"), id()}, {text("url"), server_.address("/scans/Caf%C3%A9%20bill.pdf")}}),
              QStringLiteral("Couldn't download %1.").arg(server_.address("/scans/Caf%C3%A9%20bill.pdf")));
    for (const char* host : {"127.0.0.1", "::1", "10.1.2.3", "172.16.0.9", "192.168.1.1", "169.254.169.254",
                             "fe80::1", "fd00::1", "0.0.0.0", "::ffff:127.0.0.1", "224.0.0.1"})
        EXPECT_FALSE(AgentDownload::isAllowedAddress(QHostAddress(text(host)))) << host;
    // A public address has to pass, or a check that refused everything would satisfy the loop
    // above.
    EXPECT_TRUE(AgentDownload::isAllowedAddress(QHostAddress(text("93.184.216.34"))));
}

TEST_F(AgentFilesTest, CapturesAReceiptAndHandsOutItsFile)
{
    // The address would fail too, so getting the message about the book shows that the book is
    // checked before anything is downloaded.
    EXPECT_EQ(error("capture_receipt",
                    {{text("book"), text("Nowhere")}, {text("url"), server_.address("/missing")}}),
              text("There's no book “Nowhere”, and the library has none yet."));
    const AgentReply captured =
        perform("capture_receipt", {{text("data_base64"), QString::fromLatin1(server_.pdf.toBase64())},
                                    {text("name"), text("cafe.pdf")}});
    ASSERT_TRUE(captured.result) << captured.error.value_or(QString()).toStdString();
    EXPECT_TRUE(captured.result->find(u"being_read")->toBool());
    ASSERT_EQ(captured.result->find(u"created")->array().size(), 1u);
    // The answer may come before the file is attached, so this lets the coordinator finish before
    // the next command.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture_->isAttaching(); }, 20000));

    // A photo goes out as a JPEG at most 1600 pixels long, unless asked in full.
    const QByteArray png = testsupport::pngBytes(Qt::red, QSize(3200, 800));
    const AgentReply photo =
        perform("add_attachment", {{text("receipt"), id()},
                                   {text("data_base64"), QString::fromLatin1(png.toBase64())},
                                   {text("name"), text("wide.png")}});
    ASSERT_TRUE(photo.result);
    const QString attachment = photo.result->find(u"attachment")->toString();
    AgentReply got = perform("get_attachment", {{text("attachment"), attachment.toLower()}});
    ASSERT_TRUE(got.attachment) << got.error.value_or(QString()).toStdString();
    // A file is handed out in the reply's attachment field, and the result stays empty.
    EXPECT_FALSE(got.result);
    EXPECT_EQ(got.attachment->mimeType, text("image/jpeg"));
    // The name stays as it was given, even though the bytes are now a JPEG.
    EXPECT_EQ(got.attachment->name, text("wide.png"));
    // 3200 × 800 is scaled by one half to bring the long side to 1600, and the short side follows
    // to 400.
    EXPECT_EQ(QImage::fromData(got.attachment->data).size(), QSize(1600, 400));
    // The word "true" as a string doesn't count as asking for full size; only the JSON boolean in
    // the next call does, and that returns the original bytes unchanged.
    got = perform("get_attachment", {{text("attachment"), attachment}, {text("full_size"), text("true")}});
    EXPECT_EQ(got.attachment->mimeType, text("image/jpeg"));
    got = perform("get_attachment", {{text("attachment"), attachment}, {text("full_size"), true}});
    EXPECT_EQ(got.attachment->mimeType, text("image/png"));
    EXPECT_EQ(got.attachment->data, png);
    // The ID is trimmed before it is looked up and quoted in the message.
    EXPECT_EQ(error("get_attachment", {{text("attachment"), text(" nope ")}}),
              text("There's no attachment nope."));
    EXPECT_EQ(error("get_attachment", {}), text("attachment is needed."));
}

TEST_F(AgentFilesTest, ACaptureThatCannotBeSavedIsAFailure)
{
    // Makes SQLite itself refuse each new receipt row, so the failure happens in the save and not
    // in an earlier check.
    testsupport::sqliteShell(storePath(),
                             QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ZRECEIPT BEGIN "
                                            "SELECT RAISE(ABORT, 'refused'); END;"));
    const QString refused =
        error("capture_receipt", {{text("data_base64"), QString::fromLatin1(server_.pdf.toBase64())}});
    EXPECT_TRUE(refused.startsWith(text("Tallyworth couldn't save that: "))) << refused.toStdString();
    // With the trigger gone a save would succeed, so a receipt left behind by the failed command
    // would now reach the store and show up in the count.
    testsupport::sqliteShell(storePath(), QStringLiteral("DROP TRIGGER refuse;"));
    // Answered with failure, so nothing of it is saved later.
    EXPECT_TRUE(model_->saveNow().ok());
    EXPECT_FALSE(model_->mainContext().hasChanges());
    // The one row is the receipt from SetUp().
    EXPECT_EQ(
        testsupport::sqliteShell(storePath(), QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT;")).trimmed(),
        text("1"));
}

// A file that does not fit (past the process's file size limit, as on a
// disk nearly full) fails the agent's command, and that is all: it does not
// wait to be saved later, as a person's file would.
TEST_F(AgentFilesTest, AFileThatDoesNotFitIsAFailureThatStaysOne)
{
    // Spaces after the end keep the file recognizable as a PDF while taking it past the limit of 1
    // MiB.
    QByteArray big = server_.pdf;
    big.append(QByteArray(3 * 1024 * 1024, ' '));
    const QString big64 = QString::fromLatin1(big.toBase64());
    {
        // The limit holds for this block only, so the checks after it run with room again.
        testsupport::FileSizeLimit limit(1024 * 1024);
        ASSERT_TRUE(limit.ok());
        QString refused =
            error("capture_receipt", {{text("data_base64"), big64}, {text("name"), text("big.pdf")}});
        EXPECT_TRUE(refused.startsWith(
            text("Tallyworth couldn't save that: “big.pdf” couldn’t be written: File too large")))
            << refused.toStdString();
        // The same failure by the other command, which adds to a receipt that is already stored.
        refused = error("add_attachment", {{text("receipt"), id()}, {text("data_base64"), big64}});
        EXPECT_TRUE(refused.startsWith(text("Tallyworth couldn't save that: "))) << refused.toStdString();
        EXPECT_FALSE(model_->mainContext().hasChanges());
        // A file in this list would be tried again later, which is right for a person's file but
        // not after the agent was told of a failure.
        EXPECT_TRUE(capture_->waitingFiles().isEmpty());
    }
    // Retrying now, with room, must find nothing to do; the counts that follow confirm that
    // neither the receipt nor the file slipped in.
    EXPECT_TRUE(SaveStatus::shared().allSavedAfterRetry());
    EXPECT_EQ(testsupport::sqliteShell(storePath(),
                                       QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT; SELECT COUNT(*) FROM "
                                                      "ZRECEIPTATTACHMENT;"))
                  .trimmed(),
              text("1\n0"));
    EXPECT_EQ(attachmentCount(), 0);
}

// A person's file that waits for room holds back its own receipt only: an
// agent's changes made meanwhile are answered with success and are in the
// store at once, and the file's receipt follows once there is room.
TEST_F(AgentFilesTest, AnAgentsChangeIsSavedWhileAPersonsFileWaitsForRoom)
{
    // Keeps the reading of the captured file out of the way, so the changes seen here are the
    // agent's and the intake's own.
    capture_->setReadsAutomatically(false);
    QByteArray big = server_.pdf;
    big.append(QByteArray(8 * 1024 * 1024, ' '));
    CaptureCoordinator::IntakeResult waiting;
    {
        // Room for the store and its log, not for the big file.
        testsupport::FileSizeLimit limit(4 * 1024 * 1024);
        ASSERT_TRUE(limit.ok());
        // Handed straight to the coordinator, as a person's file is, and not through an agent
        // command; that is why it may wait where the agent's file would fail.
        waiting = capture_->intakeFiles({CaptureCoordinator::LoadedFile{big, text("big.pdf")}});
        // Attaching ends even though the file couldn't be written; it has moved to the waiting
        // list checked next.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !capture_->isAttaching(); }, 20000));
        ASSERT_EQ(capture_->waitingFiles(), QStringList{text("big.pdf")});

        const AgentReply added = perform(
            "add_receipts",
            {{text("receipts"), JsonValue::Array{JsonValue::Object{{text("merchant"), text("Bolt")}}}}});
        ASSERT_TRUE(added.result) << added.error.value_or(QString()).toStdString();
        const AgentReply updated = perform(
            "update_receipts",
            {{text("updates"), JsonValue::Array{JsonValue::Object{
                                   {text("receipt"), id()},
                                   {text("values"), JsonValue::Object{{text("merchant"), text("Acme")}}}}}}});
        ASSERT_TRUE(updated.result) << updated.error.value_or(QString()).toStdString();
        // Read through SQLite while the limit still holds, so both changes must already be stored.
        // The inner query sorts the names, because group_concat promises no order of its own.
        // "Acme" is the updated first receipt and "Bolt" the new one.
        EXPECT_EQ(testsupport::sqliteShell(
                      storePath(), QStringLiteral("SELECT group_concat(ZMERCHANTNAME) FROM (SELECT "
                                                  "ZMERCHANTNAME FROM ZRECEIPT ORDER BY ZMERCHANTNAME);"))
                      .trimmed(),
                  text("Acme,Bolt"));
        EXPECT_TRUE(SaveStatus::shared().hasFailures()) << "the file still waits";
    }
    // The limit is lifted by now, so the retry can write the file that was waiting.
    EXPECT_TRUE(SaveStatus::shared().allSavedAfterRetry());
    EXPECT_TRUE(capture_->waitingFiles().isEmpty());
    ASSERT_EQ(waiting.created.size(), 1);
    // Three receipts: the one from SetUp(), the agent's new one and the one made for the file. The
    // single attachment is the file itself.
    EXPECT_EQ(testsupport::sqliteShell(storePath(),
                                       QStringLiteral("SELECT COUNT(*) FROM ZRECEIPT; SELECT COUNT(*) FROM "
                                                      "ZRECEIPTATTACHMENT;"))
                  .trimmed(),
              text("3\n1"));
}

} // namespace
} // namespace qb::ui

namespace qb::ui {
namespace {

QList<QHostAddress> addresses(std::initializer_list<const char*> texts)
{
    QList<QHostAddress> list;
    for (const char* address : texts)
        list.append(QHostAddress(text(address)));
    return list;
}

TEST_F(AgentFilesTest, ADownloadConnectsToTheAddressItCheckedWithTheNameAsHost)
{
    // The hop name has one answer, which is used again each time it is asked. The unknown name of
    // the later loop is left out here, so it resolves to nothing.
    auto names = std::make_shared<NameAnswers>();
    // The second answer would reach the network inside: it is never asked for.
    names->answers[text("files.example.test")] = {addresses({"127.0.0.1"}), addresses({"10.0.0.7"})};
    names->answers[text("hop.example.test")] = {addresses({"127.0.0.1"})};
    names->answers[text("next.example.test")] = {addresses({"127.0.0.1"}), addresses({"192.168.1.20"})};
    names->answers[text("inside.example.test")] = {addresses({"192.168.1.20"})};
    names->answers[text("mixed.example.test")] = {addresses({"127.0.0.1", "10.0.0.7"})};
    resolveWith(names);

    const QString url = server_.address("files.example.test", "/scans/Caf%C3%A9%20bill.pdf");
    const AgentReply added = perform("add_attachment", {{text("receipt"), id()}, {text("url"), url}});
    ASSERT_TRUE(added.result) << added.error.value_or(QString()).toStdString();
    // The name was looked up once, so the address that was checked is also the one connected to. A
    // second lookup would have been given the private address.
    EXPECT_EQ(names->asked, QStringList{text("files.example.test")});
    // The connection goes to the address, but the request still carries the name and port, which
    // servers that host several names rely on.
    EXPECT_EQ(server_.hosts, QList<QByteArray>{"files.example.test:" + QByteArray::number(server_.port())});
    EXPECT_EQ(receipt_->attachments().first()->originalFilename(), text("Café bill.pdf"));
    // Asked again, the name answers the network inside: refused then.
    EXPECT_EQ(error("add_attachment", {{text("receipt"), id()}, {text("url"), url}}),
              QStringLiteral("Couldn't download %1.").arg(url));
    // Still one request: the refusal came before the server was contacted.
    EXPECT_EQ(server_.hosts.size(), 1);

    // A redirect's name is looked up once and asked by its name too.
    names->asked.clear();
    server_.hosts.clear();
    const AgentReply hopped = perform(
        "add_attachment", {{text("receipt"), id()},
                           {text("url"), server_.address("hop.example.test", "/to-host/next.example.test")}});
    ASSERT_TRUE(hopped.result) << hopped.error.value_or(QString()).toStdString();
    // One lookup per name along the chain, in the order of the redirects.
    EXPECT_EQ(names->asked, (QStringList{text("hop.example.test"), text("next.example.test")}));
    EXPECT_EQ(server_.hosts.last(), "next.example.test:" + QByteArray::number(server_.port()));

    // A name with any address inside, first or by a redirect, is refused
    // before anything is asked of it.
    server_.hosts.clear();
    // The three names give only a private address, a mix of an allowed and a private one, and no
    // address at all. The mix shows that one bad address is enough to refuse the name.
    for (const QString& refused : {server_.address("inside.example.test", "/scans/Caf%C3%A9%20bill.pdf"),
                                   server_.address("mixed.example.test", "/scans/Caf%C3%A9%20bill.pdf"),
                                   server_.address("unknown.example.test", "/scans/Caf%C3%A9%20bill.pdf")}) {
        EXPECT_EQ(error("add_attachment", {{text("receipt"), id()}, {text("url"), refused}}),
                  QStringLiteral("Couldn't download %1.").arg(refused));
    }
    EXPECT_TRUE(server_.hosts.isEmpty());
    // The hop name still resolves to loopback, so the first request goes out; the name it
    // redirects to is checked anew and refused.
    const QString redirected = server_.address("hop.example.test", "/to-host/inside.example.test");
    EXPECT_EQ(error("add_attachment", {{text("receipt"), id()}, {text("url"), redirected}}),
              QStringLiteral("Couldn't download %1.").arg(redirected));
    EXPECT_EQ(server_.hosts.size(), 1) << "only the first address was asked";
    // The direct download and the one by redirect from the start of this test; none of the
    // refusals added anything.
    EXPECT_EQ(attachmentCount(), 2);
}

// Proves that the command returns at once and delivers its answer later, without a nested event
// loop that could let other code change the library halfway through a command.
TEST_F(AgentFilesTest, ADownloadWaitsWithoutRunningEventsInsideTheCommand)
{
    bool eventRan = false;
    // Fires at the first chance the event loop gets, so it would reveal any events run inside
    // perform().
    QTimer::singleShot(0, [&eventRan] { eventRan = true; });
    // Shared with the callback, because the answer arrives after perform() has returned and may
    // even come after a failed assertion has ended the test.
    auto reply = std::make_shared<std::optional<AgentReply>>();
    // Calls the command directly, since the fixture's perform() runs events until the reply is
    // there and would hide the difference.
    AgentCommands::perform(*agent::AgentCatalog::tool(text("capture_receipt")),
                           JsonValue::Object{{text("url"), server_.address("/scans/Caf%C3%A9%20bill.pdf")}},
                           AgentAccess::change, *model_, capture_.get(), service_.get(),
                           AgentAnswer([reply](AgentReply given) { *reply = std::move(given); }));
    EXPECT_FALSE(eventRan);
    EXPECT_FALSE(reply->has_value());
    // Events run from here on, which lets the server answer and the download finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->has_value(); }, 30000));
    ASSERT_TRUE((*reply)->result) << (*reply)->error.value_or(QString()).toStdString();
    EXPECT_EQ((*reply)->result->find(u"created")->array().size(), 1u);
}

TEST_F(AgentFilesTest, AFileSentWithoutANameGoesOutAsReceiptAndAnAddressNamesItByItsLastPart)
{
    const QString pdf64 = QString::fromLatin1(server_.pdf.toBase64());
    const AgentReply added =
        perform("add_attachment", {{text("receipt"), id()}, {text("data_base64"), pdf64}});
    ASSERT_TRUE(added.result) << added.error.value_or(QString()).toStdString();
    // No name is made up when the file is stored; "receipt" is filled in only when it is handed
    // out.
    EXPECT_EQ(receipt_->attachments().first()->originalFilename(), std::nullopt);
    const AgentReply got =
        perform("get_attachment", {{text("attachment"), added.result->find(u"attachment")->toString()}});
    ASSERT_TRUE(got.attachment);
    EXPECT_EQ(got.attachment->name, text("receipt"));

    const AgentReply folder =
        perform("add_attachment", {{text("receipt"), id()}, {text("url"), server_.address("/bills/march/")}});
    ASSERT_TRUE(folder.result) << folder.error.value_or(QString()).toStdString();
    // The address ends in a slash, so the name comes from the last part that isn't empty.
    const AgentReply named =
        perform("get_attachment", {{text("attachment"), folder.result->find(u"attachment")->toString()}});
    EXPECT_EQ(named.attachment->name, text("march"));

    // A missing name means that the address offers nothing usable as a file name.
    struct Case {
        const char* address;
        std::optional<QString> name;
    };
    // Trailing slashes and the query are ignored. The last part is decoded before it is cleaned,
    // so "%2E%2E" becomes two dots and leaves nothing, and "a%5Cb.pdf" loses its backslash and
    // becomes "ab.pdf". A leading dot is dropped as well.
    for (const Case& c :
         {Case{"http://x.test/a/b.pdf", text("b.pdf")}, Case{"http://x.test/dir/", text("dir")},
          Case{"http://x.test/dir//", text("dir")}, Case{"http://x.test/", std::nullopt},
          Case{"http://x.test", std::nullopt}, Case{"http://x.test/.hidden.pdf", text("hidden.pdf")},
          Case{"http://x.test/%2E%2E/", std::nullopt}, Case{"http://x.test/a%5Cb.pdf", text("ab.pdf")},
          Case{"http://x.test/scan.pdf?download=1", text("scan.pdf")}})
        EXPECT_EQ(AgentCommands::nameFromAddress(QUrl(text(c.address))), c.name) << c.address;
}

TEST_F(AgentFilesTest, ACaptureAndItsReadingAreNoUndoStep)
{
    // Stands in for the real reader and succeeds at once with an empty receipt, so the test
    // depends on the steps around the reading and not on recognizing any text.
    capture_->setMakeExtractor([](core::RegionProfile, bool) {
        return CaptureCoordinator::Reader([](const QByteArray&, bool, const std::atomic_bool*) {
            return foundation::Result<core::ExtractedReceipt, QString>(core::ExtractedReceipt{});
        });
    });
    // Set up before the capture starts, because a signal sent earlier would not be recorded.
    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    // Setting the library up is no step of anybody's.
    model_->mainContext().undoManager()->removeAllActions();
    const AgentReply captured =
        perform("capture_receipt", {{text("data_base64"), QString::fromLatin1(server_.pdf.toBase64())},
                                    {text("name"), text("cafe.pdf")}});
    ASSERT_TRUE(captured.result) << captured.error.value_or(QString()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !read.isEmpty(); }, 20000));
    // Lets work queued by the reading run first, so that an undo step registered late would still
    // be noticed.
    QCoreApplication::processEvents();
    // Neither the person's Undo nor the agent's own undo command may find a step, though a receipt
    // was created and read.
    EXPECT_FALSE(model_->mainContext().undoManager()->canUndo());
    EXPECT_EQ(error("undo", {}), text("There's no agent's change to undo. The person may have changed "
                                      "something since: they can use Undo in Tallyworth."));
}

} // namespace
} // namespace qb::ui
