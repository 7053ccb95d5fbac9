#pragma once

#include "platform/secret_store.h"

#include <memory>

namespace corvane {

// The operating system's per-user secret store: DPAPI over one file on Windows; the Secret
// Service on Linux, or a mode-0600 file in the application data folder when none is reachable
// (a headless machine), announced by one console line.
QCoro::Task<std::shared_ptr<SecretStore>> createSystemSecretStore();

} // namespace corvane
