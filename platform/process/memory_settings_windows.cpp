#include "platform/process/memory_settings.h"

namespace corvane {

// The Windows heap needs no settings.
void applyMemorySettings() {}

} // namespace corvane
