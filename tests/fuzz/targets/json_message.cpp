// The message reader over received text, UTF-8 (the private channel) and UTF-16 (the socket).
#include "common/errors.h"
#include "network/protocol/json_message_reader.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/message_seeds.h"
#include "tests/support/json_values.h"

#include <QString>

using namespace corvane;
using namespace corvane::fuzz;

CORVANE_FUZZ_TARGET(json_message) {
    const QByteArrayView utf8(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    nlohmann::ordered_json value;
    try {
        value = readJsonMessage(utf8);
    } catch (const FormatError&) {
        return;
    }
    // Accepted text is well-formed UTF-8, so the socket's UTF-16 of it reads the same.
    const std::string text = test::canonicalText(value);
    try {
        check(test::canonicalText(readJsonMessage(QStringView(QString::fromUtf8(utf8)))) == text,
              "UTF-16 text reads differently from its UTF-8");
        // Written again and read back, the value stays.
        check(test::canonicalText(readJsonMessage(QByteArrayView(text))) == text,
              "a written value reads back differently");
    } catch (const FormatError&) {
        fail("accepted text is refused in another form");
    }
}

CORVANE_FUZZ_SEEDS(json_message) {
    return protocolMessages();
}
