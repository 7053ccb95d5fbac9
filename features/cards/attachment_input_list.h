#pragma once

#include "services/attachment_input/corvane_attachment_input.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// Attachments picked for the next save, in the order they were picked: the add page's list and
// the card editor's new attachments.
class AttachmentInputListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a page's view-model.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, SizeTextRole, KindRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CorvaneAttachmentInput>& inputs() const { return m_inputs; }
    void append(QList<CorvaneAttachmentInput> inputs);
    Q_INVOKABLE void removeAt(int row);
    void clear();

signals:
    void countChanged();

private:
    QList<CorvaneAttachmentInput> m_inputs;
};

} // namespace corvane
