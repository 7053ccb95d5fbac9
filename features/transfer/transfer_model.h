#pragma once

#include "app/backup/backup_service.h"
#include "app/export/vault_export.h"
#include "common/transfer_control.h"
#include "features/app/app_model.h"

#include <QCoroTask>
#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class CorvaneRuntime;

// One long transfer at a time: a backup, a restore or a vault's export over the open
// identity's runtime. Tells its progress in bytes, an estimate of the time left, and one end
// message with the counts. Cancelling or dropping the model stops the work at its next step.
class TransferModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(Kind kind READ kind NOTIFY stateChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    // Running for longer than a moment: the view shows the progress dialog.
    Q_PROPERTY(bool progressShown READ progressShown NOTIFY progressShownChanged)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY cancellingChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(qint64 bytesDone READ bytesDone NOTIFY progressChanged)
    Q_PROPERTY(qint64 bytesTotal READ bytesTotal NOTIFY progressChanged)
    // 0 to 1; the total is not known yet while `indeterminate`.
    Q_PROPERTY(qreal fraction READ fraction NOTIFY progressChanged)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY progressChanged)
    // "1.2 MB of 3.4 MB"; empty while the total is not known.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    // "About 12 s left"; empty until the rate so far tells.
    Q_PROPERTY(QString timeLeftText READ timeLeftText NOTIFY progressChanged)
    // The last transfer's end message.
    Q_PROPERTY(QString resultText READ resultText NOTIFY stateChanged)

public:
    enum Kind { Backup, Restore, Export };
    Q_ENUM(Kind)
    enum State { Idle, Running, Done, Cancelled, Failed };
    Q_ENUM(State)

    static constexpr std::chrono::milliseconds progressDelay{400};
    // The estimate waits for this much of the rate.
    static constexpr std::chrono::milliseconds estimateAfter{2000};
    static QString backupSuffix() { return QStringLiteral("corvanebackup"); }

    // The transfer's own work: given the control, it ends with the message to show.
    using Work = std::function<QCoro::Task<QString>(std::shared_ptr<TransferControl>)>;

    explicit TransferModel(QObject* parent = nullptr);
    // Cancels a running transfer.
    ~TransferModel() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    Kind kind() const { return m_kind; }
    State state() const { return m_state; }
    bool running() const { return m_state == Running; }
    bool progressShown() const { return m_progressShown; }
    bool cancelling() const { return m_cancelling; }
    QString title() const { return titleOf(m_kind); }
    qint64 bytesDone() const { return m_done; }
    qint64 bytesTotal() const { return m_total; }
    qreal fraction() const;
    bool indeterminate() const { return m_total <= 0; }
    QString progressText() const;
    QString timeLeftText() const { return timeLeftTextOf(m_secondsLeft); }
    const QString& resultText() const { return m_resultText; }

    // Writes every vault to `file`; on success the time is recorded for the backup reminder.
    Q_INVOKABLE void backUp(const QUrl& file);
    // Adds what `file` holds and this device lacks.
    Q_INVOKABLE void restore(const QUrl& file);
    // Writes the vault's cards as plain files into `folder`. Unless `intoFolderWithFiles`, a
    // folder that already holds files is not written to: `folderNotEmpty` asks first.
    Q_INVOKABLE void exportVault(const QString& vaultId, const QUrl& folder,
                                 bool intoFolderWithFiles);
    Q_INVOKABLE void cancel();
    // Starts `work` as a transfer of `kind`; false (nothing started) while one runs.
    bool start(Kind kind, Work work);

    // Where the backup dialog starts: today's name in the documents folder.
    Q_INVOKABLE static QUrl proposedBackupFile();
    Q_INVOKABLE static QUrl documentsFolder();
    // A local file's or folder's path as the system writes it.
    Q_INVOKABLE static QString displayPath(const QUrl& url);
    // "Corvane backup 2026-12-17.corvanebackup"
    static QString backupFileName(QDate date);

    // The end messages.
    static QString backupSavedText(const BackupCounts& counts);
    static QString restoredText(const RestoreResult& result);
    static QString exportedText(const ExportCounts& counts, const QString& folder);
    static QString cancelledText(Kind kind);
    static QString failedText(Kind kind, const QString& reason);
    static QString titleOf(Kind kind);
    // Whole seconds left at the rate so far, or -1 while too little has passed or been done
    // to tell.
    static qint64 secondsLeft(qint64 done, qint64 total, qint64 elapsedMs);
    // "About 12 s left", "About 3 min left"; empty for -1.
    static QString timeLeftTextOf(qint64 seconds);

signals:
    void appChanged();
    void stateChanged();
    void progressShownChanged();
    void cancellingChanged();
    void progressChanged();
    // The transfer ended; the message for the window's snackbar (also failures to start).
    void message(const QString& text);
    // A backup was written.
    void backupSaved();
    // The export's folder already holds files: the view asks, then calls `exportVault` again
    // with `intoFolderWithFiles`.
    void folderNotEmpty(const QString& vaultId, const QUrl& folder);

private:
    QCoro::Task<> _run(Work work, std::shared_ptr<TransferControl> control);
    QCoro::Task<> _runExport(QString vaultId, QString folder, bool intoFolderWithFiles);
    void _setProgress(qint64 done, qint64 total);
    void _updateEstimate();
    void _finish(State state, const QString& text);
    void _setProgressShown(bool shown);
    void _setCancelling(bool cancelling);

    QPointer<AppModel> m_app;
    // Used, not owned: the application drops it on reset or restart; a transfer holds it.
    std::weak_ptr<CorvaneRuntime> m_runtime;
    Kind m_kind = Backup;
    State m_state = Idle;
    bool m_progressShown = false;
    bool m_cancelling = false;
    bool m_checkingFolder = false;
    qint64 m_done = 0;
    qint64 m_total = 0;
    qint64 m_secondsLeft = -1;
    QString m_resultText;
    std::shared_ptr<TransferControl> m_control;
    QElapsedTimer m_clock;
    QTimer m_showTimer;
    QTimer m_estimateTimer;
};

} // namespace corvane
