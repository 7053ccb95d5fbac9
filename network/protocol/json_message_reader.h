#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <nlohmann/json.hpp>

namespace corvane {

// Parses the text of one received frame: strict JSON, read in place from the UTF-16 text into
// the values nlohmann's parser would give. The array under every "encryptedData" key that holds
// only integers 0 to 255 (and at least one) becomes a compact binary value instead of a node
// per byte; any other array stays an ordinary one, so the record readers still see (and
// refuse) bad elements. Invalid JSON throws FormatError with the parser's description.
nlohmann::ordered_json readJsonMessage(QStringView text);
// The same over UTF-8 text (a sealed message as it opens); text that is not well-formed UTF-8
// is invalid, as for nlohmann.
nlohmann::ordered_json readJsonMessage(QByteArrayView utf8);

} // namespace corvane
