/*
 * Turns an e-mail message into a one-page PDF by loading it as a web page in an off-screen engine,
 * measuring its height and printing it at that size. render() makes a Rendering, which serves the
 * text from html() under a fresh address, waits for the load, runs the height script, prints, and
 * hands one outcome to its completion. What the page may load is limited twice: by the policy
 * element that html() puts first, and by the interceptor, which puts requests to allowsRequest().
 * The steps after the load arrive as signals and callbacks, so a shared finished flag decides
 * which of them still counts.
 */
#include "EmailPDF.h"

#include "Platform/Foundation/Locale.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHostInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPointer>
#include <QSizeF>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <unicode/udat.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <unistd.h>

namespace qb::capture::EmailPDF {

namespace {

// Both policies start from default-src 'none', so a kind of content that is not named has no
// source to load from. They differ in img-src alone, where the second adds https.
const QString noImagesPolicy = QStringLiteral(
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:">)");
const QString imagesPolicy = QStringLiteral(
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data: https:; style-src 'unsafe-inline'; font-src data:">)");
const QString colourScheme = QStringLiteral(
    R"(<meta name="color-scheme" content="light"><style>html, body { background: #fff; color: #000; }</style>)");
const QString headerStart = QStringLiteral(
    R"(<div style="font: 12px -apple-system, Helvetica, sans-serif; color: #222; background: #fff; padding: 12px 16px; border-top: 1px solid #ccc; margin-top: 12px;">)");

// Looks the text up at run time. The QT_TRANSLATE_NOOP marks in headerBlock() name the same
// context, "EmailPDF"; if the two differ, the marked strings are no longer found here.
QString label(const char* text)
{
    return QCoreApplication::translate("EmailPDF", text);
}

// The long date and short time of the person's locale and calendar, in
// `zone` (a fixed offset from the message) or else the system's zone.
QString formatSentDate(const foundation::Date& date, const std::optional<QTimeZone>& zone)
{
    QString zoneID;
    if (zone && zone->isValid()) {
        // ICU reads fixed offsets only as "GMT+hh:mm".
        const int offset = zone->offsetFromUtc(date.toDateTime());
        // The sign is written apart, so the division works on the absolute value: an offset of
        // -12600 seconds is 210 minutes and gives "GMT-03:30".
        const int minutes = std::abs(offset) / 60;
        zoneID = QStringLiteral("GMT%1%2:%3")
                     .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                     .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                     .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    } else {
        zoneID = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    }
    const QByteArray localeID = foundation::Locale::current().identifier().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    // udat_open() takes the time style first and the date style second. The deleter closes the
    // format on the early returns too, and is not called when opening gave null.
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_SHORT, UDAT_LONG, localeID.constData(), reinterpret_cast<const UChar*>(zoneID.utf16()),
                  static_cast<int32_t>(zoneID.size()), nullptr, 0, &status),
        &udat_close);
    if (U_FAILURE(status))
        return {};
    UChar out[256];
    // ICU counts in milliseconds since the epoch, hence the factor. The returned length is the one
    // the text needs, which can be more than the buffer holds.
    const int32_t length = udat_format(format.get(), date.unixSeconds() * 1000.0, out,
                                       static_cast<int32_t>(std::size(out)), nullptr, &status);
    // A text of exactly 256 units leaves no room for a terminating zero. ICU reports that as a
    // warning, not a failure, and the text is still good because its length is passed on below.
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(out)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out), length);
}

// A field the message lacks gets no row, while one that is present but empty keeps its label. A
// date that cannot be formatted therefore shows as "Date:" with nothing after it. Labels and
// values are both escaped, since they go into the page as HTML.
QString headerBlock(const EmailMessage& message)
{
    QString rows;
    const auto addRow = [&rows](const char* name, const QString& value) {
        rows += QStringLiteral("<div><b>") + escaped(label(name)) + QStringLiteral(":</b> ") +
                escaped(value) + QStringLiteral("</div>");
    };
    if (message.from)
        addRow(QT_TRANSLATE_NOOP("EmailPDF", "From"), *message.from);
    if (message.to)
        addRow(QT_TRANSLATE_NOOP("EmailPDF", "To"), *message.to);
    if (message.date)
        addRow(QT_TRANSLATE_NOOP("EmailPDF", "Date"), formatSentDate(*message.date, message.timeZone));
    if (message.subject)
        addRow(QT_TRANSLATE_NOOP("EmailPDF", "Subject"), *message.subject);
    return headerStart + u'\n' + rows + u'\n' + QStringLiteral("</div>");
}

