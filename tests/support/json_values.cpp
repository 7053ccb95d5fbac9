/*
 * Turns JSON values into text that tests can compare, with binaries rewritten first so that they
 * print like integer arrays.
 */
#include "tests/support/json_values.h"

namespace corvane::test {

nlohmann::ordered_json withoutBinaries(nlohmann::ordered_json value) {
    if (value.is_binary()) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const std::uint8_t byte : value.get_binary())
            array.push_back(byte);
        return array;
    }
    // Objects and arrays are rewritten element by element, so a binary at any depth is replaced.
    if (value.is_structured()) {
        for (auto& element : value)
            element = withoutBinaries(std::move(element));
    }
    return value;
}

std::string canonicalText(const nlohmann::ordered_json& value) {
    // dump() writes 1 and 1.0 apart, unlike operator==.
    return withoutBinaries(value).dump();
}

} // namespace corvane::test
