/*
 * Holds the shown revision of a card, the editing session on it and the list of its revisions. The
 * setters and componentComplete() all try _start(), which loads the history once every needed
 * value is there. Editing copies the shown revision into the editor and the attachment lists;
 * saving sends them as a draft, shows the stored result and reloads the history. The coroutines
 * test a QPointer after each wait, because the page may be closed while they run.
 */
#include "features/cards/card_detail_page.h"

#include "app/runtime/corvane_runtime.h"
#include "common/async.h"
#include "common/errors.h"
#include "features/cards/card_formats.h"
#include "features/cards/picked_files.h"
#include "services/card_service/card_title.h"
#include "services/card_service/corvane_card_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <exception>

namespace corvane {

CardDetailPageModel::CardDetailPageModel(QObject* parent)
    : QObject(parent) {}

CardDetailPageModel::~CardDetailPageModel() = default;

void CardDetailPageModel::componentComplete() {
    m_complete = true;
    _start();
}

void CardDetailPageModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    m_app = app;
    // Without an app the runtime stays expired, so _start() does nothing. The kept attachments get
    // the same runtime before the signal, so handlers see both in step.
    m_runtime = app ? app->runtime() : nullptr;
    m_cards = app ? app->cardEditing() : CardEditing();
    m_kept.setRuntime(m_runtime);
    emit appChanged();
    _start();
}

void CardDetailPageModel::setVault(const QVariant& vault) {
    SharedVault opened = vaultFromVariant(vault);
    if (opened == m_vault)
        return;
    m_vault = std::move(opened);
    emit vaultChanged();
    _start();
}

void CardDetailPageModel::setCard(const QVariant& card) {
    const std::optional<CorvaneCard> clicked = cardFromVariant(card);
    // A value that holds no card is ignored and the present card stays.
    if (!clicked || *clicked == m_card)
        return;
    m_card = *clicked;
    emit cardChanged();
    // Shows the clicked revision at once, before the history has loaded.
    _setSelected(m_card);
    _start();
}

// Can run several times: after completion, each changed app, vault or card starts a new load, and
// the generation number retires the earlier one.
void CardDetailPageModel::_start() {
    // The page sets its properties one by one: load once all of them are known.
    if (!m_complete || !m_vault || m_card.cardId.isEmpty() || m_runtime.expired())
        return;
    _loadHistory();
}

QString CardDetailPageModel::timeText() const {
    return m_selected.createdAt.isValid() ? formatRevisionTime(m_selected.createdAt) : QString();
}

QString CardDetailPageModel::title() const {
    return shownTitle(m_selected.title);
}

QString CardDetailPageModel::bodyText() const {
    return m_selected.text.trimmed().isEmpty() ? QString() : removeTitleLine(m_selected.text);
}

void CardDetailPageModel::setEditorText(const QString& text) {
    if (text == m_editorText)
        return;
    m_editorText = text;
    emit editorTextChanged();
}

// A second call is ignored, as it would overwrite the text being typed. The editor is filled
// before the editing flag changes, so handlers of that signal find its content ready.
void CardDetailPageModel::startEditing() {
    if (m_editing)
        return;
    setEditorText(m_selected.text);
    m_kept.setIds(m_selected.attachmentIds);
    m_new.clear();
    _setEditing(true);
}

void CardDetailPageModel::selectRevision(int row) {
    // A row without a revision gives an empty optional, and the click does nothing.
    std::optional<CorvaneCard> revision = m_history.at(row);
    if (!revision)
        return;
    if (!m_editing) {
        _setSelected(*revision);
        return;
    }
    // Asked every time, also for the revision already shown and without any change made.
    m_pendingRevision = std::move(revision);
    emit confirmingDiscardChanged();
}

void CardDetailPageModel::discardChanges() {
    if (!m_pendingRevision)
        return;
    // Copied first, because reset() destroys the stored revision. The reset comes before the other
    // changes so that their handlers already read confirmingDiscard as false.
    const CorvaneCard revision = *m_pendingRevision;
    m_pendingRevision.reset();
    m_new.clear();
    m_kept.clear();
    _setEditing(false);
    _setSelected(revision);
    emit confirmingDiscardChanged();
}

void CardDetailPageModel::keepEditing() {
    // Also reached when the dialog closes after the changes were discarded; nothing is pending
    // then, so the call has no effect.
    if (!m_pendingRevision)
        return;
    m_pendingRevision.reset();
    emit confirmingDiscardChanged();
}

// Compares content, not activity: a letter typed and deleted again leaves no change. Removing a
// kept attachment changes the ids, and one new attachment is enough by itself.
bool CardDetailPageModel::hasUnsavedChanges() const {
    if (!m_editing || m_saving)
        return false;
    return m_editorText != m_selected.text || m_kept.ids() != m_selected.attachmentIds ||
           m_new.rowCount() > 0;
}

void CardDetailPageModel::save() {
    if (m_saving || !m_editing)
        return;
    // The draft is a snapshot, so later changes in the editor do not reach a save already under
    // way. A refused draft returns before the saving flag is set, leaving the editor open with its
    // content.
    CardDraft draft{m_editorText, m_new.inputs(), m_selected.cardId, m_kept.ids()};
    if (const auto refusal = draftRefusal(draft)) {
        emit message(*refusal);
        return;
    }
    _setSaving(true);
    startDetached(_runSave(std::move(draft)), QStringLiteral("Save revision"));
}

