/*
 * Builds the pairing payload in one attempt per model: list the interfaces on a worker, build the
 * text, then publish either the result or the error. The attempt starts once, from QML's
 * completion, a later app or a direct call, whichever comes first. After each wait the coroutine
 * checks whether the model is gone.
 */
#include "features/settings/corvane_qr_code_dialog.h"

#include "app/runtime/corvane_runtime.h"
#include "common/async.h"
#include "common/background.h"
#include "common/errors.h"

#include <exception>

namespace corvane {

namespace {

// One lister for the process, copied by each constructor, so replacing it leaves existing models
// as they are.
CorvaneQrPayload::InterfaceLister& interfaceListerForNewModels() {
    static CorvaneQrPayload::InterfaceLister lister = &CorvaneQrPayload::systemInterfaces;
    return lister;
}

} // namespace

QrCodeDialogModel::QrCodeDialogModel(QObject* parent)
    : QObject(parent)
    , m_interfaces(interfaceListerForNewModels()) {}

QrCodeDialogModel::~QrCodeDialogModel() = default;

void QrCodeDialogModel::setInterfaceLister(CorvaneQrPayload::InterfaceLister lister) {
    interfaceListerForNewModels() =
        lister ? std::move(lister) : &CorvaneQrPayload::systemInterfaces;
}

void QrCodeDialogModel::setApp(AppModel* app) {
    if (m_app == app)
        return;
    m_app = app;
    emit appChanged();
    // During QML creation the start waits for completion; a model made in C++ counts as complete
    // and starts here.
    if (m_complete)
        start();
}

void QrCodeDialogModel::componentComplete() {
    m_complete = true;
    start();
}

void QrCodeDialogModel::start() {
    if (m_started)
        return;
    m_started = true;
    startDetached(_loadPayload(), QStringLiteral("Unable to generate QR code"));
}

QCoro::Task<> QrCodeDialogModel::_loadPayload() {
    QPointer<QrCodeDialogModel> self(this);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<CorvaneRuntime> runtime = m_app ? m_app->runtime() : nullptr;
        if (!runtime)
            throw StateError("CorvaneRuntime has not been initialized.");
        CorvaneDevice device = runtime->device();
        // Listing the interfaces can block for a while; the dialog stays usable meanwhile.
        CorvaneQrPayload::InterfaceLister listing = m_interfaces;
        QList<QList<QHostAddress>> interfaces = co_await runInBackground(std::move(listing));
        if (!self)
            co_return;
        // The builder gets the list already gathered, so it does not have to query the system on
        // this thread.
        CorvaneQrPayload::InterfaceLister listed = [interfaces] { return interfaces; };
        QCoro::Task<QString> building =
            CorvaneQrPayload::create(device.id, device.name, std::move(listed));
        QString payload = co_await std::move(building);
        if (!self)
            co_return;
        m_payload = std::move(payload);
        m_deviceName = device.name;
        m_state = Ready;
        // One signal covers all three fields, so they are set before it.
        emit changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_errorText = describeFailure(failure);
    m_state = Failed;
    emit changed();
}

} // namespace corvane
