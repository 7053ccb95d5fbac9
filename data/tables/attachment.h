#pragma once

#include <QString>

#include <cstdint>

namespace corvane {

// One row of `attachments`: the plain metadata of a sealed attachment file.
struct Attachment {
    QString attachmentId;
    QString vaultId;
    QString name;
    QString mimeType;
    std::int64_t size = 0;

    friend bool operator==(const Attachment&, const Attachment&) = default;
};

} // namespace corvane
