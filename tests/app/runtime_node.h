#pragma once

#include "app/runtime/corvane_runtime.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "network/protocol/completion.h"
#include "platform/dns_sd/fake_dns_sd.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/fake_device_info.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QUdpSocket>

namespace corvane::test {

inline const QString ownerPhrase = QStringLiteral(
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "about");
inline const QString otherOwnerPhrase =
    QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow");

// A secret store that can no longer be read or written.
class FailingSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw StateError("secret store unavailable");
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
        throw StateError("secret store unavailable");
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        throw StateError("secret store unavailable");
        co_return;
    }
};

// Another store whose writes, while `held`, wait for `release()`: a test acts while one is due.
class HeldSecretStore final : public SecretStore {
public:
    explicit HeldSecretStore(std::shared_ptr<SecretStore> inner)
        : m_inner(std::move(inner)) {}

    bool held = false;
    bool waiting = false;
    void release() { m_release.complete(true); }

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_return co_await m_inner->read(std::move(key));
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (held) {
            waiting = true;
            auto released = m_release.result();
            co_await released;
        }
        co_await m_inner->write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { co_await m_inner->remove(std::move(key)); }

private:
    std::shared_ptr<SecretStore> m_inner;
    Completion<bool> m_release;
};

// A UDP port that was free a moment ago.
inline quint16 freeUdpPort(const QHostAddress& address) {
    QUdpSocket socket;
    if (!socket.bind(address, 0))
        qFatal("no free UDP port");
    return socket.localPort();
}

// One device on loopback address 127.0.0.`host`: its own data folder, secret store (holding the
// identity of `phrase`), database and fake DNS-SD. The server takes a free port.
struct RuntimeNode {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<FakeDnsSd> dnsSd = std::make_shared<FakeDnsSd>();
    std::shared_ptr<FakeDeviceInfo> deviceInfo = std::make_shared<FakeDeviceInfo>();
    CorvaneIdentity identity;
    RuntimeEnvironment environment;
    quint16 responderPort;

    RuntimeNode(int host, const QString& phrase, const QString& name)
        : identity(runTask(CorvaneCrypto::restore(phrase))) {
        CorvaneCrypto crypto(secrets);
        runTask(crypto.initialize());
        runTask(crypto.saveIdentity(identity));
        deviceInfo->name = name;
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(host));
        responderPort = freeUdpPort(address);
        environment.secretStore = secrets;
        environment.deviceInfo = deviceInfo;
        environment.database = std::make_shared<AppDatabase>(dir.filePath(AppDatabase::fileName));
        environment.documentsFolder = dir.path();
        environment.dnsSd = dnsSd;
        auto& lan = environment.lan;
        lan.serverAddress = address;
        lan.serverPort = 0;
        lan.responderAddress = address;
        lan.responderPort = responderPort;
        lan.scanDuration = std::chrono::milliseconds(300);
        // Scans stay on loopback (a port nothing answers) until `scanFinds` names a peer: the
        // product's broadcast destination would leave the machine.
        lan.scanDestination = address;
        lan.scanPort = freeUdpPort(address);
        lan.notifier.bindAddress = address;
    }

    // Scans reach `peer`'s broadcast responder.
    void scanFinds(const RuntimeNode& peer) {
        environment.lan.scanDestination = peer.environment.lan.responderAddress;
        environment.lan.scanPort = peer.responderPort;
    }

    std::shared_ptr<CorvaneRuntime> create() {
        return runTask(CorvaneRuntime::create(identity, environment));
    }
};

} // namespace corvane::test
