/*
 * Answers from a hash in memory without awaiting anything. Writing an existing key replaces its
 * value, and removing a missing one does nothing.
 */
#include "platform/secret_store/memory_secret_store.h"

namespace corvane {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString value) {
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key) {
    m_entries.remove(key);
    co_return;
}

} // namespace corvane
