/*
 * Prepares an attachment for display and writes or shares its bytes, with the slow work done in
 * detached coroutines. New data resets the content state, and a picture starts decoding once QML
 * has finished setting the properties. Each coroutine takes its own handle on the data and a
 * QPointer to the model before it suspends, then tests the pointer on resuming, because the page
 * may have closed meanwhile. Save and share hold the busy flag for their whole run and clear it
 * after their message is out.
 */
#include "features/cards/attachment_viewer.h"

#include "common/async.h"
#include "common/background.h"
#include "common/errors.h"
#include "features/cards/attachment_picture.h"
#include "platform/share/share_facility.h"
#include "services/attachment_input/attachment_mime_type.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace corvane {

AttachmentViewerModel::AttachmentViewerModel(QObject* parent)
    : QObject(parent) {}

AttachmentViewerModel::~AttachmentViewerModel() = default;

void AttachmentViewerModel::setData(const QVariant& data) {
    SharedAttachmentData shared = attachmentDataFromVariant(data);
    if (shared == m_data)
        return;
    m_data = std::move(shared);
    // Cleared so that _decode() accepts the new data even while a decode of the old data still
    // runs; that older result is dropped in _runDecode(). All the state is reset before the
    // signals, so handlers read matching values.
    m_decodeStarted = false;
    m_picture = QImage();
    // Decoding is the one state _decode() acts on, so other files and missing data, which become
    // File, start no work.
    m_content = m_data && isPictureMimeType(m_data->mimeType) ? Decoding : File;
    emit dataChanged();
    emit contentChanged();
    // False between classBegin() and componentComplete(), when QML may still be setting
    // properties. The flag starts as true, so a model made directly in C++ decodes at once.
    if (m_complete)
        _decode();
}

void AttachmentViewerModel::componentComplete() {
    m_complete = true;
    _decode();
}

QString AttachmentViewerModel::kind() const {
    return attachmentKind(mimeType());
}

