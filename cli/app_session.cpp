/*
 * Builds a started application state and takes the runtime out of it. openApp awaits the secret
 * store first, because the environment is built from it, and returns the state once start() has
 * finished; requireRuntime turns the page that state is on into a runtime or a StateError.
 */
#include "cli/app_session.h"

#include "cli/cli_context.h"
#include "common/errors.h"

namespace corvane::cli {

QCoro::Task<std::unique_ptr<AppState>> openApp(CliContext& context, bool foreground,
                                               LanEndpoints lan) {
    auto secrets = co_await context.secretStore();
    auto environment = RuntimeEnvironment::system(std::move(secrets), context.documentsFolder());
    environment.lan = std::move(lan);
    // A headless node reports no lifecycle state, which counts as the foreground.
    AppState::LifecycleProbe lifecycle = [foreground]() -> std::optional<AppLifecycleState> {
        if (foreground)
            return std::nullopt;
        return AppLifecycleState::paused;
    };
    auto app = std::make_unique<AppState>(std::move(environment), std::move(lifecycle));
    co_await app->start();
    co_return app;
}

std::shared_ptr<CorvaneRuntime> requireRuntime(const AppState& app) {
    switch (app.page()) {
    case AppState::Page::workspace:
        return app.runtime();
    case AppState::Page::error:
        throw StateError(app.errorText().toStdString());
    // Both pages leave the switch for the throw below; without a default label a compiler can warn
    // when a new page is not handled.
    case AppState::Page::startup:
    case AppState::Page::welcome:
        break;
    }
    throw StateError("Corvane identity not found");
}

} // namespace corvane::cli
