#pragma once

#include "features/app/app_model.h"
#include "features/cards/attachment_input_list.h"
#include "features/cards/card_values.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace corvane {

class CorvaneRuntime;

// The add card page: the attachments picked for the new card, and the save that seals the text
// and the attachments into revision 1 of a new card. The text itself stays in the view's field
// and is passed to `_save`. Made by the page, which forwards `message` to the window's snackbar
// and closes itself on `saved`.
class AddCardPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QVariant vault READ vault WRITE setVault NOTIFY vaultChanged)
    Q_PROPERTY(corvane::AttachmentInputListModel* attachments READ attachments CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit AddCardPageModel(QObject* parent = nullptr);
    ~AddCardPageModel() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    QVariant vault() const { return QVariant::fromValue(m_vault); }
    void setVault(const QVariant& vault);
    AttachmentInputListModel* attachments() { return &m_attachments; }
    bool saving() const { return m_saving; }

    // Saves `text` trimmed as a new card with the picked attachments; reports a blank text or a
    // failure through `message`, a success through `saved`.
    Q_INVOKABLE void _save(const QString& text);
    // Files chosen in the file dialog or dropped on the page; empty files are skipped and a pick
    // with a file that cannot be read is dropped whole, silently.
    Q_INVOKABLE void addFiles(const QList<QUrl>& files);
    // The paste key in the content field: the clipboard's picture becomes an attachment;
    // anything else is the field's own paste (`textPasteRequested`).
    Q_INVOKABLE void paste();
    // The page left the navigation stack: a save still running ends without a word.
    Q_INVOKABLE void close();

signals:
    void appChanged();
    void vaultChanged();
    void savingChanged();
    // A transient message for the window's snackbar.
    void message(const QString& text);
    // The card is stored: the page closes.
    void saved();
    void textPasteRequested();

private:
    QCoro::Task<> _runSave(CardDraft draft);
    QCoro::Task<> _runAddFiles(QList<QUrl> files);
    QCoro::Task<> _runPaste();
    void _setSaving(bool saving);

    QPointer<AppModel> m_app;
    // Used, not owned: the application drops it on reset or restart.
    CardEditing m_cards;
    SharedVault m_vault;
    AttachmentInputListModel m_attachments;
    bool m_saving = false;
    bool m_closed = false;
};

} // namespace corvane
