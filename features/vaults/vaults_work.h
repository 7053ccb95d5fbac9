#pragma once

#include "app/runtime/corvane_sync_status.h"
#include "common/version.h"
#include "features/app/app_model.h"
#include "features/vaults/vault_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class CorvaneRuntime;
class VaultWatch;

// The vaults workspace: which page shows, the vault list, the sync status, and the actions of
// the settings and about pages. Made by the workspace view, which forwards `message` to the
// window's snackbar.
class VaultsWorkModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(
        int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    // The bottom bar's highlighted destination (0 to 2), or -1 for none.
    Q_PROPERTY(int barIndex READ barIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(SyncState syncStatus READ syncStatus NOTIFY syncStatusChanged)
    Q_PROPERTY(QString syncStatusText READ syncStatusText NOTIFY syncStatusChanged)
    Q_PROPERTY(ListState vaultsState READ vaultsState NOTIFY vaultsStateChanged)
    Q_PROPERTY(corvane::VaultListModel* vaults READ vaults CONSTANT)
    Q_PROPERTY(QString versionText READ versionText NOTIFY appChanged)
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(QString websiteDomain READ websiteDomain CONSTANT)

public:
    enum Page { Vaults, Settings, SecurityCenter, About };
    Q_ENUM(Page)
    enum ListState { Loading, Failed, Ready };
    Q_ENUM(ListState)
    enum SyncState { Idle, Syncing, Synced };
    Q_ENUM(SyncState)

    explicit VaultsWorkModel(QObject* parent = nullptr);
    ~VaultsWorkModel() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    bool syncing() const { return m_syncing; }
    SyncState syncStatus() const { return m_syncStatus; }
    QString syncStatusText() const { return syncStatusTextOf(m_syncStatus); }
    ListState vaultsState() const { return m_vaultsState; }
    VaultListModel* vaults() { return &m_vaults; }
    QString versionText() const { return versionLine(m_app ? m_app->version() : QString()); }
    static QString websiteUrl() { return QStringLiteral("https://") + websiteDomain(); }
    static QString websiteDomain() { return QString::fromLatin1(::corvane::websiteDomain); }

    int barIndex() const { return m_selectedIndex <= 2 ? m_selectedIndex : -1; }

    // The page shown for a selection, with the sidebar (`wide`) or with the bottom bar.
    Q_INVOKABLE static corvane::VaultsWorkModel::Page pageFor(int selectedIndex, bool wide);
    // The add-vault dialog's name: the typed text without surrounding white space.
    Q_INVOKABLE static QString vaultNameFrom(const QString& text) { return text.trimmed(); }
    static QString syncStatusTextOf(SyncState status);
    // "Version <version>", or nothing when the platform gives no version.
    static QString versionLine(const QString& version);

    // The vault list follows the registry while the vaults page is shown.
    Q_INVOKABLE void watchVaults();
    Q_INVOKABLE void releaseVaults();

    // Creates a vault named `text` trimmed; false (nothing created) when that is blank.
    Q_INVOKABLE bool _createVault(const QString& text);
    // "Sync now": one pass, while `syncing` shows the progress dialog.
    Q_INVOKABLE void _syncNow();
    // "Connect Device": makes sure the LAN server runs, then asks for the QR code dialog.
    Q_INVOKABLE void _openSynchronization();
    // After the user confirmed "Clear all local data".
    Q_INVOKABLE void _resetLocalData();
    Q_INVOKABLE void _openExternalUrl();

signals:
    void appChanged();
    void selectedIndexChanged();
    void syncingChanged();
    void syncStatusChanged();
    void vaultsStateChanged();
    // A transient message for the window's snackbar.
    void message(const QString& text);
    // The LAN server runs: the view shows the connection QR code dialog.
    void qrDialogRequested();

private:
    QCoro::Task<> _runCreateVault(QString name);
    QCoro::Task<> _runSyncNow();
    QCoro::Task<> _runOpenSynchronization();
    QCoro::Task<> _runResetLocalData();
    void _setSyncStatus(CorvaneSyncStatus status);
    void _setVaultsState(ListState state);
    void _setSyncing(bool syncing);
    void _startVaultWatch();

    QPointer<AppModel> m_app;
    // Used, not owned: the application drops it on reset or restart.
    std::weak_ptr<CorvaneRuntime> m_runtime;
    int m_selectedIndex = 0;
    bool m_syncing = false;
    SyncState m_syncStatus = Idle;
    ListState m_vaultsState = Loading;
    VaultListModel m_vaults;
    std::unique_ptr<VaultWatch> m_watch;
    // The vaults page is shown (it may be built before the runtime is known).
    bool m_vaultsWanted = false;
};

} // namespace corvane
