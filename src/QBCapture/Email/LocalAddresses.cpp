/*
 * Decides whether an address is refused as local, by narrowing it step by step. An IPv4-mapped
 * IPv6 address is first reduced to its IPv4 form, then Qt's own classes are asked, then a fixed
 * list of IPv4 subnets. An address that is neither IPv4 nor IPv6 counts as local.
 */
#include "LocalAddresses.h"

#include <QList>

#include <utility>

namespace qb::capture::EmailPDF {

bool isLocalAddress(const QHostAddress& given)
{
    QHostAddress address = given;
    bool isMapped = false;
    const quint32 mapped = address.toIPv4Address(&isMapped);
    if (isMapped)
        address = QHostAddress(mapped);
    if (address.isNull() || address.isMulticast() || address.isBroadcast() || address.isLoopback() ||
        address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast())
        return true;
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
                return true;
        }
        return false;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return true; // nothing else is known to be on the web
    return address == QHostAddress(QHostAddress::AnyIPv6);
}

} // namespace qb::capture::EmailPDF
