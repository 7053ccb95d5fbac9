#pragma once

#include "common/async_mutex.h"
#include "network/discovery/known_devices/corvane_known_device.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// The peers this owner's device has seen, as one JSON array in the secret store under
// "corvane.known_devices.<owner id>". Caches nothing: every operation reads the stored text.
// Operations run one at a time, in call order, so overlapping upserts from the two discovery
// methods never lose one another. A stored record that does not read is dropped (one console
// line per record and store) and left out when the list is next written; only a stored text
// that is no JSON array fails a read.
class CorvaneKnownDeviceStore {
public:
    CorvaneKnownDeviceStore(QString ownerId, std::shared_ptr<SecretStore> secretStore,
                            std::function<Instant()> clock = nowUtc);

    QCoro::Task<QList<CorvaneKnownDevice>> loadAll();
    QCoro::Task<std::optional<CorvaneKnownDevice>> find(QString deviceId);
    // Replaces the first record with the same device id in place, or appends. A record that
    // would not read back fails with the reader's FormatError and changes nothing.
    QCoro::Task<void> upsert(CorvaneKnownDevice device);
    // Drops records whose lastSeen is more than 30 days ago; writes the list back in any case.
    QCoro::Task<void> cleanup();
    QCoro::Task<void> clear();

    QString key() const;

private:
    struct Shared;
    static QCoro::Task<QList<CorvaneKnownDevice>> _load(std::shared_ptr<Shared> shared);
    // Applies `change` to the stored list and writes it back, as one step of the secret store.
    static QCoro::Task<void> _update(std::shared_ptr<Shared> shared,
                                     std::function<void(QList<CorvaneKnownDevice>&)> change);

    // Pending operations keep this alive, so the store may be dropped while one runs.
    std::shared_ptr<Shared> m_shared;
};

} // namespace corvane
