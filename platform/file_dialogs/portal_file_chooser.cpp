#include "platform/file_dialogs/portal_file_chooser.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace corvane {

bool portalFileChooserRuns(std::chrono::milliseconds patience) {
    // Its own connection: the shared session bus connection wants the application object first.
    const QString connectionName = QStringLiteral("corvane-portal-probe");
    bool runs = false;
    {
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (bus.isConnected()) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.freedesktop.portal.FileChooser")
                << QStringLiteral("version");
            // Only a portal that runs: the bus would otherwise start an installed one.
            get.setAutoStartService(false);
            const QDBusMessage reply =
                bus.call(get, QDBus::Block, static_cast<int>(patience.count()));
            runs = reply.type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return runs;
}

} // namespace corvane
