#pragma once

#include "corvane_crypto/src/bytes/secret.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::bip39 {

// The standard English word list, 2,048 words in their published order.
const std::array<std::string_view, 2048>& englishWords();

// The phrase for 16 to 32 bytes of entropy (a multiple of 4), words joined by single spaces.
std::string entropyToMnemonic(std::span<const std::uint8_t> entropy);
// A fresh 12-word phrase from 128 bits of secure random entropy.
std::string generateMnemonic();
// True when `mnemonic` is 12 to 24 words joined by single spaces, each in the list exactly as
// written, and its checksum bits match.
bool isValidMnemonic(std::string_view mnemonic);
// PBKDF2-HMAC-SHA512 of the phrase, salt "mnemonic" + passphrase, 2,048 rounds.
SecretArray<64> mnemonicToSeed(std::string_view mnemonic, std::string_view passphrase = {});

} // namespace corvane::bip39
