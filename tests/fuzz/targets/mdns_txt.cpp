// A resolved DNS-SD service, as the Avahi backend builds it, through the mDNS discovery to a
// sighting and on through the discovery service into the known-device store. The input is a
// big-endian port, then fields of one length byte each: the instance name, the address (4 bytes
// IPv4, 16 IPv6, 17 IPv6 with an interface, other lengths as text), then TXT entries split at
// their first "=" as Avahi does. A sighting names its TXT device id and a diallable address;
// remembering it never fails, and what is stored reads back as it was written.
#include "common/errors.h"
#include "network/discovery/device_records/device_record_list.h"
#include "network/discovery/known_devices/corvane_known_device_store.h"
#include "network/discovery/mdns/corvane_mdns_discovery.h"
#include "network/discovery/mdns/corvane_mdns_service.h"
#include "network/discovery/service/corvane_discovery_service.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QtEndian>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

// The id this side goes by, given to both the mDNS discovery and the discovery service. A sighting
// that carries it breaks a check in the target, and one seed announces it to reach that case.
const QString ownId = QStringLiteral("5f0c9e1a-2b3d-4c5e-8f6a-7b8c9d0e1f2a");

// A browser whose resolved services the target announces itself.
class Browser final : public DnsSdBrowser {
public:
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<void> start() override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> resolve(DnsSdService) override { co_return; }
};

// Hands the discovery its browser and keeps a way to reach it, so that the target can emit the
// browser's signals itself.
class DnsSdOfInput final : public DnsSd {
public:
    // Not owned: whoever called createBrowser holds the browser, so this pointer is good only as
    // long as they keep it. It is null until that call.
    Browser* browser = nullptr;
    std::unique_ptr<DnsSdAdvertiser> createAdvertiser(DnsSdService) override { return nullptr; }
    std::unique_ptr<DnsSdBrowser> createBrowser(QString) override {
        auto made = std::make_unique<Browser>();
        browser = made.get();
        return made;
    }
};

// One started discovery with a record of what it reports. `dnsSd` is declared before `mdns`
// because members are built in that order and `mdns` is built from it.
struct Discovery {
    std::shared_ptr<DnsSdOfInput> dnsSd = std::make_shared<DnsSdOfInput>();
    CorvaneMdnsDiscovery mdns{dnsSd, ownId};
    QList<CorvaneDiscoveredDevice> sightings;

    Discovery() {
        test::runTask(mdns.start());
        QObject::connect(&mdns, &CorvaneDiscoveryProvider::deviceFound,
                         [this](const CorvaneDiscoveredDevice& device) { sightings << device; });
    }

    // Emits the service as resolved and returns what was reported before the emit came back. The
    // list is cleared first because the same discovery serves one service after another.
    // createBrowser must have run by now, since `browser` is used without a test.
    QList<CorvaneDiscoveredDevice> resolve(const DnsSdService& service) {
        sightings.clear();
        emit dnsSd->browser->serviceResolved(service);
        return sightings;
    }
};

QString addressText(QByteArrayView field) {
    const auto* bytes = reinterpret_cast<const quint8*>(field.data());
    if (field.size() == 4)
        return QHostAddress(qFromBigEndian<quint32>(bytes)).toString();
    if (field.size() == 16 || field.size() == 17) {
        // This constructor reads 16 bytes whatever the field holds, so the size test above must
        // stay. The 17th byte only signals by its presence that there is an interface; its value
        // is not read.
        QHostAddress address(bytes);
        if (field.size() == 17)
            address.setScopeId(QStringLiteral("eth0"));
        return address.toString();
    }
    return QString::fromUtf8(field);
}

