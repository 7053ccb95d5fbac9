#pragma once

#include <QMetaType>

namespace corvane {

// `syncing` while a peer sync runs; `synced` once the last one ended, successfully or not.
enum class CorvaneSyncStatus { idle, syncing, synced };

} // namespace corvane

Q_DECLARE_METATYPE(corvane::CorvaneSyncStatus)
