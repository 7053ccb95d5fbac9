/*
 * Builds the DNS-SD service this device publishes and reads usable data out of the services it
 * finds. For publishing, forDevice cleans the instance name and each TXT entry. For reading,
 * selectHost picks one address from a single resolve event, and preferIpv4 then settles across a
 * whole scan what one event could not know.
 */
#include "network/discovery/mdns/corvane_mdns_service.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

namespace corvane::mdns_service {

namespace {

bool isIpv4Text(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$)"));
    return pattern.match(text).hasMatch();
}

} // namespace

std::pair<QString, QString> cleanTxtEntry(const QString& key, const QString& value) {
    QString cleanKey;
    for (const QChar c : key) {
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7e && c != u'=')
            cleanKey += c;
    }
    const qsizetype fixedBytes = cleanKey.toUtf8().size() + 1;
    // Whole code points come off the end, so a surrogate pair is never split.
    QList<uint> codePoints = value.toUcs4();
    qsizetype valueBytes = value.toUtf8().size();
    // With key "deviceName" the fixed part is 11 bytes, leaving 500: a value of 167 three-byte
    // characters (501 bytes) loses one and ends at 498. The key is not shortened, so the empty
    // check ends the loop if it alone is too long.
    while (fixedBytes + valueBytes > maximumTxtEntryBytes && !codePoints.isEmpty()) {
        const uint last = codePoints.takeLast();
        valueBytes -= last < 0x80 ? 1 : last < 0x800 ? 2 : last < 0x10000 ? 3 : 4;
    }
    return {cleanKey, QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                                        codePoints.size())};
}

QString cleanInstanceName(const QString& name) {
    QString clean;
    for (const QChar c : name) {
        if (c.category() != QChar::Other_Control)
            clean += c;
    }
    return clean;
}

DnsSdService forDevice(const QString& deviceId, const std::optional<QString>& deviceName,
                       int port) {
    DnsSdService service;
    // Depends on the id alone, so a rename changes the TXT entry but not the instance name.
    service.name = cleanInstanceName(fallbackDeviceName(deviceId));
    service.type = serviceType;
    service.port = port;
    service.txt = {cleanTxtEntry(QStringLiteral("version"), QStringLiteral("1")),
                   cleanTxtEntry(QStringLiteral("deviceId"), deviceId)};
    if (deviceName)
        service.txt.append(cleanTxtEntry(QStringLiteral("deviceName"), *deviceName));
    return service;
}

bool isDiallable(const QString& address) {
    // Text that does not parse as an address, such as a host name, is not IPv6 and so passes.
    const QHostAddress host(address);
    return host.protocol() != QAbstractSocket::IPv6Protocol || !host.isLinkLocal() ||
           !host.scopeId().isEmpty();
}

std::optional<QString> selectHost(const QStringList& addresses) {
    for (const auto& address : addresses) {
        if (isIpv4Text(address))
            return address;
    }
    for (const auto& address : addresses) {
        if (isDiallable(address))
            return address;
    }
    return std::nullopt;
}

QList<CorvaneDiscoveredDevice> preferIpv4(QList<CorvaneDiscoveredDevice> sightings) {
    // Collected before anything is removed, because a peer's IPv4 sighting may come after its IPv6
    // one.
    QSet<QString> seenAtIpv4;
    for (const auto& sighting : sightings) {
        if (isIpv4Text(sighting.host))
            seenAtIpv4.insert(sighting.deviceId.value_or(QString()));
    }
    sightings.removeIf([&](const CorvaneDiscoveredDevice& sighting) {
        return !isIpv4Text(sighting.host) &&
               seenAtIpv4.contains(sighting.deviceId.value_or(QString()));
    });
    return sightings;
}

std::optional<QString> txtValue(const DnsSdService& service, const QString& key) {
    for (const auto& [name, value] : service.txt) {
        // An attribute with an empty value gives an empty string, not nothing, so callers that
        // need content test for both.
        if (name == key)
            return value;
    }
    return std::nullopt;
}

} // namespace corvane::mdns_service
