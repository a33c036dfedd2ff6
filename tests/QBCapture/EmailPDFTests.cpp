/*
 * Checks how an email message becomes an HTML page and then a single-page PDF. The first tests
 * call the text, height and request rules directly and compare their results with literal values,
 * so they need no running web engine. The rendering tests share the EmailPDFRender fixture, which
 * creates the application object and replaces the process-wide host resolver for the length of a
 * test. In them a message goes to render, waitFor runs an event loop until the completion is
 * called, and pdfOf opens the bytes as a document whose text and size are compared. Listener
 * objects run on that same event loop and count connections, which shows what the page really
 * asked the network for.
 */
#include "QBCapture/Email/EmailPDF.h"

#include "GuiApplication.h"
#include "Platform/Pdf/PdfDocument.h"
#include "ScopedLocale.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

using namespace qb::capture;
using qb::capture::EmailPDF::Failure;
using qb::platform::pdf::PdfDocument;

// The web engine wants both before the application object is made; tests
// run as root in CI, where Chromium's sandbox cannot start and the renderer
// turns it off as the renderer process does.
class WebEngineEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this after static initialisation and before the first test. The application
    // object is only created later, in the SetUp of EmailPDFRender, so these settings come early
    // enough. A test or global object that created the application sooner would break that order.
    void SetUp() override
    {
        EmailPDF::allowRunningAsRoot();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        EmailPDF::registerScheme();
    }
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may delete it. The
// variable exists only so that the registration runs during static initialisation, hence the
// attribute against an unused warning.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WebEngineEnvironment);

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature. The __has_feature
// test sits in a nested #if because a preprocessor that lacks it would reject the call even behind
// a defined() check on the same line.
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

// Chromium inside the web engine library trips AddressSanitizer in its own
// code (a new-delete-type-mismatch when a page is deleted) and leaks on
// purpose at exit; only process-wide switches would quiet that, and they
// would blind the sanitizers for every other test in this executable.
constexpr const char* webEngineUnderSanitizer =
    "the web engine (Chromium) reports new-delete-type-mismatch and leaks of its own under AddressSanitizer";

// Differs from imagesPolicy only in img-src, which here admits data addresses and no https. The
// tests compare whole pages, so both constants must match the produced text character for
// character.
const QString noImagesPolicy = QStringLiteral(
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:">)");
const QString imagesPolicy = QStringLiteral(
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data: https:; style-src 'unsafe-inline'; font-src data:">)");
const QString colourScheme = QStringLiteral(
    R"(<meta name="color-scheme" content="light"><style>html, body { background: #fff; color: #000; }</style>)");
const QString headerStart = QStringLiteral(
    R"(<div style="font: 12px -apple-system, Helvetica, sans-serif; color: #222; background: #fff; padding: 12px 16px; border-top: 1px solid #ccc; margin-top: 12px;">)");

// The rows sit between two line breaks. With empty rows the breaks meet, which is why the test of
// an empty message expects two of them in a row before the closing div.
QString headerBlock(const QString& rows)
{
    return headerStart + u'\n' + rows + u'\n' + QStringLiteral("</div>");
}

// A message with sender and subject only: its header block does not depend
// on the locale.
EmailMessage fromAndSubject()
{
    // The angle brackets, quotes and ampersand are there on purpose: they must come out as
    // entities in the header rows, yet as plain characters in the text of the finished PDF.
    EmailMessage message;
    message.from = QStringLiteral("Shop <bills@shop.example>");
    message.subject = QStringLiteral("Your \"receipt\" & more");
    return message;
}
// The escaped form of what fromAndSubject sets, From before Subject and nothing between the two
// rows. Change both together.
const QString fromAndSubjectRows =
    QStringLiteral("<div><b>From:</b> Shop &lt;bills@shop.example&gt;</div>"
                   "<div><b>Subject:</b> Your &quot;receipt&quot; &amp; more</div>");

// --- The page text ---

TEST(EmailPDFHtml, PlainTextIsEscapedInAWrappedBlockAboveTheHeader)
{
    // Adding a recipient puts the To row between From and Subject. The message has no date, and
    // the expected page has no Date row.
    EmailMessage message = fromAndSubject();
    message.to = QStringLiteral("me@home.example");
    message.text = QStringLiteral("Total < 10 & > 5 \"ok\"\nline two");
    const QString expected =
        noImagesPolicy + QStringLiteral("<html><head>") + colourScheme +
        QStringLiteral(R"(</head><body style="margin: 0"><pre style="white-space: pre-wrap; )"
                       R"(font: 13px Menlo, monospace; padding: 0 16px;">)") +
        QStringLiteral("Total &lt; 10 &amp; &gt; 5 &quot;ok&quot;\nline two</pre>") +
        headerBlock(QStringLiteral("<div><b>From:</b> Shop &lt;bills@shop.example&gt;</div>"
                                   "<div><b>To:</b> me@home.example</div>"
                                   "<div><b>Subject:</b> Your &quot;receipt&quot; &amp; more</div>")) +
        QStringLiteral("</body></html>");
    EXPECT_EQ(EmailPDF::html(message, false), expected);
}

