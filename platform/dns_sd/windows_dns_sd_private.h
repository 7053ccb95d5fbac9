/*
 * Declares the advertiser and browser that own their Win32 operations, where a non-null operation
 * pointer also serves as the running state. Completions reach them on the Qt loop, as a signal for
 * the advertiser and as calls to the private handlers for the browser.
 */
#pragma once

#include "platform/dns_sd.h"
#include "platform/windows/dns_service.h"

#include <QCoroSignal>
#include <QObject>

#include <list>
#include <memory>

namespace corvane::windowsdnssd {

class Advertiser final : public QObject, public DnsSdAdvertiser {
    Q_OBJECT

public:
    explicit Advertiser(DnsSdService service);

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;

signals:
    // Emitted on the loop with the status of the registration, 0 for success; start() waits for
    // it.
    void completed(unsigned long status);

private:
    DnsSdService m_service;
    std::unique_ptr<windows::ServiceRegistration> m_registration;
};

class Browser final : public DnsSdBrowser {
    Q_OBJECT

public:
    explicit Browser(QString type);

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> resolve(DnsSdService service) override;

private:
    void onFound(const std::vector<std::wstring>& names);
    void onResolved(windows::ServiceResolve* operation, const windows::ServiceInstance& instance);

    QString m_type;
    std::unique_ptr<windows::ServiceBrowse> m_browse;
    // Several resolves may run at once; onResolved matches each by its address, which the
    // unique_ptr keeps stable.
    std::list<std::unique_ptr<windows::ServiceResolve>> m_resolves;
};

} // namespace corvane::windowsdnssd
