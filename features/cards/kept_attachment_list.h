#pragma once

#include "corvane_crypto/src/card/corvane_attachment.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace corvane {

class CorvaneRuntime;

// The attachment ids the next revision keeps, in order, each shown by the name its metadata
// gives (looked up once per id, later); the id itself while that runs or when none exists.
class KeptAttachmentListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the card detail page's view-model.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { AttachmentIdRole = Qt::UserRole + 1, LabelRole, KindRole };

    using QAbstractListModel::QAbstractListModel;
    ~KeptAttachmentListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRuntime(std::weak_ptr<CorvaneRuntime> runtime) { m_runtime = std::move(runtime); }
    const QStringList& ids() const { return m_ids; }
    void setIds(QStringList ids);
    // Drops the first occurrence of `attachmentId`; nothing when it is not kept.
    void remove(const QString& attachmentId);
    void clear() { setIds({}); }

    // "image" for a picture, else "file" (also while the metadata is unknown).
    static QString kindOf(const std::optional<CorvaneAttachment>& metadata);

signals:
    void countChanged();

private:
    void _lookUpMissing();
    QCoro::Task<> _lookUp(QString attachmentId);

    std::weak_ptr<CorvaneRuntime> m_runtime;
    QStringList m_ids;
    // Metadata found so far, by id; an id that has none is absent.
    QHash<QString, CorvaneAttachment> m_metadata;
    // Ids whose lookup ran or runs: each is asked once.
    QSet<QString> m_asked;
};

} // namespace corvane
