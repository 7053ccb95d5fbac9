#include "app/runtime/runtime_environment.h"

#include "platform/device_info/system_device_info.h"
#include "platform/dns_sd/system_dns_sd.h"

namespace corvane {

LanEndpoints LanEndpoints::loopbackOnly() {
    const QHostAddress loopback(QHostAddress::LocalHost);
    LanEndpoints lan;
    lan.serverAddress = loopback;
    lan.serverPort = 0;
    lan.announce = false;
    lan.responderAddress = loopback;
    lan.responderPort = 0;
    lan.scanDestination = loopback;
    lan.notifier.bindAddress = loopback;
    return lan;
}

RuntimeEnvironment RuntimeEnvironment::system(std::shared_ptr<SecretStore> secretStore,
                                              QString documentsFolder) {
    RuntimeEnvironment environment;
    environment.secretStore = std::move(secretStore);
    environment.deviceInfo = std::make_shared<SystemDeviceInfo>();
    // Reads `documentsFolder` before the next statement moves it away; in the reverse order the
    // database would be looked up with a moved-from path. `lan` keeps its defaults.
    environment.database = AppDatabase::instance(documentsFolder);
    environment.documentsFolder = std::move(documentsFolder);
    environment.dnsSd = createSystemDnsSd();
    return environment;
}

} // namespace corvane
