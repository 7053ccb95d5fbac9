/*
 * Puts a gate in front of an in-memory store: each read, write or remove first awaits the rule of
 * its key and touches the entries only once that lets it through. Operations waiting on one key
 * share a single completion, which a later change of rule or the end of the rules settles.
 */
#include "ui/gallery/gallery_secret_store.h"

#include "common/errors.h"

#include <utility>

namespace corvane {

void GallerySecretStore::setRule(const QString& key, Rule rule) {
    if (rule == Rule::pass)
        m_rules.remove(key);
    else
        m_rules.insert(key, rule);
    // `take` drops the settled completion, so a later `hold` on this key starts with a fresh one.
    // Setting `hold` twice leaves the waiting operations waiting.
    if (rule != Rule::hold && m_holds.contains(key))
        m_holds.take(key).complete(rule == Rule::pass);
}

bool GallerySecretStore::endRules() {
    m_rules.clear();
    const auto holds = std::exchange(m_holds, {});
    for (Completion<bool> hold : holds)
        hold.complete(false);
    return !holds.isEmpty();
}

QCoro::Task<> GallerySecretStore::_admit(QString key) {
    // A key without a rule passes, which is why `setRule` removes the entry for `pass` instead of
    // storing it.
    const Rule rule = m_rules.value(key, Rule::pass);
    bool admitted = rule == Rule::pass;
    if (rule == Rule::hold) {
        // A copy: the rule may change while this waits.
        const Completion<bool> release = m_holds[key];
        auto released = release.result();
        admitted = co_await released;
    }
    if (!admitted)
        throw StateError("The gallery keeps this entry from being read or written.");
}

// Named tasks throughout: a temporary inside an awaited call is destroyed twice (GCC 12).
QCoro::Task<std::optional<QString>> GallerySecretStore::read(QString key) {
    auto admitting = _admit(key);
    co_await std::move(admitting);
    auto reading = m_entries.read(std::move(key));
    co_return co_await std::move(reading);
}

QCoro::Task<void> GallerySecretStore::write(QString key, QString value) {
    auto admitting = _admit(key);
    co_await std::move(admitting);
    auto writing = m_entries.write(std::move(key), std::move(value));
    co_await std::move(writing);
}

QCoro::Task<void> GallerySecretStore::remove(QString key) {
    auto admitting = _admit(key);
    co_await std::move(admitting);
    auto removing = m_entries.remove(std::move(key));
    co_await std::move(removing);
}

} // namespace corvane
