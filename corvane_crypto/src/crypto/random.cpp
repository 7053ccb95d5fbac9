/*
 * Starts libsodium on first use and draws random bytes and UUIDs from it.
 */
#include "corvane_crypto/src/crypto/random.h"

#include "common/errors.h"

#include <QUuid>

#include <sodium.h>

namespace corvane {

void ensureSodium() {
    // A static local is initialised once, even with several threads, and its result is kept: after
    // a failed start every later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw StateError("The cryptography library could not start");
}

void randomBytes(std::span<std::uint8_t> out) {
    ensureSodium();
    randombytes_buf(out.data(), out.size());
}

QString uuidV4() {
    std::array<std::uint8_t, 16> bytes;
    randomBytes(bytes);
    // Only the high half changes: 0xff becomes 0x4f.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), 16);
    return QUuid::fromRfc4122(raw).toString(QUuid::WithoutBraces);
}

} // namespace corvane