// A message with neither html nor text still gives a complete page: an empty pre block followed by
// the header block. Passing true here also covers the policy with web images for a page built from
// plain text.
TEST(EmailPDFHtml, NoFieldsAndNoBodyGiveAHeaderBlockWithoutRows)
{
    const QString expected =
        imagesPolicy + QStringLiteral("<html><head>") + colourScheme +
        QStringLiteral(R"(</head><body style="margin: 0"><pre style="white-space: pre-wrap; )"
                       R"(font: 13px Menlo, monospace; padding: 0 16px;"></pre>)") +
        headerStart + QStringLiteral("\n\n</div></body></html>");
    EXPECT_EQ(EmailPDF::html(EmailMessage(), true), expected);
}

// The name becomes part of the test's name, so it may hold only letters and digits. The texts are
// UTF-16 literals because QString::fromUtf16 reads them.
struct HtmlCase {
    const char* name;
    const char16_t* html;
    // "{H}" stands for the header block, "{C}" for the colour-scheme block.
    const char16_t* page;
};

class EmailPDFHtmlPlacement : public ::testing::TestWithParam<HtmlCase> {};

// The policy stands in front of the whole page, even before an html tag the message brings itself,
// and the rest is the same under both policies. Neither inserted block contains the other's
// placeholder, so the order of the two replacements does not matter.
TEST_P(EmailPDFHtmlPlacement, HeaderBeforeTheLastBodyEndAndColoursAfterTheFirstHead)
{
    EmailMessage message = fromAndSubject();
    message.html = QString::fromUtf16(GetParam().html);
    QString page = QString::fromUtf16(GetParam().page);
    page.replace(QStringLiteral("{H}"), headerBlock(fromAndSubjectRows));
    page.replace(QStringLiteral("{C}"), colourScheme);
    EXPECT_EQ(EmailPDF::html(message, false), noImagesPolicy + page);
    EXPECT_EQ(EmailPDF::html(message, true), imagesPolicy + page);
}

// Tags are found whatever their case, and an end tag may have a space before its bracket. When
// there is no plain head tag the colours go to the very front, and when there is no body end the
// header goes to the very end. In "a</body>b</BODY>c" the header therefore lands after b, in front
// of the second end tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmailPDFHtmlPlacement,
    ::testing::Values(HtmlCase{"Fragment", u"<p>Hi</p>", u"{C}<p>Hi</p>{H}"},
                      HtmlCase{"Document", u"<html><head><title>t</title></head><body>x</body></html>",
                               u"<html><head>{C}<title>t</title></head><body>x{H}</body></html>"},
                      HtmlCase{"CapitalTags", u"<HTML><HEAD></HEAD><BODY>x</BODY></HTML>",
                               u"<HTML><HEAD>{C}</HEAD><BODY>x{H}</BODY></HTML>"},
                      HtmlCase{"MixedCase", u"<Head></Head>x</Body >", u"<Head>{C}</Head>x{H}</Body >"},
                      HtmlCase{"LastBodyEnd", u"a</body>b</BODY>c", u"{C}a</body>b{H}</BODY>c"},
                      HtmlCase{"FirstHead", u"<head><head>", u"<head>{C}<head>{H}"},
                      HtmlCase{"HeadWithAttributesIsNoHead", u"<head lang=\"en\">x</body>",
                               u"{C}<head lang=\"en\">x{H}</body>"},
                      HtmlCase{"NoBodyEnd", u"<html><head></head><body>x",
                               u"<html><head>{C}</head><body>x{H}"}),
    [](const ::testing::TestParamInfo<HtmlCase>& info) { return std::string(info.param.name); });

TEST(EmailPDFHtml, InlineImagesBecomeDataAddresses)
{
    EmailMessage message;
    // The raw string uses the delimiter x because the style attribute contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early. The logo is
    // referred to twice, once as an attribute and once inside CSS, and both places must be
    // replaced.
    message.html =
        QStringLiteral(R"x(<img src="cid:logo@shop"><div style="background: url(cid:logo@shop)"></div>)x"
                       R"(<img src="cid:other@shop">)");
    // The eight bytes of a PNG signature encode to iVBORw0KGgo=, with one padding character. The
    // six bytes of the svg text encode to PHN2Zy8+ with none, so both endings are covered, as is a
    // plus sign in the image type.
    message.inlineImages[QStringLiteral("logo@shop")] = EmailMessage::File{
        QStringLiteral("logo.png"), QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8)};
    message.inlineImages[QStringLiteral("other@shop")] =
        EmailMessage::File{std::nullopt, QStringLiteral("image/svg+xml"), QByteArray("<svg/>")};
    const QString page = EmailPDF::html(message, false);
    EXPECT_EQ(page.count(QStringLiteral(R"(src="data:image/png;base64,iVBORw0KGgo=")")), 1);
    EXPECT_EQ(page.count(QStringLiteral("url(data:image/png;base64,iVBORw0KGgo=)")), 1);
    EXPECT_EQ(page.count(QStringLiteral(R"(src="data:image/svg+xml;base64,PHN2Zy8+")")), 1);
    EXPECT_FALSE(page.contains(QStringLiteral("cid:")));
}

