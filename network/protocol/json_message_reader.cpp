#include "network/protocol/json_message_reader.h"

#include "common/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvane {

namespace {

using Json = nlohmann::ordered_json;

// A strict JSON parser over the UTF-16 text that the socket delivers, so the text is neither
// converted nor copied. Byte arrays under "encryptedData" are read by a tight loop into one
// binary value; every other value becomes the node nlohmann's own parser would make.
class Utf16JsonParser {
public:
    // Deep enough for any message; a bound keeps hostile nesting from exhausting the stack.
    static constexpr int maxDepth = 512;

    explicit Utf16JsonParser(QStringView text)
        : m_begin(reinterpret_cast<const char16_t*>(text.utf16()))
        , m_p(m_begin)
        , m_end(m_begin + text.size()) {}

    Json parse() {
        skipSpace();
        Json value = parseValue(0);
        skipSpace();
        if (m_p != m_end)
            fail("unexpected text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw FormatError("Invalid JSON at character " + std::to_string(m_p - m_begin) + ": " +
                          what);
    }
    bool at(char16_t c) const { return m_p < m_end && *m_p == c; }
    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    void skipSpace() {
        while (m_p < m_end && (*m_p == u' ' || *m_p == u'\t' || *m_p == u'\n' || *m_p == u'\r'))
            ++m_p;
    }
    void expect(char16_t c, const char* what) {
        if (!at(c))
            fail(what);
        ++m_p;
    }

    Json parseValue(int depth) {
        if (m_p == m_end)
            fail("unexpected end of text");
        switch (*m_p) {
        case u'{':
            return parseObject(depth + 1);
        case u'[':
            return parseArray(depth + 1);
        case u'"':
            return Json(parseString());
        case u't':
            literal(u"true");
            return true;
        case u'f':
            literal(u"false");
            return false;
        case u'n':
            literal(u"null");
            return nullptr;
        default:
            if (*m_p == u'-' || isDigit(*m_p))
                return parseNumber();
            fail("unexpected character");
        }
    }

    void literal(std::u16string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() ||
            std::u16string_view(m_p, word.size()) != word)
            fail("invalid literal");
        m_p += word.size();
    }

    Json parseObject(int depth) {
        if (depth > maxDepth)
            fail("nested too deeply");
        ++m_p;
        Json object = Json::object();
        skipSpace();
        if (at(u'}')) {
            ++m_p;
            return object;
        }
        while (true) {
            skipSpace();
            if (!at(u'"'))
                fail("expected a member name");
            std::string key = parseString();
            skipSpace();
            expect(u':', "expected ':'");
            skipSpace();
            // A repeated name keeps its first place and its last value, as nlohmann does.
            Json value = key == "encryptedData" && at(u'[') ? parseBytes(depth) : parseValue(depth);
            object[key] = std::move(value);
            skipSpace();
            if (at(u',')) {
                ++m_p;
                continue;
            }
            expect(u'}', "expected ',' or '}'");
            return object;
        }
    }

    Json parseArray(int depth) {
        if (depth > maxDepth)
            fail("nested too deeply");
        ++m_p;
        Json array = Json::array();
        skipSpace();
        if (at(u']')) {
            ++m_p;
            return array;
        }
        while (true) {
            skipSpace();
            array.push_back(parseValue(depth));
            skipSpace();
            if (at(u',')) {
                ++m_p;
                continue;
            }
            expect(u']', "expected ',' or ']'");
            return array;
        }
    }

