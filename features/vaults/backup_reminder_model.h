#pragma once

#include "features/app/app_model.h"
#include "features/app/optimistic_switch.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class CorvaneRuntime;

// The backup reminder: the "Backup reminders" setting, and the line on the vaults page when
// nothing has copied the vaults off this device for a while. Made by the workspace view, so
// that the line stays until dismissed whichever page shows in between.
class BackupReminderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    explicit BackupReminderModel(QObject* parent = nullptr);
    ~BackupReminderModel() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    bool enabled() const { return m_enabled.value(); }
    bool shown() const { return m_shown; }
    static QString text();

    // The vaults page shows: reads the settings, the devices synced with and the vaults, and
    // shows the reminder when it is due (recording that it was shown).
    Q_INVOKABLE void check();
    // The settings page shows: reads the setting (on when it does not read).
    Q_INVOKABLE void showSettings();
    // Stores the setting; the switch shows the new value at once and the old one again when
    // storing fails. Turning it off also hides the reminder.
    Q_INVOKABLE void setEnabled(bool on);
    // The reminder's close button, or a backup saved.
    Q_INVOKABLE void dismiss();

signals:
    void appChanged();
    void enabledChanged();
    void shownChanged();
    // A transient message for the window's snackbar.
    void message(const QString& text);

private:
    QCoro::Task<> _runCheck();
    QCoro::Task<> _runLoadSetting();
    QCoro::Task<> _runSetEnabled(bool on);
    void _setShown(bool shown);

    QPointer<AppModel> m_app;
    // Used, not owned: the application drops it on reset or restart.
    std::weak_ptr<CorvaneRuntime> m_runtime;
    OptimisticSwitch m_enabled{true, [this] { emit enabledChanged(); }};
    bool m_shown = false;
    bool m_checking = false;
};

} // namespace corvane
