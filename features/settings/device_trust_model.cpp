/*
 * Connects the device trust settings to the runtime of the current app: it reads and changes the
 * verified-only switch, lists the seen devices, changes their allowances, and passes on a notice
 * when an unverified device is served. The runtime is held weakly and locked by a coroutine while
 * it works, so a runtime that has gone ends the action early. Loading the list depends on the
 * settings being shown, while notices do not. After a wait, the coroutines check that the model
 * still exists before touching its members.
 */
#include "features/settings/device_trust_model.h"

#include "app/runtime/corvane_runtime.h"
#include "app/settings/device_settings.h"
#include "common/async.h"
#include "network/discovery/seen_devices/seen_device_store.h"

namespace corvane {

DeviceTrustModel::DeviceTrustModel(QObject* parent)
    : QObject(parent) {}

DeviceTrustModel::~DeviceTrustModel() = default;

void DeviceTrustModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    // Without this, an old runtime still alive elsewhere would go on refreshing the list; one
    // already destroyed has no connections left.
    if (const auto previous = m_runtime.lock())
        disconnect(previous.get(), nullptr, this, nullptr);
    m_app = app;
    const auto runtime = app ? app->runtime() : nullptr;
    m_runtime = runtime;
    if (runtime) {
        connect(runtime.get(), &CorvaneRuntime::seenDevicesChanged, this,
                &DeviceTrustModel::_refreshDevices);
        connect(runtime.get(), &CorvaneRuntime::unverifiedDeviceServed, this,
                &DeviceTrustModel::_onUnverifiedDeviceServed);
    }
    // Needs the new runtime in place, since showing the settings reads from it at once.
    if (m_settingsShown)
        showSettings();
    emit appChanged();
}

QString DeviceTrustModel::unverifiedDeviceText(const QString& deviceId, const QString& deviceName) {
    const QString name = deviceName.trimmed();
    return tr("\u201C%1\u201D synced without proving your identity.")
        .arg(name.isEmpty() ? deviceId : name);
}

void DeviceTrustModel::showSettings() {
    // Set even without a runtime, so that setApp loads the settings when one arrives.
    m_settingsShown = true;
    if (m_runtime.expired())
        return;
    startDetached(_runLoadSetting(), QStringLiteral("Unable to read the device settings"));
    _refreshDevices();
}

void DeviceTrustModel::hideSettings() {
    m_settingsShown = false;
}

void DeviceTrustModel::setVerifiedOnly(bool on) {
    startDetached(_runSetVerifiedOnly(on), QStringLiteral("Unable to store the device settings"));
}

QCoro::Task<> DeviceTrustModel::_runLoadSetting() {
    const auto runtime = m_runtime.lock();
    if (!runtime)
        co_return;
    QPointer<DeviceTrustModel> self(this);
    // Taken before the read suspends, so that a write made during the read can be told from an
    // earlier one.
    const quint64 ticket = m_verifiedOnly.readTicket();
    bool on = true;
    std::exception_ptr failure;
    try {
        auto reading = runtime->settings().verifiedOnly();
        on = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Settings that do not read count as the stricter answer, as when serving. A write made
    // meanwhile is newer than what was read.
    m_verifiedOnly.read(ticket, failure ? true : on);
    if (failure)
        emit message(tr("Unable to read the settings: %1").arg(describeFailure(failure)));
}

QCoro::Task<> DeviceTrustModel::_runSetVerifiedOnly(bool on) {
    const auto runtime = m_runtime.lock();
    if (!runtime) {
        m_verifiedOnly.showAgain();
        co_return;
    }
    QPointer<DeviceTrustModel> self(this);
    // Registered before storing begins; a failure hands back this same write, so the switch knows
    // which one did not take.
    const OptimisticSwitch::Write write = m_verifiedOnly.write(on);
    std::exception_ptr failure;
    try {
        auto storing = runtime->settings().setVerifiedOnly(on);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    m_verifiedOnly.failed(write);
    emit message(tr("Unable to change the setting: %1").arg(describeFailure(failure)));
}

void DeviceTrustModel::allowDevice(const QString& deviceId) {
    _setAllowed(deviceId, true);
}

void DeviceTrustModel::disallowDevice(const QString& deviceId) {
    _setAllowed(deviceId, false);
}

void DeviceTrustModel::_setAllowed(const QString& deviceId, bool allowed) {
    // A second request while one is being stored is dropped, not queued.
    if (m_busy)
        return;
    startDetached(_runSetAllowed(deviceId, allowed),
                  QStringLiteral("Unable to change the device's allowance"));
}

// The id is taken by value because the coroutine may go on after the caller's reference has ended.
QCoro::Task<> DeviceTrustModel::_runSetAllowed(QString deviceId, bool allowed) {
    const auto runtime = m_runtime.lock();
    if (!runtime)
        co_return;
    QPointer<DeviceTrustModel> self(this);
    _setBusy(true);
    std::exception_ptr failure;
    try {
        auto storing = runtime->seenDevices().setAllowed(std::move(deviceId), allowed);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _setBusy(false);
    if (failure) {
        const QString description = describeFailure(failure);
        emit message(allowed ? tr("Unable to allow the device: %1").arg(description)
                             : tr("Unable to stop allowing the device: %1").arg(description));
    }
    // The store tells nobody of an allowance: the list reads it again itself.
    _refreshDevices();
}

void DeviceTrustModel::_setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void DeviceTrustModel::_refreshDevices() {
    if (!m_settingsShown)
        return;
    // Requests during a load are merged: three of them set one flag and cost a single further
    // pass.
    if (m_loadingDevices) {
        m_devicesStale = true;
        return;
    }
    startDetached(_runLoadDevices(), QStringLiteral("Unable to list the devices"));
}

QCoro::Task<> DeviceTrustModel::_runLoadDevices() {
    QPointer<DeviceTrustModel> self(this);
    m_loadingDevices = true;
    do {
        // Cleared before reading, so a request that arrives during the read is kept and brings
        // another pass.
        m_devicesStale = false;
        // Locked anew in each pass, so a pass asked for by setApp reads the new app's runtime.
        const auto runtime = m_runtime.lock();
        if (!runtime)
            break;
        QList<SeenDevice> devices;
        bool failed = false;
        try {
            auto loading = runtime->seenDevices().loadAll();
            devices = co_await std::move(loading);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed) {
            _setDevicesState(Failed);
        } else {
            m_devices.setDevices(std::move(devices));
            _setDevicesState(Ready);
        }
    } while (m_devicesStale && m_settingsShown);
    // Reached without a wait after the loop's last check, so no request can fall between the two.
    m_loadingDevices = false;
}

void DeviceTrustModel::_onUnverifiedDeviceServed(const QString& deviceId,
                                                 const QString& deviceName) {
    // Once per device, whatever the runtime repeats.
    if (m_noticedDevices.contains(deviceId))
        return;
    // Kept by id, so a renamed device brings no second notice, nor does a change of app.
    m_noticedDevices.insert(deviceId);
    emit unverifiedDeviceNotice(unverifiedDeviceText(deviceId, deviceName));
}

void DeviceTrustModel::_setDevicesState(ListState state) {
    if (state == m_devicesState)
        return;
    m_devicesState = state;
    emit devicesStateChanged();
}

} // namespace corvane
