#include "features/cards/add_card_page.h"

#include "app/runtime/corvane_runtime.h"
#include "common/async.h"
#include "features/cards/picked_files.h"
#include "services/attachment_input/attachment_mime_type.h"
#include "services/card_service/card_title.h"
#include "services/card_service/corvane_card_service.h"

#include <algorithm>

namespace corvane {

AddCardPageModel::AddCardPageModel(QObject* parent)
    : QObject(parent) {}

AddCardPageModel::~AddCardPageModel() = default;

void AddCardPageModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    m_app = app;
    m_runtime = app ? app->runtime() : nullptr;
    emit appChanged();
}

void AddCardPageModel::setVault(const QVariant& vault) {
    SharedVault value = vaultFromVariant(vault);
    if (value == m_vault)
        return;
    m_vault = std::move(value);
    emit vaultChanged();
}

qreal AddCardPageModel::bodyMargin(qreal pageWidth) {
    return pageWidth < 600 ? 16 : 24;
}

qreal AddCardPageModel::contentWidth(qreal pageWidth) {
    return std::clamp(pageWidth - 2 * bodyMargin(pageWidth), qreal(0), qreal(maxContentWidth));
}

int AddCardPageModel::visibleLines(int lineCount) {
    return std::clamp(lineCount, minVisibleLines, maxVisibleLines);
}

void AddCardPageModel::_save(const QString& text) {
    if (m_saving)
        return;
    QString trimmed = text.trimmed();
    // Attachments alone do not make a card.
    if (trimmed.isEmpty()) {
        emit message(QStringLiteral("Please enter some content."));
        return;
    }
    QString title = extractCardTitle(trimmed);
    _setSaving(true);
    // The attachments as they are now: a pick that ends during the save waits for the next one.
    startDetached(_runSave(std::move(title), std::move(trimmed), m_attachments.inputs()),
                  QStringLiteral("Save card"));
}

QCoro::Task<> AddCardPageModel::_runSave(QString title, QString text,
                                         QList<CorvaneAttachmentInput> inputs) {
    QPointer<AddCardPageModel> self(this);
    const auto runtime = m_runtime.lock();
    const SharedVault vault = m_vault;
    bool stored = false;
    if (runtime && !runtime->isDisposed() && vault) {
        try {
            CorvaneCardService& cards = runtime->cardService();
            auto saving =
                cards.saveCard(*vault, std::move(title), std::move(text), std::move(inputs));
            co_await std::move(saving);
            stored = true;
        } catch (...) {
            // Reported below; the reason would tell the user nothing they can act on.
        }
    }
    if (stored) {
        // Other devices hear of the card now rather than at their next pass.
        startDetached(runtime->requestSync(), QStringLiteral("Request sync"));
    }
    if (!self || m_closed)
        co_return;
    if (stored) {
        // `saving` stays: the page goes away.
        emit saved();
        co_return;
    }
    _setSaving(false);
    emit message(QStringLiteral("Unable to save the card."));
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
        auto reading = readPickedFiles(std::move(files), EmptyFiles::Skip, attachmentMimeType);
        inputs = co_await std::move(reading);
    } catch (...) {
        // Dropped like a file that cannot be read.
    }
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