// A media type that can stand inside an HTML attribute or a CSS url() as it
// is: type "/" subtype, each of the restricted name characters of RFC 6838.
bool isPlainMediaType(QStringView type)
{
    const auto isNameCharacter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               QStringView(u"!#$&-^_.+").contains(c);
    };
    // The slash is not among the name characters, so a second one fails in the loop. "image/png"
    // passes; "image", "/png", "image/", "a/b/c" and "image/png;x=1" do not.
    const qsizetype slash = type.indexOf(u'/');
    if (slash <= 0 || slash == type.size() - 1)
        return false;
    for (qsizetype i = 0; i < type.size(); ++i) {
        if (i != slash && !isNameCharacter(type[i]))
            return false;
    }
    return true;
}

// Returned by reference so that setResolverForTesting() can assign through it. It starts out
// empty, which stands for the system's resolver.
HostResolver& resolverForTesting()
{
    static HostResolver resolver;
    return resolver;
}

// Allows the page itself, data addresses and, when asked, https images.
class Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    Interceptor(QUrl pageAddress, bool allowsWebImages, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , pageAddress_(std::move(pageAddress))
        , allowsWebImages_(allowsWebImages)
        , resolve_(resolverForTesting() ? resolverForTesting() : HostResolver(systemResolver))
    {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!allowsRequest(info.requestUrl(), info.resourceType(), pageAddress_, allowsWebImages_, resolve_))
            info.block(true);
    }

private:
    QUrl pageAddress_;
    bool allowsWebImages_;
    HostResolver resolve_;
};

// Serves the page text from memory at its address and nothing else.
class PageServer : public QWebEngineUrlSchemeHandler {
public:
    PageServer(QUrl pageAddress, const QString& page, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent)
        , pageAddress_(std::move(pageAddress))
        // A byte order mark decides the encoding before any charset the
        // message's own HTML names: the text is UTF-8 whatever it says.
        , bytes_(QByteArrayLiteral("\xEF\xBB\xBF") + page.toUtf8())
    {}

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // The address holds an identifier made for this one rendering, so another address under
        // the same scheme is denied as well.
        if (job->requestUrl() != pageAddress_ || job->requestMethod() != QByteArrayLiteral("GET")) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // The engine reads the buffer after this method has returned, so it must not be a local.
        // It has no parent and goes when the job does.
        auto* buffer = new QBuffer();
        buffer->setData(bytes_);
        buffer->open(QIODevice::ReadOnly);
        connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }

private:
    QUrl pageAddress_;
    QByteArray bytes_;
};

// Follows the first navigation, the page itself, and no other.
class Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The flag is set whatever the answer, so the page gets a single chance: a link, a form or
        // a refresh that tries to navigate later is refused.
        if (navigated_)
            return false;
        navigated_ = true;
        return isMainFrame;
    }

private:
    bool navigated_ = false;
};

// One rendering: its profile, page and time limit. Deletes itself once it
// has called its completion.
class Rendering : public QObject {
public:
    Rendering(const EmailMessage& message, bool allowsWebImages, double width, Completion done)
        : width_(width)
        , done_(std::move(done))
        , address_(QStringLiteral("%1:page/%2")
                       .arg(QLatin1String(schemeName), QUuid::createUuid().toString(QUuid::WithoutBraces)))
    {
        // An off-the-record profile: no cookies, cache or storage on disk.
        profile_ = new QWebEngineProfile();
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // The interceptor and the page server are children of this object. QObject deletes
        // children after the destructor's body has run, so both outlive the page and the profile
        // that use them.
        profile_->setUrlRequestInterceptor(new Interceptor(address_, allowsWebImages, this));
        // The page text is built here and kept by the server, so the message itself need not
        // outlive the constructor.
        profile_->installUrlSchemeHandler(QByteArray(schemeName),
                                          new PageServer(address_, html(message, allowsWebImages), this));

        page_ = new Page(profile_);
        QWebEngineSettings* settings = page_->settings();
        // This governs the page's own scripts. The height script still runs, because measure()
        // puts it in the application world.
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        // A failed load ends the rendering; no error page is drawn instead.
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

        connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // Once the page has loaded, later loading signals are ignored, so measure() runs once
            // and a late stop cannot turn a loaded page into a failure.
            if (loaded_ || info.url() != address_)
                return;
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                loaded_ = true;
                // The time limit covers the load only; measuring and printing run without it.
                timer_.stop();
                measure();
                break;
            case QWebEngineLoadingInfo::LoadStoppedStatus:
            case QWebEngineLoadingInfo::LoadFailedStatus:
                finish(Error{Failure::loadFailed, info.errorString()});
                break;
            }
        });
        // This holds for the whole rendering: a web process that ends during measuring or printing
        // is reported here too, as loadFailed.
        connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
            finish(Error{Failure::loadFailed, QStringLiteral("the page's web process ended")});
        });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            finish(Error{Failure::timedOut, QStringLiteral("the page did not finish loading")});
        });
    }

    ~Rendering() override
    {
        // Deleting the page answers its pending callbacks: they must find
        // the rendering finished. The profile must outlive its page.
        finished_ = true;
        // The page is also the profile's child. Deleting it by hand first takes it off the
        // profile's list, so it is not deleted twice.
        delete page_;
        delete profile_;
    }

    void start(std::chrono::milliseconds timeLimit)
    {
        // Started before the load, so that the limit counts from the request and not from the
        // first sign of an answer.
        timer_.start(timeLimit);
        page_->load(address_);
    }

