/*
 * Drives two ways to an identity that end in the same storing step: a generated phrase first goes
 * through a confirmation of three questions, while typed words are joined into a phrase and stored
 * directly. The confirmation is a coroutine waiting on an answer that the dialog's buttons
 * complete. Because the page can close during a wait, the coroutines check a guarded pointer to
 * the model before touching it again. The busy flag keeps a new generation or restore from
 * starting while an identity is being stored.
 */
#include "features/onboarding/recovery_page.h"

#include "app/app_state.h"
#include "app/use_cases/identity_setup.h"
#include "common/async.h"
#include "common/errors.h"
#include "corvane_crypto/src/bytes/secret.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"

#include <QRegularExpression>

#include <exception>

namespace corvane {

RecoveryPageModel::RecoveryPageModel(QObject* parent)
    : QObject(parent) {
    // Twelve empty fields from the start make positions 0 to 11 assignable; those left blank are
    // refused when the phrase is built.
    m_inputWords.resize(phraseWords);
}

RecoveryPageModel::~RecoveryPageModel() {
    // A waiting confirmation resumes later from the event loop and finds this model gone.
    if (m_safetyAnswer)
        m_safetyAnswer->complete(false);
    wipe(m_phrase);
    for (QString& word : m_words)
        wipe(word);
    for (QString& word : m_inputWords)
        wipe(word);
}

void RecoveryPageModel::setApp(AppModel* app) {
    if (m_app == app)
        return;
    m_app = app;
    emit appChanged();
}

void RecoveryPageModel::setMode(RecoveryMode mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

QString RecoveryPageModel::title() const {
    return m_mode == RecoveryMode::Create ? tr("Create your vault") : tr("Restore Corvane");
}

QString RecoveryPageModel::safetyQuestion() const {
    switch (m_safetyStep) {
    case 0:
        return tr("Have you written all 12 words down in the correct order?");
    case 1:
        return tr("Have you stored your recovery phrase somewhere safe and private?");
    default:
        return tr("Do you understand that anyone with these 12 words can restore "
                  "your Corvane identity?");
    }
}

QString RecoveryPageModel::safetyButtonText() const {
    // Steps 0 and 1 lead to another question; step 2 is the last, whose button gives the consent.
    return m_safetyStep >= safetySteps - 1 ? tr("I understand") : tr("Continue");
}

void RecoveryPageModel::setInputWord(int index, const QString& text) {
    if (index < 0 || index >= phraseWords)
        return;
    wipe(m_inputWords[index]);
    m_inputWords[index] = text;
}

void RecoveryPageModel::generateRecoveryPhrase() {
    _generateRecoveryPhrase();
}

void RecoveryPageModel::showSaveConfirmation() {
    startDetached(_showSaveConfirmation(), QStringLiteral("Recovery phrase confirmation"));
}

void RecoveryPageModel::restoreIdentity() {
    // Enter in the last field reaches here without the button, which is disabled while busy.
    if (m_busy)
        return;
    startDetached(_restoreIdentity(), QStringLiteral("Restore identity"));
}

void RecoveryPageModel::safetyNext() {
    if (!m_safetyAnswer)
        return;
    // Three presses are needed: 0 to 1, 1 to 2, and at 2 the answer yes.
    if (m_safetyStep >= safetySteps - 1)
        finishConfirmation(true);
    else
        setSafetyStep(m_safetyStep + 1);
}

void RecoveryPageModel::safetyNotYet() {
    finishConfirmation(false);
}

std::optional<QString> RecoveryPageModel::phraseFromWords(const QStringList& words) {
    if (words.size() != phraseWords)
        return std::nullopt;
    QStringList cleaned;
    cleaned.reserve(phraseWords);
    for (const QString& word : words) {
        QString clean = word.trimmed().toLower();
        // A field of spaces is empty once trimmed, and one such field refuses the whole phrase.
        if (clean.isEmpty())
            return std::nullopt;
        cleaned << std::move(clean);
    }
    return cleaned.join(QLatin1Char(' '));
}

void RecoveryPageModel::_generateRecoveryPhrase() {
    if (m_busy)
        return;
    setBusy(true);
    try {
        // Microseconds of work: no need to leave the event loop.
        m_phrase = CorvaneCrypto::generateRecoveryPhrase();
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        m_words = m_phrase.trimmed().split(spaces, Qt::SkipEmptyParts);
        // Sent after both assignments, as it announces the phrase and its words together. If
        // generating throws, the previous phrase and words stay.
        emit phraseChanged();
    } catch (...) {
        emit message(tr("Unable to generate recovery phrase.\n\n%1")
                         .arg(describeFailure(std::current_exception())));
    }
    setBusy(false);
}

QCoro::Task<> RecoveryPageModel::_showSaveConfirmation() {
    // A dialog is already open and its coroutine still waits; a second one would replace the
    // answer that the buttons complete.
    if (m_safetyAnswer)
        co_return;
    QPointer<RecoveryPageModel> self(this);
    Completion<bool> answer;
    m_safetyAnswer = answer;
    // A dialog refused at a later question left its step behind, so it goes back to the first
    // before the dialog opens.
    setSafetyStep(0);
    emit confirmingChanged();
    auto answered = answer.result();
    const bool confirmed = co_await answered;
    // A refused confirmation stores nothing and keeps the phrase, so the user can ask again.
    if (!self || !confirmed)
        co_return;
    co_await _createIdentity();
}

QCoro::Task<> RecoveryPageModel::_createIdentity() {
    if (m_phrase.trimmed().isEmpty())
        co_return;
    QPointer<RecoveryPageModel> self(this);
    auto storing = _storeIdentity(m_phrase);
    const std::optional<QString> failure = co_await std::move(storing);
    if (self && failure)
        emit self->message(tr("Unable to create your Corvane identity.\n\n%1").arg(*failure));
}

std::optional<QString> RecoveryPageModel::_buildPhraseFromInput() {
    std::optional<QString> phrase = phraseFromWords(m_inputWords);
    if (!phrase)
        emit message(tr("Please enter all 12 recovery words."));
    return phrase;
}

QCoro::Task<> RecoveryPageModel::_restoreIdentity() {
    std::optional<QString> phrase = _buildPhraseFromInput();
    if (!phrase)
        co_return;
    QPointer<RecoveryPageModel> self(this);
    auto storing = _storeIdentity(std::move(*phrase));
    const std::optional<QString> failure = co_await std::move(storing);
    // Whatever the cause, the user is told only that the phrase did not restore.
    if (self && failure)
        emit self->message(tr("The recovery phrase is invalid or could not be restored."));
}

QCoro::Task<std::optional<QString>> RecoveryPageModel::_storeIdentity(QString phrase) {
    QPointer<RecoveryPageModel> self(this);
    // Runs before the first wait, so a second Enter meets the busy guard.
    setBusy(true);
    std::exception_ptr failure;
    try {
        // The store is taken now: the identity is stored even when the screen closes meanwhile.
        auto storing = storeIdentity(requireStore(), std::move(phrase));
        co_await std::move(storing);
        // With the model gone the identity stays stored, but the bootstrap is not restarted from
        // here.
        if (self) {
            auto restarting = CorvaneApp::restartBootstrap();
            co_await std::move(restarting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    wipe(phrase);
    std::optional<QString> description;
    if (failure)
        description = describeFailure(failure);
    // Past this point members are touched; after the wait and before it, just the coroutine's own
    // locals, so the description reaches the caller either way.
    if (!self)
        co_return description;
    if (!failure)
        emit handedOver();
    setBusy(false);
    co_return description;
}

std::shared_ptr<SecretStore> RecoveryPageModel::requireStore() const {
    std::shared_ptr<SecretStore> store = m_app ? m_app->secretStore() : nullptr;
    // Thrown inside the storing step's try block, so a missing app or store becomes an ordinary
    // failure description and busy is released.
    if (!store)
        throw StateError("The secret store is not ready.");
    return store;
}

void RecoveryPageModel::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void RecoveryPageModel::setSafetyStep(int step) {
    if (m_safetyStep == step)
        return;
    m_safetyStep = step;
    emit safetyStepChanged();
}

void RecoveryPageModel::finishConfirmation(bool confirmed) {
    if (!m_safetyAnswer)
        return;
    // The copy outlives the reset. Clearing the member first makes `confirming` false by the time
    // the signal is handled and turns a repeated press into a no-op.
    Completion<bool> answer = *m_safetyAnswer;
    m_safetyAnswer.reset();
    emit confirmingChanged();
    answer.complete(confirmed);
}

} // namespace corvane
