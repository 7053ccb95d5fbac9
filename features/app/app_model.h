#pragma once

#include "app/app_state.h"
#include "app/use_cases/card_editing.h"
#include "features/app/desktop_services.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace corvane {

// The application shell's view-model: runs the bootstrap and tells the window which page to
// show. Screens reach the runtime and the desktop services through it.
class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the host")
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY pageChanged)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    // Capitalised: QML reaches only enumerators that start with a capital.
    enum class Page { Startup, Error, Welcome, Workspace };
    Q_ENUM(Page)

    // Makes the secret store the environment lacks; run first by the bootstrap, so that a
    // store that cannot be opened shows the error page.
    using SecretStoreFactory = std::function<QCoro::Task<std::shared_ptr<SecretStore>>()>;

    AppModel(RuntimeEnvironment environment, SecretStoreFactory secretStore,
             AppState::LifecycleProbe lifecycle, DesktopServices services,
             QObject* parent = nullptr);
    ~AppModel() override;

    // The first bootstrap; completes when it has.
    QCoro::Task<> start();
    // After a failed start, the start again: from the secret store when that failed, else the
    // bootstrap. Nothing on another page. Completes when it has.
    QCoro::Task<> retry();
    // "Try again" on the error page.
    Q_INVOKABLE void requestRetry();

    Page page() const;
    QString errorText() const;
    QString version() const { return m_services.version; }
    const DesktopServices& services() const { return m_services; }

    // While the workspace is shown: the open identity's runtime; otherwise none.
    std::shared_ptr<CorvaneRuntime> runtime() const;
    // The application's reset of local data (the settings page runs it after confirmation).
    QCoro::Task<> resetLocalData();
    // Saving cards on the open identity; one that fails while no identity is open.
    CardEditing cardEditing() const { return CardEditing(runtime()); }
    // The secret store the identity is kept in; none until the bootstrap has made it.
    std::shared_ptr<SecretStore> secretStore() const;

    // Forwarded to the runtime; what Qt's application states mean for it.
    void handleApplicationState(Qt::ApplicationState state);
    static AppLifecycleState lifecycleStateOf(Qt::ApplicationState state);

signals:
    void pageChanged();

private:
    RuntimeEnvironment m_environment;
    SecretStoreFactory m_secretStoreFactory;
    AppState::LifecycleProbe m_lifecycle;
    DesktopServices m_services;
    std::unique_ptr<AppState> m_state;
    QString m_storeError; // the secret store could not be made
};

} // namespace corvane
