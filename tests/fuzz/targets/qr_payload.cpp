// The pairing QR text. This program only writes it (the phone reads it), so the target holds the
// writer to what a reader needs: the device id and name come back byte for byte from the query
// (form encoding: "+" for a space, "%XX" for other bytes), and the host is the first private-range
// LAN IPv4 address, else the first one. The input is a count byte, that many addresses (a kind
// byte, then 4 bytes IPv4 or 16 IPv6), then the id, a zero byte and the name.
#include "common/errors.h"
#include "network/discovery/qr/corvane_qr_payload.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtEndian>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

bool isLanIpv4(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
           !address.isLinkLocal();
}

bool isPrivate(const QHostAddress& address) {
    for (const char* subnet : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"})
        if (address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(subnet))))
            return true;
    return false;
}

// The bytes of one form-encoded query value, or nothing when it holds other characters.
std::optional<QByteArray> formDecoded(const QString& value) {
    static const QRegularExpression encoded(QStringLiteral("^([A-Za-z0-9._~+-]|%[0-9A-F]{2})*$"));
    if (!encoded.match(value).hasMatch())
        return std::nullopt;
    return QByteArray::fromPercentEncoding(value.toLatin1().replace('+', ' '));
}

QByteArray inputOf(const QList<QHostAddress>& addresses, const QByteArray& id,
                   const QByteArray& name) {
    QByteArray input(1, char(addresses.size()));
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            const quint32 ipv4 = qToBigEndian(address.toIPv4Address());
            input.append('\4').append(reinterpret_cast<const char*>(&ipv4), 4);
        } else {
            const Q_IPV6ADDR ipv6 = address.toIPv6Address();
            input.append('\6').append(reinterpret_cast<const char*>(ipv6.c), 16);
        }
    }
    return input + id + '\0' + name;
}

} // namespace

CORVANE_FUZZ_TARGET(qr_payload) {
    QList<QHostAddress> addresses;
    std::size_t at = 1;
    const std::size_t count = data.empty() ? 0 : data[0] % 8;
    while (std::size_t(addresses.size()) < count && at < data.size()) {
        const bool ipv4 = data[at] % 2 == 0;
        const std::size_t length = ipv4 ? 4 : 16;
        if (at + 1 + length > data.size())
            break;
        addresses << (ipv4 ? QHostAddress(qFromBigEndian<quint32>(data.data() + at + 1))
                           : QHostAddress(data.data() + at + 1));
        at += 1 + length;
    }
    const QByteArrayView rest(reinterpret_cast<const char*>(data.data()) +
                                  std::min(at, data.size()),
                              qsizetype(data.size() - std::min(at, data.size())));
    const qsizetype zero = rest.indexOf('\0');
    const QString id = QString::fromUtf8(zero < 0 ? rest : rest.first(zero));
    const QString name = QString::fromUtf8(zero < 0 ? QByteArrayView() : rest.sliced(zero + 1));

    QList<QHostAddress> lan;
    for (const QHostAddress& address : addresses)
        if (isLanIpv4(address))
            lan << address;
    QString payload;
    try {
        payload = test::runTask(CorvaneQrPayload::create(
            id, name, [addresses] { return QList<QList<QHostAddress>>{addresses}; }));
    } catch (const StateError& error) {
        check(lan.isEmpty() && QLatin1String(error.what()) ==
                                   QLatin1String("No available LAN IPv4 address was found."),
              "no payload although there is a LAN IPv4 address");
        return;
    }
    check(!lan.isEmpty(), "a payload without a LAN IPv4 address");

    static const QRegularExpression form(
        QStringLiteral("^corvane://([0-9.]+)\\?port=39871&deviceId=([^&]*)&deviceName=([^&]*)$"));
    const auto match = form.match(payload);
    check(match.hasMatch(), "the payload is not of the documented form");
    const QHostAddress host(match.captured(1));
    const auto firstPrivate =
        std::find_if(lan.cbegin(), lan.cend(), [](const auto& a) { return isPrivate(a); });
    check(host == (firstPrivate != lan.cend() ? *firstPrivate : lan.first()) &&
              match.captured(1) == host.toString(),
          "the payload names another address than the first private LAN one");
    check(formDecoded(match.captured(2)) == id.toUtf8(), "the device id reads back differently");
    check(formDecoded(match.captured(3)) == name.toUtf8(),
          "the device name reads back differently");
}

CORVANE_FUZZ_SEEDS(qr_payload) {
    const QByteArray id = "0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60";
    return {inputOf({QHostAddress(QStringLiteral("127.0.0.1")),
                     QHostAddress(QStringLiteral("203.0.113.9")),
                     QHostAddress(QStringLiteral("172.20.1.2"))},
                    id, "Ana's laptop ✈ & co"),
            inputOf({QHostAddress(QStringLiteral("fe80::1")),
                     QHostAddress(QStringLiteral("169.254.3.4")),
                     QHostAddress(QStringLiteral("10.0.0.7"))},
                    id, "desk+50%"),
            inputOf({QHostAddress(QStringLiteral("::1"))}, id, "none")};
}
