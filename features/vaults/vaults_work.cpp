/*
 * Runs the vaults workspace: it maps the selection to a page, mirrors the runtime's sync status
 * and vault list, and starts the user's actions. setApp ties the model to a runtime, and
 * watchVaults may come before or after it, since m_vaultsWanted remembers the wish. Actions run as
 * detached coroutines that hold what they call, await it, and check that the model still exists
 * before they report through signals. The private setters emit only on a real change.
 */
#include "features/vaults/vaults_work.h"

#include "app/runtime/corvane_runtime.h"
#include "common/async.h"
#include "corvane_crypto/src/vault_store/vault_watch.h"

#include <QUrl>

namespace corvane {

VaultsWorkModel::VaultsWorkModel(QObject* parent)
    : QObject(parent) {}

VaultsWorkModel::~VaultsWorkModel() = default;

void VaultsWorkModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    // Without this a former runtime that is still alive would go on overwriting the status of the
    // new one. One already destroyed has taken its connections with it.
    if (const auto previous = m_runtime.lock())
        disconnect(previous.get(), nullptr, this, nullptr);
    // The watch came from the former runtime's store, so it ends even when no new runtime follows.
    m_watch.reset();
    m_app = app;
    const auto runtime = app ? app->runtime() : nullptr;
    m_runtime = runtime;
    if (runtime) {
        // The connection below only brings later changes; the present status has to be fetched.
        _setSyncStatus(runtime->syncStatus());
        connect(runtime.get(), &CorvaneRuntime::syncStatusChanged, this,
                &VaultsWorkModel::_setSyncStatus);
    }
    if (m_vaultsWanted)
        _startVaultWatch();
    emit appChanged();
}