private:
    void measure()
    {
        QPointer<Rendering> self(this);
        page_->runJavaScript(heightScript(width_), QWebEngineScript::ApplicationWorld,
                             [self](const QVariant& result) {
                                 // The pointer is null once the rendering is gone, but it is still
                                 // set while the destructor's body runs and between finish() and
                                 // the queued deletion. The flag covers those two spans, so both
                                 // checks are needed.
                                 if (self && !self->finished_)
                                     self->print(pageHeight(result));
                             });
    }

    void print(double height)
    {
        // The paper is exactly as large as the content, without margins. ExactMatch keeps a size
        // that is merely close to a standard one from being taken for it.
        const QPageLayout layout(
            QPageSize(QSizeF(width_, height), QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(), QPageLayout::Point, QMarginsF());
        // Content higher than the paper, as when the measured height was clamped, would run on to
        // further pages. Only the first is printed, so the rest is left out and the PDF stays one
        // page.
        QPageRanges firstPage;
        firstPage.addPage(1);
        QPointer<Rendering> self(this);
        page_->printToPdf(
            [self](const QByteArray& pdf) {
                if (!self || self->finished_)
                    return;
                if (pdf.isEmpty())
                    self->finish(Error{Failure::printFailed, QStringLiteral("the web engine made no PDF")});
                else
                    self->finish(pdf);
            },
            layout, firstPage);
    }

    // The several ways to end all meet here, and the first one wins. The completion is moved into
    // a local before it is called, so it does not depend on this object any more. Deletion is
    // queued, not done at once, because this runs inside a signal or callback of the page or timer
    // that the object owns.
    void finish(Outcome outcome)
    {
        if (finished_)
            return;
        finished_ = true;
        timer_.stop();
        Completion done = std::move(done_);
        deleteLater();
        done(std::move(outcome));
    }

    double width_;
    Completion done_;
    QUrl address_;
    // Not a child of this object: the destructor deletes it by hand, to keep the order of page
    // first and profile second.
    QWebEngineProfile* profile_ = nullptr;
    Page* page_ = nullptr;
    QTimer timer_;
    bool loaded_ = false;
    // Set when an outcome is given or the destructor starts. Callbacks check it before they go on.
    bool finished_ = false;
};

} // namespace

