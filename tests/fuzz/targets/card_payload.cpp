// The card payload reader over the plaintext of an opened revision: the strict fast path for the
// encoded form and the general parser for anything else. A refusal must be a FormatError; an
// accepted payload must be written and read back to itself, and both paths must agree on any
// text the fast one accepts.
#include "common/errors.h"
#include "services/card_codec/canonical_payload_reader.h"
#include "services/card_codec/corvane_card_codec.h"
#include "tests/fuzz/fuzz_target.h"

#include <nlohmann/json.hpp>

using namespace corvane;
using namespace corvane::fuzz;

CORVANE_FUZZ_TARGET(card_payload) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    const std::optional<CorvaneCardPayload> fast = readCanonicalPayload(bytes);
    CorvaneCardPayload payload;
    try {
        payload = CorvaneCardCodec::decode(bytes);
    } catch (const FormatError&) {
        return;
    }
    try {
        if (fast) {
            check(*fast == payload, "the decoder gives other than its fast path");
            // A leading space is still the same JSON but never the encoded form, so this takes
            // the general parser.
            QByteArray spaced = " " + bytes.toByteArray();
            check(!readCanonicalPayload(spaced), "the fast path accepts white space");
            check(CorvaneCardCodec::decode(spaced) == *fast,
                  "the fast path and the general parser disagree");
        }
        const QByteArray encoded = CorvaneCardCodec::encode(payload);
        const std::optional<CorvaneCardPayload> again = readCanonicalPayload(encoded);
        check(again.has_value(), "the fast path refuses the encoded form");
        check(*again == payload, "an encoded payload reads back differently");
        check(CorvaneCardCodec::encode(*again) == encoded, "encoding is not stable");
    } catch (const FormatError& error) {
        fail(std::string("a payload read once is refused again: ") + error.what());
    }
}

CORVANE_FUZZ_SEEDS(card_payload) {
    const std::vector<CorvaneCardPayload> payloads{
        {},
        {QStringLiteral("Groceries"), QStringLiteral("milk\neggs\n\tbread"), {}},
        {QStringLiteral("Trip ✈ to Zürich 🏔"),
         QStringLiteral("quote \" backslash \\ slash / bell \a nul ") + QChar(0) +
             QStringLiteral(" end"),
         {QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"),
          QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60")}},
        {QString(), QString(300, QChar(u'x')), {QString()}},
    };
    Seeds seeds;
    for (const CorvaneCardPayload& payload : payloads) {
        const QByteArray encoded = CorvaneCardCodec::encode(payload);
        seeds.push_back(encoded);
        // The same payload indented, which only the general parser reads.
        const std::string indented =
            nlohmann::ordered_json::parse(encoded.begin(), encoded.end()).dump(1);
        seeds.push_back(QByteArray::fromStdString(indented));
    }
    return seeds;
}
