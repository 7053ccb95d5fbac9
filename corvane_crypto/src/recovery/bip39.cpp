/*
 * Turns entropy into a recovery phrase, checks a phrase, and stretches a phrase into a 64-byte
 * seed. Writing and checking mirror each other: both treat the entropy followed by its checksum as
 * one bit string, highest bit first, cut into 11-bit word indices. The seed function works on the
 * phrase's bytes as given and checks nothing, so a caller has to run the validity check first if a
 * mistyped phrase must be refused.
 */
#include "corvane_crypto/src/recovery/bip39.h"

#include "corvane_crypto/src/crypto/random.h"

#include <algorithm>
#include <optional>
#include <sodium.h>
#include <vector>

namespace corvane::bip39 {

namespace {

constexpr std::uint32_t pbkdf2Rounds = 2048;

bool bitAt(std::span<const std::uint8_t> bytes, std::size_t index) {
    // Bit 0 is the highest bit of the first byte: index 9 reads byte 1 shifted right by 6.
    return (bytes[index / 8] >> (7 - index % 8)) & 1;
}

// The list is sorted, so a word's index is found by binary search.
std::optional<std::size_t> indexOf(std::string_view word) {
    const auto& words = englishWords();
    const auto it = std::lower_bound(words.begin(), words.end(), word);
    // The search gives the first word not less than the wanted one, so a near miss has to be ruled
    // out by comparing.
    if (it == words.end() || *it != word)
        return std::nullopt;
    return static_cast<std::size_t>(it - words.begin());
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
    ensureSodium();
    std::array<std::uint8_t, 32> digest;
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    return digest;
}

} // namespace

std::string entropyToMnemonic(std::span<const std::uint8_t> entropy) {
    const std::size_t entropyBits = entropy.size() * 8;
    if (entropy.size() < 16 || entropy.size() > 32 || entropy.size() % 4 != 0)
        throw std::invalid_argument("BIP-39 entropy must be 16 to 32 bytes, a multiple of 4");
    const auto checksum = sha256(entropy);
    // One checksum bit per 32 entropy bits: 16 bytes give 128 + 4 = 132 bits, which is 12 words.
    const std::size_t wordCount = (entropyBits + entropyBits / 32) / 11;

    std::string phrase;
    for (std::size_t w = 0; w < wordCount; ++w) {
        std::size_t index = 0;
        for (std::size_t b = w * 11; b < w * 11 + 11; ++b)
            index = index << 1 |
                    (b < entropyBits ? bitAt(entropy, b) : bitAt(checksum, b - entropyBits));
        if (w > 0)
            phrase += ' ';
        phrase += englishWords()[index];
    }
    return phrase;
}

std::string generateMnemonic() {
    SecretArray<16> entropy;
    randomBytes({entropy.data(), entropy.size()});
    return entropyToMnemonic(entropy.bytes());
}

bool isValidMnemonic(std::string_view mnemonic) {
    std::vector<std::size_t> indices;
    std::size_t start = 0;
    while (start <= mnemonic.size()) {
        // Without a further space the word runs to the end of the text. A leading, trailing or
        // doubled space yields an empty word, which is not in the list and fails the phrase.
        const std::size_t end = std::min(mnemonic.find(' ', start), mnemonic.size());
        const auto index = indexOf(mnemonic.substr(start, end - start));
        if (!index)
            return false;
        indices.push_back(*index);
        start = end + 1;
    }
    const std::size_t totalBits = indices.size() * 11;
    // At most 24 words pass, so the entropy below is at most 256 bits and fits its 32 bytes.
    if (indices.size() < 12 || indices.size() > 24 || indices.size() % 3 != 0)
        return false;

    // 12 words carry 132 bits: 128 of entropy and 4 of checksum.
    const std::size_t entropyBits = totalBits * 32 / 33;
    SecretArray<32> entropy;
    std::vector<bool> checksumBits;
    for (std::size_t b = 0; b < totalBits; ++b) {
        const bool bit = (indices[b / 11] >> (10 - b % 11)) & 1;
        if (b < entropyBits)
            entropy.data()[b / 8] =
                static_cast<std::uint8_t>(entropy.data()[b / 8] | bit << (7 - b % 8));
        else
            checksumBits.push_back(bit);
    }
    const auto digest = sha256({entropy.data(), entropyBits / 8});
    for (std::size_t i = 0; i < checksumBits.size(); ++i)
        if (checksumBits[i] != bitAt(digest, i))
            return false;
    return true;
}

SecretArray<64> mnemonicToSeed(std::string_view mnemonic, std::string_view passphrase) {
    ensureSodium();
    std::string salt = "mnemonic";
    salt += passphrase;
    const auto* password = reinterpret_cast<const unsigned char*>(mnemonic.data());

    // PBKDF2 with one 64-byte block: U1 = HMAC(P, S || 00 00 00 01), Ui = HMAC(P, Ui-1), T = xor.
    SecretArray<64> seed;
    SecretArray<64> u;
    crypto_auth_hmacsha512_state base;
    crypto_auth_hmacsha512_init(&base, password, mnemonic.size());
    // The keyed state is copied for each round, so the phrase is worked into the HMAC key only
    // once.
    crypto_auth_hmacsha512_state state = base;
    const unsigned char blockIndex[4] = {0, 0, 0, 1};
    crypto_auth_hmacsha512_update(&state, reinterpret_cast<const unsigned char*>(salt.data()),
                                  salt.size());
    crypto_auth_hmacsha512_update(&state, blockIndex, sizeof blockIndex);
    crypto_auth_hmacsha512_final(&state, u.data());
    seed = u;
    // Starts at 1 because U1 is already in the seed.
    for (std::uint32_t round = 1; round < pbkdf2Rounds; ++round) {
        state = base;
        crypto_auth_hmacsha512_update(&state, u.data(), u.size());
        crypto_auth_hmacsha512_final(&state, u.data());
        for (std::size_t i = 0; i < seed.size(); ++i)
            seed.data()[i] ^= u.data()[i];
    }
    wipeMemory(&base, sizeof base);
    wipeMemory(&state, sizeof state);
    wipe(salt);
    return seed;
}

} // namespace corvane::bip39
