/*
 * Overwrites secrets with zeros through libsodium and empties the strings that held them.
 */
#include "corvane_crypto/src/bytes/secret.h"

#include <sodium.h>

namespace corvane {

void wipeMemory(void* data, std::size_t size) {
    sodium_memzero(data, size);
}

void wipe(std::string& text) {
    wipeMemory(text.data(), text.size());
    text.clear();
}

void wipe(QByteArray& bytes) {
    // On a shared buffer data() would detach and wipe a fresh copy, so only this reference is
    // dropped.
    if (!bytes.isDetached()) {
        bytes.clear();
        return;
    }
    wipeMemory(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

void wipe(QString& text) {
    if (!text.isDetached()) {
        text.clear();
        return;
    }
    // Counted in bytes, two per QChar.
    wipeMemory(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace corvane
