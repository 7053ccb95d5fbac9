#pragma once

#include "network/discovery/service/corvane_discovered_device.h"
#include "platform/dns_sd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// What the DNS-SD side publishes and how it reads what it finds.
namespace mdns_service {

inline const QString serviceType = QStringLiteral("_corvane._tcp");
inline constexpr int maximumTxtEntryBytes = 511;

// Instance "Corvane-" + the first 8 characters of the device id, type "_corvane._tcp", the port,
// and TXT "version"="1", "deviceId", "deviceName" (left out without a name), each cleaned as
// below.
DnsSdService forDevice(const QString& deviceId, const std::optional<QString>& deviceName, int port);

// Drops characters outside printable ASCII and "=" from the key, then shortens the value from
// its end, one character at a time, until key "=" value fit in 511 bytes of UTF-8.
std::pair<QString, QString> cleanTxtEntry(const QString& key, const QString& value);
// Drops control characters.
QString cleanInstanceName(const QString& name);

// Whether a peer can be dialled at `address`: not at a link-local IPv6 address without the
// interface it was seen on ("fe80::1" cannot, "fe80::1%eth0" can).
bool isDiallable(const QString& address);

// The first address that is a dotted-decimal IPv4 address, else the first one that can be
// dialled; nothing when there is none.
std::optional<QString> selectHost(const QStringList& addresses);

// One scan's sightings, with IPv4 preferred across resolve events: a backend that resolves one
// address per event (Avahi: per interface and family) reports a dual-stack peer at both, so a
// device also seen at an IPv4 address is listed at its IPv4 addresses alone.
QList<CorvaneDiscoveredDevice> preferIpv4(QList<CorvaneDiscoveredDevice> sightings);

// The value of the first attribute `key`, or nothing.
std::optional<QString> txtValue(const DnsSdService& service, const QString& key);

} // namespace mdns_service

} // namespace corvane
