// Our message reader against nlohmann's parser on the same bytes. Where they differ by design
// (docs/architecture.md, "Fuzzing"), the target lets it pass; any other difference is a finding.
#include "common/errors.h"
#include "network/protocol/json_message_reader.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/message_seeds.h"
#include "tests/support/json_values.h"

#include <algorithm>
#include <string>

using namespace corvane;
using namespace corvane::fuzz;

CORVANE_FUZZ_TARGET(json_differential) {
    const QByteArrayView utf8(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    std::string oursRefusal;
    nlohmann::ordered_json ours;
    try {
        ours = readJsonMessage(utf8);
    } catch (const FormatError& error) {
        oursRefusal = error.what();
    }
    // Deliberate: nlohmann ends the text at a NUL byte, which JSON allows nowhere.
    if (std::find(data.begin(), data.end(), 0) != data.end()) {
        check(!oursRefusal.empty(), "our reader accepts a NUL byte");
        return;
    }
    const nlohmann::ordered_json theirs =
        nlohmann::ordered_json::parse(data.begin(), data.end(), nullptr, false);
    const bool theyAccept = !theirs.is_discarded();
    if (!oursRefusal.empty()) {
        // Deliberate: hostile nesting is refused before it exhausts the stack.
        if (theyAccept && oursRefusal.find("nested too deeply") == std::string::npos)
            fail("nlohmann accepts what our reader refuses: " + oursRefusal);
        return;
    }
    check(theyAccept, "our reader accepts what nlohmann refuses");
    check(test::canonicalText(ours) == test::canonicalText(theirs),
          "the readers give different values");
}

CORVANE_FUZZ_SEEDS(json_differential) {
    return protocolMessages();
}
