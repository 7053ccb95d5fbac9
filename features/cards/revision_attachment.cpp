/*
 * Loads one attachment for a tile, and keeps a list of attachment ids in step with a new one. For
 * the tile, the setters of app, vault and id and the end of component creation lead to a restart,
 * which numbers a new load; that load fetches metadata, then bytes, then a thumbnail for a
 * picture, and gives up after a wait once its number is out of date. The id list changes by single
 * moves and inserts plus one removal at the end, so rows that stay keep their delegates.
 */
#include "features/cards/revision_attachment.h"

#include "app/runtime/corvane_runtime.h"
#include "common/async.h"
#include "common/background.h"
#include "common/errors.h"
#include "features/cards/attachment_picture.h"
#include "services/attachment_input/attachment_mime_type.h"
#include "services/card_service/corvane_card_service.h"

#include <cmath>

namespace corvane {

RevisionAttachmentModel::RevisionAttachmentModel(QObject* parent)
    : QObject(parent) {}

RevisionAttachmentModel::~RevisionAttachmentModel() = default;

void RevisionAttachmentModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    m_app = app;
    emit appChanged();
    _restart();
}

void RevisionAttachmentModel::setVault(const QVariant& vault) {
    SharedVault shared = vaultFromVariant(vault);
    if (shared == m_vault)
        return;
    m_vault = std::move(shared);
    emit vaultChanged();
    _restart();
}

void RevisionAttachmentModel::setAttachmentId(const QString& id) {
    if (id == m_attachmentId)
        return;
    m_attachmentId = id;
    emit attachmentIdChanged();
    _restart();
}

void RevisionAttachmentModel::setDevicePixelRatio(qreal ratio) {
    if (ratio <= 0 || qFuzzyCompare(ratio, m_devicePixelRatio))
        return;
    // Set before the load by the view; a later change keeps the thumbnail made.
    m_devicePixelRatio = ratio;
    emit devicePixelRatioChanged();
}

QString RevisionAttachmentModel::kind() const {
    return attachmentKind(mimeType());
}

QString RevisionAttachmentModel::label() const {
    return m_state == Undecodable ? name() : m_attachmentId;
}

void RevisionAttachmentModel::componentComplete() {
    m_complete = true;
    _restart();
}

// Until the component is complete the setters just store their values, so a tile created with
// several properties starts one load instead of one per property.
void RevisionAttachmentModel::_restart() {
    if (!m_complete)
        return;
    const quint64 generation = ++m_generation;
    // A restart during an unfinished load changes nothing visible, so it is not announced.
    const bool reset = m_state != Loading || m_data;
    m_state = Loading;
    m_data.reset();
    m_thumbnail = QImage();
    m_errorText.clear();
    if (reset)
        emit changed();
    // The task runs up to its first suspension right here. Without a runtime it ends in Failed
    // before this call returns, so the fields have to be cleared first.
    startDetached(_load(generation), QStringLiteral("Attachment tile"));
}

QCoro::Task<> RevisionAttachmentModel::_load(quint64 generation) {
    QPointer<RevisionAttachmentModel> self(this);
    // Copies, because the properties can change during a wait; holding the vault also keeps the
    // object passed to the service alive.
    const QString id = m_attachmentId;
    const SharedVault vault = m_vault;
    // Rounded up to whole pixels: a side of 50 at a ratio of 1.25 would give 62.5 and so 63.
    const auto pixels = int(std::ceil(thumbnailSide * m_devicePixelRatio));
    const qreal radius = thumbnailRadius * m_devicePixelRatio;
    std::exception_ptr failure;
    SharedAttachmentData data;
    QImage thumbnail;
    try {
        const std::shared_ptr<CorvaneRuntime> runtime = m_app ? m_app->runtime() : nullptr;
        if (!runtime)
            throw StateError("CorvaneRuntime has not been initialized.");
        if (!vault)
            throw StateError("No vault is open.");
        CorvaneCardService& service = runtime->cardService();
        auto asking = service.getAttachment(id);
        const std::optional<CorvaneAttachment> metadata = co_await std::move(asking);
        // `self` comes first, since the generation is a member of an object that may be gone.
        if (!self || generation != m_generation)
            co_return;
        if (!metadata)
            throw StateError(tr("Attachment metadata not found: %1").arg(id).toStdString());
        auto reading = service.readAttachment(id, *vault);
        QByteArray bytes = co_await std::move(reading);
        if (!self || generation != m_generation)
            co_return;
        data = std::make_shared<const AttachmentData>(
            AttachmentData{metadata->name, metadata->mimeType, std::move(bytes)});
        if (isPictureMimeType(data->mimeType)) {
            // The job shares ownership of the data and does not capture the model, so the bytes
            // outlive a tile destroyed during decoding.
            auto decoding = [data, pixels, radius] {
                return decodeCoverThumbnail(data->bytes, QSize(pixels, pixels), radius);
            };
            thumbnail = co_await runInPool(pictureDecodePool(), std::move(decoding));
            if (!self || generation != m_generation)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Repeated here because an exception thrown by a wait skips the checks inside the try block.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        m_errorText = describeFailure(failure);
        m_state = Failed;
    } else {
        m_data = std::move(data);
        m_thumbnail = std::move(thumbnail);
        if (!isPictureMimeType(m_data->mimeType))
            m_state = File;
        else
            m_state = m_thumbnail.isNull() ? Undecodable : Picture;
    }
    emit changed();
}

AttachmentIdListModel::AttachmentIdListModel(QObject* parent)
    : QAbstractListModel(parent) {}

// Before each step the rows above `row` already equal the new list. From A B C to C A D: C moves
// to row 0 (C A B), A fits, D is inserted at row 2 (C A D B), and the leftover B is cut off.
void AttachmentIdListModel::setIds(const QStringList& ids) {
    if (ids == m_ids)
        return;
    for (int row = 0; row < ids.size(); ++row) {
        if (row < m_ids.size() && m_ids.at(row) == ids.at(row))
            continue;
        // Searching below `row` leaves the settled rows alone, also with duplicate ids, and
        // ensures a move goes upwards.
        const qsizetype from = m_ids.indexOf(ids.at(row), row + 1);
        if (from >= 0) {
            beginMoveRows({}, int(from), int(from), {}, row);
            m_ids.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            m_ids.insert(row, ids.at(row));
            endInsertRows();
        }
    }
    // The loop has pushed ids that are no longer wanted behind the new list's length, so one
    // removal of the tail finishes the work.
    if (m_ids.size() > ids.size()) {
        beginRemoveRows({}, int(ids.size()), int(m_ids.size() - 1));
        m_ids.resize(ids.size());
        endRemoveRows();
    }
    emit idsChanged();
}

int AttachmentIdListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant AttachmentIdListModel::data(const QModelIndex& index, int role) const {
    if (role != AttachmentIdRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_ids.at(index.row());
}

QHash<int, QByteArray> AttachmentIdListModel::roleNames() const {
    return {{AttachmentIdRole, "attachmentId"}};
}

} // namespace corvane
