#pragma once

#include "corvane_crypto/src/card/corvane_card.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvane {

// The revisions of one card as the history lists them (highest number first), with the one the
// page shows marked. Two devices that edited the same revision independently give two entries
// with one number: both are listed and flagged, so the user sees that the card diverged.
class RevisionHistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the card detail page's view-model.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        RevisionRole = Qt::UserRole + 1,
        DeviceIdRole,
        DeviceNameRole,
        TimeTextRole,
        SelectedRole,
        DivergentRole,
        DivergenceTextRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRevisions(QList<CorvaneCard> revisions);
    const QList<CorvaneCard>& revisions() const { return m_revisions; }
    std::optional<CorvaneCard> at(int row) const;
    // The revision the page shows: its number and device mark the selected entry.
    void setCurrent(const CorvaneCard& current);

    // "Edited on two devices" for a number that `devices` revisions share.
    static QString divergenceText(int devices);

signals:
    void countChanged();

private:
    bool isSelected(const CorvaneCard& revision) const;
    int sharingNumber(std::int64_t revision) const;

    QList<CorvaneCard> m_revisions;
    std::int64_t m_currentRevision = 0;
    QString m_currentDeviceId;
};

} // namespace corvane
