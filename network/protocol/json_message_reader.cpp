/*
 * Turns JSON text into a tree of values in one forward pass by recursive descent. A single cursor
 * is shared by the parsing methods: each starts at the first character of its construct and leaves
 * the cursor just after the last one, so the caller can go on with the next comma or bracket. The
 * first character of a value selects the method that reads it, and containers recurse with a
 * growing depth. Strings come out as UTF-8 from either input encoding. An error throws at once,
 * and the partly built tree is discarded.
 */
#include "network/protocol/json_message_reader.h"

#include "common/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

namespace {

using Json = nlohmann::ordered_json;

// A strict JSON parser over the text as it arrives, UTF-16 from the socket library or UTF-8
// from the private channel, so the text is neither converted nor copied. Byte arrays under
// "encryptedData" are read by a tight loop into one binary value; every other value becomes the
// node nlohmann's own parser would make.
template <typename Char> class JsonParser {
public:
    // Deep enough for any message; a bound keeps hostile nesting from exhausting the stack.
    static constexpr int maxDepth = 512;
    // Selects at compile time how parseString checks raw non-ASCII text: as UTF-8 byte sequences
    // or as UTF-16 surrogate pairs.
    static constexpr bool utf8 = sizeof(Char) == 1;

    // The text is borrowed, so it must stay alive and unchanged until parse returns.
    JsonParser(const Char* begin, qsizetype size)
        : m_begin(begin)
        , m_p(m_begin)
        , m_end(m_begin + size) {}

    // Takes exactly one value with optional white space around it. Empty text fails in parseValue,
    // and the cursor is not reset, so a parser object serves for one call.
    Json parse() {
        skipSpace();
        Json value = parseValue(0);
        skipSpace();
        if (m_p != m_end)
            fail("unexpected text after the value");
        return value;
    }

private:
    // The position counts code units, which are bytes for UTF-8. It can lie just past the
    // offending character, because parseString advances before it checks.
    [[noreturn]] void fail(const char* what) const {
        throw FormatError("Invalid JSON at character " + std::to_string(m_p - m_begin) + ": " +
                          what);
    }
    // Tests the end first, so it may be called when no text is left and then answers false.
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

    // The caller has skipped white space already. The depth is the number of containers around
    // this value: 512 nested arrays are read, and the 513th is refused.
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

    // The length is compared first so that std::equal stays inside the text. For "trueish" this
    // accepts "true" and the caller then fails on the "i".
    void literal(std::u16string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() ||
            !std::equal(word.begin(), word.end(), m_p))
            fail("invalid literal");
        m_p += word.size();
    }

