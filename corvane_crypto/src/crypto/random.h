#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane {

// Fills `out` from the system's cryptographically secure source.
void randomBytes(std::span<std::uint8_t> out);
// A random UUID version 4 in lower-case text with hyphens (36 characters).
QString uuidV4();
// Initialises libsodium once per process; every entry point that uses it calls this first.
void ensureSodium();

} // namespace corvane
