#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace corvane {

// Writes JSON text straight into the UTF-16 string that the socket sends, so messages with
// large byte arrays never exist as a tree (a tree costs a node of 16+ bytes per byte).
class JsonTextWriter {
public:
    explicit JsonTextWriter(qsizetype reserve = 0);

    // Text that is already JSON (or punctuation).
    void raw(QStringView text);
    void value(const nlohmann::ordered_json& value);
    // The bytes as a JSON array of integers: [12,255,0].
    void bytes(const QByteArray& bytes);
    // `object` (a JSON object) without its closing brace, so more members can follow.
    void openObject(const nlohmann::ordered_json& object);

    qsizetype size() const { return m_text.size(); }
    QString take() { return std::move(m_text); }

    // The length of `bytes` written as an array, to reserve space ahead.
    static qsizetype bytesLength(const QByteArray& bytes);

private:
    void ensure(qsizetype extra);

    QString m_text;
};

} // namespace corvane