void VaultsWorkModel::setSelectedIndex(int index) {
    // An index out of range is ignored, not clamped: 4 or -1 leaves the selection as it was.
    if (index == m_selectedIndex || index < 0 || index > About)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

// The stored selection keeps its number when the layout changes and only its meaning differs: 2 is
// the security center beside the sidebar but the about page with the bar. A number without a case,
// 0 included, gives the vaults page.
VaultsWorkModel::Page VaultsWorkModel::pageFor(int selectedIndex, bool wide) {
    switch (selectedIndex) {
    case 1:
        return Settings;
    case 2:
        // The bar has three destinations: its third is the about page.
        return wide ? SecurityCenter : About;
    case 3:
        // The sidebar's about entry has no destination of its own in the bar.
        return wide ? About : Vaults;
    default:
        return Vaults;
    }
}

QString VaultsWorkModel::syncStatusTextOf(SyncState status) {
    switch (status) {
    case Syncing:
        return tr("Syncing\u2026");
    case Synced:
        return tr("Synced");
    case Idle:
        break;
    }
    return tr("Ready");
}

QString VaultsWorkModel::versionLine(const QString& version) {
    return version.isEmpty() ? QString() : tr("Version %1").arg(version);
}

void VaultsWorkModel::watchVaults() {
    m_vaultsWanted = true;
    _startVaultWatch();
}

void VaultsWorkModel::_startVaultWatch() {
    const auto runtime = m_runtime.lock();
    if (!runtime)
        return;
    // Each build of the vaults page asks for the list anew.
    m_watch = runtime->vaultStore().watchAll();
    // Back to Loading for each new watch, though m_vaults keeps its former rows until the first
    // delivery.
    _setVaultsState(Loading);
    connect(m_watch.get(), &VaultWatch::delivered, this,
            [this](const QList<CorvaneVaultInfo>& vaults) {
                // The rows go in before the state changes, so a view that reacts to Ready finds
                // them in place.
                m_vaults.setVaults(vaults);
                _setVaultsState(Ready);
            });
    // The rows are left alone, and a later delivery from the same watch sets Ready again.
    connect(m_watch.get(), &VaultWatch::failed, this,
            [this](const QString&) { _setVaultsState(Failed); });
    // Until the status feed says otherwise, the runtime's current status.
    _setSyncStatus(runtime->syncStatus());
}

void VaultsWorkModel::releaseVaults() {
    // Cleared so that a later setApp does not start a watch for a page that is not shown. The rows
    // and the state stay as they are.
    m_vaultsWanted = false;
    m_watch.reset();
}

bool VaultsWorkModel::_createVault(const QString& text) {
    QString name = vaultNameFrom(text);
    if (name.isEmpty())
        return false;
    startDetached(_runCreateVault(std::move(name)), QStringLiteral("Unable to create the vault"));
    // Only says that the creation was started; it can still fail afterwards.
    return true;
}

QCoro::Task<> VaultsWorkModel::_runCreateVault(QString name) {
    const auto runtime = m_runtime.lock();
    if (!runtime)
        co_return;
    // A failure is not shown: the grid stays as it was (the detached start logs it).
    auto creating = runtime->createVault(std::move(name));
    // Nothing is added to m_vaults here: the grid changes only when the watch delivers a list.
    co_await std::move(creating);
}

void VaultsWorkModel::_syncNow() {
    if (m_syncing)
        return;
    startDetached(_runSyncNow(), QStringLiteral("Sync now"));
}

QCoro::Task<> VaultsWorkModel::_runSyncNow() {
    const auto runtime = m_runtime.lock();
    if (m_syncing || !runtime)
        co_return;
    QPointer<VaultsWorkModel> self(this);
    // Set before the first await, so a second request during the pass is turned away by the tests
    // of m_syncing.
    _setSyncing(true);
    std::exception_ptr failure;
    try {
        auto pass = runtime->syncNow();
        co_await std::move(pass);
    } catch (...) {
        failure = std::current_exception();
    }
    // The workspace is no longer shown: nothing to report to.
    if (!self)
        co_return;
    // Runs after success and failure alike, and before the message, so the progress has ended when
    // the result is announced.
    _setSyncing(false);
    emit message(failure ? tr("Sync failed: %1").arg(describeFailure(failure))
                         : tr("Sync completed."));
}

void VaultsWorkModel::_openSynchronization() {
    startDetached(_runOpenSynchronization(), QStringLiteral("Connect device"));
}

QCoro::Task<> VaultsWorkModel::_runOpenSynchronization() {
    const auto runtime = m_runtime.lock();
    if (!runtime)
        co_return;
    QPointer<VaultsWorkModel> self(this);
    std::exception_ptr failure;
    try {
        auto starting = runtime->startLanServer();
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        emit message(tr("Unable to start synchronization: %1").arg(describeFailure(failure)));
    else
        emit qrDialogRequested();
}

void VaultsWorkModel::_resetLocalData() {
    startDetached(_runResetLocalData(), QStringLiteral("Clear all local data"));
}

QCoro::Task<> VaultsWorkModel::_runResetLocalData() {
    // Goes through the application rather than the runtime, because the reset is the application's
    // own operation.
    QPointer<AppModel> app = m_app;
    if (!app)
        co_return;
    QPointer<VaultsWorkModel> self(this);
    std::exception_ptr failure;
    try {
        auto reset = app->resetLocalData();
        co_await std::move(reset);
    } catch (...) {
        failure = std::current_exception();
    }
    // On success the application has replaced the workspace by then.
    if (!self || !failure)
        co_return;
    emit message(tr("Unable to clear local data: %1").arg(describeFailure(failure)));
}

void VaultsWorkModel::_openExternalUrl() {
    // Evaluated left to right: no application, no openUrl handler and a handler that returns false
    // all end in the same message.
    const bool opened =
        m_app && m_app->services().openUrl && m_app->services().openUrl(QUrl(websiteUrl()));
    if (!opened)
        emit message(tr("Could not open the link."));
}

void VaultsWorkModel::_setSyncStatus(CorvaneSyncStatus status) {
    SyncState state = Idle;
    switch (status) {
    case CorvaneSyncStatus::idle:
        state = Idle;
        break;
    case CorvaneSyncStatus::syncing:
        state = Syncing;
        break;
    case CorvaneSyncStatus::synced:
        state = Synced;
        break;
    }
    // Repeats are normal: setApp with a wanted list sets the same status twice, once itself and
    // once through _startVaultWatch.
    if (state == m_syncStatus)
        return;
    m_syncStatus = state;
    emit syncStatusChanged();
}

void VaultsWorkModel::_setVaultsState(ListState state) {
    if (state == m_vaultsState)
        return;
    m_vaultsState = state;
    emit vaultsStateChanged();
}

void VaultsWorkModel::_setSyncing(bool syncing) {
    if (syncing == m_syncing)
        return;
    m_syncing = syncing;
    emit syncingChanged();
}

} // namespace corvane
