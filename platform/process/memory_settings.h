#pragma once

namespace corvane {

// Process-wide allocator settings for this system; called once at start-up, before any large
// allocation.
void applyMemorySettings();

} // namespace corvane
