#include "network/protocol/json_message_reader.h"

#include "common/errors.h"

#include <vector>

namespace corvane {

namespace {

using Json = nlohmann::ordered_json;

// nlohmann's DOM builder, plus the compact byte arrays.
class MessageBuilder {
public:
    explicit MessageBuilder(Json& root)
        : m_root(root) {}

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(Json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(Json::number_unsigned_t value) {
        if (m_byteMode && value <= 255) {
            m_bytes.push_back(static_cast<std::uint8_t>(value));
            return true;
        }
        return scalar(value);
    }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(value); }
    bool string(Json::string_t& value) { return scalar(std::move(value)); }
    bool binary(Json::binary_t& value) { return scalar(Json::binary(std::move(value))); }

    bool start_object(std::size_t) {
        leaveByteMode();
        m_stack.push_back(add(Json::object()));
        m_lastKey.clear();
        return true;
    }
    bool key(Json::string_t& key) {
        m_key = &(*m_stack.back())[key];
        m_lastKey = std::move(key);
        return true;
    }
    bool end_object() {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        leaveByteMode();
        const bool bytesExpected =
            !m_stack.empty() && m_stack.back()->is_object() && m_lastKey == "encryptedData";
        if (bytesExpected) {
            m_byteMode = true;
            m_bytes.clear();
            return true;
        }
        m_stack.push_back(add(Json::array()));
        return true;
    }
    bool end_array() {
        if (m_byteMode) {
            m_byteMode = false;
            if (m_bytes.empty())
                add(Json::array());
            else
                add(Json::binary(std::move(m_bytes)));
            m_bytes = {};
            return true;
        }
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        throw FormatError(error.what());
    }

private:
    template <typename Value> bool scalar(Value&& value) {
        leaveByteMode();
        add(Json(std::forward<Value>(value)));
        return true;
    }

    // A byte array that meets anything but a byte becomes an ordinary array from here on.
    void leaveByteMode() {
        if (!m_byteMode)
            return;
        m_byteMode = false;
        Json* array = add(Json::array());
        for (const auto byte : m_bytes)
            array->push_back(static_cast<Json::number_unsigned_t>(byte));
        m_bytes = {};
        m_stack.push_back(array);
    }

    Json* add(Json&& value) {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json& parent = *m_stack.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *m_key = std::move(value);
        return m_key;
    }

    Json& m_root;
    std::vector<Json*> m_stack;
    Json* m_key = nullptr;
    std::string m_lastKey;
    bool m_byteMode = false;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace

Json readJsonMessage(QStringView text) {
    Json root;
    MessageBuilder builder(root);
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    Json::sax_parse(begin, begin + text.size(), &builder);
    return root;
}

} // namespace corvane
