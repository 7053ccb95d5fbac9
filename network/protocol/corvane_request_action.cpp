/*
 * Maps request actions to their wire names and back through one table, scanned from the top in
 * either direction, so both conversions agree. A new action needs a row here: without it, its name
 * is refused on reading and comes out as an empty string on writing.
 */
#include "network/protocol/corvane_request_action.h"

#include "common/errors.h"

#include <array>
#include <utility>

namespace corvane {

namespace {

constexpr std::array<std::pair<CorvaneRequestAction, const char*>, 9> names{{
    {CorvaneRequestAction::syncVaults, "sync.vaults"},
    {CorvaneRequestAction::syncCards, "sync.cards"},
    {CorvaneRequestAction::getRevision, "revision.get"},
    {CorvaneRequestAction::getAttachment, "attachment.get"},
    {CorvaneRequestAction::syncAttachments, "sync.attachments"},
    {CorvaneRequestAction::cardKeys, "cards.keys"},
    {CorvaneRequestAction::cardExchange, "cards.exchange"},
    {CorvaneRequestAction::attachmentList, "attachments.list"},
    {CorvaneRequestAction::attachmentFetch, "attachments.fetch"},
}};

} // namespace

// The match is exact and case-sensitive: "sync.cards" is found, "Sync.Cards" throws.
CorvaneRequestAction requestActionFromString(const QString& text) {
    for (const auto& [action, name] : names)
        if (text == QLatin1String(name))
            return action;
    throw FormatError("Unknown request action: " + text.toStdString());
}

QString requestActionToString(CorvaneRequestAction action) {
    for (const auto& [value, name] : names)
        if (value == action)
            return QString::fromLatin1(name);
    return {};
}

} // namespace corvane
