#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvane {

// The plaintext sealed into a card revision.
struct CorvaneCardPayload {
    QString title;
    QString text;
    QStringList attachmentIds; // in display order

    friend bool operator==(const CorvaneCardPayload&, const CorvaneCardPayload&) = default;
};

// The payload's stored form: a compact JSON object {"title","text","attachmentIds"} in that
// order, UTF-8 with non-ASCII characters written as they are.
class CorvaneCardCodec {
public:
    static QByteArray encode(const CorvaneCardPayload& payload);
    // FormatError for bytes that are not UTF-8 JSON or not a payload object; members other
    // than the three are ignored.
    static CorvaneCardPayload decode(QByteArrayView bytes);
};

} // namespace corvane
