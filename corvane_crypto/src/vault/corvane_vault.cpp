/*
 * Seals and opens cards and attachments under one vault's key, passing the vault id and the item's
 * id along with the data; cards also pass their revision. Card calls work directly and throw to
 * their caller. Attachment calls are coroutines that check the id, pack what the work needs into a
 * closure and await it in the background, so they touch no member once that closure is built.
 */
#include "corvane_crypto/src/vault/corvane_vault.h"

#include "common/background.h"
#include "common/errors.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"

namespace corvane {

namespace {

void requireId(const char* name, QStringView id) {
    if (id.isEmpty())
        throw ArgumentError(name, "must not be empty");
}

} // namespace

CorvaneVault::CorvaneVault(QString vaultId, Key key)
    : m_vaultId(std::move(vaultId))
    , m_key(std::move(key)) {}

QByteArray CorvaneVault::encrypt(QStringView cardId, QByteArrayView plaintext,
                                 std::int64_t revision) const {
    requireId("cardId", cardId);
    return CorvaneCryptoCore::encrypt(m_vaultId, cardId, revision, plaintext, m_key.bytes());
}

QByteArray CorvaneVault::decrypt(QStringView cardId, QByteArrayView box,
                                 std::int64_t revision) const {
    requireId("cardId", cardId);
    return CorvaneCryptoCore::decrypt(m_vaultId, cardId, revision, box, m_key.bytes());
}

QCoro::Task<QByteArray> CorvaneVault::encryptAttachment(QString attachmentId,
                                                        QByteArray plaintext) const {
    // Thrown inside a coroutine, so the error reaches the caller when the task is awaited, not at
    // the call.
    requireId("attachmentId", attachmentId);
    // The worker gets its own copies: this vault may be gone before it finishes.
    // Moved in, so a large buffer whose last owner is this call is freed on the worker.
    auto work = [vaultId = m_vaultId, key = m_key, attachmentId,
                 plaintext = std::move(plaintext)]() mutable {
        QByteArray box =
            CorvaneCryptoCore::encryptAttachment(vaultId, attachmentId, plaintext, key.bytes());
        // Released as soon as the box is made, not when the closure itself is destroyed; the
        // closure is mutable for this.
        plaintext = QByteArray();
        return box;
    };
    co_return co_await runInBackground(std::move(work));
}

QCoro::Task<QByteArray> CorvaneVault::decryptAttachment(QString attachmentId,
                                                        QByteArray box) const {
    requireId("attachmentId", attachmentId);
    auto work = [vaultId = m_vaultId, key = m_key, attachmentId, box = std::move(box)]() mutable {
        QByteArray plaintext =
            CorvaneCryptoCore::decryptAttachment(vaultId, attachmentId, box, key.bytes());
        // The box has served its purpose, so the closure's reference is dropped before the result
        // travels back.
        box = QByteArray();
        return plaintext;
    };
    co_return co_await runInBackground(std::move(work));
}

QCoro::Task<bool> CorvaneVault::attachmentOpens(QString attachmentId, QByteArray box) const {
    requireId("attachmentId", attachmentId);
    auto work = [vaultId = m_vaultId, key = m_key, attachmentId, box = std::move(box)]() mutable {
        const bool opens =
            CorvaneCryptoCore::attachmentOpens(vaultId, attachmentId, box, key.bytes());
        // Only the verdict leaves the worker; the box is let go here as in decryption.
        box = QByteArray();
        return opens;
    };
    co_return co_await runInBackground(std::move(work));
}

} // namespace corvane