// Each parameter is an image type that must not be written into the page. The type would become
// part of an attribute value, where a quote or bracket could end the value and a parenthesis could
// end a CSS url. Types with parameters, spaces, a missing half or a second slash are refused too.
class EmailPDFUnsafeImageType : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(EmailPDFUnsafeImageType, LeavesTheReferenceAlone)
{
    EmailMessage message;
    message.html = QStringLiteral(R"(<img src='cid:logo'>)");
    message.inlineImages[QStringLiteral("logo")] =
        EmailMessage::File{std::nullopt, QString::fromUtf16(GetParam()), QByteArray("GIF89a")};
    // The reference must survive exactly as written, single quotes included. R0lGODlh is GIF89a in
    // base64, so its absence shows that the image data did not get into the page in some other
    // place.
    const QString page = EmailPDF::html(message, false);
    EXPECT_TRUE(page.contains(QStringLiteral(R"(<img src='cid:logo'>)"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("R0lGODlh"))) << page.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, EmailPDFUnsafeImageType,
                         ::testing::Values(u"image/gif' onerror='x", u"image/gif\" a=\"", u"image/gif>",
                                           u"image/gif;charset=x", u"image/g if", u"image/gif)", u"image",
                                           u"/gif", u"image/", u"image/gif/x", u""));

TEST(EmailPDFHtml, DateIsWrittenInTheMessagesOwnZone)
{
    // Month names, the order of the date and the 12-hour clock come from the locale, so it is
    // fixed for this test; otherwise the expected texts would depend on the machine.
    const qb::testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    struct Case {
        int offsetSeconds;
        const char* day;
        const char* time;
    };
    // 2024-03-05 23:30 UTC.
    const auto date =
        qb::foundation::Date::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(23, 30), QTimeZone::utc()));
    // At 23:30 UTC an offset of two hours gives 1:30 on the next day, minus five hours gives 18:30
    // on the same day, written 6:30, and five hours 45 minutes gives 5:15 on the next day. The
    // offsets thus check the day as well as the time, and one of them is not a whole number of
    // hours.
    for (const Case& c : {Case{2 * 3600, "March 6, 2024", "1:30"}, Case{-5 * 3600, "March 5, 2024", "6:30"},
                          Case{5 * 3600 + 45 * 60, "March 6, 2024", "5:15"}}) {
        EmailMessage message;
        message.date = date;
        message.timeZone = QTimeZone(c.offsetSeconds);
        const QString page = EmailPDF::html(message, false);
        // Looks for the start of the row, then keeps what lies between the label's end and the
        // next closing div. Only the beginning and parts of that value are compared, so the words
        // joining date and time and the AM or PM mark are left open.
        const qsizetype row = page.indexOf(QStringLiteral("<div><b>Date:</b> "));
        ASSERT_GE(row, 0) << c.day;
        const QString value =
            page.mid(row).section(QStringLiteral("</b> "), 1).section(QStringLiteral("</div>"), 0, 0);
        EXPECT_TRUE(value.startsWith(QLatin1String(c.day))) << value.toStdString();
        EXPECT_TRUE(value.contains(QLatin1String(c.time))) << value.toStdString();
        // The moment has zero seconds, so a time style with seconds would show as 1:30:00 and be
        // caught by this search.
        EXPECT_FALSE(value.contains(QLatin1String(":00")))
            << "short time style has no seconds: " << value.toStdString();
    }
}

// The ampersand has to be replaced before the other characters. Done later, it would turn the &lt;
// just made from < into &amp;lt;. The apostrophe stays as it is, so escaped text belongs in
// element content or double-quoted attributes.
TEST(EmailPDFHtml, EscapesInOrder)
{
    EXPECT_EQ(EmailPDF::escaped(u"&<>\"'"), QStringLiteral("&amp;&lt;&gt;&quot;'"));
    // Text that already looks like an entity is escaped again, so the reader sees the characters
    // the sender typed.
    EXPECT_EQ(EmailPDF::escaped(u"&lt;"), QStringLiteral("&amp;lt;"));
    // QString compares null and empty strings as equal, so this fixes the content and not whether
    // the result is null.
    EXPECT_EQ(EmailPDF::escaped(u""), QString());
}

// A CSS pixel is 0.75 points, so 1000 becomes 750 and 267 becomes 200.25. The result is held
// between 200 and 14400: 266 would give 199.5 and is raised to 200, and 20000 would give 15000 and
// is lowered to 14400.
TEST(EmailPDFHeight, MeasuredHeightIsInPointsAndClamped)
{
    struct Case {
        QVariant measured;
        double height;
    };
    // Values that are not a usable number give 800 instead of being clamped. The type itself must
    // be checked, since QVariant would convert the string "640" to a number, giving 480, and true
    // to 1. NaN needs its own check, because comparisons with it are false and a clamp would let
    // it through.
    const Case cases[] = {
        {QVariant(50.0), 200},
        {QVariant(50), 200},
        {QVariant(266), 200},
        {QVariant(267.0), 200.25},
        {QVariant(1000), 750},
        {QVariant(19200), 14400},
        {QVariant(20000.0), 14400},
        {QVariant(-3.0), 200},
        {QVariant(std::nan("")), 800},
        {QVariant(QStringLiteral("640")), 800},
        {QVariant(), 800},
        {QVariant(true), 800},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EmailPDF::pageHeight(c.measured), c.height) << c.measured.toString().toStdString();
}

