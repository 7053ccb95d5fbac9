#pragma once

#include <QObject>

#include <memory>

namespace corvane::cli {

// Announces a request to stop the process (SIGINT or SIGTERM; Ctrl+C, Ctrl+Break or closing the
// console on Windows) on the event loop, so a server can stop cleanly instead of dying.
class TerminationSignal : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void received();
};

// The backend of this system; CMake picks the file that defines it.
std::unique_ptr<TerminationSignal> createTerminationSignal();

} // namespace corvane::cli
