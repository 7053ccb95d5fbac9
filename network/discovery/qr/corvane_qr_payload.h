#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

namespace corvane {

// The text of the pairing QR code: where a phone of the same owner connects to this device.
class CorvaneQrPayload {
public:
    // The addresses of each network interface, interfaces and addresses in the system's order.
    using InterfaceLister = std::function<QList<QList<QHostAddress>>()>;

    static constexpr int port = 39871;

    // "corvane://<LAN IPv4>?port=39871&deviceId=…&deviceName=…"; StateError "No available LAN
    // IPv4 address was found." when there is no IPv4 address but loopback and link-local ones.
    static QCoro::Task<QString> create(QString deviceId, QString deviceName,
                                       InterfaceLister interfaces = systemInterfaces);

    // The address chosen among the candidates: the first private-range one, else the first.
    static QString _chooseAddress(const QStringList& candidates);
    static bool _is172Private(const QString& address);
    // UTF-8 bytes; letters, digits and "-._~" kept, space as "+", others as "%XX".
    static QString _encodeQueryValue(const QString& value);

    static QList<QList<QHostAddress>> systemInterfaces();
};

} // namespace corvane