DnsSdService serviceOf(Bytes data) {
    DnsSdService service;
    service.type = mdns_service::serviceType;
    if (data.size() >= 2) {
        // High byte first: 9b bf gives 39871. With fewer than two bytes of input the port keeps
        // its default, and a lone byte is read below as the length of an empty name.
        service.port = data[0] << 8 | data[1];
        data = data.subspan(2);
    }
    for (int field = 0; !data.empty(); ++field) {
        // A length byte that promises more than is left is cut to the rest: 200 with four bytes
        // after it gives a field of four. The loop condition keeps size() - 1 from wrapping, and
        // each pass uses up at least the length byte, so the loop ends even on zero lengths.
        const std::size_t length = std::min<std::size_t>(data[0], data.size() - 1);
        const QByteArrayView bytes(reinterpret_cast<const char*>(data.data() + 1),
                                   qsizetype(length));
        data = data.subspan(1 + length);
        if (field == 0) {
            service.name = QString::fromUtf8(bytes);
        } else if (field == 1) {
            service.addresses << addressText(bytes);
        } else {
            // "a=b=c" becomes the key "a" with the value "b=c"; without "=" the whole entry is the
            // key and the value is a null string.
            const qsizetype equals = bytes.indexOf('=');
            service.txt.append(equals < 0 ? std::pair(QString::fromUtf8(bytes), QString())
                                          : std::pair(QString::fromUtf8(bytes.first(equals)),
                                                      QString::fromUtf8(bytes.sliced(equals + 1))));
        }
    }
    return service;
}

// The fields of `service` as this target reads them, to write the seeds.
QByteArray inputOf(const DnsSdService& service) {
    QByteArray input;
    input.append(char(service.port >> 8)).append(char(service.port & 0xff));
    // The length goes into a single byte, so a field may hold at most 255 bytes; a longer one
    // would put every later field out of step.
    auto field = [&](const QByteArray& bytes) { input.append(char(bytes.size())).append(bytes); };
    field(service.name.toUtf8());
    const QHostAddress address(service.addresses.value(0));
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        // Put into big-endian order so that the four bytes in memory are in the order addressText
        // reads.
        const quint32 ipv4 = qToBigEndian(address.toIPv4Address());
        field(QByteArray(reinterpret_cast<const char*>(&ipv4), 4));
    } else {
        const Q_IPV6ADDR ipv6 = address.toIPv6Address();
        QByteArray bytes(reinterpret_cast<const char*>(ipv6.c), 16);
        // Only the length of 17 matters here. The interface name is not written, and addressText
        // always gives back eth0, the one the seeds use.
        if (!address.scopeId().isEmpty())
            bytes.append('\0');
        field(bytes);
    }
    for (const auto& [key, value] : service.txt)
        field(key.toUtf8() + '=' + value.toUtf8());
    return input;
}

// The sighting remembered by a discovery service over a store of its own: stored when it gives
// a device id, a host and a port in range, and then read back as written.
void remember(const CorvaneDiscoveredDevice& sighting) {
    // A fresh store for each call, so the count below depends on this sighting alone. `secrets` is
    // kept here to get at the stored text later.
    auto secrets = std::make_shared<MemorySecretStore>();
    auto store = std::make_shared<CorvaneKnownDeviceStore>(QStringLiteral("owner"), secrets);
    CorvaneDiscoveryService service(ownId, store, {});
    try {
        test::runTask(service.remember(sighting));
    } catch (const std::exception& error) {
        fail(std::string("a sighting is not remembered: ") + error.what());
    }
    const QList<CorvaneKnownDevice> known = test::runTask(store->loadAll());
    // A missing id counts like an empty one. Ports 1 and 65535 are stored, 0 is not.
    const bool stored = !sighting.deviceId.value_or(QString()).isEmpty() &&
                        !sighting.host.isEmpty() && sighting.port >= 1 && sighting.port <= 65535;
    check(known.size() == (stored ? 1 : 0), "a sighting is stored against the rules");
    if (!stored)
        return;
    const CorvaneKnownDevice& device = known.first();
    check(device.deviceId == *sighting.deviceId && device.host == sighting.host &&
              device.port == sighting.port,
          "a stored device differs from its sighting");
    check(device.deviceName == (sighting.deviceName.value_or(QString()).isEmpty()
                                    ? QStringLiteral("Corvane Device")
                                    : *sighting.deviceName),
          "a stored device has another name");
    // Parses the raw stored text apart from loadAll: no record may be dropped, and both ways must
    // give the same list.
    const auto again = parseDeviceRecords<CorvaneKnownDevice>(
        secrets->entries().value(store->key()), {"Invalid known devices data", "known device"});
    check(again.dropped.isEmpty() && again.records == known, "a stored device reads differently");
}

