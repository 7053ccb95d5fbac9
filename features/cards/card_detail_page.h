#pragma once

#include "corvane_crypto/src/card/corvane_card.h"
#include "features/app/app_model.h"
#include "features/cards/attachment_input_list.h"
#include "features/cards/card_values.h"
#include "features/cards/kept_attachment_list.h"
#include "features/cards/revision_history_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <memory>
#include <optional>

namespace corvane {

class CorvaneRuntime;

// One card of a vault: the revision shown (the clicked one at first), its editor, and the list
// of all revisions. Saving adds a revision; nothing is ever changed or deleted. Made by the card
// page, which forwards `message` to the window's snackbar; it loads the history once its
// properties are set.
class CardDetailPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    // The open vault and the clicked card, as the card list hands them over (opaque values).
    Q_PROPERTY(QVariant vault READ vault WRITE setVault NOTIFY vaultChanged)
    Q_PROPERTY(QVariant card READ card WRITE setCard NOTIFY cardChanged)
    // The revision shown.
    Q_PROPERTY(qint64 revisionNumber READ revisionNumber NOTIFY currentRevisionChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY currentRevisionChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY currentRevisionChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentRevisionChanged)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY currentRevisionChanged)
    Q_PROPERTY(QStringList attachmentIds READ attachmentIds NOTIFY currentRevisionChanged)
    // The editor.
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString editorText READ editorText WRITE setEditorText NOTIFY editorTextChanged)
    Q_PROPERTY(corvane::KeptAttachmentListModel* keptAttachments READ keptAttachments CONSTANT)
    Q_PROPERTY(corvane::AttachmentInputListModel* newAttachments READ newAttachments CONSTANT)
    // The history.
    Q_PROPERTY(HistoryState historyState READ historyState NOTIFY historyStateChanged)
    Q_PROPERTY(corvane::RevisionHistoryModel* history READ history CONSTANT)
    // The discard dialog: open while a revision clicked during editing waits for an answer.
    Q_PROPERTY(bool confirmingDiscard READ confirmingDiscard NOTIFY confirmingDiscardChanged)

public:
    enum HistoryState { Loading, Failed, Ready };
    Q_ENUM(HistoryState)

    explicit CardDetailPageModel(QObject* parent = nullptr);
    ~CardDetailPageModel() override;

    void classBegin() override {}
    void componentComplete() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    QVariant vault() const { return QVariant::fromValue(m_vault); }
    void setVault(const QVariant& vault);
    QVariant card() const { return QVariant::fromValue(m_card); }
    void setCard(const QVariant& card);

    const CorvaneCard& currentRevision() const { return m_selected; }
    qint64 revisionNumber() const { return m_selected.revision; }
    QString deviceName() const { return m_selected.deviceName; }
    QString timeText() const;
    QString title() const;
    QString bodyText() const;
    QStringList attachmentIds() const { return m_selected.attachmentIds; }

    bool editing() const { return m_editing; }
    bool saving() const { return m_saving; }
    QString editorText() const { return m_editorText; }
    void setEditorText(const QString& text);
    KeptAttachmentListModel* keptAttachments() { return &m_kept; }
    AttachmentInputListModel* newAttachments() { return &m_new; }

    HistoryState historyState() const { return m_historyState; }
    RevisionHistoryModel* history() { return &m_history; }
    bool confirmingDiscard() const { return m_pendingRevision.has_value(); }

    // "Edit": the editor starts from the shown revision's text and attachments.
    Q_INVOKABLE void startEditing();
    // A history entry was clicked: shows it, or asks first while editing.
    Q_INVOKABLE void selectRevision(int row);
    // The discard dialog's answers (closing it counts as keeping).
    Q_INVOKABLE void discardChanges();
    Q_INVOKABLE void keepEditing();
    // Whether leaving now would lose an edit: the editor's text or attachments differ from the
    // revision it started from. A save under way completes without the page.
    Q_INVOKABLE bool hasUnsavedChanges() const;
    // "Save": the editor's text and attachment set as a new revision.
    Q_INVOKABLE void save();
    Q_INVOKABLE void removeKeptAttachment(const QString& attachmentId);
    // Files chosen in the file dialog or dropped on the editor, read off the event loop.
    Q_INVOKABLE void addFiles(const QList<QUrl>& urls);
    // A paste in the editor: true when the clipboard holds a picture (and no text), which is
    // then attached as PNG; false leaves the paste to the text field.
    Q_INVOKABLE bool pastePicture();

signals:
    void appChanged();
    void vaultChanged();
    void cardChanged();
    void currentRevisionChanged();
    void editingChanged();
    void savingChanged();
    void editorTextChanged();
    void historyStateChanged();
    void confirmingDiscardChanged();
    // A transient message for the window's snackbar.
    void message(const QString& text);

private:
    void _start();
    void _loadHistory();
    QCoro::Task<> _runLoadHistory(quint64 generation);
    QCoro::Task<> _runSave(CardDraft draft);
    QCoro::Task<> _runAddFiles(QList<QUrl> urls);
    QCoro::Task<> _runPastePicture();
    void _setSelected(const CorvaneCard& revision);
    void _setEditing(bool editing);
    void _setSaving(bool saving);
    void _setHistoryState(HistoryState state);

    QPointer<AppModel> m_app;
    // Used, not owned: the application drops it on reset or restart.
    std::weak_ptr<CorvaneRuntime> m_runtime;
    CardEditing m_cards;
    SharedVault m_vault;
    CorvaneCard m_card;
    CorvaneCard m_selected;
    bool m_complete = false;
    bool m_editing = false;
    bool m_saving = false;
    QString m_editorText;
    KeptAttachmentListModel m_kept;
    AttachmentInputListModel m_new;
    RevisionHistoryModel m_history;
    HistoryState m_historyState = Loading;
    // Each load has a number; a load that a later one replaced reports nothing.
    quint64 m_historyGeneration = 0;
    std::optional<CorvaneCard> m_pendingRevision;
};

} // namespace corvane
