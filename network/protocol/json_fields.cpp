/*
 * Reads typed fields out of a parsed JSON object and throws FormatError when a field does not have
 * the wanted form. Lookups go through one function that answers an absent key with a shared null,
 * so the type check that follows refuses missing and mistyped fields alike. Byte data is accepted
 * in two shapes, one binary value or an array of integers, and both come out as the same
 * QByteArray.
 */
#include "network/protocol/json_fields.h"

#include "common/errors.h"

namespace corvane::json {

const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key) {
    // Returned by reference, so it has to outlive the call; a local null would leave the caller
    // with a dangling reference.
    static const nlohmann::ordered_json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

bool hasString(const nlohmann::ordered_json& object, const char* key, const char* value) {
    const auto& field = member(object, key);
    return field.is_string() && field.get_ref<const std::string&>() == value;
}

QString nonEmptyString(const nlohmann::ordered_json& object, const char* key, const char* message) {
    const auto& field = member(object, key);
    if (!field.is_string() || field.get_ref<const std::string&>().empty())
        throw FormatError(message);
    return QString::fromStdString(field.get_ref<const std::string&>());
}

QString anyString(const nlohmann::ordered_json& object, const char* key, const char* message) {
    const auto& field = member(object, key);
    if (!field.is_string())
        throw FormatError(message);
    return QString::fromStdString(field.get_ref<const std::string&>());
}

std::int64_t integerAtLeast(const nlohmann::ordered_json& object, const char* key,
                            std::int64_t minimum, const char* message) {
    const auto& field = member(object, key);
    if (field.is_number_unsigned()) {
        const auto value = field.get<std::uint64_t>();
        // The upper bound is tested before the cast, which would turn 9223372036854775808 into a
        // negative number that a negative minimum could let through.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
            static_cast<std::int64_t>(value) < minimum)
            throw FormatError(message);
        return static_cast<std::int64_t>(value);
    }
    // Signed integers end up here, such as a parsed -5. A float fails the type test, so 5.0 is
    // refused even though its value is whole.
    if (!field.is_number_integer() || field.get<std::int64_t>() < minimum)
        throw FormatError(message);
    return field.get<std::int64_t>();
}

bool isArray(const nlohmann::ordered_json& value) {
    return value.is_array() || value.is_binary();
}

QByteArray bytes(const nlohmann::ordered_json& object, const char* key) {
    const auto& field = member(object, key);
    if (field.is_binary()) {
        const auto& data = field.get_binary();
        return QByteArray(reinterpret_cast<const char*>(data.data()),
                          static_cast<qsizetype>(data.size()));
    }
    if (!field.is_array())
        throw FormatError("Invalid encryptedData");
    // Left uninitialized because the loop writes each position once; a bad element throws and the
    // partly filled array is dropped.
    QByteArray out(static_cast<qsizetype>(field.size()), Qt::Uninitialized);
    qsizetype i = 0;
    for (const auto& element : field) {
        // Both signednesses are handled because the parser stores -1 as signed and 200 as
        // unsigned. 255 passes, while 256, -1 and 1.0 are refused.
        const bool isByte = element.is_number_unsigned()
                                ? element.get<std::uint64_t>() <= 255
                                : element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
                                      element.get<std::int64_t>() <= 255;
        if (!isByte)
            throw FormatError("Invalid encryptedData byte");
        out[i++] = static_cast<char>(element.get<std::int64_t>());
    }
    return out;
}

} // namespace corvane::json
