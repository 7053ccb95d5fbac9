#pragma once

#include "tests/fuzz/fuzz_target.h"

namespace corvane::fuzz {

// Real protocol messages as the product writes them: a handshake with its channel offer, a
// request of every action with records in its payload, answers and a failure.
Seeds protocolMessages();

} // namespace corvane::fuzz
