/*
 * Answers a view's questions about a card's revisions from one list, kept in the order it was
 * given. The selection is held apart as a number and a device id, so it survives a new list and
 * either may be set first. Selection and divergence are worked out at each read by comparing
 * entries; nothing is stored per row.
 */
#include "features/cards/revision_history_model.h"

#include "features/cards/card_formats.h"

#include <algorithm>

namespace corvane {

int RevisionHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_revisions.size());
}

QVariant RevisionHistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CorvaneCard& revision = m_revisions.at(index.row());
    switch (role) {
    case RevisionRole:
        return QVariant::fromValue(static_cast<qint64>(revision.revision));
    case DeviceIdRole:
        return revision.deviceId;
    case DeviceNameRole:
        return revision.deviceName;
    case TimeTextRole:
        return formatRevisionTime(revision.createdAt);
    case SelectedRole:
        return isSelected(revision);
    case DivergentRole:
        // Numbers 5, 4, 4, 3 flag both rows with 4, since each finds two entries sharing it.
        return sharingNumber(revision.revision) > 1;
    case DivergenceTextRole: {
        const int devices = sharingNumber(revision.revision);
        return devices > 1 ? divergenceText(devices) : QString();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> RevisionHistoryModel::roleNames() const {
    return {{RevisionRole, "revision"},
            {DeviceIdRole, "deviceId"},
            {DeviceNameRole, "deviceName"},
            {TimeTextRole, "timeText"},
            {SelectedRole, "selected"},
            {DivergentRole, "divergent"},
            {DivergenceTextRole, "divergenceText"}};
}

void RevisionHistoryModel::setRevisions(QList<CorvaneCard> revisions) {
    // Compared before the move replaces the old list; the signal waits until the reset has ended,
    // so its readers get the new count.
    const bool countChanges = revisions.size() != m_revisions.size();
    beginResetModel();
    m_revisions = std::move(revisions);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

std::optional<CorvaneCard> RevisionHistoryModel::at(int row) const {
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return m_revisions.at(row);
}

void RevisionHistoryModel::setCurrent(const CorvaneCard& current) {
    if (current.revision == m_currentRevision && current.deviceId == m_currentDeviceId)
        return;
    m_currentRevision = current.revision;
    m_currentDeviceId = current.deviceId;
    // The row that loses the mark is not tracked, so the whole range is announced; an empty list
    // has no last row to name.
    if (!m_revisions.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

QString RevisionHistoryModel::divergenceText(int devices) {
    return devices == 2 ? tr("Edited on two devices") : tr("Edited on %1 devices").arg(devices);
}

bool RevisionHistoryModel::isSelected(const CorvaneCard& revision) const {
    // The number alone would mark both entries of a diverged revision.
    return revision.revision == m_currentRevision && revision.deviceId == m_currentDeviceId;
}

int RevisionHistoryModel::sharingNumber(std::int64_t revision) const {
    // The asked entry counts itself, so a listed revision gives at least 1.
    return static_cast<int>(
        std::count_if(m_revisions.begin(), m_revisions.end(),
                      [revision](const CorvaneCard& other) { return other.revision == revision; }));
}

} // namespace corvane
