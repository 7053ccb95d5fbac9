#pragma once

#include "features/app/app_model.h"
#include "network/protocol/completion.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvane {

// The recovery phrase screen: creates an identity from a freshly generated phrase or restores
// one from the 12 words the user types, stores it and hands over to a new bootstrap. The phrase
// lives only here and is wiped when the screen closes (the model goes with its page).
class RecoveryPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(RecoveryMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasPhrase READ hasPhrase NOTIFY phraseChanged)
    Q_PROPERTY(QStringList words READ words NOTIFY phraseChanged)
    // The safety dialog: open while a confirmation is asked, at question `safetyStep`.
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)
    Q_PROPERTY(int safetyStep READ safetyStep NOTIFY safetyStepChanged)
    Q_PROPERTY(QString safetyQuestion READ safetyQuestion NOTIFY safetyStepChanged)
    Q_PROPERTY(QString safetyButtonText READ safetyButtonText NOTIFY safetyStepChanged)
    Q_PROPERTY(int wordCount READ wordCount CONSTANT)

public:
    enum class RecoveryMode { Create, Restore };
    Q_ENUM(RecoveryMode)

    static constexpr int phraseWords = 12;
    static constexpr int safetySteps = 3;

    explicit RecoveryPageModel(QObject* parent = nullptr);
    // Wipes the phrase and the typed words; a pending confirmation ends as "no".
    ~RecoveryPageModel() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    RecoveryMode mode() const { return m_mode; }
    void setMode(RecoveryMode mode);
    QString title() const;
    bool busy() const { return m_busy; }
    bool hasPhrase() const { return !m_phrase.isEmpty(); }
    QStringList words() const { return m_words; }
    bool confirming() const { return m_safetyAnswer.has_value(); }
    int safetyStep() const { return m_safetyStep; }
    QString safetyQuestion() const;
    QString safetyButtonText() const;
    static int wordCount() { return phraseWords; }

    // The restore fields' texts as typed, by zero-based position.
    Q_INVOKABLE void setInputWord(int index, const QString& text);
    // The buttons' actions; they run in the background and report through `message`.
    Q_INVOKABLE void generateRecoveryPhrase();
    Q_INVOKABLE void showSaveConfirmation();
    Q_INVOKABLE void restoreIdentity();
    // The safety dialog's buttons: the next question (or yes after the last), and "Not yet".
    Q_INVOKABLE void safetyNext();
    Q_INVOKABLE void safetyNotYet();

    // The phrase of 12 typed words: each trimmed and in lower case, joined by single spaces.
    // None when a field is empty; the words themselves are left to the identity layer.
    static std::optional<QString> phraseFromWords(const QStringList& words);

signals:
    void appChanged();
    void modeChanged();
    void busyChanged();
    void phraseChanged();
    void confirmingChanged();
    void safetyStepChanged();
    // A transient message for the window.
    void message(const QString& text);
    // The identity is stored and the bootstrap restarted: the page pops back to the home.
    void handedOver();

private:
    void _generateRecoveryPhrase();
    QCoro::Task<> _showSaveConfirmation();
    QCoro::Task<> _createIdentity();
    std::optional<QString> _buildPhraseFromInput();
    QCoro::Task<> _restoreIdentity();
    // Stores the phrase's identity and hands over to a new bootstrap; the failure's description,
    // or none.
    QCoro::Task<std::optional<QString>> _storeIdentity(QString phrase);
    std::shared_ptr<SecretStore> requireStore() const;
    void setBusy(bool busy);
    void setSafetyStep(int step);
    void finishConfirmation(bool confirmed);

    QPointer<AppModel> m_app;
    RecoveryMode m_mode = RecoveryMode::Create;
    bool m_busy = false;
    QString m_phrase;
    QStringList m_words;
    QStringList m_inputWords;
    int m_safetyStep = 0;
    // The open safety dialog's answer, which `_showSaveConfirmation` awaits.
    std::optional<Completion<bool>> m_safetyAnswer;
};

} // namespace corvane
