#pragma once

#include "features/app/app_model.h"
#include "features/cards/card_values.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <memory>

namespace corvane {

// One loaded attachment, held only in memory by its tile; the viewer shares it.
struct AttachmentData {
    QString name;
    QString mimeType;
    QByteArray bytes;
};
using SharedAttachmentData = std::shared_ptr<const AttachmentData>;

inline SharedAttachmentData attachmentDataFromVariant(const QVariant& value) {
    return value.value<SharedAttachmentData>();
}

// One attachment tile of a revision: loads the metadata and the decrypted content of
// `attachmentId` when made, and again when the id, the vault or the application changes; a
// picture's thumbnail is decoded once, off the UI thread, at the size the tile shows it.
class RevisionAttachmentModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QVariant vault READ vault WRITE setVault NOTIFY vaultChanged)
    Q_PROPERTY(
        QString attachmentId READ attachmentId WRITE setAttachmentId NOTIFY attachmentIdChanged)
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY
                   devicePixelRatioChanged)
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString mimeType READ mimeType NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QImage thumbnail READ thumbnail NOTIFY changed)
    Q_PROPERTY(QVariant data READ data NOTIFY changed)

public:
    // Undecodable: picture bytes the decoder cannot read (the tile names the file).
    enum State { Loading, Failed, Picture, File, Undecodable };
    Q_ENUM(State)

    static constexpr int thumbnailSide = 180;
    static constexpr qreal thumbnailRadius = 12;

    explicit RevisionAttachmentModel(QObject* parent = nullptr);
    ~RevisionAttachmentModel() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    QVariant vault() const { return QVariant::fromValue(m_vault); }
    void setVault(const QVariant& vault);
    QString attachmentId() const { return m_attachmentId; }
    void setAttachmentId(const QString& id);
    qreal devicePixelRatio() const { return m_devicePixelRatio; }
    void setDevicePixelRatio(qreal ratio);

    State state() const { return m_state; }
    QString name() const { return m_data ? m_data->name : QString(); }
    QString mimeType() const { return m_data ? m_data->mimeType : QString(); }
    // The icon kind of a file tile (see `attachmentKind`).
    QString kind() const;
    // An error tile's text: the id when the load failed, the file name when the picture does
    // not decode.
    QString label() const;
    // Why the load failed.
    QString errorText() const { return m_errorText; }
    // The picture at the tile's size in device pixels, corners rounded.
    QImage thumbnail() const { return m_thumbnail; }
    // The loaded attachment for the viewer (a SharedAttachmentData; the bytes are not copied).
    QVariant data() const { return m_data ? QVariant::fromValue(m_data) : QVariant(); }
    SharedAttachmentData attachmentData() const { return m_data; }

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void appChanged();
    void vaultChanged();
    void attachmentIdChanged();
    void devicePixelRatioChanged();
    void changed();

private:
    void _restart();
    QCoro::Task<> _load(quint64 generation);

    QPointer<AppModel> m_app;
    SharedVault m_vault;
    QString m_attachmentId;
    qreal m_devicePixelRatio = 1;
    bool m_complete = true;
    // Counts the loads started: a load whose id, vault or application has changed meanwhile
    // drops its result.
    quint64 m_generation = 0;
    State m_state = Loading;
    SharedAttachmentData m_data;
    QImage m_thumbnail;
    QString m_errorText;
};

// A revision's attachment ids, for the row of tiles. A new list moves, inserts and removes rows
// instead of resetting, so a tile whose id stays keeps its load, wherever it moves.
class AttachmentIdListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList ids READ ids WRITE setIds NOTIFY idsChanged)

public:
    enum Role { AttachmentIdRole = Qt::UserRole + 1 };

    explicit AttachmentIdListModel(QObject* parent = nullptr);

    QStringList ids() const { return m_ids; }
    void setIds(const QStringList& ids);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void idsChanged();

private:
    QStringList m_ids;
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::SharedAttachmentData)