QCoro::Task<> CardDetailPageModel::_runSave(CardDraft draft) {
    QPointer<CardDetailPageModel> self(this);
    // Copies, so the save can go on with its own vault and service after the page is closed or
    // given other values.
    const CardEditing cards = m_cards;
    const SharedVault vault = m_vault;
    std::optional<CorvaneCard> saved;
    std::exception_ptr failure;
    try {
        if (!vault)
            throw StateError("CorvaneRuntime has not been initialized.");
        auto saving = cards.save(*vault, std::move(draft));
        saved = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page was closed: the revision is stored, nothing left to show.
    if (!self)
        co_return;
    // Editing stays on after a failure, with text and attachments untouched, so the user can try
    // again.
    if (!saved) {
        _setSaving(false);
        emit message(tr("Failed to save revision: %1").arg(describeFailure(failure)));
        co_return;
    }
    // The editor is brought in line with the stored revision before editing ends, and the saving
    // flag falls last. hasUnsavedChanges() thus stays false through all these signals. The reload
    // then brings the new revision into the list.
    m_new.clear();
    m_kept.setIds(saved->attachmentIds);
    setEditorText(saved->text);
    _setSelected(*saved);
    _setEditing(false);
    _setSaving(false);
    _loadHistory();
}

void CardDetailPageModel::removeKeptAttachment(const QString& attachmentId) {
    m_kept.remove(attachmentId);
}

void CardDetailPageModel::addFiles(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    startDetached(_runAddFiles(urls), QStringLiteral("Add attachments"));
}

QCoro::Task<> CardDetailPageModel::_runAddFiles(QList<QUrl> urls) {
    QPointer<CardDetailPageModel> self(this);
    // An unset value means the read failed, which differs from a read that gave an empty list.
    std::optional<QList<CorvaneAttachmentInput>> files;
    try {
        auto reading = readPickedFiles(std::move(urls), EmptyFiles::Keep, FileTyping::NewRevision);
        files = co_await std::move(reading);
    } catch (...) {
        // Nothing is added and nothing is said, as when a file cannot be read.
    }
    if (!self || !files)
        co_return;
    m_new.append(std::move(*files));
}

bool CardDetailPageModel::pastePicture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A clipboard that offers both, as copied spreadsheet cells often do, is left to the text
    // field.
    if (!data || !data->hasImage() || data->hasText())
        return false;
    startDetached(_runPastePicture(), QStringLiteral("Paste picture"));
    // Returned before the encoding is done; if that yields no picture, nothing is attached.
    return true;
}

QCoro::Task<> CardDetailPageModel::_runPastePicture() {
    QPointer<CardDetailPageModel> self(this);
    auto encoding = clipboardPictureAttachment();
    std::optional<CorvaneAttachmentInput> picture = co_await std::move(encoding);
    if (!self || !picture)
        co_return;
    QList<CorvaneAttachmentInput> pasted{std::move(*picture)};
    m_new.append(std::move(pasted));
}

void CardDetailPageModel::_loadHistory() {
    // If load 1 still runs when a save starts load 2, load 1 finds 1 != 2 on its return and
    // changes neither the list nor the state.
    const quint64 generation = ++m_historyGeneration;
    _setHistoryState(Loading);
    startDetached(_runLoadHistory(generation), QStringLiteral("Revision history"));
}

QCoro::Task<> CardDetailPageModel::_runLoadHistory(quint64 generation) {
    QPointer<CardDetailPageModel> self(this);
    // The strong reference keeps the runtime alive until this load ends, even if the application
    // drops its own meanwhile.
    const auto runtime = m_runtime.lock();
    const SharedVault vault = m_vault;
    std::optional<QList<CorvaneCard>> revisions;
    try {
        if (!runtime || !vault)
            throw StateError("CorvaneRuntime has not been initialized.");
        QString cardId = m_card.cardId;
        CorvaneVault opening = *vault;
        auto loading = runtime->cardService().getCardHistory(std::move(cardId), std::move(opening));
        revisions = co_await std::move(loading);
    } catch (...) {
        // Shown as the history's failure text; the rest of the page works on.
    }
    if (!self || generation != m_historyGeneration)
        co_return;
    // The list is left alone here, so revisions from an earlier load remain in the model.
    if (!revisions) {
        _setHistoryState(Failed);
        co_return;
    }
    m_history.setRevisions(std::move(*revisions));
    _setHistoryState(Ready);
}

void CardDetailPageModel::_setSelected(const CorvaneCard& revision) {
    m_selected = revision;
    // The list's current entry is moved before the signal, so the page's fields and the history
    // agree when handlers run.
    m_history.setCurrent(revision);
    emit currentRevisionChanged();
}

void CardDetailPageModel::_setEditing(bool editing) {
    if (editing == m_editing)
        return;
    m_editing = editing;
    emit editingChanged();
}

void CardDetailPageModel::_setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void CardDetailPageModel::_setHistoryState(HistoryState state) {
    if (state == m_historyState)
        return;
    m_historyState = state;
    emit historyStateChanged();
}

} // namespace corvane
