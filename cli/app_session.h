#pragma once

#include "app/app_state.h"

#include <QCoroTask>

#include <memory>

namespace corvane::cli {

class CliContext;

// The application state over the tool's documents folder and secret store, bootstrapped. In
// the foreground the runtime starts its LAN services, scheduler and notifier, as the app does
// when shown; in the background nothing touches the network until asked.
QCoro::Task<std::unique_ptr<AppState>> openApp(CliContext& context, bool foreground,
                                               LanEndpoints lan = {});

// The runtime of the open identity: StateError "Corvane identity not found" without one, the
// bootstrap's failure when it failed.
std::shared_ptr<CorvaneRuntime> requireRuntime(const AppState& app);

} // namespace corvane::cli
