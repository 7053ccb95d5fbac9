/*
 * Parses a card payload in one forward pass, matching the fixed text between values literally and
 * unescaping strings on the way. `readCanonicalPayload` checks the whole input as UTF-8, then
 * drives a `Reader` whose cursor moves past each piece it accepts. The first mismatch ends the
 * attempt with an empty result, so a partly filled payload never reaches the caller.
 */
#include "services/card_codec/canonical_payload_reader.h"

#include <string>

namespace corvane {

namespace {

// Holds pointers into the caller's bytes, which must outlive it. The cursor moves forward only,
// and after a failed `string()` it may stand in the middle of a value, so a failed reader cannot
// be used to try another reading.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size()) {}

    // Consumes `expected` whole or leaves the cursor where it was, so a call can double as a test,
    // as in the loop over ids. The length is compared first to keep the view inside the buffer.
    bool literal(std::string_view expected) {
        if (static_cast<std::size_t>(m_end - m_at) < expected.size() ||
            std::string_view(m_at, expected.size()) != expected)
            return false;
        m_at += expected.size();
        return true;
    }

    bool atEnd() const { return m_at == m_end; }
    bool next(char c) const { return m_at != m_end && *m_at == c; }

    // A JSON string; the input is already known to be valid UTF-8.
    std::optional<QString> string() {
        if (!literal("\""))
            return std::nullopt;
        // Start of the bytes not yet copied. A string without escapes is converted straight from
        // the input and never fills `unescaped`.
        const char* runStart = m_at;
        std::string unescaped;
        bool escaped = false;
        while (m_at != m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                // The last run is appended before the conversion: for a\nb, "a" is copied at the
                // backslash, the line feed by `escape`, and "b" here.
                QString text =
                    escaped ? (unescaped.append(runStart, m_at), QString::fromStdString(unescaped))
                            : QString::fromUtf8(runStart, m_at - runStart);
                ++m_at;
                return text;
            }
            // JSON allows control characters in a string only as escapes. Bytes of multi-byte
            // characters pass because `c` is unsigned.
            if (c < 0x20)
                return std::nullopt;
            if (c != '\\') {
                ++m_at;
                continue;
            }
            escaped = true;
            unescaped.append(runStart, m_at);
            if (!escape(unescaped))
                return std::nullopt;
            runStart = m_at;
        }
        return std::nullopt;
    }

private:
    // Expects the cursor on the backslash and moves it past the escape, so the next run starts
    // after it.
    bool escape(std::string& out) {
        if (m_end - m_at < 2)
            return false;
        const char kind = m_at[1];
        m_at += 2;
        switch (kind) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            return unicodeEscape(out);
        default:
            return false;
        }
    }

    std::optional<char32_t> hex4() {
        if (m_end - m_at < 4)
            return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            // Each digit shifts in four bits: "00e9" gives 0, 0, 0xE and then 0xE9.
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<char32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    // \uXXXX, with a surrogate pair written as two escapes; a lone surrogate is left to the
    // general parser (which refuses it).
    bool unicodeEscape(std::string& out) {
        auto code = hex4();
        if (!code || (*code >= 0xDC00 && *code <= 0xDFFF))
            return false;
        if (*code >= 0xD800 && *code <= 0xDBFF) {
            if (!literal("\\u"))
                return false;
            const auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF)
                return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
        }
        // Written as UTF-8 by hand: 0xE9 takes the two-byte branch and becomes C3 A9. Surrogates
        // were refused or joined above, so none reaches the three-byte branch.
        const char32_t c = *code;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return true;
    }

    const char* m_at;
    const char* m_end;
};

} // namespace

std::optional<CorvaneCardPayload> readCanonicalPayload(QByteArrayView bytes) {
    // Must come first: `QString::fromUtf8` replaces malformed sequences instead of failing, so bad
    // input would be accepted with altered text.
    if (!bytes.isValidUtf8())
        return std::nullopt;
    Reader reader(bytes);
    CorvaneCardPayload payload;
    if (!reader.literal("{\"title\":"))
        return std::nullopt;
    auto title = reader.string();
    if (!title || !reader.literal(",\"text\":"))
        return std::nullopt;
    auto text = reader.string();
    if (!text || !reader.literal(",\"attachmentIds\":["))
        return std::nullopt;
    payload.title = std::move(*title);
    payload.text = std::move(*text);
    // Only peeks, because the closing literal below consumes the bracket. After a comma another
    // string is required, so a trailing comma fails.
    if (!reader.next(']')) {
        do {
            auto id = reader.string();
            if (!id)
                return std::nullopt;
            payload.attachmentIds.append(std::move(*id));
        } while (reader.literal(","));
    }
    if (!reader.literal("]}") || !reader.atEnd())
        return std::nullopt;
    return payload;
}

} // namespace corvane
