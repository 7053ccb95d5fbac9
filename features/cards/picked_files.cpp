/*
 * Turns picked files or the clipboard's picture into attachment inputs. Both coroutines hand a
 * self-contained job to a background thread and resume with its result, so the slow reading or
 * encoding doesn't block the caller.
 */
#include "features/cards/picked_files.h"

#include "common/background.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace corvane {

QCoro::Task<std::optional<QList<CorvaneAttachmentInput>>>
readPickedFiles(QList<QUrl> files, EmptyFiles empty, FileTyping typing) {
    auto work = [files = std::move(files), empty,
                 typing]() -> std::optional<QList<CorvaneAttachmentInput>> {
        QList<CorvaneAttachmentInput> inputs;
        for (const QUrl& url : files) {
            // QFile takes a path, so a local URL loses its scheme here; another URL is tried as
            // its full text.
            const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            QByteArray bytes = file.readAll();
            // Tested before the size: readAll() also returns an empty array on failure, which
            // would otherwise pass for an empty file and be skipped or kept as one.
            if (file.error() != QFileDevice::NoError)
                return std::nullopt;
            if (bytes.isEmpty() && empty == EmptyFiles::Skip)
                continue;
            const QString name = QFileInfo(path).fileName();
            inputs.append({name, attachmentMimeType(name, typing), std::move(bytes)});
        }
        return inputs;
    };
    co_return co_await runInBackground(std::move(work));
}

QCoro::Task<std::optional<CorvaneAttachmentInput>> clipboardPictureAttachment() {
    // The clipboard belongs to the GUI thread, so the picture is taken out here, before the first
    // suspension, and the job gets its own QImage.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage() || data->hasText())
        co_return std::nullopt;
    QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull())
        co_return std::nullopt;
    auto work = [picture = std::move(picture)] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    };
    QByteArray png = co_await runInBackground(std::move(work));
    const QString name =
        QStringLiteral("Pasted image ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
        QStringLiteral(".png");
    co_return CorvaneAttachmentInput{name, QStringLiteral("image/png"), std::move(png)};
}

} // namespace corvane
