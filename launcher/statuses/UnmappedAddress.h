#pragma once

#include <QHostAddress>

/**
 * A sender's address in one spelling: an IPv4 address that a dual-stack socket reports as
 * IPv6 (::ffff:a.b.c.d) is given as plain IPv4, so that it equals the address asked.
 */
inline QHostAddress unmapped(const QHostAddress& address) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}
