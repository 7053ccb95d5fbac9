// The broadcast discovery datagrams as the responder and a scan read them. Neither reader
// throws: anything that is not the expected object is ignored. An accepted answer must hold to
// its documented bounds and read back to itself once the responder writes it again.
#include "network/discovery/broadcast/corvane_discovery_datagram.h"
#include "tests/fuzz/fuzz_target.h"

using namespace corvane;
using namespace corvane::fuzz;

namespace {

const QString ownId = QStringLiteral("5f0c9e1a-2b3d-4c5e-8f6a-7b8c9d0e1f2a");

} // namespace

CORVANE_FUZZ_TARGET(discovery_datagram) {
    const QByteArray datagram(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));

    const bool answered = discovery_datagram::isRequestToAnswer(datagram, ownId);
    const auto answer = discovery_datagram::readResponse(datagram, ownId);
    check(!(answered && answer), "one datagram reads as both a request and an answer");
    if (!answer)
        return;
    check(!answer->deviceId.isEmpty() && answer->deviceId != ownId,
          "an answer of no device or of this one is accepted");
    check(!answer->deviceName.isEmpty(), "an answer is accepted with an empty name");
    check(answer->port >= 1 && answer->port <= 65535, "an answer's port is out of range");

    const QByteArray written =
        discovery_datagram::response(answer->deviceId, answer->deviceName, answer->port);
    const auto again = discovery_datagram::readResponse(written, ownId);
    check(again && again->deviceId == answer->deviceId && again->deviceName == answer->deviceName &&
              again->port == answer->port,
          "a written answer reads back differently");
    check(!discovery_datagram::readResponse(written, answer->deviceId),
          "a device accepts its own answer");
    // The scan's request of that device is answered by others, never by itself.
    const QByteArray request = discovery_datagram::request(answer->deviceId);
    check(discovery_datagram::isRequestToAnswer(request, ownId) &&
              !discovery_datagram::isRequestToAnswer(request, answer->deviceId),
          "a written request is answered by the wrong device");
}

CORVANE_FUZZ_SEEDS(discovery_datagram) {
    return {
        discovery_datagram::request(QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60")),
        discovery_datagram::request(ownId),
        discovery_datagram::response(QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60"),
                                     QStringLiteral("Ana's laptop ✈"), 39871),
        discovery_datagram::response(QStringLiteral("c7d1e2f3"), QStringLiteral("\"q\"\\\n"), 1),
        discovery_datagram::response(QStringLiteral("c7d1e2f3"), QStringLiteral("desk"), 65535),
        discovery_datagram::response(ownId, QStringLiteral("self"), 39871),
        discovery_datagram::response(QStringLiteral("c7d1e2f3-aaaa"), std::nullopt, 39871),
    };
}
