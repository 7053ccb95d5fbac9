/*
 * Makes the environment a runtime is built from: `system` fills in the platform's services, and
 * `loopbackOnly` gives LAN endpoints bound to this machine alone.
 */
#include "app/runtime/corvane_runtime_environment.h"

#include "platform/device_info/system_device_info.h"
#include "platform/dns_sd/system_dns_sd.h"

namespace corvane {

CorvaneLanEndpoints CorvaneLanEndpoints::loopbackOnly() {
    const QHostAddress loopback(QHostAddress::LocalHost);
    CorvaneLanEndpoints lan;
    lan.serverAddress = loopback;
    // Port 0 lets the system pick a free port, so several servers can run side by side.
    lan.serverPort = 0;
    lan.announce = false;
    lan.responderAddress = loopback;
    lan.responderPort = 0;
    lan.scanDestination = loopback;
    lan.notifier.bindAddress = loopback;
    return lan;
}

CorvaneRuntimeEnvironment
CorvaneRuntimeEnvironment::system(std::shared_ptr<SecretStore> secretStore,
                                  QString documentsFolder) {
    CorvaneRuntimeEnvironment environment;
    environment.secretStore = std::move(secretStore);
    environment.deviceInfo = std::make_shared<SystemDeviceInfo>();
    // Must come before the next line, which moves `documentsFolder` away.
    environment.database = AppDatabase::instance(documentsFolder);
    environment.documentsFolder = std::move(documentsFolder);
    environment.dnsSd = createSystemDnsSd();
    return environment;
}

} // namespace corvane