// The decision depends on the address, the kind of resource, the address of the page being
// rendered and whether web images are allowed. Comparing the two result columns shows that the
// flag changes the answer for https images alone.
TEST(EmailPDFRequests, OnlyThePageDataAndAllowedImagesLoad)
{
    using Info = QWebEngineUrlRequestInfo;
    const QUrl page(QStringLiteral("qb-email:page/1"));
    struct Case {
        const char* url;
        Info::ResourceType type;
        bool withoutImages;
        bool withImages;
    };
    // The page's own address is accepted as the main frame but not as a frame inside itself, and a
    // neighbouring page address is refused. Schemes in capitals must give the same answers as in
    // small letters. For https the kind of resource decides, so the same host is accepted for an
    // image and refused for a stylesheet.
    const Case cases[] = {
        {"qb-email:page/1", Info::ResourceTypeMainFrame, true, true},
        {"qb-email:page/1", Info::ResourceTypeSubFrame, false, false},
        {"qb-email:page/2", Info::ResourceTypeMainFrame, false, false},
        {"data:image/png;base64,AAAA", Info::ResourceTypeImage, true, true},
        {"DATA:text/css,a", Info::ResourceTypeStylesheet, true, true},
        {"https://shop.example/a.png", Info::ResourceTypeImage, false, true},
        {"HTTPS://shop.example/a.png", Info::ResourceTypeImage, false, true},
        {"https://shop.example/a.css", Info::ResourceTypeStylesheet, false, false},
        {"https://shop.example/", Info::ResourceTypeMainFrame, false, false},
        {"https://shop.example/", Info::ResourceTypeSubFrame, false, false},
        {"https://shop.example/f.woff", Info::ResourceTypeFontResource, false, false},
        {"https://shop.example/p", Info::ResourceTypePing, false, false},
        {"https://shop.example/i.ico", Info::ResourceTypeFavicon, false, false},
        {"https://shop.example/x", Info::ResourceTypePrefetch, false, false},
        {"http://shop.example/a.png", Info::ResourceTypeImage, false, false},
        {"ftp://shop.example/a.png", Info::ResourceTypeImage, false, false},
        {"wss://shop.example/", Info::ResourceTypeWebSocket, false, false},
        {"file:///etc/passwd", Info::ResourceTypeImage, false, false},
        {"file:///etc/passwd", Info::ResourceTypeMainFrame, false, false},
        {"blob:qb-email:page/1", Info::ResourceTypeImage, false, false},
    };
    // shop.example stands for a server on the web.
    const EmailPDF::HostResolver resolve = [](const QString& host) {
        // An empty list means that the name did not resolve. The fixed answer keeps the test off
        // the network.
        return host == QLatin1String("shop.example")
                   ? QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34"))}
                   : QList<QHostAddress>{};
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(EmailPDF::allowsRequest(url, c.type, page, false, resolve), c.withoutImages)
            << c.url << " " << c.type;
        EXPECT_EQ(EmailPDF::allowsRequest(url, c.type, page, true, resolve), c.withImages)
            << c.url << " " << c.type;
    }
}

TEST(EmailPDFRequests, ImagesFromThisMachineOrItsNetworksAreRefused)
{
    using Info = QWebEngineUrlRequestInfo;
    const QUrl page(QStringLiteral("qb-email:page/1"));
    // Names as a hostile message might use them, each resolving as given.
    const QHash<QString, QStringList> names{
        {QStringLiteral("web.example"),
         {QStringLiteral("93.184.216.34"), QStringLiteral("2606:2800:220:1::")}},
        {QStringLiteral("router.example"), {QStringLiteral("192.168.1.1")}},
        {QStringLiteral("mixed.example"), {QStringLiteral("93.184.216.34"), QStringLiteral("10.1.2.3")}},
        {QStringLiteral("metadata.example"), {QStringLiteral("169.254.169.254")}},
        {QStringLiteral("self.example"), {QStringLiteral("::1")}},
        {QStringLiteral("mapped.example"), {QStringLiteral("::ffff:127.0.0.1")}},
        {QStringLiteral("ula.example"), {QStringLiteral("fd12:3456::1")}},
    };
    const EmailPDF::HostResolver resolve = [&names](const QString& host) {
        if (!names.contains(host))
            return EmailPDF::systemResolver(host); // numeric hosts as they are; other names do not resolve
        QList<QHostAddress> addresses;
        for (const QString& address : names.value(host))
            addresses << QHostAddress(address);
        return addresses;
    };
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://web.example/a.png", true},
        {"https://93.184.216.34/a.png", true},
        {"https://[2606:2800:220:1::]/a.png", true},
        {"https://172.32.0.1/a.png", true},
        {"https://router.example/a.png", false},
        {"https://mixed.example/a.png", false},
        {"https://metadata.example/a.png", false},
        {"https://self.example/a.png", false},
        {"https://mapped.example/a.png", false},
        {"https://ula.example/a.png", false},
        {"https://unknown.invalid/a.png", false},
        {"https://127.0.0.1/a.png", false},
        {"https://127.8.9.10:8443/a.png", false},
        {"https://0.0.0.0/a.png", false},
        {"https://10.0.0.1/a.png", false},
        {"https://172.16.0.1/a.png", false},
        {"https://172.31.255.254/a.png", false},
        {"https://192.168.0.10/a.png", false},
        {"https://169.254.169.254/latest/meta-data", false},
        {"https://[::1]/a.png", false},
        {"https://[::]/a.png", false},
        {"https://[fe80::1]/a.png", false},
        {"https://[fc00::1]/a.png", false},
        {"https://[::ffff:192.168.0.1]/a.png", false},
        // Shared, benchmarking, reserved and multicast ranges are no web
        // either (the same rule the agents' downloads follow).
        {"https://100.64.0.1/a.png", false},
        {"https://198.18.0.1/a.png", false},
        {"https://240.0.0.1/a.png", false},
        {"https://224.0.0.251/a.png", false},
        {"https://[ff02::1]/a.png", false},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(EmailPDF::allowsRequest(url, Info::ResourceTypeImage, page, true, resolve), c.allowed)
            << c.url;
    }

    // The system's resolver: this machine's own name and numeric forms the
    // engine reads as loopback.
    for (const char* url : {"https://localhost/a.png", "https://2130706433/a.png", "https://0x7f.1/a.png"})
        EXPECT_FALSE(
            EmailPDF::allowsRequest(QUrl(QString::fromLatin1(url)), Info::ResourceTypeImage, page, true))
            << url;
}

