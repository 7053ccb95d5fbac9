/*
 * Manages the owner's identity, a root key and an owner id, as two entries in the secret store. A
 * recovery phrase is normalised, checked and turned into an identity by restore, which stores
 * nothing itself; saveIdentity writes it and load rebuilds it. The store operations throw until
 * initialize has run, while the phrase functions work without it. Temporary copies of secrets are
 * wiped once they have been used.
 */
#include "corvane_crypto/src/identity/corvane_crypto.h"

#include "common/background.h"
#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/recovery/bip39.h"

#include <QRegularExpression>

namespace corvane {

namespace {

const QString rootKeyEntry = QStringLiteral("corvane.root_key");
const QString ownerIdEntry = QStringLiteral("corvane.owner_id");
constexpr qsizetype phraseWords = 12;

// Validity of an already normalised phrase.
bool isValidNormalized(const QString& phrase) {
    // Counting spaces counts words only because normalising leaves single spaces between them: 12
    // words have 11. BIP39 also knows longer phrases, which are refused here.
    if (phrase.count(u' ') != phraseWords - 1)
        return false;
    std::string utf8 = phrase.toStdString();
    const bool valid = bip39::isValidMnemonic(utf8);
    wipe(utf8);
    return valid;
}

} // namespace

CorvaneCrypto::CorvaneCrypto(std::shared_ptr<SecretStore> secretStore)
    : m_secretStore(std::move(secretStore)) {}

// Returns a shared pointer by value, so a coroutine that holds it keeps the store alive while
// suspended.
std::shared_ptr<SecretStore> CorvaneCrypto::requireStore() const {
    if (!m_initialized)
        throw StateError("CorvaneCrypto has not been initialized.");
    return m_secretStore;
}

QCoro::Task<void> CorvaneCrypto::initialize() {
    if (!m_secretStore)
        throw StateError("No secret store is available.");
    m_initialized = true;
    co_return;
}

QCoro::Task<bool> CorvaneCrypto::hasIdentity() {
    const auto store = requireStore();
    const auto rootKey = co_await store->read(rootKeyEntry);
    const auto ownerId = co_await store->read(ownerIdEntry);
    // One entry without the other, as after an interrupted save, counts as no identity.
    co_return rootKey.has_value() && ownerId.has_value();
}

QCoro::Task<CorvaneIdentity> CorvaneCrypto::load() {
    const auto store = requireStore();
    auto rootKeyHex = co_await store->read(rootKeyEntry);
    const auto ownerId = co_await store->read(ownerIdEntry);
    if (!rootKeyHex || !ownerId)
        throw StateError("Corvane identity not found");
    QByteArray rootBytes = hexToBytes(*rootKeyHex);
    wipe(*rootKeyHex);
    // The span below covers exactly 32 bytes, so the stored text must decode to that length, which
    // is 64 hex digits.
    if (rootBytes.size() != static_cast<qsizetype>(Key::size())) {
        wipe(rootBytes);
        throw FormatError("Invalid Corvane root key length");
    }
    const Key rootKey(std::span<const std::uint8_t, 32>(
        reinterpret_cast<const std::uint8_t*>(rootBytes.constData()), 32));
    wipe(rootBytes);
    co_return CorvaneIdentity(rootKey, *ownerId);
}

QCoro::Task<void> CorvaneCrypto::saveIdentity(CorvaneIdentity identity) {
    const auto store = requireStore();
    QString rootKeyHex = bytesToHex(QByteArrayView(identity.rootKey().data(), Key::size()));
    co_await store->write(rootKeyEntry, rootKeyHex);
    wipe(rootKeyHex);
    co_await store->write(ownerIdEntry, identity.ownerId());
}

QCoro::Task<void> CorvaneCrypto::removeIdentity() {
    const auto store = requireStore();
    // With the root key gone first, hasIdentity is already false should the second removal fail.
    co_await store->remove(rootKeyEntry);
    co_await store->remove(ownerIdEntry);
}

QCoro::Task<CorvaneIdentity> CorvaneCrypto::restore(QString phrase) {
    QString normalized = _normalizePhrase(phrase);
    wipe(phrase);
    if (!isValidNormalized(normalized)) {
        wipe(normalized);
        throw FormatError("Invalid Corvane recovery phrase");
    }
    std::string utf8 = normalized.toStdString();
    wipe(normalized);
    // BIP39 stretches the phrase through many hash rounds, so this runs off the calling thread.
    // The lambda is mutable so that it can wipe its own copy of the phrase. The owner id is the
    // public key in hex, 64 digits, so one phrase leads to the same identity on any device.
    auto derive = [utf8 = std::move(utf8)]() mutable {
        const Key rootKey = CorvaneCryptoCore::deriveRootKey(bip39::mnemonicToSeed(utf8));
        wipe(utf8);
        const auto publicKey =
            CorvaneCryptoCore::ownerPublicKey(CorvaneCryptoCore::deriveOwnerSeed(rootKey));
        return CorvaneIdentity(rootKey,
                               bytesToHex(QByteArrayView(publicKey.data(), publicKey.size())));
    };
    co_return co_await runInBackground(std::move(derive));
}

bool CorvaneCrypto::isValidRecoveryPhrase(QStringView phrase) {
    QString normalized = _normalizePhrase(phrase);
    const bool valid = isValidNormalized(normalized);
    wipe(normalized);
    return valid;
}

QString CorvaneCrypto::_normalizePhrase(QStringView phrase) {
    // The Unicode option lets \s match spaces such as the no-break space, which pasted text may
    // contain. Trimming comes first so that no space is left at either end; letter case is kept.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString normalized = phrase.trimmed().toString();
    normalized.replace(whiteSpace, QStringLiteral(" "));
    return normalized;
}

QString CorvaneCrypto::generateRecoveryPhrase() {
    std::string phrase = bip39::generateMnemonic();
    QString text = QString::fromStdString(phrase);
    wipe(phrase);
    return text;
}

} // namespace corvane
