#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace corvane::test {

// The value with every binary (what the message reader makes of "encryptedData" arrays) as the
// array of integers it was read from.
nlohmann::ordered_json withoutBinaries(nlohmann::ordered_json value);

// A text that is equal for two values exactly when they are the same, number types included.
std::string canonicalText(const nlohmann::ordered_json& value);

} // namespace corvane::test
