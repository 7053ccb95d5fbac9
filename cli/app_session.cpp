#include "cli/app_session.h"

#include "cli/cli_context.h"
#include "common/errors.h"

namespace corvane::cli {

QCoro::Task<std::unique_ptr<CorvaneAppState>> openApp(CliContext& context, bool foreground,
                                                      CorvaneLanEndpoints lan) {
    auto secrets = co_await context.secretStore();
    auto environment =
        CorvaneRuntimeEnvironment::system(std::move(secrets), context.documentsFolder());
    environment.lan = std::move(lan);
    // A headless node reports no lifecycle state, which counts as the foreground.
    CorvaneAppState::LifecycleProbe lifecycle = [foreground]() -> std::optional<AppLifecycleState> {
        if (foreground)
            return std::nullopt;
        return AppLifecycleState::paused;
    };
    auto app = std::make_unique<CorvaneAppState>(std::move(environment), std::move(lifecycle));
    co_await app->start();
    co_return app;
}

std::shared_ptr<CorvaneRuntime> requireRuntime(const CorvaneAppState& app) {
    switch (app.page()) {
    case CorvaneAppState::Page::workspace:
        return app.runtime();
    case CorvaneAppState::Page::error:
        throw StateError(app.errorText().toStdString());
    case CorvaneAppState::Page::startup:
    case CorvaneAppState::Page::welcome:
        break;
    }
    throw StateError("Corvane identity not found");
}

} // namespace corvane::cli
