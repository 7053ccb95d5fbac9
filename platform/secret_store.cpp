/*
 * Builds the default update() from the virtual read, write and remove, for backends without a
 * combined step.
 */
#include "platform/secret_store.h"

namespace corvane {

QCoro::Task<void> SecretStore::update(QString key, Change change) {
    const std::optional<QString> current = co_await read(key);
    const std::optional<QString> changed = change(current);
    if (changed)
        co_await write(key, *changed);
    else
        co_await remove(key);
}

} // namespace corvane