// --- Rendering ---

// The outcome of one rendering, or none when it did not end within `limit`.
template <typename Start>
std::optional<EmailPDF::Outcome> waitFor(Start start,
                                         std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    // Filled by the completion while the loop below runs. An empty value on return means that no
    // completion came, which differs from an outcome that holds an error.
    std::optional<EmailPDF::Outcome> outcome;
    QEventLoop loop;
    start([&](EmailPDF::Outcome result) {
        outcome.emplace(std::move(result));
        loop.quit();
    });
    // The loop is the timer's context object, so the timer is dropped along with the loop when the
    // completion comes first.
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    // The completion may already have run inside start. Calling quit on a loop that is not yet
    // running has no effect, so entering it then would wait for the whole limit.
    if (!outcome)
        loop.exec();
    return outcome;
}

// Renders at a width of 720 points. The time limit given here belongs to the renderer and ends in
// a timedOut error, whereas waitFor keeps its own default of 60 seconds and ends in no outcome at
// all.
std::optional<EmailPDF::Outcome> renderNow(const EmailMessage& message, bool allowsWebImages,
                                           std::chrono::milliseconds timeLimit = EmailPDF::loadTimeLimit)
{
    return waitFor([&](EmailPDF::Completion done) {
        EmailPDF::render(message, allowsWebImages, 720, std::move(done), timeLimit);
    });
}

// A TCP listener on 127.0.0.1 that counts the connections made to it and
// answers each as told: at once with `reply` and a close, or never.
class Listener {
public:
    // With reply the answer waits until the client has sent something, with close the connection
    // is dropped on arrival, and with never the socket is kept open in silence so that the client
    // goes on waiting.
    enum class Answer { reply, close, never };

    explicit Listener(Answer answer, QByteArray reply = {})
        : answer_(answer)
        , reply_(std::move(reply))
    {
        // Port 0 lets the system pick a free port, so several listeners can exist side by side.
        // Tests read the number through port() when they build their addresses.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }

    quint16 port() const { return server_.serverPort(); }
    // Takes in connections that reached the socket but not yet the event
    // loop, then counts them.
    int connections()
    {
        // Waiting with a limit of zero looks at the socket without blocking. Since accept takes
        // each connection off the queue, one that was already counted through the signal is not
        // counted a second time. The total covers the listener's whole life and is never reset.
        while (server_.waitForNewConnection(0) || server_.hasPendingConnections())
            accept();
        return connections_;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Counted before anything is answered, so a client that gives up at once, or whose TLS
            // handshake cannot succeed, still shows up.
            ++connections_;
            switch (answer_) {
            case Answer::close:
                socket->abort();
                socket->deleteLater();
                break;
            case Answer::reply:
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(reply_);
                    // Closes once the reply has been written. The reply states no length, so for
                    // an HTTP/1.0 client the close is what marks its end.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                break;
            case Answer::never:
                held_.emplace_back(socket);
                break;
            }
        }
    }

    Answer answer_;
    QByteArray reply_;
    QTcpServer server_;
    int connections_ = 0;
    // Must stay declared after server_. Sockets from nextPendingConnection are children of the
    // server, and members are destroyed in reverse order, so these are deleted and leave their
    // parent first. The other way round, the server would delete them and the unique pointers
    // would do so again.
    std::vector<std::unique_ptr<QTcpSocket>> held_;
};

// The no-store header keeps a cached copy from answering a later request, which would hide that
// request from the connection count.
QByteArray httpPage(const char* body)
{
    return QByteArrayLiteral(
               "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n\r\n") +
           body;
}

class EmailPDFRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the application exists, and GoogleTest then leaves
        // out the test body. TearDown still runs, so it must not rely on anything set up below
        // this point.
        if (underAddressSanitizer)
            GTEST_SKIP() << webEngineUnderSanitizer;
        qb::testsupport::guiApplication();
        // The listeners on this machine stand in for servers on the web.
        EmailPDF::setResolverForTesting([](const QString&) {
            return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34"))};
        });
    }

    // The resolver is shared by the whole process, so the replacement must not outlive the test
    // that needed it.
    void TearDown() override { EmailPDF::setResolverForTesting({}); }

    // Turns a missing or failed outcome into a recorded failure and a null result. The fatal
    // assertions of GoogleTest work only in functions returning void, so callers have to check the
    // pointer with ASSERT_TRUE before using it.
    static std::unique_ptr<PdfDocument> pdfOf(const std::optional<EmailPDF::Outcome>& outcome)
    {
        if (!outcome) {
            ADD_FAILURE() << "the rendering did not end";
            return nullptr;
        }
        if (!outcome->ok()) {
            ADD_FAILURE() << "the rendering failed: " << static_cast<int>(outcome->error().failure) << " "
                          << outcome->error().detail.toStdString();
            return nullptr;
        }
        auto document = PdfDocument::open(outcome->value());
        EXPECT_TRUE(document) << "no PDF";
        return document;
    }
};

TEST_F(EmailPDFRender, PageIsTheGivenWidthAndTheClampedHeight)
{
    struct Case {
        const char* name;
        EmailMessage message;
        double minimum;
        double maximum;
        // Below the clamp the page holds the whole message, header last.
        bool showsAll;
    };
    EmailMessage tiny = fromAndSubject();
    tiny.text = QStringLiteral("Thanks.");
    // 1000 CSS pixels are 750 points; the header block adds some.
    EmailMessage measured = fromAndSubject();
    measured.html =
        QStringLiteral(R"(<body style="margin: 0"><div style="height: 1000px">Tall</div></body>)");
    // Long lines wrap at the page's width: measured as printed, the last
    // one and the header still fit.
    EmailMessage wrapped = fromAndSubject();
    // Each line holds forty words of five characters, about 200 in all, which is wider than the
    // page at this font size. A height measured for a different width would miss some of the
    // wrapped lines and cut off the end.
    for (int i = 0; i < 120; ++i)
        wrapped.text = wrapped.text.value_or(QString()) + QStringLiteral("Line %1 ").arg(i) +
                       QStringLiteral("word ").repeated(40) + u'\n';
    EmailMessage tall = fromAndSubject();
    // The tallest page is 14400 points, or 19200 CSS pixels. Shared by 4000 lines that leaves 4.8
    // pixels a line, far less than a 13 pixel font needs, so the height is sure to hit the upper
    // limit.
    tall.text = QStringLiteral("line\n").repeated(4000);
    const Case cases[] = {
        {"tiny", tiny, 200, 200, true},
        {"measured", measured, 760, 850, true},
        {"wrapped", wrapped, 1000, 14000, true},
        {"tall", tall, 14400, 14400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = pdfOf(renderNow(c.message, false));
        ASSERT_TRUE(document);
        // However long the message is, the result is one page; content beyond the tallest height
        // is cut off and does not run on to a second page.
        ASSERT_EQ(document->pageCount(), 1);
        const QSizeF size = document->pageSize(0);
        EXPECT_NEAR(size.width(), 720, 0.5);
        EXPECT_GE(size.height(), c.minimum - 0.5);
        EXPECT_LE(size.height(), c.maximum + 0.5);
        const QString text = document->pageString(0);
        // The header stands last, so finding the subject shows that nothing before it was cut. For
        // the tall message the same search must fail.
        EXPECT_EQ(text.contains(QStringLiteral("Your \"receipt\" & more")), c.showsAll)
            << text.right(300).toStdString();
        if (c.showsAll && c.message.text)
            EXPECT_TRUE(text.contains(c.message.text->trimmed().section(u'\n', -1).section(u' ', 0, 1)));
    }
}

TEST_F(EmailPDFRender, MessageTextAndHeaderAreInThePdf)
{
    // Plain text and html are built into a page in different ways, so both are rendered. The
    // subject is searched for unescaped, since the engine has turned the entities back into
    // characters.
    for (const bool html : {false, true}) {
        EmailMessage message = fromAndSubject();
        if (html)
            message.html =
                QStringLiteral("<html><head></head><body><p>Order 4711 total 12.50</p></body></html>");
        else
            message.text = QStringLiteral("Order 4711 total 12.50");
        const auto document = pdfOf(renderNow(message, false));
        ASSERT_TRUE(document);
        const QString text = document->pageString(0);
        EXPECT_TRUE(text.contains(QStringLiteral("Order 4711 total 12.50"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("bills@shop.example"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Your \"receipt\" & more"))) << text.toStdString();
    }
}

TEST_F(EmailPDFRender, InlineImageIsDrawn)
{
    // A 1x1 red PNG, drawn 200 points wide at the top left.
    EmailMessage message;
    message.html = QStringLiteral(
        R"(<body style="margin: 0"><img src="cid:dot" style="width: 200px; height: 200px; display: block"></body>)");
    message.inlineImages[QStringLiteral("dot")] =
        EmailMessage::File{std::nullopt, QStringLiteral("image/png"),
                           QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42m"
                                                  "P8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")};
    const auto document = pdfOf(renderNow(message, false));
    ASSERT_TRUE(document);
    const QImage picture = document->render(0, 1);
    ASSERT_FALSE(picture.isNull());
    // A point well inside the drawn square, away from its edges. The bounds ask for a clear red
    // rather than an exact value, which leaves room for small colour changes on the way through
    // the PDF.
    const QColor centre = picture.pixelColor(50, 50);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 80);
    EXPECT_LT(centre.blue(), 80);
}