    Json parseObject(int depth) {
        if (depth > maxDepth)
            fail("nested too deeply");
        ++m_p;
        Json object = Json::object();
        skipSpace();
        // An empty object may close only here. After a comma the loop demands another name, so
        // {"a":1,} is refused.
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
        // A comma must be followed by a value: in [1,] the closing bracket reaches parseValue,
        // which refuses it.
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
        // Kept so that the fallback can read the whole array again from its opening bracket.
        const Char* const start = m_p;
        ++m_p;
        skipSpace();
        // An empty array stays an ordinary one; json::bytes turns it into an empty QByteArray all
        // the same.
        if (at(u']')) {
            ++m_p;
            return Json::array();
        }
        // Each element takes at least two characters, a digit and its comma or bracket, so half
        // the remaining text bounds the count: "1,2,3]" gives 6 / 2 = 3. The reservation below is
        // also capped at 4096.
        std::vector<std::uint8_t> bytes;
        // Sized as it grows and trimmed at the end: the binary value keeps its capacity, and a
        // reserve guessed from the text left held every small array by megabytes.
        bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(m_end - m_p) / 2, 4096));
        while (true) {
            skipSpace();
            unsigned value = 0;
            int digits = 0;
            // Stopping after four digits keeps the value from overflowing however long the number
            // is. Three digits are enough for 255, so a fourth already means a value above it or a
            // leading zero.
            while (m_p < m_end && isDigit(*m_p) && digits < 4) {
                value = value * 10 + unsigned(*m_p - u'0');
                ++digits;
                ++m_p;
            }
            // m_p[-digits] is the first digit just read, so "0" passes and "007" does not. The
            // look at the next character keeps "7.5" and "1e2" from being taken as 7 and 1; a
            // minus sign leaves no digits at all.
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
        // The bytes gathered so far are dropped and the cursor goes back. The depth passed on is
        // the one parseValue would have given, so the nesting limit is the same on both ways.
        m_p = start;
        return parseArray(depth + 1);
    }

    // The cursor must stand on the opening quote; it ends after the closing one.
    std::string parseString() {
        ++m_p; // the opening quote
        std::string out;
        while (true) {
            if (m_p == m_end)
                fail("unterminated string");
            char32_t c = *m_p++;
            if (c == u'"')
                return out;
            // Applies to raw characters only. An escaped \n is decoded further down, after this
            // test, and is accepted.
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
            } else if constexpr (utf8) {
                // The lead byte and its followers are copied together. Without the continue,
                // appendUtf8 would encode the lead byte again as a character of its own.
                if (c >= 0x80) {
                    copyUtf8Sequence(out, c);
                    continue;
                }
            } else if (c >= 0xD800 && c <= 0xDBFF) {
                // A raw high surrogate must be followed directly by a low one; the end is tested
                // before that unit is read.
                if (m_p == m_end || *m_p < 0xDC00 || *m_p > 0xDFFF)
                    fail("invalid UTF-16");
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*m_p++) - 0xDC00);
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                fail("invalid UTF-16");
            }
            appendUtf8(out, c);
        }
    }

    // One encoded character after its lead byte, copied as it is once it is well formed (no
    // overlong form, no surrogate, nothing past U+10FFFF).
    void copyUtf8Sequence(std::string& out, char32_t lead) {
        int length = 0;
        // These bounds hold for the second byte alone, and the loop then widens them to 0x80 to
        // 0xBF. They refuse E0 80 as overlong, ED A0 as a surrogate and F4 90 as past U+10FFFF.
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else {
            fail("invalid UTF-8");
        }
        // Checked once for the whole sequence, so the loop can read without testing for the end.
        if (m_end - m_p < length - 1)
            fail("invalid UTF-8");
        out += char(lead);
        for (int i = 1; i < length; ++i, low = 0x80, high = 0xBF) {
            const unsigned byte = *m_p;
            if (byte < low || byte > high)
                fail("invalid UTF-8");
            out += char(byte);
            ++m_p;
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

    // Expects a code point that is no surrogate, which parseString ensures. U+00E9 becomes C3 A9:
    // 0xE9 >> 6 is 3, and its low six bits are 0x29.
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
        const Char* const start = m_p;
        if (at(u'-'))
            ++m_p;
        // Nothing more is read after a leading zero, so in "012" the number ends at 0 and the
        // caller fails on the "1".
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
        // Negative integers are stored as signed and the others as unsigned. One that does not fit
        // its type falls through and becomes a double, as 18446744073709551616 does.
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
        // from_chars, not strtod: the application's locale may write "1,5" (Qt sets it from
        // the environment), which strtod would follow and nlohmann does not.
        double value = 0;
        const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
        // from_chars reports the same error for too large and too small. "1e-400" becomes 0.0
        // here, while "1e400" goes on to fail.
        if (error == std::errc::result_out_of_range && belowRange(ascii))
            return Json(ascii[0] == '-' ? -0.0 : 0.0); // as strtod and nlohmann give
        if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
            fail("number out of range");
        return Json(value);
    }

    // Whether a number that lies outside double's range lies below it, not above: its first
    // significant digit stands after the decimal point once the exponent is applied.
    static bool belowRange(std::string_view number) {
        const std::size_t exponentAt = number.find_first_of("eE");
        const std::string_view digits = number.substr(0, exponentAt);
        // Without a point, the length of the digits stands in for its position. "0.001" has its
        // point at 1 and first significant digit at 4, which gives -2; "123" gives 3 - 0 = 3. A
        // minus sign shifts both positions equally and so changes nothing.
        const std::size_t point = std::min(digits.find('.'), digits.size());
        const std::size_t first = digits.find_first_of("123456789");
        if (first == std::string_view::npos)
            return true;
        // The power of ten of the first significant digit, plus one.
        std::int64_t magnitude =
            first < point ? std::int64_t(point - first) : -std::int64_t(first - point - 1);
        if (exponentAt != std::string_view::npos) {
            std::string_view exponent = number.substr(exponentAt + 1);
            const bool negative = !exponent.empty() && exponent[0] == '-';
            if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
                exponent.remove_prefix(1);
            // The cap keeps a very long exponent from overflowing: the largest intermediate value
            // is 10,000,000,009.
            std::int64_t value = 0;
            for (const char digit : exponent)
                value = std::min<std::int64_t>(value * 10 + (digit - '0'), 1'000'000'000);
            magnitude += negative ? -value : value;
        }
        // Zero or less means the number is below 1, so it can only have been too small: "1e-400"
        // gives 1 - 400 = -399, and "1e400" gives 401.
        return magnitude <= 0;
    }

    // The start is kept for the position in error messages. m_p stays between the other two and
    // moves back only when parseBytes gives up.
    const Char* m_begin;
    const Char* m_p;
    const Char* m_end;
};

} // namespace

Json readJsonMessage(QStringView text) {
    return JsonParser<char16_t>(reinterpret_cast<const char16_t*>(text.utf16()), text.size())
        .parse();
}

// Read as unsigned char so that bytes from 0x80 up keep their value when widened; a signed char
// would make them negative and break the range tests.
Json readJsonMessage(QByteArrayView utf8) {
    return JsonParser<unsigned char>(reinterpret_cast<const unsigned char*>(utf8.data()),
                                     utf8.size())
        .parse();
}

} // namespace corvane
