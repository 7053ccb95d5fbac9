#include "network/protocol/json_text_writer.h"

#include <array>

namespace corvane {

namespace {

struct Number {
    char16_t digits[3];
    qsizetype length;
};

constexpr std::array<Number, 256> makeNumbers() {
    std::array<Number, 256> numbers{};
    for (int i = 0; i < 256; ++i) {
        if (i >= 100)
            numbers[i] = {
                {char16_t(u'0' + i / 100), char16_t(u'0' + i / 10 % 10), char16_t(u'0' + i % 10)},
                3};
        else if (i >= 10)
            numbers[i] = {{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10), 0}, 2};
        else
            numbers[i] = {{char16_t(u'0' + i), 0, 0}, 1};
    }
    return numbers;
}

constexpr std::array<Number, 256> numbers = makeNumbers();

} // namespace

JsonTextWriter::JsonTextWriter(qsizetype reserve) {
    if (reserve > 0)
        m_text.reserve(reserve);
}

void JsonTextWriter::ensure(qsizetype extra) {
    const qsizetype needed = m_text.size() + extra;
    if (needed > m_text.capacity())
        m_text.reserve(std::max(needed, m_text.capacity() + m_text.capacity() / 2));
}

void JsonTextWriter::raw(QStringView text) {
    ensure(text.size());
    m_text.append(text);
}

void JsonTextWriter::value(const nlohmann::ordered_json& value) {
    raw(QString::fromStdString(value.dump()));
}

void JsonTextWriter::openObject(const nlohmann::ordered_json& object) {
    QString text = QString::fromStdString(object.dump());
    text.chop(1);
    raw(text);
}

qsizetype JsonTextWriter::bytesLength(const QByteArray& bytes) {
    qsizetype length = 2 + std::max<qsizetype>(bytes.size() - 1, 0);
    for (const char byte : bytes)
        length += numbers[static_cast<unsigned char>(byte)].length;
    return length;
}

void JsonTextWriter::bytes(const QByteArray& bytes) {
    const qsizetype length = bytesLength(bytes);
    ensure(length);
    const qsizetype start = m_text.size();
    m_text.resize(start + length);
    auto* out = reinterpret_cast<char16_t*>(m_text.data()) + start;
    *out++ = u'[';
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            *out++ = u',';
        const Number& number = numbers[static_cast<unsigned char>(bytes[i])];
        for (qsizetype d = 0; d < number.length; ++d)
            *out++ = number.digits[d];
    }
    *out = u']';
}

} // namespace corvane
