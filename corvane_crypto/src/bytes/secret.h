#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace corvane {

// Overwrites memory that held a secret, in a way the compiler may not drop.
void wipeMemory(void* data, std::size_t size);
// Best effort for strings: wipes the buffer when this object is its only owner, then empties it.
void wipe(std::string& text);
void wipe(QByteArray& bytes);
void wipe(QString& text);

// A fixed-size secret (key, seed) that wipes itself when destroyed. Copies are explicit
// values of their own and wipe themselves too.
template <std::size_t N> class SecretArray {
public:
    static constexpr std::size_t size() { return N; }

    SecretArray() = default;
    explicit SecretArray(std::span<const std::uint8_t, N> bytes) {
        std::copy(bytes.begin(), bytes.end(), m_bytes.begin());
    }
    SecretArray(const SecretArray&) = default;
    SecretArray& operator=(const SecretArray&) = default;
    ~SecretArray() { wipeMemory(m_bytes.data(), N); }

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::span<const std::uint8_t, N> bytes() const { return m_bytes; }

    friend bool operator==(const SecretArray&, const SecretArray&) = default;

private:
    std::array<std::uint8_t, N> m_bytes{};
};

using Key = SecretArray<32>;

} // namespace corvane