TEST_F(EmailPDFRender, APageThatNeverFinishesLoadingTimesOutAndIsRenderedAgainWithoutImages)
{
    // An https image whose server takes the connection and never answers
    // keeps the page loading.
    Listener stalling(Listener::Answer::never);
    EmailMessage message;
    message.html =
        QStringLiteral(R"(<p>Still here</p><img src="https://127.0.0.1:%1/logo.png">)").arg(stalling.port());
    const std::chrono::milliseconds limit(2000);

    // The time-out has to arrive as an error in the outcome. An empty outcome would mean that the
    // renderer's own limit did not work and waitFor gave up.
    const auto first = renderNow(message, true, limit);
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->ok());
    EXPECT_EQ(first->error().failure, Failure::timedOut);
    // The engine may open more than one connection for one image, so the number is measured here
    // and not assumed to be one.
    const int connections = stalling.connections();
    EXPECT_GE(connections, 1) << "the image was never asked for";

    const auto retried = waitFor([&](EmailPDF::Completion done) {
        EmailPDF::renderRetryingWithoutImages(message, true, 720, std::move(done), limit);
    });
    const auto document = pdfOf(retried);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->pageString(0).contains(QStringLiteral("Still here")));
    // The first attempt of the retrying call asks for the image just as the plain rendering did,
    // which doubles the count. A second attempt that also asked would push it higher.
    EXPECT_EQ(stalling.connections(), 2 * connections) << "the retry must not ask for the image";

    // Without images allowed there is no second attempt: the time-out is
    // the answer.
    message.html = QStringLiteral("<p>x</p>");
    // A limit of zero runs out before even this small page can load, so the time-out comes without
    // a stalling server.
    const auto quick = waitFor([&](EmailPDF::Completion done) {
        EmailPDF::renderRetryingWithoutImages(message, false, 720, std::move(done),
                                              std::chrono::milliseconds(0));
    });
    ASSERT_TRUE(quick);
    ASSERT_FALSE(quick->ok());
    EXPECT_EQ(quick->error().failure, Failure::timedOut);
}

// Every way a page can ask for another resource, aimed at a local file that
// holds a marker and at local http and https listeners, one listener per way
// so that an allowed https image can be told from a forbidden stylesheet.
class EmailPDFSafety : public EmailPDFRender, public ::testing::WithParamInterface<bool> {};

TEST_P(EmailPDFSafety, NothingLoadsButAllowedHttpsImages)
{
    const bool allowsWebImages = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray marker = "LOCALFILEMARKER7731";
    // As a stylesheet it writes the marker into the page; as a frame or
    // object its text shows.
    const QString probe = folder.filePath(QStringLiteral("probe.css"));
    {
        QFile file(probe);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The marker stands in a CSS rule and also in a comment. Applied as a stylesheet, the rule
        // prints it after the body; shown as a document, the raw text contains it.
        file.write("body::after { content: \"" + marker + "\"; } /* " + marker + " */\n");
    }
    const QString fileUrl = QUrl::fromLocalFile(probe).toString();

    struct Way {
        const char* name;
        // "%1" is the address.
        const char* html;
        // True when the way loads its address as an image, the one kind that may reach the https
        // listener when web images are allowed.
        bool isImage;
    };
    // The img entry must stay first, because the end of the test reads probes[0] as the plain
    // image. The cssUrl entry needs the raw string delimiter x, since its text contains a
    // parenthesis followed by a quote.
    const Way ways[] = {
        {"img", R"(<img src="%1">)", true},
        {"cssUrl", R"x(<div style="width: 10px; height: 10px; background-image: url('%1')"></div>)x", true},
        {"picture", R"(<picture><source srcset="%1"><img src="data:,"></picture>)", true},
        {"iframe", R"(<iframe src="%1"></iframe>)", false},
        {"object", R"(<object data="%1" type="text/html"></object>)", false},
        {"stylesheet", R"(<link rel="stylesheet" href="%1">)", false},
        {"import", R"(<style>@import url("%1");</style>)", false},
        {"font", R"(<style>@font-face { font-family: x; src: url("%1"); } p { font-family: x; }</style>)",
         false},
        {"icon", R"(<link rel="icon" href="%1">)", false},
        {"preload", R"(<link rel="preload" as="style" href="%1">)", false},
        {"prefetch", R"(<link rel="prefetch" href="%1">)", false},
        {"preconnect", R"(<link rel="preconnect" href="%1">)", false},
        {"video", R"(<video src="%1" autoplay></video>)", false},
        {"script", R"(<script src="%1"></script>)", false},
    };
    // Held by pointer because a Listener's signal handler captures its address, which must stay
    // the same while the vector grows.
    struct Probe {
        std::unique_ptr<Listener> http;
        std::unique_ptr<Listener> https;
    };
    std::vector<Probe> probes;
    QString body = QStringLiteral("<p>Message body</p>");
    for (const Way& way : ways) {
        // The https listener speaks no TLS and simply drops the connection. That is enough, as
        // only the attempt to connect is counted. The http one sends a page, so that a loaded
        // frame would show its marker in the text.
        Probe p{std::make_unique<Listener>(Listener::Answer::reply, httpPage("<p>HTTPMARKER</p>")),
                std::make_unique<Listener>(Listener::Answer::close)};
        // Each way is written into the page three times, with the file, the http and the https
        // address. All of them go into one message, so a single rendering covers the whole table.
        for (const QString& address : {fileUrl, QStringLiteral("http://127.0.0.1:%1/r").arg(p.http->port()),
                                       QStringLiteral("https://127.0.0.1:%1/r").arg(p.https->port())})
            body += QString::fromLatin1(way.html).arg(address);
        probes.push_back(std::move(p));
    }
    EmailMessage message;
    message.html = QStringLiteral("<html><head></head><body>") + body + QStringLiteral("</body></html>");

    const auto document = pdfOf(renderNow(message, allowsWebImages));
    ASSERT_TRUE(document);
    const QString text = document->pageString(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Message body"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String(marker))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("HTTPMARKER"))) << text.toStdString();
    // Probes were added in the order of the table, so the same index joins a way to its listeners.
    // Plain http must see no connection even for images and even when web images are allowed.
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(ways[i].name);
        EXPECT_EQ(probes[i].http->connections(), 0) << "http";
        if (!allowsWebImages || !ways[i].isImage)
            EXPECT_EQ(probes[i].https->connections(), 0) << "https";
    }
    if (allowsWebImages)
        // The image itself reaches its server: the listeners would have seen
        // a forbidden connection.
        EXPECT_GE(probes[0].https->connections(), 1);
}

