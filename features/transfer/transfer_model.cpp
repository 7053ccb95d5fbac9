/*
 * Runs a backup, restore or vault export as a coroutine, one at a time, and turns its progress and
 * end into properties and signals for the view. The entry points wrap the runtime in a work
 * function and hand it to start, which resets the state and launches _run; that awaits the work
 * and passes its message or failure to _finish. The shared TransferControl brings progress back
 * and carries the cancel request the other way. The coroutines in the unnamed namespace touch no
 * model state, so they can outlive the model, and _run checks that it still exists before
 * finishing.
 */
#include "features/transfer/transfer_model.h"

#include "app/runtime/corvane_runtime.h"
#include "app/settings/device_settings.h"
#include "common/async.h"
#include "common/background.h"
#include "common/console.h"
#include "common/errors.h"
#include "features/cards/card_formats.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cmath>

namespace corvane {

namespace {

// A text marked with QT_TRANSLATE_NOOP in this context.
QString translated(const char* text) {
    return QCoreApplication::translate("corvane::TransferModel", text);
}

// "1 vault", "3 vaults": `one` and `many` hold the number as %1.
QString counted(qint64 count, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so zero reads as "0 vaults".
    return translated(count == 1 ? one : many).arg(count);
}

QString countsList(qint64 vaults, qint64 revisions, qint64 attachments) {
    return QCoreApplication::translate("corvane::TransferModel", "%1, %2, %3")
        .arg(counted(vaults, QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 vault"),
                     QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 vaults")),
             counted(revisions, QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 revision"),
                     QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 revisions")),
             counted(attachments, QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 attachment"),
                     QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 attachments")));
}

// The parameters are taken by value because the coroutine suspends: its frame then owns the path
// and keeps the runtime, whose stores the service uses, alive until the end.
QCoro::Task<QString> backUpTo(std::shared_ptr<CorvaneRuntime> runtime, QString path,
                              std::shared_ptr<TransferControl> control) {
    BackupService service(runtime->identity(), runtime->vaultStore(), runtime->cardStore(),
                          runtime->attachmentStore(), runtime->attachmentStorage(),
                          runtime->dataSource());
    auto creating = service.create(std::move(path), std::move(control));
    const BackupCounts counts = co_await std::move(creating);
    // The backup is written whether or not the reminder learns of it.
    try {
        const Instant now = nowUtc();
        auto recording = runtime->settings().setLastBackup(now);
        // Awaited inside the try, so a failure to store the time is only logged and the transfer
        // still ends as Done.
        co_await std::move(recording);
    } catch (...) {
        consoleLine(QStringLiteral("Unable to record the backup time: ") +
                    describeFailure(std::current_exception()));
    }
    co_return TransferModel::backupSavedText(counts);
}

QCoro::Task<QString> restoreFrom(std::shared_ptr<CorvaneRuntime> runtime, QString path,
                                 std::shared_ptr<TransferControl> control) {
    BackupService service(runtime->identity(), runtime->vaultStore(), runtime->cardStore(),
                          runtime->attachmentStore(), runtime->attachmentStorage(),
                          runtime->dataSource());
    auto restoring = service.restore(std::move(path), std::move(control));
    const RestoreResult result = co_await std::move(restoring);
    co_return TransferModel::restoredText(result);
}

QCoro::Task<QString> exportInto(std::shared_ptr<CorvaneRuntime> runtime, QString vaultId,
                                QString folder, std::shared_ptr<TransferControl> control) {
    VaultExport exporter(runtime->identity(), runtime->vaultStore(), runtime->cardStore(),
                         runtime->attachmentStore(), runtime->attachmentStorage());
    // The folder is passed without a move because the end message below names it again.
    auto writing = exporter.write(std::move(vaultId), folder, std::move(control));
    const ExportCounts counts = co_await std::move(writing);
    co_return TransferModel::exportedText(counts, folder);
}

} // namespace

TransferModel::TransferModel(QObject* parent)
    : QObject(parent) {
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(progressDelay);
    // Fires once, progressDelay after start. A transfer that ends within those 400 ms stops the
    // timer in _finish, so its dialog never appears.
    connect(&m_showTimer, &QTimer::timeout, this, [this] { _setProgressShown(running()); });
    // The estimate also falls due while no progress comes.
    m_estimateTimer.setInterval(std::chrono::seconds(1));
    connect(&m_estimateTimer, &QTimer::timeout, this, &TransferModel::_updateEstimate);
}

// Only asks the work to stop; nothing waits for it here. The detached _run shares the control,
// sees its QPointer cleared once the work ends, and returns without calling _finish.
TransferModel::~TransferModel() {
    if (m_control)
        m_control->cancel();
}

void TransferModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    m_app = app;
    // Stored weakly, so the model alone does not keep a runtime alive. A transfer already running
    // goes on with the one its work captured, even after the app changes.
    m_runtime = app ? app->runtime() : nullptr;
    emit appChanged();
}

qreal TransferModel::fraction() const {
    if (m_total <= 0)
        return 0;
    // The clamp keeps a bar within its range should more be reported than the total: 3 of 4 gives
    // 0.75, 5 of 4 gives 1.
    return std::clamp(qreal(m_done) / qreal(m_total), qreal(0), qreal(1));
}

QString TransferModel::progressText() const {
    if (m_total <= 0)
        return {};
    return tr("%1 of %2").arg(formatAttachmentSize(m_done), formatAttachmentSize(m_total));
}

void TransferModel::backUp(const QUrl& file) {
    const auto runtime = m_runtime.lock();
    if (!runtime || running())
        return;
    // A refused location is told by message alone; the state and the last result stay as they
    // were, since no transfer began.
    if (!file.isLocalFile()) {
        emit message(failedText(Backup, tr("%1 is not a local file").arg(file.toDisplayString())));
        return;
    }
    QString path = file.toLocalFile();
    // Capturing the locked pointer keeps the runtime alive for as long as the work function
    // exists, which is until _run ends.
    Work work = [runtime, path](std::shared_ptr<TransferControl> control) {
        return backUpTo(runtime, path, std::move(control));
    };
    start(Backup, std::move(work));
}

void TransferModel::restore(const QUrl& file) {
    const auto runtime = m_runtime.lock();
    if (!runtime || running())
        return;
    if (!file.isLocalFile()) {
        emit message(failedText(Restore, tr("%1 is not a local file").arg(file.toDisplayString())));
        return;
    }
    QString path = file.toLocalFile();
    Work work = [runtime, path](std::shared_ptr<TransferControl> control) {
        return restoreFrom(runtime, path, std::move(control));
    };
    start(Restore, std::move(work));
}

void TransferModel::exportVault(const QString& vaultId, const QUrl& folder,
                                bool intoFolderWithFiles) {
    // While the folder is being checked the state is not yet Running, so m_checkingFolder is what
    // turns away a second export. The runtime is only tested here and locked after the check.
    if (m_runtime.expired() || running() || m_checkingFolder)
        return;
    if (!folder.isLocalFile()) {
        emit message(
            failedText(Export, tr("%1 is not a local folder").arg(folder.toDisplayString())));
        return;
    }
    startDetached(_runExport(vaultId, folder.toLocalFile(), intoFolderWithFiles),
                  QStringLiteral("Export"));
}

// Strings come by value because the caller's references may be gone after the first suspension.
QCoro::Task<> TransferModel::_runExport(QString vaultId, QString folder, bool intoFolderWithFiles) {
    QPointer<TransferModel> self(this);
    if (!intoFolderWithFiles) {
        m_checkingFolder = true;
        // A folder that cannot be listed is left to the export, which names the failure.
        auto checking = [folder] {
            try {
                return VaultExport::folderHoldsFiles(folder);
            } catch (...) {
                return false;
            }
        };
        // Listing the folder happens off this thread. The model may be destroyed meanwhile, so
        // self is tested before any member is touched.
        const bool holdsFiles = co_await runInBackground(std::move(checking));
        if (!self)
            co_return;
        // Cleared before the signal: a handler that calls exportVault again straight away would
        // otherwise be turned away.
        m_checkingFolder = false;
        if (holdsFiles) {
            emit folderNotEmpty(vaultId, QUrl::fromLocalFile(folder));
            co_return;
        }
    }
    const auto runtime = m_runtime.lock();
    if (!runtime)
        co_return;
    Work work = [runtime, vaultId, folder](std::shared_ptr<TransferControl> control) {
        return exportInto(runtime, vaultId, folder, std::move(control));
    };
    // A backup or restore may have begun during the folder check; start tests running() again and
    // then leaves this export unstarted.
    start(Export, std::move(work));
}

bool TransferModel::start(Kind kind, Work work) {
    if (running())
        return false;
    auto control = std::make_shared<TransferControl>();
    m_control = control;
    m_kind = kind;
    // State and counters are set and announced before the launch because a QCoro task runs at once
    // up to its first suspension: _run reads m_kind there, progress is dropped unless Running, and
    // work that never suspends reaches _finish before start returns.
    m_state = Running;
    m_done = 0;
    m_total = 0;
    m_secondsLeft = -1;
    _setCancelling(false);
    m_clock.start();
    m_showTimer.start();
    m_estimateTimer.start();
    emit stateChanged();
    emit progressChanged();
    startDetached(_run(std::move(work), std::move(control)), titleOf(kind));
    return true;
}

QCoro::Task<> TransferModel::_run(Work work, std::shared_ptr<TransferControl> control) {
    QPointer<TransferModel> self(this);
    const Kind kind = m_kind;
    // Holds a QPointer rather than this, since the work can still report after the model is
    // destroyed.
    control->onProgress = [self](qint64 done, qint64 total) {
        if (self)
            self->_setProgress(done, total);
    };
    State end = Done;
    QString text;
    try {
        auto running = work(control);
        text = co_await std::move(running);
    } catch (...) {
        // Whatever a cancelled transfer fails with, the user asked for its end.
        const auto failure = std::current_exception();
        // The cancel flag is consulted only when the work throws. Work that completes despite a
        // late cancel still ends as Done with its usual message.
        end = control->isCancelled() ? Cancelled : Failed;
        text = end == Cancelled ? cancelledText(kind) : failedText(kind, describeFailure(failure));
    }
    // Detached first, so that a report arriving after the work has ended cannot reach the model.
    control->onProgress = nullptr;
    if (!self)
        co_return;
    _finish(end, text);
}

void TransferModel::cancel() {
    if (!running() || !m_control)
        return;
    // The state stays Running until the work itself stops; until then only cancelling tells the
    // view that the end was asked for.
    m_control->cancel();
    _setCancelling(true);
}

void TransferModel::_setProgress(qint64 done, qint64 total) {
    if (!running() || (done == m_done && total == m_total))
        return;
    m_done = done;
    m_total = total;
    m_secondsLeft = secondsLeft(m_done, m_total, m_clock.elapsed());
    emit progressChanged();
}

void TransferModel::_updateEstimate() {
    // With no new bytes the elapsed time still grows, so the estimate rises: 10 of 40 bytes after
    // 5 s gives 15 s, and after 6 s still at 10 bytes it gives 18 s.
    const qint64 seconds = secondsLeft(m_done, m_total, m_clock.elapsed());
    if (seconds == m_secondsLeft)
        return;
    m_secondsLeft = seconds;
    emit progressChanged();
}

void TransferModel::_finish(State state, const QString& text) {
    // Copied because a slot on the signals below may start another transfer, which overwrites
    // m_kind before the last test.
    const Kind kind = m_kind;
    m_control.reset();
    m_showTimer.stop();
    m_estimateTimer.stop();
    m_secondsLeft = -1;
    // Set together with the text before any signal goes out, so handlers see the finished transfer
    // and running() already allows a new one. The byte counts keep their last values until the
    // next start.
    m_state = state;
    m_resultText = text;
    _setProgressShown(false);
    _setCancelling(false);
    emit stateChanged();
    emit progressChanged();
    emit message(text);
    if (kind == Backup && state == Done)
        emit backupSaved();
}

void TransferModel::_setProgressShown(bool shown) {
    if (shown == m_progressShown)
        return;
    m_progressShown = shown;
    emit progressShownChanged();
}

void TransferModel::_setCancelling(bool cancelling) {
    if (cancelling == m_cancelling)
        return;
    m_cancelling = cancelling;
    emit cancellingChanged();
}

QUrl TransferModel::documentsFolder() {
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString TransferModel::displayPath(const QUrl& url) {
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString();
}

QUrl TransferModel::proposedBackupFile() {
    return QUrl::fromLocalFile(
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(backupFileName(QDate::currentDate())));
}

QString TransferModel::backupFileName(QDate date) {
    // The name carries only the day, so two proposals on the same day are identical.
    return tr("Corvane backup %1").arg(date.toString(Qt::ISODate)) + u'.' + backupSuffix();
}

QString TransferModel::backupSavedText(const BackupCounts& counts) {
    return tr("Backup saved: %1 (%2).")
        .arg(countsList(counts.vaults, counts.revisions, counts.attachments),
             formatAttachmentSize(counts.bytes));
}

QString TransferModel::restoredText(const RestoreResult& result) {
    const BackupCounts& added = result.added;
    // Unreadable records are reported after either sentence: 1 vault, 5 revisions, no attachments
    // and 2 unreadable give "Restored 1 vault, 5 revisions, 0 attachments. 2 records could not be
    // read."
    QString text =
        added.vaults == 0 && added.revisions == 0 && added.attachments == 0
            ? tr("Nothing to restore: this device already holds "
                 "everything the backup has.")
            : tr("Restored %1.").arg(countsList(added.vaults, added.revisions, added.attachments));
    if (result.unreadable > 0)
        text +=
            u' ' +
            counted(result.unreadable,
                    QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 record could not be read."),
                    QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 records could not be read."));
    return text;
}

QString TransferModel::exportedText(const ExportCounts& counts, const QString& folder) {
    // Both values go into one arg call, which substitutes in a single pass; with chained calls a
    // "%2" inside an inserted text would be taken for a placeholder.
    return tr("Exported %1 to %2.")
        .arg(counted(counts.cards, QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 card"),
                     QT_TRANSLATE_NOOP("corvane::TransferModel", "%1 cards")),
             QDir::toNativeSeparators(folder));
}

QString TransferModel::cancelledText(Kind kind) {
    switch (kind) {
    case Restore:
        return tr("Restore cancelled.");
    case Export:
        return tr("Export cancelled.");
    case Backup:
        break;
    }
    // Backup leaves the switch to end here, so every path returns a text.
    return tr("Backup cancelled.");
}

QString TransferModel::failedText(Kind kind, const QString& reason) {
    switch (kind) {
    case Restore:
        return tr("Restore failed: %1").arg(reason);
    case Export:
        return tr("Export failed: %1").arg(reason);
    case Backup:
        break;
    }
    return tr("Backup failed: %1").arg(reason);
}

QString TransferModel::titleOf(Kind kind) {
    switch (kind) {
    case Restore:
        return tr("Restoring from backup");
    case Export:
        return tr("Exporting the vault");
    case Backup:
        break;
    }
    return tr("Backing up");
}

qint64 TransferModel::secondsLeft(qint64 done, qint64 total, qint64 elapsedMs) {
    // Rejecting zero bytes done avoids a division by zero, and total <= done covers both an
    // unknown total of 0 and a transfer with nothing left.
    if (elapsedMs < estimateAfter.count() || done <= 0 || total <= done)
        return -1;
    const double perByte = double(elapsedMs) / double(done);
    // Rounded up, so time remaining never shows as 0: 4 of 10 bytes after 3000 ms is 750 ms per
    // byte, 4.5 s for the other 6, hence 5.
    return qint64(std::ceil(double(total - done) * perByte / 1000.0));
}

QString TransferModel::timeLeftTextOf(qint64 seconds) {
    if (seconds < 0)
        return {};
    if (seconds < 60)
        return tr("About %1 s left").arg(std::max<qint64>(seconds, 1));
    // Minutes round up as well: 60 s gives 1 min, 61 s gives 2 min.
    return tr("About %1 min left").arg((seconds + 59) / 60);
}

} // namespace corvane
