/*
 * Collects attachments for a new card from files and the clipboard, and saves them with the text.
 * Saving, reading files and pasting each run as a detached coroutine that can outlive the model.
 * Each therefore holds a QPointer to it and, after its wait, checks that and `m_closed` before it
 * touches a member or emits. `m_saving` keeps a second save from starting while one runs.
 */
#include "features/cards/add_card_page.h"

#include "common/async.h"
#include "features/cards/picked_files.h"
#include "services/attachment_input/attachment_mime_type.h"

namespace corvane {

AddCardPageModel::AddCardPageModel(QObject* parent)
    : QObject(parent) {}

AddCardPageModel::~AddCardPageModel() = default;

void AddCardPageModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    m_app = app;
    // Taken at this moment: setting the same `app` again returns above and fetches no new one.
    m_cards = app ? app->cardEditing() : CardEditing();
    emit appChanged();
}

void AddCardPageModel::setVault(const QVariant& vault) {
    SharedVault value = vaultFromVariant(vault);
    if (value == m_vault)
        return;
    m_vault = std::move(value);
    emit vaultChanged();
}

void AddCardPageModel::_save(const QString& text) {
    if (m_saving)
        return;
    // The attachments as they are now: a pick that ends during the save waits for the next one.
    CardDraft draft{text, m_attachments.inputs(), std::nullopt, {}};
    // Checked before `m_saving` is set, so a refused draft can be corrected and saved again.
    if (const auto refusal = draftRefusal(draft)) {
        emit message(*refusal);
        return;
    }
    _setSaving(true);
    startDetached(_runSave(std::move(draft)), QStringLiteral("Save card"));
}

QCoro::Task<> AddCardPageModel::_runSave(CardDraft draft) {
    QPointer<AddCardPageModel> self(this);
    // Copies, so that a save under way keeps its vault when the model is given another one or
    // destroyed.
    const CardEditing cards = m_cards;
    const SharedVault vault = m_vault;
    bool stored = false;
    if (vault) {
        // An exception leaving this coroutine would skip `_setSaving(false)` below, and `_save`
        // would then ignore every further call.
        try {
            auto saving = cards.save(*vault, std::move(draft));
            co_await std::move(saving);
            stored = true;
        } catch (...) {
            // Reported below; the reason would tell the user nothing they can act on.
        }
    }
    // The card may well be stored by now; only the report is dropped.
    if (!self || m_closed)
        co_return;
    if (stored) {
        // `saving` stays: the page goes away.
        emit saved();
        co_return;
    }
    _setSaving(false);
    emit message(tr("Unable to save the card."));
}

void AddCardPageModel::addFiles(const QList<QUrl>& files) {
    if (files.isEmpty())
        return;
    startDetached(_runAddFiles(files), QStringLiteral("Add attachment"));
}

QCoro::Task<> AddCardPageModel::_runAddFiles(QList<QUrl> files) {
    QPointer<AddCardPageModel> self(this);
    std::optional<QList<CorvaneAttachmentInput>> inputs;
    try {
        auto reading = readPickedFiles(std::move(files), EmptyFiles::Skip, FileTyping::NewCard);
        inputs = co_await std::move(reading);
    } catch (...) {
        // Dropped like a file that cannot be read.
    }
    // `inputs` is still empty when reading threw, and the list then stays as it was.
    if (!self || m_closed || !inputs)
        co_return;
    m_attachments.append(std::move(*inputs));
}

void AddCardPageModel::paste() {
    startDetached(_runPaste(), QStringLiteral("Paste"));
}

QCoro::Task<> AddCardPageModel::_runPaste() {
    QPointer<AddCardPageModel> self(this);
    auto reading = clipboardPictureAttachment();
    std::optional<CorvaneAttachmentInput> picture = co_await std::move(reading);
    if (!self || m_closed)
        co_return;
    if (!picture) {
        emit textPasteRequested();
        co_return;
    }
    QList<CorvaneAttachmentInput> inputs{std::move(*picture)};
    m_attachments.append(std::move(inputs));
}

void AddCardPageModel::close() {
    m_closed = true;
}

void AddCardPageModel::_setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

} // namespace corvane
