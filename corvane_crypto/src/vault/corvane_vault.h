#pragma once

#include "corvane_crypto/src/bytes/secret.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>

namespace corvane {

// An open vault: its id and its key. Seals and opens card revisions and attachments under
// that key, bound to this vault's id. Every operation refuses an empty card or attachment id
// with ArgumentError "must not be empty" before sealing anything.
class CorvaneVault {
public:
    CorvaneVault(QString vaultId, Key key);

    const QString& vaultId() const { return m_vaultId; }

    // Card payloads are small: these run on the calling thread.
    QByteArray encrypt(QStringView cardId, QByteArrayView plaintext, std::int64_t revision) const;
    QByteArray decrypt(QStringView cardId, QByteArrayView box, std::int64_t revision) const;

    // Attachments may be large: sealing and opening run on a worker thread and are awaited.
    QCoro::Task<QByteArray> encryptAttachment(QString attachmentId, QByteArray plaintext) const;
    QCoro::Task<QByteArray> decryptAttachment(QString attachmentId, QByteArray box) const;
    // Whether `decryptAttachment` would succeed, without making the plaintext.
    QCoro::Task<bool> attachmentOpens(QString attachmentId, QByteArray box) const;

private:
    QString m_vaultId;
    Key m_key;
};

} // namespace corvane
