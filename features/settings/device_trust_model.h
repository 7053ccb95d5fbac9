#pragma once

#include "features/app/app_model.h"
#include "features/app/optimistic_switch.h"
#include "features/vaults/seen_device_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class CorvaneRuntime;

// Which devices may sync with this one: the "Verified devices only" setting, the devices this
// device has synced with or refused, the owner's allowance for a first-version device, and the
// notice when one synced without proving it holds the owner's key. Made by the workspace view, so
// that the notice reaches the window while it shows.
class DeviceTrustModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool verifiedOnly READ verifiedOnly NOTIFY verifiedOnlyChanged)
    Q_PROPERTY(ListState devicesState READ devicesState NOTIFY devicesStateChanged)
    Q_PROPERTY(corvane::SeenDeviceListModel* devices READ devices CONSTANT)
    // An allowance is being stored.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum ListState { Loading, Failed, Ready };
    Q_ENUM(ListState)

    explicit DeviceTrustModel(QObject* parent = nullptr);
    ~DeviceTrustModel() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    bool verifiedOnly() const { return m_verifiedOnly.value(); }
    ListState devicesState() const { return m_devicesState; }
    SeenDeviceListModel* devices() { return &m_devices; }
    bool busy() const { return m_busy; }

    // "“<name>” synced without proving your identity." (the id when the name is blank).
    static QString unverifiedDeviceText(const QString& deviceId, const QString& deviceName);

    // The settings page shows: read the setting (on when it does not read, as the runtime takes
    // it) and list the devices, then follow the list.
    Q_INVOKABLE void showSettings();
    Q_INVOKABLE void hideSettings();
    // Stores the setting; the switch shows the new value at once and the old one again when
    // storing fails.
    Q_INVOKABLE void setVerifiedOnly(bool on);
    // Lets a device of the first version sync without proof, or no longer; ignored while busy.
    Q_INVOKABLE void allowDevice(const QString& deviceId);
    Q_INVOKABLE void disallowDevice(const QString& deviceId);

signals:
    void appChanged();
    void verifiedOnlyChanged();
    void devicesStateChanged();
    void busyChanged();
    // A transient message for the window's snackbar.
    void message(const QString& text);
    // A device without proof was served: the view offers to turn "Verified devices only" on.
    void unverifiedDeviceNotice(const QString& text);

private:
    QCoro::Task<> _runLoadSetting();
    QCoro::Task<> _runLoadDevices();
    QCoro::Task<> _runSetVerifiedOnly(bool on);
    QCoro::Task<> _runSetAllowed(QString deviceId, bool allowed);
    void _setAllowed(const QString& deviceId, bool allowed);
    void _setBusy(bool busy);
    void _refreshDevices();
    void _onUnverifiedDeviceServed(const QString& deviceId, const QString& deviceName);
    void _setDevicesState(ListState state);

    QPointer<AppModel> m_app;
    // Used, not owned: the application drops it on reset or restart.
    std::weak_ptr<CorvaneRuntime> m_runtime;
    // On until read, as the runtime takes a setting never stored.
    OptimisticSwitch m_verifiedOnly{true, [this] { emit verifiedOnlyChanged(); }};
    ListState m_devicesState = Loading;
    SeenDeviceListModel m_devices;
    bool m_settingsShown = false;
    bool m_busy = false;
    bool m_loadingDevices = false;
    // The list changed while it was being read: read it once more.
    bool m_devicesStale = false;
    QSet<QString> m_noticedDevices;
};

} // namespace corvane
