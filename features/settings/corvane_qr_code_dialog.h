#pragma once

#include "features/app/app_model.h"
#include "network/discovery/qr/corvane_qr_payload.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The connection QR code dialog's view-model: builds this device's pairing payload once, when
// the dialog is made, and tells the view whether it is still loading, failed or ready. The
// dialog makes a new model each time it opens, so a new attempt always starts afresh; a model
// deleted before the payload is built drops the result.
class QrCodeDialogModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString payload READ payload NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)

public:
    enum State { Loading, Failed, Ready };
    Q_ENUM(State)

    explicit QrCodeDialogModel(QObject* parent = nullptr);
    ~QrCodeDialogModel() override;

    // The network interfaces that models made from now on read, on a worker thread; an empty
    // function restores the system's own. For tests and the screen gallery.
    static void setInterfaceLister(CorvaneQrPayload::InterfaceLister lister);

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    State state() const { return m_state; }
    // The QR code's text, once ready.
    QString payload() const { return m_payload; }
    // The failure's description, once failed.
    QString errorText() const { return m_errorText; }
    // This device's name, once ready.
    QString deviceName() const { return m_deviceName; }

    // Starts building the payload unless it has started already. QML needs no call: the model
    // starts when its component is complete, with the `app` it was given (none fails).
    Q_INVOKABLE void start();

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void appChanged();
    void changed();

private:
    QCoro::Task<> _loadPayload();

    QPointer<AppModel> m_app;
    CorvaneQrPayload::InterfaceLister m_interfaces;
    bool m_complete = true;
    bool m_started = false;
    State m_state = Loading;
    QString m_payload;
    QString m_errorText;
    QString m_deviceName;
};

} // namespace corvane