void registerScheme()
{
    // The initialiser of a local static runs once, which is what makes later calls do nothing.
    static const bool registered = [] {
        QWebEngineUrlScheme scheme{QByteArray(schemeName)};
        // An address of this syntax has a scheme and a path but no host or port, as in
        // "qb-email:page/" followed by the identifier.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // A secure context whose origin is opaque, without local access.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::NoAccessAllowed);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

bool allowRunningAsRoot()
{
    if (::geteuid() != 0)
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

// The rendering is not handed back and there is no way to cancel it. It owns itself until finish()
// queues its deletion.
void render(const EmailMessage& message, bool allowsWebImages, double width, Completion done,
            std::chrono::milliseconds timeLimit)
{
    auto* rendering = new Rendering(message, allowsWebImages, width, std::move(done));
    rendering->start(timeLimit);
}

void renderRetryingWithoutImages(const EmailMessage& message, bool allowsWebImages, double width,
                                 Completion done, std::chrono::milliseconds timeLimit)
{
    // The lambda holds its own copy of the message, since a second attempt starts long after the
    // caller's reference may have gone. That attempt goes through render(), so it is not repeated
    // in turn. With the default limit of 15 seconds, the two loads can take about 30 seconds
    // together.
    render(
        message, allowsWebImages, width,
        [message, allowsWebImages, width, done = std::move(done), timeLimit](Outcome outcome) {
            if (!outcome.ok() && allowsWebImages && outcome.error().failure == Failure::timedOut)
                render(message, false, width, done, timeLimit);
            else
                done(std::move(outcome));
        },
        timeLimit);
}

QString html(const EmailMessage& message, bool allowsWebImages)
{
    const QString header = headerBlock(message);
    const QString& policy = allowsWebImages ? imagesPolicy : noImagesPolicy;
    if (message.html) {
        QString text = *message.html;
        for (const auto& [contentID, file] : message.inlineImages) {
            // The type goes into an attribute as it stands: anything but a
            // plain type could close the attribute or the element.
            if (!isPlainMediaType(file.contentType))
                continue;
            // With the content ID "logo" and the type "image/png", "cid:logo" becomes
            // "data:image/png;base64," and the encoded bytes. An image skipped above keeps its
            // "cid:" address, which neither the policy nor allowsRequest() lets load.
            text.replace(QStringLiteral("cid:") + contentID, QStringLiteral("data:") + file.contentType +
                                                                 QStringLiteral(";base64,") +
                                                                 QString::fromLatin1(file.data.toBase64()));
        }
        // The tag is searched for without its closing bracket, so "</body >" is found too. Taking
        // the last one puts the header block below the message's content.
        const qsizetype bodyEnd = text.lastIndexOf(QLatin1String("</body"), -1, Qt::CaseInsensitive);
        if (bodyEnd >= 0)
            text.insert(bodyEnd, header);
        else
            text.append(header);
        // The 6 is the length of the tag. A head with attributes is not matched, and the colours
        // then go to the very front. In both places they come before the message's own style
        // rules, so a later rule of equal weight still wins.
        const qsizetype head = text.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
        if (head >= 0)
            text.insert(head + 6, colourScheme);
        else
            text.prepend(colourScheme);
        // The policy has to stand before everything from the message: a policy element governs
        // only what the parser meets after it.
        return policy + text;
    }
    // The pre-wrap style keeps the text's own spaces and line breaks but still wraps long lines to
    // the page. A message with neither HTML nor text gives an empty block above the header.
    return policy + QStringLiteral("<html><head>") + colourScheme +
           QStringLiteral(R"(</head><body style="margin: 0"><pre style="white-space: pre-wrap; )") +
           QStringLiteral(R"(font: 13px Menlo, monospace; padding: 0 16px;">)") +
           escaped(message.text.value_or(QString())) + QStringLiteral("</pre>") + header +
           QStringLiteral("</body></html>");
}

QString escaped(QStringView text)
{
    QString result = text.toString();
    // The ampersand goes first. Replaced later, it would also change the references made for the
    // other characters, and "<" would end up as "&amp;lt;". The single quotation mark is left
    // alone, so the result fits element text and double-quoted attributes only.
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    return result;
}

// A width of 595 points is 595 * 96 / 72, written as "793.333px". Reading scrollHeight makes the
// engine lay the page out at once, so the height belongs to that width although the old width is
// put back right after.
QString heightScript(double width)
{
    // A page without a view has no viewport width, so the root is given the
    // print's layout width for the measurement and then its own back.
    return QStringLiteral("(function () { const root = document.documentElement; "
                          "const width = root.style.width; root.style.width = '%1px'; "
                          "const height = root.scrollHeight; root.style.width = width; return height; })()")
        .arg(width * cssPixelsPerPoint);
}

double pageHeight(const QVariant& measured)
{
    switch (measured.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        break;
    default:
        return unmeasuredHeight;
    }
    // 1600 CSS pixels are 1200 points. 100 pixels are 75 points, which the clamp raises to 200.
    const double height = measured.toDouble() / cssPixelsPerPoint;
    // NaN compares false with both bounds and would pass through the clamp unchanged, so it is
    // caught first.
    if (std::isnan(height))
        return unmeasuredHeight;
    return std::clamp(height, minimumHeight, maximumHeight);
}

QList<QHostAddress> systemResolver(const QString& host)
{
    // Numeric hosts come back as they are; the system's resolver reads the
    // short forms ("2130706433", "0x7f.1") as the browser engine does.
    const QHostAddress literal(host);
    if (!literal.isNull())
        return {literal};
    // The lookup is synchronous: the caller waits for the answer. A failed one gives an empty
    // list, which allowsRequest() treats as a refusal.
    const QHostInfo info = QHostInfo::fromName(host);
    return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
}

bool allowsRequest(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type, const QUrl& pageAddress,
                   bool allowsWebImages, const HostResolver& resolve)
{
    // The type is checked along with the address, so the page cannot load itself again in a frame.
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && url == pageAddress)
        return true;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return true;
    if (!allowsWebImages || scheme != QLatin1String("https") ||
        type != QWebEngineUrlRequestInfo::ResourceTypeImage)
        return false;
    // A message must not make this machine reach itself or its own network.
    // The engine resolves the name again when it connects; a name that
    // answers differently then is not caught here.
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    const QList<QHostAddress> addresses = resolve(host);
    // One local address among several is enough to refuse the host, since the engine may connect
    // to any of them. The check for an empty list is needed because none_of() is true for an empty
    // range.
    return !addresses.isEmpty() && std::none_of(addresses.begin(), addresses.end(), isLocalAddress);
}

void setResolverForTesting(HostResolver resolver)
{
    resolverForTesting() = std::move(resolver);
}

} // namespace qb::capture::EmailPDF
