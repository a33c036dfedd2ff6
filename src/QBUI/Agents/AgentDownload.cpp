#include "AgentDownload.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>

namespace qb::ui {

namespace {

std::atomic<bool> allowsLoopback{false};

bool isPublic(QHostAddress address)
{
    bool isMapped = false;
    const quint32 mapped = address.toIPv4Address(&isMapped);
    if (isMapped)
        address = QHostAddress(mapped);
    if (address.isNull() || address.isMulticast() || address.isBroadcast())
        return false;
    if (address.isLoopback())
        return allowsLoopback.load();
    if (address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast())
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        static const QList<std::pair<QHostAddress, int>> closed{
            QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),
            QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
            QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
            QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
            QHostAddress::parseSubnet(QStringLiteral("198.18.0.0/15")),
            QHostAddress::parseSubnet(QStringLiteral("240.0.0.0/4"))};
        for (const auto& subnet : closed) {
            if (address.isInSubnet(subnet))
                return false;
        }
    } else if (address == QHostAddress(QHostAddress::AnyIPv6)) {
        return false;
    }
    return true;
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
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return false;
    for (const QHostAddress& address : info.addresses()) {
        if (!isPublic(address))
            return false;
    }
    return true;
}

AgentDownload::Outcome AgentDownload::fetch(const QUrl& address)
{
    Outcome outcome;
    if (!isWebAddress(address) || !isAllowedHost(address.host())) {
        outcome.failure = Failure::failed;
        return outcome;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(mostRedirects);
    request.setTransferTimeout(timeLimitMilliseconds);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    int redirects = 0;
    bool tooLarge = false;
    bool refused = false;
    bool stopped = false;
    const auto stop = [&](bool large) {
        if (stopped)
            return;
        stopped = true;
        tooLarge = large;
        refused = !large;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        if (++redirects > mostRedirects || !isWebAddress(target) || !isAllowedHost(target.host()))
            stop(false);
        else
            Q_EMIT reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > largestFile)
            stop(true);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // Read as it comes, so no more than the bound is ever held.
        if (stopped)
            return;
        outcome.bytes += reply->read(largestFile + 1 - outcome.bytes.size());
        if (outcome.bytes.size() > largestFile)
            stop(true);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] { stop(false); });
    limit.start(timeLimitMilliseconds);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!tooLarge && !refused)
        outcome.bytes += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.finalAddress = reply->url();
    if (tooLarge || outcome.bytes.size() > largestFile)
        outcome.failure = Failure::tooLarge;
    else if (refused || reply->error() != QNetworkReply::NoError || status != 200)
        outcome.failure = Failure::failed;
    // The handlers above hold this function's locals: none may run again.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    limit.stop();
    delete reply;
    if (outcome.failure != Failure::none)
        outcome.bytes.clear();
    return outcome;
}

} // namespace qb::ui