    // An array of integers 0 to 255 as one binary value; anything else is read again as an
    // ordinary array, so its elements keep their meaning (and the reader its error).
    Json parseBytes(int depth) {
        const char16_t* const start = m_p;
        ++m_p;
        skipSpace();
        if (at(u']')) {
            ++m_p;
            return Json::array();
        }
        std::vector<std::uint8_t> bytes;
        // Sized as it grows and trimmed at the end: the binary value keeps its capacity, and a
        // reserve guessed from the text left held every small array by megabytes.
        bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(m_end - m_p) / 2, 4096));
        while (true) {
            skipSpace();
            unsigned value = 0;
            int digits = 0;
            while (m_p < m_end && isDigit(*m_p) && digits < 4) {
                value = value * 10 + unsigned(*m_p - u'0');
                ++digits;
                ++m_p;
            }
            const bool plainByte =
                digits > 0 && value <= 255 && !(digits > 1 && m_p[-digits] == u'0') &&
                !(m_p < m_end && (isDigit(*m_p) || *m_p == u'.' || *m_p == u'e' || *m_p == u'E'));
            if (!plainByte)
                break;
            bytes.push_back(static_cast<std::uint8_t>(value));
            skipSpace();
            if (at(u',')) {
                ++m_p;
                continue;
            }
            if (at(u']')) {
                ++m_p;
                bytes.shrink_to_fit();
                return Json::binary(std::move(bytes));
            }
            break;
        }
        m_p = start;
        return parseArray(depth + 1);
    }

    std::string parseString() {
        ++m_p; // the opening quote
        std::string out;
        while (true) {
            if (m_p == m_end)
                fail("unterminated string");
            char32_t c = *m_p++;
            if (c == u'"')
                return out;
            if (c < 0x20)
                fail("control character in string");
            if (c == u'\\') {
                if (m_p == m_end)
                    fail("unterminated string");
                const char16_t escape = *m_p++;
                switch (escape) {
                case u'"':
                    c = u'"';
                    break;
                case u'\\':
                    c = u'\\';
                    break;
                case u'/':
                    c = u'/';
                    break;
                case u'b':
                    c = u'\b';
                    break;
                case u'f':
                    c = u'\f';
                    break;
                case u'n':
                    c = u'\n';
                    break;
                case u'r':
                    c = u'\r';
                    break;
                case u't':
                    c = u'\t';
                    break;
                case u'u':
                    c = escapedUnit();
                    break;
                default:
                    fail("invalid escape");
                }
                if (c >= 0xD800 && c <= 0xDBFF) {
                    if (!(m_end - m_p >= 2 && m_p[0] == u'\\' && m_p[1] == u'u'))
                        fail("lone surrogate escape");
                    m_p += 2;
                    const char32_t low = escapedUnit();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("lone surrogate escape");
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                } else if (c >= 0xDC00 && c <= 0xDFFF) {
                    fail("lone surrogate escape");
                }
            } else if (c >= 0xD800 && c <= 0xDBFF) {
                if (m_p == m_end || *m_p < 0xDC00 || *m_p > 0xDFFF)
                    fail("invalid UTF-16");
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*m_p++) - 0xDC00);
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                fail("invalid UTF-16");
            }
            appendUtf8(out, c);
        }
    }

    char32_t escapedUnit() {
        if (m_end - m_p < 4)
            fail("invalid \\u escape");
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t h = *m_p++;
            value <<= 4;
            if (isDigit(h))
                value |= h - u'0';
            else if (h >= u'a' && h <= u'f')
                value |= h - u'a' + 10;
            else if (h >= u'A' && h <= u'F')
                value |= h - u'A' + 10;
            else
                fail("invalid \\u escape");
        }
        return value;
    }

    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    // The JSON number grammar; integers that fit stay integers, as with nlohmann.
    Json parseNumber() {
        const char16_t* const start = m_p;
        if (at(u'-'))
            ++m_p;
        if (at(u'0')) {
            ++m_p;
        } else if (m_p < m_end && isDigit(*m_p)) {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        } else {
            fail("invalid number");
        }
        bool integer = true;
        if (at(u'.')) {
            integer = false;
            ++m_p;
            if (!(m_p < m_end && isDigit(*m_p)))
                fail("invalid number");
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (at(u'e') || at(u'E')) {
            integer = false;
            ++m_p;
            if (at(u'+') || at(u'-'))
                ++m_p;
            if (!(m_p < m_end && isDigit(*m_p)))
                fail("invalid number");
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        const std::string ascii(start, m_p); // only ASCII characters were accepted
        if (integer) {
            if (ascii[0] == '-') {
                std::int64_t value = 0;
                const auto [end, error] =
                    std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
                if (error == std::errc() && end == ascii.data() + ascii.size())
                    return Json(static_cast<Json::number_integer_t>(value));
            } else {
                std::uint64_t value = 0;
                const auto [end, error] =
                    std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
                if (error == std::errc() && end == ascii.data() + ascii.size())
                    return Json(static_cast<Json::number_unsigned_t>(value));
            }
        }
        const double value = std::strtod(ascii.c_str(), nullptr);
        if (!std::isfinite(value))
            fail("number out of range");
        return Json(value);
    }

    const char16_t* m_begin;
    const char16_t* m_p;
    const char16_t* m_end;
};

} // namespace

Json readJsonMessage(QStringView text) {
    return Utf16JsonParser(text).parse();
}

} // namespace corvane
