#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// Small field readers shared by the message and record readers. Each throws FormatError with
// the message it is given.
namespace corvane::json {

// The member, or a null value when `object` lacks it (or is no object).
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key);
bool hasString(const nlohmann::ordered_json& object, const char* key, const char* value);
QString nonEmptyString(const nlohmann::ordered_json& object, const char* key, const char* message);
QString anyString(const nlohmann::ordered_json& object, const char* key, const char* message);
// A JSON integer (not a float) of at least `minimum`.
std::int64_t integerAtLeast(const nlohmann::ordered_json& object, const char* key,
                            std::int64_t minimum, const char* message);
// True for a JSON array, including a byte array read compactly (see json_message_reader.h).
bool isArray(const nlohmann::ordered_json& value);
// "encryptedData": "Invalid encryptedData" unless an array, "Invalid encryptedData byte"
// unless every element is an integer 0 to 255.
QByteArray bytes(const nlohmann::ordered_json& object, const char* key);

} // namespace corvane::json
