#pragma once

#include "Platform/Foundation/Result.h"
#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Email/LocalAddresses.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QVariant>
#include <QWebEngineUrlRequestInfo>

#include <chrono>
#include <functional>

// An e-mail message as a one-page PDF: its body as the sender laid it out
// and a small block naming sender, recipient, date and subject below it.
//
// The message is hostile input. It is shown by an off-screen web page that
// runs no page script, keeps nothing (an off-the-record profile), cannot
// read local files and loads nothing from the network; when the person allows
// web images, https images and nothing else may load. The page is served from
// memory under a scheme of its own, so it has no file base address, and no
// navigation away from it is followed.
//
// Everything runs on the GUI thread: the web engine requires it. registerScheme()
// must have been called before the QGuiApplication is made, and the
// application needs Qt::AA_ShareOpenGLContexts set before then too.
namespace qb::capture::EmailPDF {

// Why a rendering gave no PDF.
enum class Failure {
    // The page did not finish loading within the time limit.
    timedOut,
    // The page failed to load, or its web process ended.
    loadFailed,
    // The web engine gave no PDF data.
    printFailed,
};

struct Error {
    Failure failure;
    // What the web engine said, when it said anything; for logs, not for
    // the person.
    QString detail;

    // Compared by case.
    friend bool operator==(const Error& a, const Error& b) { return a.failure == b.failure; }
};

using Outcome = foundation::Result<QByteArray, Error>;
using Completion = std::function<void(Outcome)>;

// How long the page may take to load before the rendering gives up.
inline constexpr std::chrono::milliseconds loadTimeLimit{15000};
// The page's height in points when it cannot be measured, and the range a
// measured height is clamped to.
inline constexpr double unmeasuredHeight = 800;
inline constexpr double minimumHeight = 200;
inline constexpr double maximumHeight = 14400;
// The scheme the page is served under.
inline constexpr char schemeName[] = "qb-email";

// Registers the page's scheme with the web engine. Call it first thing in
// main(), before any QGuiApplication exists; later calls do nothing.
void registerScheme();

// Chromium cannot sandbox its processes for a process running as root and
// would refuse to start there. As root, this switches the web engine's
// sandbox off for this process and answers true; the page still loads only
// what the request interceptor allows, under its content security policy,
// and the rendering process stays apart from the application. Otherwise it
// changes nothing and answers false. Call it before any QGuiApplication
// exists.
bool allowRunningAsRoot();

// Renders `message` as a PDF page `width` points wide and as high as the
// page's content (clamped to minimumHeight..maximumHeight), and calls `done`
// once with the PDF data or the failure, always later, from the event loop.
// `allowsWebImages` lets https images load. Several renderings may run at
// once. `timeLimit` is the load limit; tests shorten it.
void render(const EmailMessage& message, bool allowsWebImages, double width, Completion done,
            std::chrono::milliseconds timeLimit = loadTimeLimit);

// As render(); when web images were allowed and the rendering timed out,
// renders once more without them and gives what that gives. Every other
// failure is given as it is.
void renderRetryingWithoutImages(const EmailMessage& message, bool allowsWebImages, double width,
                                 Completion done, std::chrono::milliseconds timeLimit = loadTimeLimit);

// The page text for `message`: the Content-Security-Policy element first,
// then the message's HTML with its inline images made data addresses, the
// light colour scheme and the header block, or its text in a wrapped
// monospaced block.
QString html(const EmailMessage& message, bool allowsWebImages);

// "&", "<", ">" and the double quotation mark as character references.
QString escaped(QStringView text);

// The web engine prints 96 CSS pixels to the inch: a page `width` points
// wide is laid out `width * cssPixelsPerPoint` CSS pixels wide.
inline constexpr double cssPixelsPerPoint = 96.0 / 72.0;

// The script, run in the application world (page script is off), that
// gives the page's height in CSS pixels when laid out as wide as a PDF page
// `width` points wide.
QString heightScript(double width);

// The page height in points for what the height script gave: a number of
// CSS pixels in points, clamped to minimumHeight..maximumHeight;
// unmeasuredHeight for anything else.
double pageHeight(const QVariant& measured);

// The numeric addresses a host (a name or a numeric address) stands for;
// none when it does not resolve.
using HostResolver = std::function<QList<QHostAddress>(const QString& host)>;
QList<QHostAddress> systemResolver(const QString& host);

// Whether the page served at `pageAddress` may make the request: the page
// itself as the main frame, data addresses, and, with `allowsWebImages`,
// https images from a host that resolves, and only to addresses that are
// not local. Everything else is blocked.
bool allowsRequest(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type, const QUrl& pageAddress,
                   bool allowsWebImages, const HostResolver& resolve = systemResolver);

// Replaces the resolver renderings check image hosts with, so that tests can
// stand local listeners in for web servers; an empty one restores the
// system's.
void setResolverForTesting(HostResolver resolver);

} // namespace qb::capture::EmailPDF
