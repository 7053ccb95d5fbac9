/*
 * Builds the text of a pairing QR code from an IPv4 address of this device, its id and its name.
 * Addresses come from a lister function that the caller may replace; create drops what is not
 * usable IPv4, picks one of the rest and escapes the id and name before they enter the query.
 * Nothing is kept between calls.
 */
#include "network/discovery/qr/corvane_qr_payload.h"

#include "common/errors.h"

#include <QNetworkInterface>

namespace corvane {

QList<QList<QHostAddress>> CorvaneQrPayload::systemInterfaces() {
    QList<QList<QHostAddress>> result;
    for (const auto& interface : QNetworkInterface::allInterfaces()) {
        QList<QHostAddress> addresses;
        for (const auto& entry : interface.addressEntries())
            addresses << entry.ip();
        result << addresses;
    }
    return result;
}

bool CorvaneQrPayload::_is172Private(const QString& address) {
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4)
        return false;
    bool firstOk = false;
    bool secondOk = false;
    const int first = parts[0].toInt(&firstOk);
    const int second = parts[1].toInt(&secondOk);
    return firstOk && secondOk && first == 172 && second >= 16 && second <= 31;
}

QString CorvaneQrPayload::_chooseAddress(const QStringList& candidates) {
    for (const auto& candidate : candidates) {
        if (candidate.startsWith(QStringLiteral("192.168.")) ||
            candidate.startsWith(QStringLiteral("10.")) || _is172Private(candidate))
            return candidate;
    }
    // Needs a non-empty list; create throws before the call when there are no candidates.
    return candidates.constFirst();
}

QString CorvaneQrPayload::_encodeQueryValue(const QString& value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char byte : value.toUtf8()) {
        // Where char is signed, a byte above 0x7F would be negative and c >> 4 would index outside
        // hex. As unsigned, the two bytes of "é", C3 and A9, give "%C3%A9".
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~')
            encoded += QLatin1Char(static_cast<char>(c));
        else if (c == ' ')
            encoded += u'+';
        else {
            encoded += u'%';
            encoded += QLatin1Char(hex[c >> 4]);
            encoded += QLatin1Char(hex[c & 0xf]);
        }
    }
    return encoded;
}

QCoro::Task<QString> CorvaneQrPayload::create(QString deviceId, QString deviceName,
                                              InterfaceLister interfaces) {
    QStringList candidates;
    for (const auto& addresses : interfaces()) {
        for (const auto& address : addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() ||
                address.isLinkLocal())
                continue;
            candidates << address.toString();
        }
    }
    if (candidates.isEmpty())
        throw StateError("No available LAN IPv4 address was found.");
    // The two encoded values go in through one arg call, which fills both places in a single pass.
    // With chained calls an id containing "/" would bring in "%2F", and the next call would take
    // its %2 as the place for the name.
    co_return QStringLiteral("corvane://%1?port=%2&deviceId=%3&deviceName=%4")
        .arg(_chooseAddress(candidates))
        .arg(port)
        .arg(_encodeQueryValue(deviceId), _encodeQueryValue(deviceName));
}

} // namespace corvane
