#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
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

    // Replaces the value under `key` with what `change` makes of it (nothing: delete it), as
    // one step that no other writer of this store interleaves with, also in another process
    // where the backend is shared with one. `change` may run on another thread and may throw,
    // which leaves the value as it was. The base form only reads, then writes: callers in one
    // process must not overlap it.
    using Change = std::function<std::optional<QString>(std::optional<QString>)>;
    virtual QCoro::Task<void> update(QString key, Change change);
};

} // namespace corvane
