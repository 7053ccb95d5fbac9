#pragma once

#include "app/runtime/app_lifecycle_state.h"
#include "app/runtime/corvane_runtime.h"
#include "app/runtime/runtime_environment.h"
#include "corvane_crypto/src/identity/corvane_identity.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// What one bootstrap found: the loaded identity, or none when the device has none.
struct CorvaneBootstrapResult {
    std::optional<CorvaneIdentity> identity;
};

// The application's top-level state without its pages: decides whether an identity exists,
// builds the runtime for it, and starts over on restart and reset. Screens show `page()`.
class AppState : public QObject {
    Q_OBJECT

public:
    enum class Page {
        startup,   // a bootstrap runs
        error,     // it failed: "Unable to initialize Corvane." and `errorText()`
        welcome,   // no identity
        workspace, // the identity is open in `runtime()`
    };
    Q_ENUM(Page)

    // The platform's current lifecycle state; nothing when it reports none (a headless node).
    using LifecycleProbe = std::function<std::optional<AppLifecycleState>()>;

    explicit AppState(RuntimeEnvironment environment, LifecycleProbe lifecycle = {},
                      QObject* parent = nullptr);
    // Disposes the runtime, without waiting for it.
    ~AppState() override;

    // The first bootstrap; completes when it has.
    QCoro::Task<> start();
    // Stops and disposes the runtime, then bootstraps again; completes when that has.
    QCoro::Task<> restartBootstrap();
    // Erases all local data through the runtime, then bootstraps again (to the welcome page).
    // A failure is passed on and the runtime and page are kept. Nothing without a runtime.
    QCoro::Task<> _resetLocalData();
    // Forwarded to the runtime while one is held.
    void handleLifecycleState(AppLifecycleState state);

    Page page() const { return m_page; }
    // The failure's description on the error page.
    const QString& errorText() const { return m_errorText; }
    std::shared_ptr<CorvaneRuntime> runtime() const { return m_runtime; }

signals:
    void pageChanged(corvane::AppState::Page page);

private:
    QCoro::Task<CorvaneBootstrapResult> _bootstrap(int generation);
    // Starts a bootstrap that replaces any earlier one and shows its outcome.
    QCoro::Task<> _runBootstrap();
    void _show(Page page, QString errorText = {});

    RuntimeEnvironment m_environment;
    LifecycleProbe m_lifecycle;
    std::shared_ptr<CorvaneRuntime> m_runtime;
    int m_generation = 0; // the latest bootstrap; the page follows it only
    Page m_page = Page::startup;
    QString m_errorText;
};

// The process-wide access to the live application state.
class CorvaneApp {
public:
    // Restarts the live state's bootstrap; StateError "CorvaneApp is not available." without one.
    static QCoro::Task<> restartBootstrap();

private:
    friend class AppState;
    static void _register(AppState* state);
    static void _unregister(AppState* state);
};

} // namespace corvane