QUrl AttachmentViewerModel::proposedFolder() {
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QUrl AttachmentViewerModel::proposedFile() const {
    return QUrl::fromLocalFile(
        QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath(name()));
}

void AttachmentViewerModel::setZoom(qreal zoom) {
    // Clamped before the comparison: zooming in at 8 asks for 12, which becomes 8 again and sends
    // no signal.
    zoom = std::clamp(zoom, minZoom, maxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    emit zoomChanged();
}

// The exponent makes equal turns cancel out: 120 multiplies by 1.2, -120 divides by 1.2, and 60
// gives about 1.095. Within the zoom limits, two half notches therefore equal one full notch.
void AttachmentViewerModel::zoomByWheel(int angleDelta) {
    // A notch zooms by a fifth; smooth wheels send fractions of a notch.
    setZoom(m_zoom * std::pow(1.2, angleDelta / 120.0));
}

QString AttachmentViewerModel::defaultSuffixOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers a name without a dot (-1) and one whose single dot comes first (0), such as
    // ".profile", which has no extension.
    if (dot <= 0)
        return {};
    const QString extension = name.mid(dot + 1);
    // "report.pdf" gives "pdf", while "archive.tar.gz" gives an empty result because "gz" has two
    // characters.
    return extension.size() >= 3 ? extension : QString();
}

// Reports the first forbidden character found; an empty name passes. Both arguments go into one
// arg() call, so a "%2" inside the name is shown as it stands and not replaced.
QString AttachmentViewerModel::invalidNameReason(const QString& name) {
    static const QString forbidden = QStringLiteral("<>:/\\|?*\"");
    for (const QChar c : name) {
        if (forbidden.contains(c))
            return tr("The file name \"%1\" contains the character %2, which a "
                      "file name cannot hold.")
                .arg(name, c);
    }
    return {};
}

void AttachmentViewerModel::_setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void AttachmentViewerModel::_decode() {
    if (m_decodeStarted || m_content != Decoding)
        return;
    m_decodeStarted = true;
    startDetached(_runDecode(), QStringLiteral("Attachment viewer"));
}

QCoro::Task<> AttachmentViewerModel::_runDecode() {
    QPointer<AttachmentViewerModel> self(this);
    const SharedAttachmentData data = m_data;
    // The job captures the shared data and not the model, so the bytes stay alive on the pool
    // thread after the page is gone.
    auto decoding = [data] { return decodeBoundedPicture(data->bytes, maxPictureSide); };
    QImage picture = co_await runInPool(pictureDecodePool(), std::move(decoding));
    // If the data changed during the decode, this picture belongs to the old attachment, and the
    // new data has its own run.
    if (!self || data != m_data)
        co_return;
    m_picture = std::move(picture);
    m_content = m_picture.isNull() ? Undecodable : Picture;
    emit contentChanged();
}

// Takes the busy flag before the dialog opens, so a share is refused while the user is still
// choosing. The view must then call save(), cancelSave() or saveDialogFailed() to end that state.
bool AttachmentViewerModel::beginSave() {
    if (m_busy || !m_data)
        return false;
    const QString reason = invalidNameReason(m_data->name);
    if (!reason.isEmpty()) {
        emit message(tr("Failed to save attachment: %1").arg(reason));
        return false;
    }
    _setBusy(true);
    return true;
}

void AttachmentViewerModel::cancelSave() {
    _setBusy(false);
}

void AttachmentViewerModel::saveDialogFailed() {
    emit message(tr("Failed to save attachment: The save dialog could not be opened."));
    _setBusy(false);
}

void AttachmentViewerModel::save(const QUrl& url) {
    if (!m_data)
        return;
    // Already set when beginSave() came first, in which case this sends no signal.
    _setBusy(true);
    startDetached(_runSave(url), QStringLiteral("Save attachment"));
}

QCoro::Task<> AttachmentViewerModel::_runSave(QUrl url) {
    QPointer<AttachmentViewerModel> self(this);
    const SharedAttachmentData data = m_data;
    // Held until after the check of self, since reporting a failure needs a living model.
    std::exception_ptr failure;
    try {
        if (!url.isLocalFile())
            throw FileError(tr("%1 is not a local file").arg(url.toDisplayString()).toStdString());
        const QString path = url.toLocalFile();
        // Replaces an existing file only once the whole content is written.
        auto writing = [data, path] {
            QSaveFile file(path);
            // The first step that fails skips the rest, and a short write counts as a failure.
            // Without commit() QSaveFile discards its temporary file, so an existing target keeps
            // its content.
            if (!file.open(QIODevice::WriteOnly) || file.write(data->bytes) != data->bytes.size() ||
                !file.commit())
                throw FileError(tr("Unable to write %1: %2")
                                    .arg(QFileInfo(path).fileName(), file.errorString())
                                    .toStdString());
        };
        co_await runInBackground(std::move(writing));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    emit message(failure ? tr("Failed to save attachment: %1").arg(describeFailure(failure))
                         : tr("Attachment saved."));
    _setBusy(false);
}

void AttachmentViewerModel::share(QQuickItem* item) {
    if (m_busy || !m_data)
        return;
    _setBusy(true);
    // The window id is read here, before the coroutine starts, so the item itself is not needed
    // later. It is 0 without an item or a window.
    const quintptr window = item && item->window() ? quintptr(item->window()->winId()) : 0;
    startDetached(_runShare(window), QStringLiteral("Share attachment"));
}

QCoro::Task<> AttachmentViewerModel::_runShare(quintptr window) {
    QPointer<AttachmentViewerModel> self(this);
    const SharedAttachmentData data = m_data;
    std::exception_ptr failure;
    ShareFacility::Outcome outcome = ShareFacility::Outcome::Dismissed;
    try {
        const std::unique_ptr<ShareFacility> facility = ShareFacility::create();
        // The facility gets its own copy: it may outlive the page.
        QByteArray bytes(data->bytes.constData(), data->bytes.size());
        auto sharing = facility->shareFile(std::move(bytes), data->name, data->mimeType, window);
        outcome = co_await std::move(sharing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Any outcome other than Unavailable ends without a message, including the user dismissing the
    // share.
    if (failure)
        emit message(tr("Failed to share file: %1").arg(describeFailure(failure)));
    else if (outcome == ShareFacility::Outcome::Unavailable)
        emit message(tr("Sharing is not available on this device."));
    _setBusy(false);
}

} // namespace corvane
