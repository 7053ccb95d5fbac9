/*
 * Keeps the vault list as JSON text in one secret store entry and tells listeners when it has been
 * rewritten. Saving, bulk saving and creation each take the write lock, then hand a small change
 * function to a shared step that parses the stored text, applies the change and serialises the
 * result inside the secret store's update. Removal takes the same lock but deletes the entry
 * outright. After a write the list is read again and emitted, unless the store object is gone or
 * its change feed has been closed.
 */
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"

#include "common/errors.h"
#include "corvane_crypto/src/crypto/random.h"
#include "corvane_crypto/src/vault_store/vault_watch.h"

#include <QPointer>
#include <QUuid>

namespace corvane {

namespace {

const QString vaultsEntry = QStringLiteral("corvane.vaults");

QList<CorvaneVaultInfo> parseRegistry(const QString& text) {
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception& e) {
        // parse_error, or out_of_range for a number beyond a double ("1e999").
        throw FormatError(e.what());
    }
    // Text that is valid JSON but no array is a StateError; broken JSON and a bad element are
    // FormatErrors.
    if (!json.is_array())
        throw StateError("Invalid Corvane vault registry");
    QList<CorvaneVaultInfo> vaults;
    vaults.reserve(static_cast<qsizetype>(json.size()));
    for (const auto& element : json)
        vaults.append(CorvaneVaultInfo::fromJson(element));
    return vaults;
}

// Thrown by a change that changes nothing: the secret store then leaves the value as it was.
struct Unchanged {};

// Replaces the entry with the same id in place, or appends; true when that changed the list.
bool put(QList<CorvaneVaultInfo>& vaults, const CorvaneVaultInfo& info) {
    const auto existing = std::find_if(vaults.begin(), vaults.end(), [&](const auto& vault) {
        return vault.vaultId == info.vaultId;
    });
    if (existing == vaults.end()) {
        vaults.append(info);
        return true;
    }
    if (*existing == info)
        return false;
    *existing = info;
    return true;
}

} // namespace

std::optional<QString> CorvaneVaultStore::entryFault(const CorvaneVaultInfo& info) {
    const QUuid id = QUuid::fromString(info.vaultId);
    // Parsing alone would also accept braces and capitals, so the id has to equal its own
    // canonical text.
    if (id.isNull() || info.vaultId != id.toString(QUuid::WithoutBraces))
        return QStringLiteral("its id is not a lower-case UUID");
    if (info.name.trimmed().isEmpty())
        return QStringLiteral("its name is blank");
    // Measured untrimmed, so surrounding spaces count here, unlike in creation.
    if (info.name.size() > maxNameLength)
        return QStringLiteral("its name is longer than %1 characters").arg(maxNameLength);
    return std::nullopt;
}

CorvaneVaultStore::CorvaneVaultStore(std::shared_ptr<SecretStore> secretStore, QObject* parent)
    : QObject(parent)
    , m_secretStore(std::move(secretStore)) {}

QCoro::Task<QList<CorvaneVaultInfo>> CorvaneVaultStore::loadAll() {
    const auto store = m_secretStore; // this object may be gone once the read completes
    const auto text = co_await store->read(vaultsEntry);
    if (!text || text->isEmpty())
        co_return QList<CorvaneVaultInfo>{};
    co_return parseRegistry(*text);
}

// The caller must hold the write lock. What is used after the update is either local or reached
// through the guarded pointer, as this object may be destroyed while the secret store works.
QCoro::Task<void> CorvaneVaultStore::_update(std::function<bool(QList<CorvaneVaultInfo>&)> change) {
    QPointer self(this);
    const auto store = m_secretStore;
    // Read, changed and written as one step of the secret store, so that another process
    // writing the registry at the same moment loses nothing and is not lost.
    auto rewrite = [change = std::move(change)](std::optional<QString> text) {
        auto vaults = text && !text->isEmpty() ? parseRegistry(*text) : QList<CorvaneVaultInfo>{};
        // Leaves by exception, since a returned text would be written; the catch below turns it
        // back into a normal end.
        if (!change(vaults))
            throw Unchanged{};
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const auto& vault : vaults)
            json.push_back(vault.toJson());
        return std::optional<QString>(QString::fromStdString(json.dump()));
    };
    bool written = true;
    try {
        co_await store->update(vaultsEntry, std::move(rewrite));
    } catch (const Unchanged&) {
        written = false;
    }
    if (written && self)
        co_await self->_notifyChanged();
}

QCoro::Task<void> CorvaneVaultStore::_notifyChanged() {
    if (m_changesClosed)
        co_return;
    QPointer self(this);
    // Read afresh rather than passed in, so the announced list also holds what another process has
    // written since.
    const auto vaults = co_await loadAll();
    // The feed may have been closed during the read, so it is checked again.
    if (self && !self->m_changesClosed)
        emit self->changed(vaults);
}

QCoro::Task<void> CorvaneVaultStore::save(CorvaneVaultInfo info) {
    QPointer self(this);
    // Waiting for the lock can suspend, and the store may be destroyed meanwhile; hence the check
    // before the object is used again.
    const auto guard = co_await m_writeLock.lock();
    if (!self)
        co_return;
    auto change = [info = std::move(info)](QList<CorvaneVaultInfo>& vaults) {
        put(vaults, info);
        return true; // written even when equal, as it always was
    };
    co_await self->_update(std::move(change));
}

QCoro::Task<int> CorvaneVaultStore::saveAll(QList<CorvaneVaultInfo> infos) {
    QPointer self(this);
    const auto guard = co_await m_writeLock.lock();
    if (!self || infos.isEmpty())
        co_return 0;
    // Written by the change, which may run on another thread; read after it completed.
    auto changed = std::make_shared<int>(0);
    auto change = [infos = std::move(infos), changed](QList<CorvaneVaultInfo>& vaults) {
        *changed = 0;
        // Each entry is compared with the list as the earlier ones left it: two different versions
        // of one new id count as 2, and the later one stays.
        for (const auto& info : infos)
            *changed += put(vaults, info) ? 1 : 0;
        return *changed > 0;
    };
    co_await self->_update(std::move(change));
    co_return *changed;
}

QCoro::Task<CorvaneVaultInfo> CorvaneVaultStore::create(QString name, QString ownerId) {
    CorvaneVaultInfo info{uuidV4(), std::move(ownerId), name.trimmed()};
    if (info.name.isEmpty())
        throw ArgumentError("name", "must not be empty");
    // Counted after trimming: 1,000 letters with spaces around them pass.
    if (info.name.size() > maxNameLength)
        throw ArgumentError("name", "must be at most " + std::to_string(maxNameLength) +
                                        " characters long");
    QPointer self(this);
    const auto guard = co_await m_writeLock.lock();
    if (!self)
        throw StateError("The vault registry has been closed.");
    // Appended without a search for the id, which is freshly made.
    auto change = [info](QList<CorvaneVaultInfo>& vaults) {
        vaults.append(info);
        return true;
    };
    co_await self->_update(std::move(change));
    co_return info;
}

QCoro::Task<void> CorvaneVaultStore::removeAll() {
    QPointer self(this);
    const auto guard = co_await m_writeLock.lock();
    if (!self)
        co_return;
    // There is no list to change, so this bypasses the update step and announces even if nothing
    // was stored.
    const auto store = m_secretStore;
    co_await store->remove(vaultsEntry);
    if (self)
        co_await self->_notifyChanged();
}

std::unique_ptr<VaultWatch> CorvaneVaultStore::watchAll() {
    auto watch = std::make_unique<VaultWatch>(this);
    watch->start();
    return watch;
}

} // namespace corvane
