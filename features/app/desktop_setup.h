#pragma once

#include "features/app/app_model.h"

#include <QString>

namespace corvane {

// Where the desktop program keeps its data: the user's documents folder and the system's secret
// store, or, with a home folder (`--home`), both in that folder, as the command-line tool does,
// so that a portable or test install never touches the user's own data.
struct DesktopSetup {
    RuntimeEnvironment environment; // without its secret store, which the factory makes
    AppModel::SecretStoreFactory secretStore;

    static DesktopSetup forHome(const QString& home);
};

} // namespace corvane
