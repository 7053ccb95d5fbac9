#pragma once

#include "data/database/app_database.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "network/protocol/corvane_handshake.h"
#include "platform/device_info.h"
#include "platform/dns_sd.h"
#include "platform/secret_store.h"

#include <QHostAddress>
#include <QString>

#include <chrono>
#include <memory>

namespace corvane {

// Where the LAN services listen and send. The defaults are the product's fixed values; tests
// put several runtimes on loopback with their own ports.
struct LanEndpoints {
    QHostAddress serverAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 serverPort = 39871; // 0: any free port, which the advertiser and responder announce
    // False: the server runs without the DNS-SD advertiser and the broadcast responder, for
    // tests on the machine's own network where nothing may be announced.
    bool announce = true;
    QHostAddress responderAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 responderPort = 39872;
    QHostAddress scanDestination = QHostAddress(QHostAddress::Broadcast);
    quint16 scanPort = 39872;
    std::chrono::milliseconds scanDuration{3000};
    // A peer sync fails once the peer has sent (or taken) nothing for this long while awaited.
    std::chrono::milliseconds peerSilenceLimit{std::chrono::seconds(30)};
    // What the server's and the client's handshakes list; none makes this device speak the
    // first version only (tests and benchmarks of mixed versions).
    QStringList capabilities = CorvaneHandshake::supportedCapabilities();
    SyncNotifierEndpoints notifier;

    // Everything on 127.0.0.1: free ports, nothing announced, scans sent to loopback. A runtime
    // that never reaches past this machine (the gallery, tests of the window).
    static LanEndpoints loopbackOnly();
};

// The platform services and places a runtime works with.
struct RuntimeEnvironment {
    std::shared_ptr<SecretStore> secretStore;
    std::shared_ptr<const DeviceInfo> deviceInfo;
    // The shared database of `documentsFolder` in the product; tests may give their own.
    std::shared_ptr<AppDatabase> database;
    QString documentsFolder;
    std::shared_ptr<DnsSd> dnsSd;
    LanEndpoints lan;

    // The system's device information and DNS-SD, the shared database of `documentsFolder`.
    static RuntimeEnvironment system(std::shared_ptr<SecretStore> secretStore,
                                     QString documentsFolder);
};

} // namespace corvane
