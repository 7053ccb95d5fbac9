#pragma once

#include <QString>

namespace corvane {

// Turns a secret into the form kept in a file and back, e.g. with the operating system's
// per-user encryption.
class ValueProtector {
public:
    virtual ~ValueProtector() = default;
    virtual QString protect(const QString& value) const = 0;
    // Throws when the stored form cannot be turned back.
    virtual QString unprotect(const QString& stored) const = 0;
};

} // namespace corvane
