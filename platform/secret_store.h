#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

// The protected per-user key-value store for secrets. Backends are chosen by the host; the
// libraries only see this interface. Failures of the store itself are raised as exceptions
// derived from CorvaneError.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The value under `key`, or nothing when there is none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores `value` under `key`, replacing what was there.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deletes the value under `key`; deleting an absent key is no failure.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace corvane
