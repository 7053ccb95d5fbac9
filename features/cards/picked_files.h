#pragma once

#include "services/attachment_input/attachment_mime_type.h"
#include "services/attachment_input/corvane_attachment_input.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <optional>

namespace corvane {

// Files the user picked or dropped, read whole off the event loop, in the given order.
enum class EmptyFiles { Skip, Keep };

// Nothing when any of them cannot be read: a pick is taken whole or not at all.
QCoro::Task<std::optional<QList<CorvaneAttachmentInput>>>
readPickedFiles(QList<QUrl> files, EmptyFiles empty, FileTyping typing);

// The clipboard's picture as a PNG attachment (encoded off the event loop), or nothing when the
// clipboard holds text or no picture: then a paste is the text field's own.
QCoro::Task<std::optional<CorvaneAttachmentInput>> clipboardPictureAttachment();

} // namespace corvane
