// A typed or pasted recovery phrase: the BIP-39 check of its words and checksum, and the app's
// normalising of white space before it. The key stretching after them is left out (2,048
// rounds per input). An accepted phrase is exactly the phrase written from its own entropy, and
// normalising an accepted phrase changes nothing.
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "corvane_crypto/src/recovery/bip39.h"
#include "tests/fuzz/fuzz_target.h"

#include <algorithm>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

// The entropy that the words of a valid phrase carry, read word by word from the list.
std::vector<std::uint8_t> entropyOf(std::string_view phrase) {
    const auto& words = bip39::englishWords();
    std::vector<bool> bits;
    for (std::size_t start = 0; start <= phrase.size();) {
        const std::size_t end = std::min(phrase.find(' ', start), phrase.size());
        const auto word = std::find(words.begin(), words.end(), phrase.substr(start, end - start));
        check(word != words.end(), "an accepted phrase has a word outside the list");
        const auto index = std::size_t(word - words.begin());
        for (int bit = 10; bit >= 0; --bit)
            bits.push_back((index >> bit) & 1);
        start = end + 1;
    }
    std::vector<std::uint8_t> entropy(bits.size() * 32 / 33 / 8);
    for (std::size_t b = 0; b < entropy.size() * 8; ++b)
        entropy[b / 8] = std::uint8_t(entropy[b / 8] | bits[b] << (7 - b % 8));
    return entropy;
}

void writtenFromItsEntropy(std::string_view phrase) {
    check(bip39::entropyToMnemonic(entropyOf(phrase)) == phrase,
          "an accepted phrase is not the one its entropy gives");
}

} // namespace

CORVANE_FUZZ_TARGET(bip39_phrase) {
    const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    if (bip39::isValidMnemonic(raw))
        writtenFromItsEntropy(raw);

    const QString typed = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    const QString normalized = CorvaneCrypto::_normalizePhrase(typed);
    check(CorvaneCrypto::_normalizePhrase(normalized) == normalized,
          "normalising a phrase twice changes it");
    if (!CorvaneCrypto::isValidRecoveryPhrase(typed))
        return;
    const std::string phrase = normalized.toStdString();
    check(bip39::isValidMnemonic(phrase), "the app accepts a phrase BIP-39 refuses");
    check(std::count(phrase.begin(), phrase.end(), ' ') == 11,
          "the app accepts other than 12 words");
    writtenFromItsEntropy(phrase);
}

CORVANE_FUZZ_SEEDS(bip39_phrase) {
    Seeds seeds;
    for (const std::size_t size : {16, 20, 24, 28, 32}) {
        std::vector<std::uint8_t> entropy(size);
        for (std::size_t i = 0; i < size; ++i)
            entropy[i] = std::uint8_t(i * 37 + size);
        seeds.push_back(QByteArray::fromStdString(bip39::entropyToMnemonic(entropy)));
    }
    // As a user might paste it: spread over lines, with tabs and non-breaking spaces.
    QString pasted =
        QString::fromStdString(bip39::entropyToMnemonic(std::vector<std::uint8_t>(16)));
    pasted.replace(QStringLiteral(" "), QStringLiteral(" \t\n"));
    seeds.push_back((QStringLiteral("\u00a0 ") + pasted + QStringLiteral("\u2003\r\n")).toUtf8());
    seeds.push_back(CorvaneCrypto::generateRecoveryPhrase().toUtf8());
    return seeds;
}
