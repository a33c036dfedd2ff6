/*
 * Fetches one web file for an agent and reports the result to a callback, checking every network
 * address before connecting to it. Each fetch is one self-deleting object that loops through the
 * same steps: check the address, look its host up, send a request to a checked address, then judge
 * the reply. A redirect goes back to the first step, and an address that gives no reply hands over
 * to the next one of the same name. A single time budget covers the whole loop, and every ending
 * passes through finish(). The loopback switch and the resolver are process-wide, so changing them
 * affects downloads already under way.
 */
#include "AgentDownload.h"

#include "QBCapture/Email/LocalAddresses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace qb::ui {

namespace {

std::atomic<bool> allowsLoopback{false};

// Held in a function so that the reference can be both read and assigned. It starts as an empty
// function, which lookUp() takes to mean the system's lookup.
AgentDownload::Resolver& resolverInUse()
{
    static AgentDownload::Resolver resolver;
    return resolver;
}

// QUrl keeps schemes in lower case, so plain comparison is enough. The host has to be tested too,
// since it is what gets looked up and checked.
bool isWebAddress(const QUrl& address)
{
    return address.isValid() && (address.scheme() == u"http" || address.scheme() == u"https") &&
           !address.host().isEmpty();
}

// A resolver that was set may call `found` before this returns, so callers have to be ready for
// the answer at once. A failed system lookup arrives as an empty list, which resolved() refuses.
void lookUp(const QString& host, std::function<void(const QList<QHostAddress>&)> found)
{
    if (const AgentDownload::Resolver& resolver = resolverInUse()) {
        resolver(host, std::move(found));
        return;
    }
    QHostInfo::lookupHost(
        host, QCoreApplication::instance(), [found = std::move(found)](const QHostInfo& info) {
            found(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
        });
}

// The Host header of `address` as a browser writes it: the name in its
// ASCII form and the port when it is not the scheme's own.
QByteArray hostHeader(const QUrl& address)
{
    QByteArray host = QUrl::toAce(address.host());
    const int port = address.port();
    // An https address on port 8443 gives "name:8443" and on 443 just "name", while http on 443
    // keeps its ":443".
    const int standard = address.scheme() == u"https" ? 443 : 80;
    if (port != -1 && port != standard)
        host += ':' + QByteArray::number(port);
    return host;
}

// One download: its addresses checked, then asked one request at a time
// (redirects included), each on a checked address. Lives until it has
// answered.
class Download : public QObject {
public:
    explicit Download(std::function<void(AgentDownload::Outcome)> done)
        : done_(std::move(done))
    {
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, [this] {
            // With a request open, aborting it makes the reply finish, and answered() then reports
            // the failure. During a lookup there is no reply to abort, so the failure is reported
            // directly.
            if (reply_)
                stop(false);
            else
                finish(AgentDownload::Failure::failed);
        });
    }

    void start(const QUrl& address)
    {
        // The clock has to run before visit(), which asks at once how much time is left.
        clock_.start();
        limit_.start(AgentDownload::timeLimitMilliseconds);
        visit(address);
    }

private:
    // What remains of the one budget shared by lookups, redirects and retries: after 40,000 ms,
    // the next request gets 110,000. It can fall below zero, so callers test for <= 0.
    int millisecondsLeft() const
    {
        return AgentDownload::timeLimitMilliseconds - static_cast<int>(clock_.elapsed());
    }

    // Checks an address (the first or a redirect's) and looks its host up.
    void visit(const QUrl& address)
    {
        if (!isWebAddress(address) || millisecondsLeft() <= 0)
            return finish(AgentDownload::Failure::failed);
        current_ = address;
        QHostAddress literal;
        // A host that is already a numeric address needs no lookup, but is held to the same check.
        // It is not pinned, because the address itself is then the right Host header and
        // certificate name.
        if (literal.setAddress(address.host())) {
            if (!AgentDownload::isAllowedAddress(literal))
                return finish(AgentDownload::Failure::failed);
            candidates_ = {literal};
            pinned_ = false;
            return ask(0);
        }
        const QPointer<Download> self(this);
        // Numbers the lookup so that its answer counts only while it is the newest one. The
        // finished_ test is needed as well: deletion is deferred, so `self` can still be set after
        // the outcome was given.
        const int lookup = ++lookups_;
        lookUp(address.host(), [self, lookup](const QList<QHostAddress>& found) {
            // A late answer (the time ran out meanwhile) finds nobody.
            if (self && self->lookups_ == lookup && !self->finished_)
                self->resolved(found);
        });
    }

    void resolved(const QList<QHostAddress>& found)
    {
        // Every address the name gives has to be a public one: which one a
        // connection would take is not ours to choose.
        if (found.isEmpty() || !std::all_of(found.begin(), found.end(), [](const QHostAddress& address) {
                return AgentDownload::isAllowedAddress(address);
            }))
            return finish(AgentDownload::Failure::failed);
        candidates_ = found;
        pinned_ = true;
        ask(0);
    }

    // Asks `current_` on the checked address at `index`.
    void ask(qsizetype index)
    {
        const int left = millisecondsLeft();
        if (left <= 0)
            return finish(AgentDownload::Failure::failed);
        candidate_ = index;
        // Only this copy gets the numeric host. current_ keeps the name for the Host header, the
        // certificate, relative redirects and the final address.
        QUrl target = current_;
        const QHostAddress address = candidates_.at(index);
        // The address, not the name: nothing looks the name up again.
        target.setHost(address.protocol() == QAbstractSocket::IPv6Protocol
                           ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                           : address.toString());
        QNetworkRequest request(target);
        // Redirects are not followed by Qt, so that answered() can send each one through visit()
        // and its checks.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // HTTP/1.1, whose Host header names the site; the certificate has
        // to be the name's.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (pinned_) {
            request.setRawHeader("Host", hostHeader(current_));
            request.setPeerVerifyName(current_.host());
        }
        // Never 0, which would switch the transfer timeout off.
        request.setTransferTimeout(std::max(1, left));
        // Clears what the previous request left, so that the body of a redirect or a broken
        // attempt is not joined to this one.
        bytes_.clear();
        stopped_ = false;
        tooLarge_ = false;
        reply_ = manager_.get(request);
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
            // Refuses an announced length before the body is taken in. A reply without one is
            // caught by the count in readyRead.
            const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > AgentDownload::largestFile)
                stop(true);
        });
        connect(reply_, &QNetworkReply::readyRead, this, [this] {
            // Read as it comes, so no more than the bound is ever held.
            if (stopped_)
                return;
            // Asks for one byte past the bound, so that an oversized file can be told from one
            // that fits exactly: with 104,857,000 bytes held, at most 601 more are read, and the
            // 601st means too large.
            bytes_ += reply_->read(AgentDownload::largestFile + 1 - bytes_.size());
            if (bytes_.size() > AgentDownload::largestFile)
                stop(true);
        });
        connect(reply_, &QNetworkReply::finished, this, [this] { answered(); });
    }

    // Ends the request early and records why. The flags are set before abort() because that makes
    // the reply finish, and answered() reads them.
    void stop(bool large)
    {
        if (stopped_ || !reply_)
            return;
        stopped_ = true;
        tooLarge_ = large;
        reply_->abort();
    }

    void answered()
    {
        QNetworkReply* reply = reply_;
        if (!reply)
            return;
        // Cleared first, so that finish() or a new ask() called from here does not touch the reply
        // being handled.
        reply_ = nullptr;
        if (!stopped_)
            bytes_ += reply->read(AgentDownload::largestFile + 1 - bytes_.size());
        // 0 when no HTTP status arrived, as when the connection failed; the retry below depends on
        // that.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        // A relative redirect is relative to the address asked, by its name.
        const QUrl location = target.isValid() ? current_.resolved(target.toUrl()) : QUrl();
        const bool failed = reply->error() != QNetworkReply::NoError && location.isEmpty();
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();

        if (tooLarge_ || bytes_.size() > AgentDownload::largestFile)
            return finish(AgentDownload::Failure::tooLarge);
        if (failed) {
            // No answer at all from this address: the name's next one.
            if (!stopped_ && status == 0 && candidate_ + 1 < candidates_.size())
                return ask(candidate_ + 1);
            return finish(AgentDownload::Failure::failed);
        }
        if (status >= 300 && status < 400 && !location.isEmpty()) {
            // Counted over the whole download: the fifth redirect is followed, the sixth fails.
            if (++redirects_ > AgentDownload::mostRedirects)
                return finish(AgentDownload::Failure::failed);
            return visit(location);
        }
        if (status != 200)
            return finish(AgentDownload::Failure::failed);
        AgentDownload::Outcome outcome;
        outcome.bytes = std::move(bytes_);
        outcome.finalAddress = current_;
        finish(std::move(outcome));
    }

    void finish(AgentDownload::Failure failure)
    {
        AgentDownload::Outcome outcome;
        outcome.failure = failure;
        finish(std::move(outcome));
    }
    // The single exit. Later calls are ignored, so the callback runs at most once.
    void finish(AgentDownload::Outcome outcome)
    {
        if (finished_)
            return;
        finished_ = true;
        limit_.stop();
        if (reply_) {
            // Disconnected before the abort, whose finished signal would otherwise lead back into
            // answered().
            disconnect(reply_, nullptr, this, nullptr);
            reply_->abort();
            reply_->deleteLater();
            reply_ = nullptr;
        }
        deleteLater();
        // Moved to a local and called last, when the object's own state is settled. The object
        // outlives the call, since deleteLater() waits for the event loop.
        const auto done = std::move(done_);
        if (done)
            done(std::move(outcome));
    }

    std::function<void(AgentDownload::Outcome)> done_;
    QNetworkAccessManager manager_;
    QElapsedTimer clock_;
    QTimer limit_;
    QUrl current_;
    QList<QHostAddress> candidates_;
    qsizetype candidate_ = 0;
    bool pinned_ = false;
    int redirects_ = 0;
    int lookups_ = 0;
    QNetworkReply* reply_ = nullptr;
    QByteArray bytes_;
    bool stopped_ = false;
    bool tooLarge_ = false;
    bool finished_ = false;
};

} // namespace

void AgentDownload::setAllowsLoopback(bool allows)
{
    allowsLoopback = allows;
}

void AgentDownload::setResolver(Resolver resolver)
{
    resolverInUse() = std::move(resolver);
}

bool AgentDownload::isAllowedAddress(const QHostAddress& address)
{
    // An IPv4 address written inside an IPv6 one is unwrapped first, so that its loopback form is
    // recognised too. Loopback is settled before the local-address test because the switch alone
    // decides it.
    bool isMapped = false;
    const quint32 mapped = address.toIPv4Address(&isMapped);
    const bool loopback = isMapped ? QHostAddress(mapped).isLoopback() : address.isLoopback();
    if (loopback)
        return allowsLoopback.load();
    return !address.isNull() && !capture::EmailPDF::isLocalAddress(address);
}

// The object owns itself and is deleted after finish(). An address refused at once, such as one
// with another scheme, calls `done` before this returns.
void AgentDownload::fetch(const QUrl& address, std::function<void(Outcome)> done)
{
    (new Download(std::move(done)))->start(address);
}

} // namespace qb::ui