// A TXT value as the advertiser writes it: cut to fit, never longer, and stable.
void checkCleaned(const QString& key, const QString& value) {
    const auto [cleanKey, cleanValue] = mdns_service::cleanTxtEntry(key, value);
    check(value.startsWith(cleanValue), "a cleaned TXT value is no prefix of the value");
    // Counted in UTF-8 bytes with one for the "=", not in characters: "✈" alone takes three.
    check(cleanKey.toUtf8().size() + 1 + cleanValue.toUtf8().size() <=
              mdns_service::maximumTxtEntryBytes,
          "a cleaned TXT entry is longer than 511 bytes");
    check(mdns_service::cleanTxtEntry(cleanKey, cleanValue) == std::pair(cleanKey, cleanValue),
          "cleaning a cleaned TXT entry changes it");
}

} // namespace

CORVANE_FUZZ_TARGET(mdns_txt) {
    // Built on the first input and kept for all later ones, so the discovery is started once.
    static Discovery discovery;
    const DnsSdService service = serviceOf(data);
    // A list of its own: `sighting` refers into it and stays valid when the second resolve clears
    // the discovery's list.
    const QList<CorvaneDiscoveredDevice> sightings = discovery.resolve(service);
    check(sightings.size() <= 1, "one resolved service gives several sightings");
    // Done before the early return, so that the entries of a service without a sighting are
    // checked too.
    for (const auto& [key, value] : service.txt)
        checkCleaned(key, value);
    if (sightings.isEmpty())
        return;

    const CorvaneDiscoveredDevice& sighting = sightings.first();
    const auto id = mdns_service::txtValue(service, QStringLiteral("deviceId"));
    // `id` is tested first because the later terms dereference it.
    check(id && !id->isEmpty() && sighting.deviceId == id && *id != ownId,
          "a sighting names another device id than its TXT");
    check(service.addresses.contains(sighting.host) && mdns_service::isDiallable(sighting.host),
          "a sighting is at an address it cannot be dialled at");
    check(sighting.port == service.port, "a sighting has another port");
    remember(sighting);

    // The advertiser's own service for that device reads back to its cleaned id and name.
    const QString name = sighting.deviceName.value_or(QString());
    // Id and name may be cut to fit a TXT entry, so the result is compared with their cleaned
    // forms, not with the sighting's own. A sighting without a name is advertised with an empty
    // one.
    DnsSdService advertised = mdns_service::forDevice(*sighting.deviceId, name, sighting.port);
    advertised.addresses = {sighting.host};
    const QList<CorvaneDiscoveredDevice> again = discovery.resolve(advertised);
    check(again.size() == 1, "an advertised service is not seen");
    check(again.first().deviceId ==
                  mdns_service::cleanTxtEntry(QStringLiteral("deviceId"), *sighting.deviceId)
                      .second &&
              again.first().deviceName ==
                  mdns_service::cleanTxtEntry(QStringLiteral("deviceName"), name).second,
          "an advertised service reads back differently");
}

CORVANE_FUZZ_SEEDS(mdns_txt) {
    Seeds seeds;
    const QString peer = QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60");
    // One address for each binary form, written as fields of 4, 17 and 16 bytes, with a name
    // outside ASCII, a plain one and an empty one.
    const std::pair<QString, QString> sightings[] = {
        {QStringLiteral("192.168.1.20"), QStringLiteral("Ana's laptop ✈")},
        {QStringLiteral("fe80::1%eth0"), QStringLiteral("desk")},
        {QStringLiteral("2001:db8::5"), QString()},
    };
    for (const auto& [host, name] : sightings) {
        DnsSdService service = mdns_service::forDevice(peer, name, 39871);
        service.addresses = {host};
        seeds.push_back(inputOf(service));
    }
    // No name at all, as opposed to the empty name above.
    DnsSdService nameless = mdns_service::forDevice(peer, std::nullopt, 39871);
    nameless.addresses = {QStringLiteral("192.168.1.21")};
    seeds.push_back(inputOf(nameless));
    // Our own announcement coming back, which must give no sighting.
    DnsSdService own = mdns_service::forDevice(ownId, QStringLiteral("me"), 39871);
    own.addresses = {QStringLiteral("10.0.0.7")};
    seeds.push_back(inputOf(own));
    return seeds;
}
