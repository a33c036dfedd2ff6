#include "AgentDownload.h"

#include "QBCapture/Email/LocalAddresses.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace qb::ui {

namespace {

std::atomic<bool> allowsLoopback{false};

bool isPublic(const QHostAddress& address)
{
    bool isMapped = false;
    const quint32 mapped = address.toIPv4Address(&isMapped);
    const bool loopback = isMapped ? QHostAddress(mapped).isLoopback() : address.isLoopback();
    if (loopback)
        return allowsLoopback.load();
    return !capture::EmailPDF::isLocalAddress(address);
}

bool isWebAddress(const QUrl& address)
{
    return address.isValid() && (address.scheme() == u"http" || address.scheme() == u"https") &&
           !address.host().isEmpty();
}

} // namespace

void AgentDownload::setAllowsLoopback(bool allows)
{
    allowsLoopback = allows;
}

bool AgentDownload::isAllowedHost(const QString& host)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        return isPublic(literal);
    // Looked up without holding the window: the answer comes back to this
    // loop, which takes no input meanwhile.
    QHostInfo info;
    QEventLoop loop;
    const int lookup = QHostInfo::lookupHost(host, &loop, [&](const QHostInfo& found) {
        info = found;
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(30'000);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (limit.isActive())
        limit.stop();
    else
        QHostInfo::abortHostLookup(lookup);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return false;
    for (const QHostAddress& address : info.addresses()) {
        if (!isPublic(address))
            return false;
    }
    return true;
}

namespace {

// One request without following redirects: the body (at most the bound),
// the status and, for a redirect, where it points.
struct Answer {
    bool tooLarge = false;
    bool failed = false;
    int status = 0;
    QUrl location;
    QByteArray bytes;
};

Answer getOnce(QNetworkAccessManager& manager, const QUrl& address, int millisecondsLeft)
{
    Answer answer;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(std::max(1, millisecondsLeft));
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    bool stopped = false;
    const auto stop = [&](bool large) {
        if (stopped)
            return;
        stopped = true;
        answer.tooLarge = large;
        answer.failed = !large;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > AgentDownload::largestFile)
            stop(true);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // Read as it comes, so no more than the bound is ever held.
        if (stopped)
            return;
        answer.bytes += reply->read(AgentDownload::largestFile + 1 - answer.bytes.size());
        if (answer.bytes.size() > AgentDownload::largestFile)
            stop(true);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] { stop(false); });
    limit.start(std::max(1, millisecondsLeft));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!stopped)
        answer.bytes += reply->read(AgentDownload::largestFile + 1 - answer.bytes.size());
    if (answer.bytes.size() > AgentDownload::largestFile)
        answer.tooLarge = true;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (target.isValid())
        answer.location = address.resolved(target.toUrl());
    if (reply->error() != QNetworkReply::NoError && answer.location.isEmpty())
        answer.failed = true;
    // The handlers above hold this function's locals: none may run again.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    limit.stop();
    delete reply;
    return answer;
}

} // namespace

AgentDownload::Outcome AgentDownload::fetch(const QUrl& address)
{
    Outcome outcome;
    outcome.failure = Failure::failed;
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QUrl current = address;
    // Each address, the first and every redirect's, is checked before it is asked.
    for (int redirects = 0; redirects <= mostRedirects; ++redirects) {
        if (!isWebAddress(current) || !isAllowedHost(current.host()))
            return outcome;
        const int left = timeLimitMilliseconds - static_cast<int>(clock.elapsed());
        if (left <= 0)
            return outcome;
        Answer answer = getOnce(manager, current, left);
        if (answer.tooLarge) {
            outcome.failure = Failure::tooLarge;
            return outcome;
        }
        if (answer.failed)
            return outcome;
        if (answer.status >= 300 && answer.status < 400 && !answer.location.isEmpty()) {
            current = answer.location;
            continue;
        }
        if (answer.status != 200)
            return outcome;
        outcome.failure = Failure::none;
        outcome.bytes = std::move(answer.bytes);
        outcome.finalAddress = current;
        return outcome;
    }
    return outcome; // too many redirects
}

} // namespace qb::ui
