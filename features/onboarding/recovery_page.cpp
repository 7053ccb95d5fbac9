#include "features/onboarding/recovery_page.h"

#include "app/corvane_app_state.h"
#include "common/async.h"
#include "common/errors.h"
#include "corvane_crypto/src/bytes/secret.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace corvane {

namespace {

// Wide windows give the body 760; narrower ones at most 520 inside the page's margins.
constexpr qreal wideFrom = 900;
constexpr qreal wideContent = 760;
constexpr qreal narrowContent = 520;
constexpr qreal pageMargin = 24;
// A grid this wide shows three columns, a narrower one two.
constexpr qreal threeColumnsFrom = 600;

} // namespace

RecoveryPageModel::RecoveryPageModel(QObject* parent)
    : QObject(parent) {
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
    return m_mode == RecoveryMode::Create ? QStringLiteral("Create your vault")
                                          : QStringLiteral("Restore Corvane");
}

QString RecoveryPageModel::safetyQuestion() const {
    switch (m_safetyStep) {
    case 0:
        return QStringLiteral("Have you written all 12 words down in the correct order?");
    case 1:
        return QStringLiteral("Have you stored your recovery phrase somewhere safe and private?");
    default:
        return QStringLiteral("Do you understand that anyone with these 12 words can restore "
                              "your Corvane identity?");
    }
}

QString RecoveryPageModel::safetyButtonText() const {
    return m_safetyStep >= safetySteps - 1 ? QStringLiteral("I understand")
                                           : QStringLiteral("Continue");
}

qreal RecoveryPageModel::contentWidthFor(qreal availableWidth) {
    if (availableWidth >= wideFrom)
        return wideContent;
    return std::max<qreal>(0, std::min(narrowContent, availableWidth - 2 * pageMargin));
}

int RecoveryPageModel::gridColumnsFor(qreal gridWidth) {
    return gridWidth < threeColumnsFrom ? 2 : 3;
}

qreal RecoveryPageModel::cellWidthFor(qreal gridWidth) {
    const int columns = gridColumnsFor(gridWidth);
    return std::max<qreal>(0, (gridWidth - (columns - 1) * gridGap) / columns);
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
        emit phraseChanged();
    } catch (...) {
        emit message(QStringLiteral("Unable to generate recovery phrase.\n\n") +
                     describeFailure(std::current_exception()));
    }
    setBusy(false);
}

QCoro::Task<> RecoveryPageModel::_showSaveConfirmation() {
    if (m_safetyAnswer)
        co_return;
    QPointer<RecoveryPageModel> self(this);
    CorvaneCompletion<bool> answer;
    m_safetyAnswer = answer;
    setSafetyStep(0);
    emit confirmingChanged();
    auto answered = answer.result();
    const bool confirmed = co_await answered;
    if (!self || !confirmed)
        co_return;
    co_await _createIdentity();
}

QCoro::Task<> RecoveryPageModel::_createIdentity() {
    if (m_phrase.trimmed().isEmpty())
        co_return;
    QPointer<RecoveryPageModel> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        // Taken now: the identity is stored even when the screen closes while it is derived.
        const std::shared_ptr<SecretStore> store = requireStore();
        QString phrase = m_phrase;
        const CorvaneIdentity identity = co_await CorvaneCrypto::restore(phrase);
        wipe(phrase);
        CorvaneCrypto crypto(store);
        co_await crypto.initialize();
        co_await crypto.saveIdentity(identity);
        if (!self)
            co_return;
        co_await _onIdentityReady(identity);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        emit message(QStringLiteral("Unable to create your Corvane identity.\n\n") +
                     describeFailure(failure));
    setBusy(false);
}

std::optional<QString> RecoveryPageModel::_buildPhraseFromInput() {
    std::optional<QString> phrase = phraseFromWords(m_inputWords);
    if (!phrase)
        emit message(QStringLiteral("Please enter all 12 recovery words."));
    return phrase;
}

QCoro::Task<> RecoveryPageModel::_restoreIdentity() {
    std::optional<QString> built = _buildPhraseFromInput();
    if (!built)
        co_return;
    QPointer<RecoveryPageModel> self(this);
    QString phrase = std::move(*built);
    setBusy(true);
    bool failed = false;
    try {
        const std::shared_ptr<SecretStore> store = requireStore();
        const CorvaneIdentity identity = co_await CorvaneCrypto::restore(phrase);
        wipe(phrase);
        CorvaneCrypto crypto(store);
        co_await crypto.initialize();
        co_await crypto.saveIdentity(identity);
        if (!self)
            co_return;
        co_await _onIdentityReady(identity);
    } catch (...) {
        // Whatever the cause, the user is told only that the phrase did not restore.
        failed = true;
    }
    wipe(phrase);
    if (!self)
        co_return;
    if (failed)
        emit message(QStringLiteral("The recovery phrase is invalid or could not be restored."));
    setBusy(false);
}

QCoro::Task<> RecoveryPageModel::_onIdentityReady(CorvaneIdentity identity) {
    QPointer<RecoveryPageModel> self(this);
    CorvaneCrypto crypto(requireStore());
    co_await crypto.initialize();
    co_await crypto.saveIdentity(identity);
    if (!self)
        co_return;
    co_await CorvaneApp::restartBootstrap();
    if (self)
        emit self->handedOver();
}

std::shared_ptr<SecretStore> RecoveryPageModel::requireStore() const {
    std::shared_ptr<SecretStore> store = m_app ? m_app->secretStore() : nullptr;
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
    CorvaneCompletion<bool> answer = *m_safetyAnswer;
    m_safetyAnswer.reset();
    emit confirmingChanged();
    answer.complete(confirmed);
}

} // namespace corvane
