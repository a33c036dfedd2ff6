#pragma once

#include <QHostAddress>

namespace qb::capture::EmailPDF {

// Whether `address` reaches this machine or a network that is not the public
// web: unspecified, loopback, link-local, private, shared (100.64/10),
// benchmarking (198.18/15), reserved (240/4), multicast or broadcast, the
// IPv4-mapped forms included. Both the e-mail renderer's images and the
// agents' downloads refuse them.
bool isLocalAddress(const QHostAddress& address);

} // namespace qb::capture::EmailPDF
