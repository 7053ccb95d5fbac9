#pragma once

#include "corvane_crypto/src/vault/corvane_vault.h"
#include "services/card_service/corvane_card_service.h"

#include <QCoroTask>

#include <memory>

namespace corvane::cli {

class CliContext;

// What the card commands need: an open vault of the stored identity and a card service over
// the documents folder's database and attachment files, as this device.
struct CardSession {
    CorvaneVault vault;
    std::unique_ptr<CorvaneCardService> service;
};

// StateError "Vault not found: <id>" when the identity has no such vault.
QCoro::Task<CardSession> openCardSession(CliContext& context, QString vaultId);

} // namespace corvane::cli