INSTANTIATE_TEST_SUITE_P(WebImages, EmailPDFSafety, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Allowed" : "NotAllowed");
                         });

TEST_F(EmailPDFRender, WebImagesOnThisMachineAreNeverAskedFor)
{
    EmailPDF::setResolverForTesting({});
    Listener loopback(Listener::Answer::close);
    Listener named(Listener::Answer::close);
    EmailMessage message;
    message.html = QStringLiteral(R"(<p>Message body</p><img src="https://127.0.0.1:%1/a.png">)"
                                  R"(<img src="https://localhost:%2/b.png">)")
                       .arg(loopback.port())
                       .arg(named.port());
    const auto document = pdfOf(renderNow(message, true));
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->pageString(0).contains(QStringLiteral("Message body")));
    EXPECT_EQ(loopback.connections(), 0);
    EXPECT_EQ(named.connections(), 0);
}

TEST_F(EmailPDFRender, NavigationsAwayFromTheMessageAreNotFollowed)
{
    Listener away(Listener::Answer::reply, httpPage("<p>AWAYMARKER</p>"));
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(away.port());
    // The first page refreshes to the listener, the second to a data address, which makes no
    // connection and can be noticed only by its text, and the third names the listener as base
    // address and form target.
    const QString pages[] = {
        QStringLiteral(R"(<html><head><meta http-equiv="refresh" content="0; url=%1"></head><body>)"
                       R"(<p>Message body</p><a href="%1">link</a></body></html>)"),
        QStringLiteral(
            R"(<meta http-equiv="refresh" content="0; url=data:text/html,AWAYMARKER"><p>Message body</p>)"),
        QStringLiteral(R"(<base href="%1"><form action="%1" method="post"><input name="a"></form>)"
                       R"(<p>Message body</p>)"),
    };
    for (const QString& html : pages) {
        EmailMessage message;
        // The second page has no placeholder, and arg would print a warning for it. In the others
        // a single call fills every %1 with the same address.
        message.html = html.contains(QStringLiteral("%1")) ? html.arg(address) : html;
        const auto document = pdfOf(renderNow(message, true));
        ASSERT_TRUE(document);
        const QString text = document->pageString(0);
        EXPECT_TRUE(text.contains(QStringLiteral("Message body"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("AWAYMARKER"))) << text.toStdString();
    }
    // Checked once after the loop, so it covers all three pages, including a connection that
    // arrived late.
    EXPECT_EQ(away.connections(), 0);
}

TEST_F(EmailPDFRender, SeveralRenderingsRunAtOnce)
{
    int finished = 0;
    // Sized in advance so that each completion writes to a slot of its own, in whatever order the
    // renderings finish.
    std::vector<QString> texts(3);
    QEventLoop loop;
    for (int i = 0; i < 3; ++i) {
        EmailMessage message;
        message.text = QStringLiteral("Message number %1").arg(i);
        // The index is captured by value because the loop has moved on by the time a completion
        // runs; the rest is captured by reference and lives until the event loop ends.
        EmailPDF::render(message, false, 720, [&, i](EmailPDF::Outcome outcome) {
            if (outcome.ok()) {
                if (const auto document = PdfDocument::open(outcome.value()))
                    texts[i] = document->pageString(0);
            }
            // Failed renderings count as finished too, so the loop ends without waiting for the
            // timer. Their text stays empty and fails the comparison at the end, which also shows
            // whether two renderings mixed up their messages.
            if (++finished == 3)
                loop.quit();
        });
    }
    QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(finished, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(texts[i].contains(QStringLiteral("Message number %1").arg(i))) << i;
}

} // namespace
