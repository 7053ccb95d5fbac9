#pragma once

#include "network/protocol/completion.h"
#include "platform/secret_store/memory_secret_store.h"

#include <QHash>

namespace corvane {

// The gallery's secret store: entries in memory, and rules by which a walk holds the reads and
// writes of one entry (a screen shows what it shows while it waits) or fails them (its error).
class GallerySecretStore final : public SecretStore {
public:
    enum class Rule { pass, hold, fail };

    // What reads and writes of `key` do from now on; those held so far go on (`pass`) or fail.
    void setRule(const QString& key, Rule rule);
    // Every held operation fails and every rule is dropped (the session ends); whether an
    // operation was held.
    bool endRules();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    // Returns once the rule of `key` lets an operation through; throws when it fails it.
    QCoro::Task<> _admit(QString key);

    MemorySecretStore m_entries;
    QHash<QString, Rule> m_rules;
    // Per held entry: true lets its waiting operations go on, false fails them.
    QHash<QString, Completion<bool>> m_holds;
};

} // namespace corvane
