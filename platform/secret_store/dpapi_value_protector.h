#pragma once

#include "platform/secret_store/value_protector.h"

namespace corvane {

// Keeps each value as Base64 of its DPAPI blob for the current Windows user.
class DpapiValueProtector final : public ValueProtector {
public:
    QString protect(const QString& value) const override;
    QString unprotect(const QString& stored) const override;
};

} // namespace corvane
