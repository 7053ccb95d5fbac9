#pragma once

#include "services/card_codec/corvane_card_codec.h"

#include <QByteArrayView>

#include <optional>

namespace corvane {

// Reads a payload in exactly the form `CorvaneCardCodec::encode` writes (no white space, the
// three members in order), several times faster than a general JSON parser. Gives nothing for
// any other input, valid or not; the general parser then decides. Whatever it accepts, the
// general parser reads to the same payload.
std::optional<CorvaneCardPayload> readCanonicalPayload(QByteArrayView bytes);

} // namespace corvane
