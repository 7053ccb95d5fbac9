#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

// A file the user picked for a card, not yet sealed or stored.
struct CorvaneAttachmentInput {
    QString name;
    QString mimeType;
    QByteArray bytes;
};

} // namespace corvane
