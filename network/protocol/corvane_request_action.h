#pragma once

#include <QString>

namespace corvane {

// The actions of a request, in wire order.
enum class CorvaneRequestAction {
    syncVaults,
    syncCards,
    getRevision,
    getAttachment,
    syncAttachments,
    // Extensions, sent only to a peer whose handshake lists their capability.
    cardKeys,
    cardExchange,
    attachmentList,
    attachmentFetch,
};

// FormatError "Unknown request action: <text>" for anything but an exact wire name.
CorvaneRequestAction requestActionFromString(const QString& text);
QString requestActionToString(CorvaneRequestAction action);

} // namespace corvane
