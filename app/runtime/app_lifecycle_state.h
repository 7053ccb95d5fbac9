#pragma once

namespace corvane {

// The platform's application lifecycle states; only `resumed` and `paused` change anything.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

} // namespace corvane
