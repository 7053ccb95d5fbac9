/*
 * Passes text through DPAPI as UTF-8 and undoes the steps in reverse order, turning runtime errors
 * of the Windows calls into StateError.
 */
#include "platform/secret_store/dpapi_value_protector.h"

#include "common/errors.h"
#include "platform/windows/dpapi.h"

#include <QByteArray>

namespace corvane {

QString DpapiValueProtector::protect(const QString& value) const {
    const QByteArray plain = value.toUtf8();
    try {
        const std::string sealed =
            windows::protectForCurrentUser({plain.constData(), std::size_t(plain.size())});
        // The blob is binary, while the result must be text; Base64 is plain ASCII, so the Latin-1
        // conversion loses nothing.
        return QString::fromLatin1(QByteArray::fromStdString(sealed).toBase64());
    } catch (const std::runtime_error& e) {
        throw StateError(e.what());
    }
}

QString DpapiValueProtector::unprotect(const QString& stored) const {
    // Decoding skips invalid characters without an error, so damage can only show in the call
    // below.
    const QByteArray sealed = QByteArray::fromBase64(stored.toLatin1());
    try {
        std::string plain =
            windows::unprotectForCurrentUser({sealed.constData(), std::size_t(sealed.size())});
        return QString::fromUtf8(plain.data(), qsizetype(plain.size()));
    } catch (const std::runtime_error& e) {
        throw StateError(e.what());
    }
}

} // namespace corvane
