/*
 * Drives start-up and translates its progress into a page. `start` obtains a secret store if the
 * environment has none, then creates the `AppState` and starts it. A failure to get the store is
 * kept in `m_storeError`, which takes precedence over the state in `page` and `errorText`. Until
 * the state exists, queries give defaults and application state changes are ignored.
 */
#include "features/app/app_model.h"

#include "common/async.h"

#include <QPointer>

namespace corvane {

AppModel::AppModel(RuntimeEnvironment environment, SecretStoreFactory secretStore,
                   AppState::LifecycleProbe lifecycle, DesktopServices services, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_secretStoreFactory(std::move(secretStore))
    , m_lifecycle(std::move(lifecycle))
    , m_services(std::move(services)) {}

AppModel::~AppModel() = default;

QCoro::Task<> AppModel::start() {
    // Becomes null if the model is destroyed during the await; it must be tested before any member
    // is touched again.
    QPointer<AppModel> self(this);
    if (!m_environment.secretStore && m_secretStoreFactory) {
        try {
            auto store = co_await m_secretStoreFactory();
            if (!self)
                co_return;
            m_environment.secretStore = std::move(store);
        } catch (...) {
            if (!self)
                co_return;
            // No `AppState` is created on this path; `page` recognises the failure by this text
            // being non-empty.
            m_storeError = describeFailure(std::current_exception());
            emit pageChanged();
            co_return;
        }
    }
    m_state = std::make_unique<AppState>(m_environment, m_lifecycle);
    // Connected before `start`, so page changes made during start-up are passed on.
    connect(m_state.get(), &AppState::pageChanged, this, &AppModel::pageChanged);
    co_await m_state->start();
}

QCoro::Task<> AppModel::retry() {
    // Ignores a repeated request: once the first has cleared the store error, the page is no
    // longer Error.
    if (page() != Page::Error)
        co_return;
    // An Error page without a store error can only come from the state, so `m_state` exists here.
    if (m_storeError.isEmpty()) {
        co_await m_state->restartBootstrap();
        co_return;
    }
    // The page shows the start-up again while the store is asked once more.
    m_storeError.clear();
    // Emitted after the clearing, so that slots reading `page` already get Startup.
    emit pageChanged();
    co_await start();
}

void AppModel::requestRetry() {
    // Runs the task without awaiting it, for callers that are not coroutines.
    startDetached(retry(), QStringLiteral("Unable to initialize Corvane"));
}

AppModel::Page AppModel::page() const {
    if (!m_storeError.isEmpty())
        return Page::Error;
    if (!m_state)
        return Page::Startup;
    switch (m_state->page()) {
    case AppState::Page::startup:
        return Page::Startup;
    case AppState::Page::error:
        return Page::Error;
    case AppState::Page::welcome:
        return Page::Welcome;
    case AppState::Page::workspace:
        return Page::Workspace;
    }
    return Page::Startup;
}

QString AppModel::errorText() const {
    if (!m_storeError.isEmpty())
        return m_storeError;
    return m_state ? m_state->errorText() : QString();
}

std::shared_ptr<CorvaneRuntime> AppModel::runtime() const {
    return m_state ? m_state->runtime() : nullptr;
}

std::shared_ptr<SecretStore> AppModel::secretStore() const {
    return m_environment.secretStore;
}

QCoro::Task<> AppModel::resetLocalData() {
    if (m_state)
        co_await m_state->_resetLocalData();
}

void AppModel::handleApplicationState(Qt::ApplicationState state) {
    if (m_state)
        m_state->handleLifecycleState(lifecycleStateOf(state));
}

AppLifecycleState AppModel::lifecycleStateOf(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

} // namespace corvane
