/*
 * Takes the application from launch to a page: looks for a stored identity, builds the runtime for
 * it and announces the page through a signal. Start, restart and reset all go through
 * _runBootstrap, which numbers each run so that only the latest one may set the page or hand over
 * its runtime. The coroutines hold a QPointer to the state and test it after waiting, because the
 * object can be destroyed in the meantime. The registration in CorvaneApp lets code without a
 * reference to the state restart it.
 */
#include "app/app_state.h"

#include "common/async.h"
#include "common/errors.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"

#include <QPointer>

namespace corvane {

namespace {

// The process's one application key: where CorvaneApp finds the live state.
QPointer<AppState>& appKey() {
    static QPointer<AppState> state;
    return state;
}

} // namespace

void CorvaneApp::_register(AppState* state) {
    appKey() = state;
}

void CorvaneApp::_unregister(AppState* state) {
    // Another state may have registered since; its entry must survive the destruction of this one.
    if (appKey() == state)
        appKey() = nullptr;
}

QCoro::Task<> CorvaneApp::restartBootstrap() {
    const QPointer state = appKey();
    if (!state)
        throw StateError("CorvaneApp is not available.");
    co_await state->restartBootstrap();
}

AppState::AppState(RuntimeEnvironment environment, LifecycleProbe lifecycle, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_lifecycle(std::move(lifecycle)) {
    CorvaneApp::_register(this);
}

AppState::~AppState() {
    CorvaneApp::_unregister(this);
    if (m_runtime)
        startDetached(m_runtime->dispose(), QStringLiteral("Corvane shutdown failed"));
}

QCoro::Task<> AppState::start() {
    co_await _runBootstrap();
}

void AppState::_show(Page page, QString errorText) {
    m_page = page;
    m_errorText = std::move(errorText);
    emit pageChanged(page);
}

QCoro::Task<CorvaneBootstrapResult> AppState::_bootstrap(int generation) {
    QPointer self(this);
    // Copied before the first suspension: the member is gone if the state is destroyed while this
    // coroutine waits.
    const auto environment = m_environment;
    CorvaneCrypto crypto(environment.secretStore);
    co_await crypto.initialize();
    const bool hasIdentity = co_await crypto.hasIdentity();
    if (!hasIdentity)
        co_return CorvaneBootstrapResult{};
    CorvaneIdentity identity = co_await crypto.load();
    auto runtime = co_await CorvaneRuntime::create(identity, environment);
    // A runtime nobody will show: the state is gone, or a newer bootstrap replaced this one.
    if (!self || self->m_generation != generation) {
        co_await runtime->dispose();
        co_return CorvaneBootstrapResult{std::move(identity)};
    }
    // There is no suspension between the check above and this line, so an outdated run cannot
    // overwrite the runtime of a newer one.
    self->m_runtime = runtime;
    runtime->startForeground(self->m_lifecycle ? self->m_lifecycle() : std::nullopt);
    co_return CorvaneBootstrapResult{std::move(identity)};
}

QCoro::Task<> AppState::_runBootstrap() {
    QPointer self(this);
    // If run 1 is still waiting when run 2 starts, m_generation becomes 2 and run 1 returns
    // without touching the page.
    const int generation = ++m_generation;
    _show(Page::startup);
    std::optional<CorvaneBootstrapResult> result;
    // The failure is kept rather than shown at once, so that the check for an outdated run comes
    // first.
    std::exception_ptr failure;
    try {
        result = co_await _bootstrap(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (failure)
        self->_show(Page::error, describeFailure(failure));
    else
        self->_show(result->identity ? Page::workspace : Page::welcome);
}

QCoro::Task<> AppState::restartBootstrap() {
    QPointer self(this);
    // The local shared_ptr keeps the runtime alive through all four waits, even if the state is
    // destroyed during one.
    if (const auto runtime = m_runtime) {
        co_await runtime->stopSyncScheduler();
        co_await runtime->stopLanServer();
        co_await runtime->stopNotify();
        co_await runtime->dispose();
    }
    if (!self)
        co_return;
    // Dropped before the new run, so that runtime() stays empty if that run fails or finds no
    // identity.
    self->m_runtime.reset();
    co_await self->_runBootstrap();
}

QCoro::Task<> AppState::_resetLocalData() {
    const auto runtime = m_runtime;
    if (!runtime)
        co_return;
    QPointer self(this);
    co_await runtime->clearLocalData();
    if (!self)
        co_return;
    self->m_runtime.reset();
    co_await self->_runBootstrap();
}

void AppState::handleLifecycleState(AppLifecycleState state) {
    if (m_runtime)
        m_runtime->handleLifecycleState(state);
}

} // namespace corvane
