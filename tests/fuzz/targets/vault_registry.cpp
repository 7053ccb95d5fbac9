// The vault registry as read back from the secret store ("corvane.vaults"). A text that does
// not read fails with a FormatError, one that is JSON but no array with the StateError "Invalid
// Corvane vault registry"; an accepted list is written again by the store itself and must read
// back unchanged.
#include "common/errors.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

const QString entry = QStringLiteral("corvane.vaults");

} // namespace

CORVANE_FUZZ_TARGET(vault_registry) {
    auto secrets = std::make_shared<MemorySecretStore>();
    test::runTask(
        secrets->write(entry, QString::fromUtf8(reinterpret_cast<const char*>(data.data()),
                                                qsizetype(data.size()))));
    CorvaneVaultStore store(secrets);
    QList<CorvaneVaultInfo> vaults;
    try {
        vaults = test::runTask(store.loadAll());
    } catch (const FormatError&) {
        return;
    } catch (const StateError& error) {
        check(std::string_view(error.what()) == "Invalid Corvane vault registry",
              std::string("an unexpected StateError: ") + error.what());
        return;
    }
    for (const CorvaneVaultInfo& vault : vaults)
        CorvaneVaultStore::entryFault(vault); // must cope with any stored entry

    // A save of an entry as it is rewrites the whole registry through the store's writer.
    try {
        if (!vaults.isEmpty()) {
            test::runTask(store.save(vaults.first()));
            check(test::runTask(store.loadAll()) == vaults,
                  "a rewritten registry reads differently");
        }
        const CorvaneVaultInfo added{QStringLiteral("3f0e4d1c-2b5a-4c6d-9e8f-7a6b5c4d3e2f"),
                                     QStringLiteral("owner"), QStringLiteral("Added")};
        const bool known = std::any_of(vaults.begin(), vaults.end(), [&](const auto& vault) {
            return vault.vaultId == added.vaultId;
        });
        if (!known) {
            test::runTask(store.save(added));
            check(test::runTask(store.loadAll()) == vaults + QList{added},
                  "an added entry does not read back after the others");
        }
    } catch (const CorvaneError& error) {
        fail(std::string("a registry that read once fails to be written: ") + error.what());
    }
}

CORVANE_FUZZ_SEEDS(vault_registry) {
    // The registry as the store itself writes it, after each step.
    auto secrets = std::make_shared<MemorySecretStore>();
    CorvaneVaultStore store(secrets);
    const QString owner = QStringLiteral("9a8b7c6d5e4f");
    Seeds seeds;
    const auto take = [&] { seeds.push_back(secrets->entries().value(entry).toUtf8()); };
    test::runTask(store.create(QStringLiteral("Personal"), owner));
    take();
    test::runTask(store.create(QStringLiteral("Work \"notes\" ✈ \\ /"), owner));
    take();
    test::runTask(store.saveAll({{QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60"),
                                  QStringLiteral("another owner"), QString(1000, QChar(u'n'))}}));
    take();
    test::runTask(store.removeAll());
    test::runTask(store.save({QStringLiteral("not a uuid"), QString(), QStringLiteral(" ")}));
    take();
    return seeds;
}
