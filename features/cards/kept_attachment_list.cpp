/*
 * Serves a list of attachment ids as rows whose label and kind come from metadata that arrives
 * later. Setting the ids resets the rows first and then starts a lookup for each id not yet asked
 * about. A finished lookup stores its metadata and reports the rows that show the id, so the view
 * redraws just those.
 */
#include "features/cards/kept_attachment_list.h"

#include "app/runtime/corvane_runtime.h"
#include "common/async.h"
#include "services/attachment_input/attachment_mime_type.h"
#include "services/card_service/corvane_card_service.h"

#include <QPointer>

namespace corvane {

KeptAttachmentListModel::~KeptAttachmentListModel() = default;

int KeptAttachmentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

QVariant KeptAttachmentListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString& id = m_ids.at(index.row());
    const auto found = m_metadata.constFind(id);
    const std::optional<CorvaneAttachment> metadata =
        found == m_metadata.constEnd() ? std::nullopt : std::optional(*found);
    switch (role) {
    case AttachmentIdRole:
        return id;
    case LabelRole:
        return metadata ? metadata->name : id;
    case KindRole:
        return kindOf(metadata);
    default:
        return {};
    }
}

QHash<int, QByteArray> KeptAttachmentListModel::roleNames() const {
    return {{AttachmentIdRole, "attachmentId"}, {LabelRole, "label"}, {KindRole, "kind"}};
}

void KeptAttachmentListModel::setIds(QStringList ids) {
    // Compared before the move below, which takes the contents of `ids`.
    const bool countChanges = ids.size() != m_ids.size();
    beginResetModel();
    m_ids = std::move(ids);
    endResetModel();
    if (countChanges)
        emit countChanged();
    _lookUpMissing();
}

void KeptAttachmentListModel::remove(const QString& attachmentId) {
    const auto row = static_cast<int>(m_ids.indexOf(attachmentId));
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_ids.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

QString KeptAttachmentListModel::kindOf(const std::optional<CorvaneAttachment>& metadata) {
    return metadata && isPictureMimeType(metadata->mimeType) ? QStringLiteral("image")
                                                             : QStringLiteral("file");
}

void KeptAttachmentListModel::_lookUpMissing() {
    for (const QString& id : std::as_const(m_ids)) {
        if (m_asked.contains(id))
            continue;
        // Marked before the lookup starts, so an id that stands twice in the list is asked once.
        m_asked.insert(id);
        startDetached(_lookUp(id), QStringLiteral("Attachment metadata"));
    }
}

QCoro::Task<> KeptAttachmentListModel::_lookUp(QString attachmentId) {
    // The strong reference keeps the runtime, and the service got from it, alive while the
    // coroutine is suspended.
    const auto runtime = m_runtime.lock();
    if (!runtime)
        co_return;
    QPointer<KeptAttachmentListModel> self(this);
    std::optional<CorvaneAttachment> metadata;
    try {
        auto lookup = runtime->cardService().getAttachment(attachmentId);
        metadata = co_await std::move(lookup);
    } catch (...) {
        // No metadata: the row keeps showing the id with the generic file icon.
    }
    // The model may have been destroyed during the wait, so `self` is tested before a member is
    // touched.
    if (!self || !metadata)
        co_return;
    // Stored even if the id was removed meanwhile: should it come back through setIds, its name
    // shows at once. Rows may have shifted during the wait, so they are searched by id, and
    // duplicates are updated too.
    m_metadata.insert(attachmentId, *metadata);
    for (int row = 0; row < rowCount(); ++row) {
        if (m_ids.at(row) == attachmentId)
            emit dataChanged(index(row), index(row), {LabelRole, KindRole});
    }
}

} // namespace corvane
