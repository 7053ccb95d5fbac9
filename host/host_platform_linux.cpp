#include "host/host_platform.h"

#include <QCoreApplication>

namespace corvane::host {

void attachConsole() {}

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

QStringList commandLineArguments() {
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

void integrateWindow(QWindow&) {}

} // namespace corvane::host
