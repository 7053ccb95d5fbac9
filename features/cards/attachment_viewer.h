#pragma once

#include "features/cards/revision_attachment.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace corvane {

class ShareFacility;

// The attachment viewer: decodes a picture for display (off the UI thread, bounded in size),
// saves the content to a file the user chose and hands it to the system's share facility. Save
// and share exclude each other through `busy`. The page forwards `message` to the window's
// snackbar; a model deleted with its page shows nothing more.
class AttachmentViewerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(QString name READ name NOTIFY dataChanged)
    Q_PROPERTY(QString mimeType READ mimeType NOTIFY dataChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY dataChanged)
    Q_PROPERTY(QString defaultSuffix READ defaultSuffix NOTIFY dataChanged)
    Q_PROPERTY(QUrl proposedFile READ proposedFile NOTIFY dataChanged)
    Q_PROPERTY(QUrl proposedFolder READ proposedFolder CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY contentChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY zoomChanged)

public:
    // What the body shows: a picture being decoded, the picture, a picture that does not
    // decode, or any other file.
    enum Content { Decoding, Picture, Undecodable, File };
    Q_ENUM(Content)

    // The largest side a picture is decoded to: enough for a 4K screen, bounded in memory.
    static constexpr int maxPictureSide = 4096;
    static constexpr qreal minZoom = 1;
    static constexpr qreal maxZoom = 8;
    static constexpr qreal zoomStep = 1.5;

    explicit AttachmentViewerModel(QObject* parent = nullptr);
    ~AttachmentViewerModel() override;

    QVariant data() const { return QVariant::fromValue(m_data); }
    void setData(const QVariant& data);
    QString name() const { return m_data ? m_data->name : QString(); }
    QString mimeType() const { return m_data ? m_data->mimeType : QString(); }
    QString kind() const;
    // The name's extension when it has at least three characters (the save dialog adds it to
    // a name typed without one); else empty.
    QString defaultSuffix() const { return defaultSuffixOf(name()); }
    // The save dialog's proposal: the name in the user's downloads folder.
    QUrl proposedFile() const;
    static QUrl proposedFolder();
    Content content() const { return m_content; }
    QImage picture() const { return m_picture; }
    bool busy() const { return m_busy; }
    qreal zoom() const { return m_zoom; }
    // Clamped to minZoom..maxZoom.
    void setZoom(qreal zoom);

    static QString defaultSuffixOf(const QString& name);
    // Why a name cannot be proposed to the save dialog; empty when it can.
    static QString invalidNameReason(const QString& name);

    Q_INVOKABLE void zoomIn() { setZoom(m_zoom * zoomStep); }
    Q_INVOKABLE void zoomOut() { setZoom(m_zoom / zoomStep); }
    Q_INVOKABLE void resetZoom() { setZoom(minZoom); }
    // A mouse wheel turn (`angleDelta` in eighths of a degree; 120 a notch).
    Q_INVOKABLE void zoomByWheel(int angleDelta);

    // "Save": true when the view should open the save dialog (now busy). False when a save or
    // share runs, or when the name cannot be proposed (the failure is shown).
    Q_INVOKABLE bool beginSave();
    // The dialog's chosen file: writes the content there, off the UI thread.
    Q_INVOKABLE void save(const QUrl& url);
    // The dialog was cancelled.
    Q_INVOKABLE void cancelSave();
    // The dialog did not open.
    Q_INVOKABLE void saveDialogFailed();
    // "Share": the system's share facility, its window over the window that shows `item`.
    Q_INVOKABLE void share(QQuickItem* item = nullptr);

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void dataChanged();
    void contentChanged();
    void busyChanged();
    void zoomChanged();
    // A transient message for the window's snackbar.
    void message(const QString& text);

private:
    void _setBusy(bool busy);
    void _decode();
    QCoro::Task<> _runDecode();
    QCoro::Task<> _runSave(QUrl url);
    QCoro::Task<> _runShare(quintptr window);

    SharedAttachmentData m_data;
    bool m_complete = true;
    bool m_decodeStarted = false;
    Content m_content = File;
    QImage m_picture;
    bool m_busy = false;
    qreal m_zoom = minZoom;
};

} // namespace corvane
