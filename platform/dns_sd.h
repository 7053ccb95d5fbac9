#pragma once

#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace corvane {

// One DNS-SD service instance: as published, as found by a browser (name, type and domain
// only), or as resolved (with port, TXT attributes and host addresses).
struct DnsSdService {
    QString name;   // the instance name, e.g. "Corvane-1a2b3c4d"
    QString type;   // e.g. "_corvane._tcp"
    QString domain; // empty for the default ("local")
    int port = 0;
    QList<std::pair<QString, QString>> txt; // attributes in order
    QStringList addresses;                  // numeric host addresses as text
    // Where a browser saw it, for resolving on the same interface; -1 when any.
    int interfaceIndex = -1;
    int protocol = -1;

    friend bool operator==(const DnsSdService&, const DnsSdService&) = default;
};

// Publishes one service until stopped. Failures are raised as CorvaneError.
class DnsSdAdvertiser {
public:
    virtual ~DnsSdAdvertiser() = default;
    // Reaches the system's DNS-SD service.
    virtual QCoro::Task<void> initialize() = 0;
    // Completes once the system has taken the registration.
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> stop() = 0;
};

// Browses one service type. Found services are announced on `serviceFound`; `resolve` asks for
// their details, announced on `serviceResolved` (once per address family or interface that
// answers). Failures of the calls are raised as CorvaneError.
class DnsSdBrowser : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> resolve(corvane::DnsSdService service) = 0;

signals:
    void serviceFound(const corvane::DnsSdService& service);
    void serviceResolved(const corvane::DnsSdService& service);
};

// The platform's DNS-SD advertiser and browser.
class DnsSd {
public:
    virtual ~DnsSd() = default;
    virtual std::unique_ptr<DnsSdAdvertiser> createAdvertiser(DnsSdService service) = 0;
    virtual std::unique_ptr<DnsSdBrowser> createBrowser(QString type) = 0;
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::DnsSdService)
