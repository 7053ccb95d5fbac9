/*
 * Brings the screens into states that normally pass too quickly to be seen, or that need a
 * failure. Most steps navigate to a page, set a rule on the secret store or hold the database,
 * trigger the load or save, and wait for the item that marks the state. Holds and rules outlast
 * the step that sets them: a later step releases or replaces them, so several functions build on
 * the page and the hold their predecessor left. Models are sometimes called directly where a user
 * would go through a dialog.
 */
#include "ui/gallery/gallery_states.h"

#include "app/runtime/corvane_runtime.h"
#include "app/settings/device_settings.h"
#include "features/cards/revision_attachment.h"
#include "features/transfer/transfer_model.h"
#include "ui/gallery/gallery_session.h"

#include <QColor>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QUrl>

#include <algorithm>

namespace corvane {

namespace {

using Rule = GallerySecretStore::Rule;

// The secret store's entries the screens wait on (their stores' own names).
const QString vaultRegistryEntry = QStringLiteral("corvane.vaults");
// Holding this entry stops a restore at the point where the identity is stored.
const QString rootKeyEntry = QStringLiteral("corvane.root_key");

bool selectSettings(GallerySession& session) {
    return session.selectPage("sidebarSettings", "barSettings") && session.shows("settingsPage");
}

bool selectVaults(GallerySession& session) {
    return session.selectPage("sidebarVaults", "barVaults") && session.shows("vaultsPage");
}

// Scrolls the flickable around the item so that the item's lower edge shows, or to the end.
bool scrollToShow(GallerySession& session, const QString& name, bool toEnd = false) {
    QQuickItem* item = session.visibleItem(name);
    // Climbs to the nearest flickable ancestor; list and grid views count, as they inherit from
    // it. An item outside any flickable gives false.
    QQuickItem* view = item ? item->parentItem() : nullptr;
    while (view && !view->inherits("QQuickFlickable"))
        view = view->parentItem();
    if (!view)
        return false;
    // The largest valid scroll position, or 0 when the content is shorter than the view.
    const qreal end = std::max<qreal>(0, view->property("contentHeight").toReal() - view->height());
    QQuickItem* content = view->property("contentItem").value<QQuickItem*>();
    // Measured in the content's coordinates, which do not change with scrolling, with 24 pixels of
    // room below the item.
    const qreal bottom = item->mapToItem(content, QPointF(0, item->height() + 24)).y();
    const qreal wanted = toEnd ? end : std::clamp<qreal>(bottom - view->height(), 0, end);
    // Scrolls only downwards. With the item's bottom at 924, a view 600 high and content 2000
    // high, `end` is 1400 and the position becomes 324; a view already at 400 stays there.
    return view->setProperty("contentY", std::max(wanted, view->property("contentY").toReal()));
}

bool announceSyncStatus(GallerySession& session, CorvaneSyncStatus status, const QString& text) {
    const auto runtime = session.app().runtime();
    // The page is opened only if it is not already showing. The first vault card is awaited so
    // that the list has loaded before the status is announced.
    if (!runtime || (!session.visibleItem("vaultsPage") && !selectVaults(session)) ||
        !session.shows("vaultCard_0"))
        return false;
    // Emits the runtime's own signal, so the page reacts as it does to a real sync, but none takes
    // place.
    emit runtime->syncStatusChanged(status);
    return GallerySession::waitFor([&] {
        const QQuickItem* shown = session.visibleItem("syncStatus");
        return shown && shown->property("text").toString() == text;
    });
}

// A picture and a PDF in the session's folder, as the file dialog hands them over.
QList<QUrl> sampleFiles(GallerySession& session) {
    return writeGalleryFiles(session, QStringLiteral("Taxi receipt.jpg"), QColor(0x8a, 0x6f, 0x4e),
                             QStringLiteral("Hotel invoice 58213.pdf"));
}

// Reports `done` of `total` bytes, then waits until cancelled, as a transfer does between steps.
QCoro::Task<QString> heldTransfer(qint64 done, qint64 total,
                                  std::shared_ptr<TransferControl> control) {
    // `control` is taken by value so that the frame keeps it alive across the sleeps. A single
    // report fixes the progress where it is.
    control->report(done, total);
    while (!control->isCancelled())
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // The loop ends only through cancellation, so the task never yields a file name; it ends by
    // throwing.
    throw CancelledError();
}

bool snackbarSays(GallerySession& session, const QString& start) {
    // Compares only the beginning, because a message may go on with counts that vary.
    return GallerySession::waitFor([&] {
        const QQuickItem* text = session.visibleItem("snackbarText");
        return text && text->property("text").toString().startsWith(start);
    });
}

bool openCardTile(GallerySession& session, const QString& search) {
    // The search narrows the list so that the wanted card becomes the first tile. The search must
    // therefore match that card ahead of any other.
    return session.set("cardSearchField", "text", search) && session.shows("cardTile_0") &&
           session.click("cardTile_0") && session.shows("cardDetailPage");
}

// Back from the card list to the vaults, and into the first vault again: a new list.
bool reopenVault(GallerySession& session) {
    return session.click("cardListBackButton") && session.shows("vaultCard_0") &&
           session.click("vaultCard_0") && session.shows("cardListPage");
}

} // namespace

QList<QUrl> writeGalleryFiles(GallerySession& session, const QString& pictureName,
                              const QColor& colour, const QString& pdfName) {
    const QDir folder(session.folder());
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(colour);
    const QString photo = folder.filePath(pictureName);
    QFile pdf(folder.filePath(pdfName));
    // The picture's format follows from the suffix of `pictureName`, so it must be one Qt can
    // write. Any failure gives an empty list, though the picture may already be in the folder. The
    // PDF's buffered bytes are flushed when `pdf` is destroyed on return.
    if (!picture.save(photo) || !pdf.open(QIODevice::WriteOnly) ||
        pdf.write("%PDF-1.4\n% sample\n") <= 0)
        return {};
    return {QUrl::fromLocalFile(photo), QUrl::fromLocalFile(pdf.fileName())};
}

bool showGenerateBusy(GallerySession& session) {
    QQuickItem* button = session.visibleItem("generateButton");
    // As the page binds them while the model is busy.
    return button && button->setProperty("enabled", false) && button->setProperty("busy", true);
}

bool generatePhrase(GallerySession& session) {
    QQuickItem* button = session.visibleItem("generateButton");
    // Undoes `showGenerateBusy` first, because a disabled button would not react to the click.
    return button && button->setProperty("busy", false) && button->setProperty("enabled", true) &&
           session.click("generateButton");
}

bool holdRestore(GallerySession& session) {
    // The phrase is derived, then the identity is stored: held there.
    session.secretRules().setRule(rootKeyEntry, Rule::hold);
    return session.click("restoreButton") && GallerySession::waitFor([&] {
               const QQuickItem* button = session.visibleItem("restoreButton");
               return button && button->property("busy").toBool();
           });
}

bool showSyncing(GallerySession& session) {
    return announceSyncStatus(session, CorvaneSyncStatus::syncing, QStringLiteral("Syncing\u2026"));
}

bool showSynced(GallerySession& session) {
    return announceSyncStatus(session, CorvaneSyncStatus::synced, QStringLiteral("Synced"));
}

bool holdVaultList(GallerySession& session) {
    // Each build of the vaults page loads the list anew.
    if (!selectSettings(session))
        return false;
    // Set while the settings page shows, before the vaults page is built again, so that its load
    // is caught by the hold and the loading indicator stays.
    session.secretRules().setRule(vaultRegistryEntry, Rule::hold);
    return selectVaults(session) && session.shows("vaultsLoading");
}

bool failVaultList(GallerySession& session) {
    if (!selectSettings(session))
        return false;
    // Replacing `hold` with `fail` also ends the reads that `holdVaultList` left waiting. The page
    // built next then fails on its own read.
    session.secretRules().setRule(vaultRegistryEntry, Rule::fail);
    return selectVaults(session) && session.shows("vaultsError");
}

bool showSyncMessage(GallerySession& session) {
    // Lifts the failure left by `failVaultList`; otherwise the registry would stay unreadable for
    // this step and those after it.
    session.secretRules().setRule(vaultRegistryEntry, Rule::pass);
    return selectSettings(session) && session.click("syncNowEntry") && GallerySession::waitFor([&] {
               const QQuickItem* text = session.visibleItem("snackbarText");
               return text && text->property("text").toString().startsWith("Sync") &&
                      !session.visibleItem("syncProgressDialog");
           });
}

bool showSecurityCenterEnd(GallerySession& session) {
    // Clicked where it shows: the narrow page has it below the window's height.
    return scrollToShow(session, "securitySection_6") && session.click("securitySection_6") &&
           scrollToShow(session, "securitySection_6", true);
}

bool showUndecodablePicture(GallerySession& session) {
    QObject* viewer = session.find(QStringLiteral("attachmentViewerModel"));
    if (!viewer)
        return false;
    // Hands the viewer its data directly, as if an attachment had been loaded. The bytes are plain
    // text whatever the type says, so no image plugin can decode them.
    auto picture = std::make_shared<AttachmentData>();
    picture->name = QStringLiteral("IMG_0042.heic");
    picture->mimeType = QStringLiteral("image/heic");
    picture->bytes = QByteArrayLiteral("not a picture this build can decode");
    viewer->setProperty("data", QVariant::fromValue(SharedAttachmentData(std::move(picture))));
    return session.shows("viewerUndecodable");
}

bool holdCardSave(GallerySession& session) {
    QObject* model = session.find(QStringLiteral("addCardModel"));
    const QQuickItem* field = session.visibleItem("addCardContentField");
    if (!model || !field || !scrollToShow(session, "addCardSaveButton"))
        return false;
    // Held only once the model and field are found and the button is scrolled into view, right
    // before the save that is to wait.
    session.database().hold();
    // Calls the model's `_save` with the text in the field instead of clicking the button. The
    // method is looked up by name and argument type at run time, so renaming it compiles but makes
    // this step return false.
    return QMetaObject::invokeMethod(model, "_save",
                                     Q_ARG(QString, field->property("text").toString())) &&
           session.shows("addCardSavingIndicator");
}

bool holdCardOpening(GallerySession& session) {
    // The saved card closed the add page.
    session.database().release();
    // The search field coming back shows that the save held by `holdCardSave` has finished. Only
    // then is the database held again, now for the reads of the opened card.
    if (!session.shows("cardSearchField"))
        return false;
    session.database().hold();
    return openCardTile(session, QStringLiteral("Lisbon")) && session.shows("attachmentLoading");
}

bool addEditorFiles(GallerySession& session) {
    // Lets the reads held by `holdCardOpening` finish; the thumbnail shows that the attachment has
    // arrived before editing starts.
    session.database().release();
    if (!session.shows("attachmentThumbnail") || !session.click("cardEditButton"))
        return false;
    QObject* model = session.find(QStringLiteral("cardDetailModel"));
    const QList<QUrl> files = sampleFiles(session);
    // Passes the files straight to the model, in place of the file dialog. The argument must be a
    // `QList<QUrl>`, the exact type the method declares, or the call fails.
    return model && !files.isEmpty() &&
           QMetaObject::invokeMethod(model, "addFiles", Q_ARG(QList<QUrl>, files)) &&
           session.shows("newAttachment1") && scrollToShow(session, "newAttachment1");
}

bool holdRevisionSave(GallerySession& session) {
    // Held before the click, so that the save cannot finish before its progress indicator is seen.
    session.database().hold();
    return session.click("cardSaveButton") && session.shows("cardSaveProgress");
}

bool failRevisionHistory(GallerySession& session) {
    session.database().release();
    // The new revision is shown, its history loaded, and the list behind has taken it before
    // the table goes.
    const bool saved = GallerySession::waitFor([&] {
        // Both conditions are needed: the edit button shows that the editor has closed, and the
        // missing progress indicator that the history has finished loading.
        return session.visibleItem("cardEditButton") &&
               !session.visibleItem("revisionHistoryProgress");
    });
    if (!saved)
        return false;
    // Gives the list behind time to take the new revision. The cards are hidden right after this
    // and stay hidden for `failCardList`, until `holdCardList` brings them back.
    GallerySession::settle();
    // A card without attachments: the failure shows above the fold.
    return session.database().hideCards(true) && session.click("cardDetailBackButton") &&
           openCardTile(session, QStringLiteral("Pinewood")) &&
           session.shows("revisionHistoryError") && scrollToShow(session, "revisionHistoryError");
}

bool failCardList(GallerySession& session) {
    // Relies on the cards still being hidden by `failRevisionHistory`. Goes back from the card to
    // the list, then out to the vaults and in again, because only a new list loads anew.
    return session.click("cardDetailBackButton") && session.shows("cardListBackButton") &&
           reopenVault(session) && session.shows("cardListError");
}

bool holdCardList(GallerySession& session) {
    // The cards come back before the hold, so that the new list waits for its data instead of
    // failing as in the step before.
    if (!session.database().hideCards(false))
        return false;
    session.database().hold();
    return reopenVault(session) && session.shows("cardListLoading");
}

bool showBackupSection(GallerySession& session) {
    return selectSettings(session) && session.shows("backupReminderSwitch") &&
           scrollToShow(session, "backupReminderEntry");
}

bool holdBackupProgress(GallerySession& session) {
    auto* transfer =
        qobject_cast<TransferModel*>(session.find(QStringLiteral("workTransferModel")));
    // Null when no object has that name or when it is of another type.
    if (!transfer)
        return false;
    TransferModel::Work work = [](std::shared_ptr<TransferControl> control) {
        // The byte counts are truncated to 1468006 of 3774873, so the dialog stands at about 39
        // percent until it is cancelled.
        return heldTransfer(qint64(1.4 * 1048576), qint64(3.6 * 1048576), std::move(control));
    };
    // The estimate waits for a moment of the rate.
    return transfer->start(TransferModel::Backup, std::move(work)) && GallerySession::waitFor([&] {
               const QQuickItem* left = session.visibleItem("transferTimeLeft");
               return left && !left->property("text").toString().isEmpty();
           });
}

bool cancelBackup(GallerySession& session) {
    // The click cancels the control that `heldTransfer` polls, which throws within about 50 ms.
    // The dialog is awaited as well, so that it does not cover the next step.
    return session.click("transferCancelButton") &&
           snackbarSays(session, QStringLiteral("Backup cancelled.")) &&
           GallerySession::waitFor([&] { return !session.visibleItem("transferProgressDialog"); });
}

bool saveBackup(GallerySession& session) {
    auto* transfer =
        qobject_cast<TransferModel*>(session.find(QStringLiteral("workTransferModel")));
    if (!transfer)
        return false;
    // The fixed date keeps the file name the same on every run. Unlike the held transfer, this
    // runs the model's real backup.
    transfer->backUp(QUrl::fromLocalFile(
        QDir(session.folder()).filePath(TransferModel::backupFileName(QDate(2026, 12, 17)))));
    return snackbarSays(session, QStringLiteral("Backup saved"));
}

bool showBackupReminder(GallerySession& session) {
    // Writes through a settings object of its own on the session's store, where the app's settings
    // find the value. It needs a session with a store, so not `failingStore`.
    DeviceSettings settings(session.secretStore());
    const Instant longAgo = nowUtc() - std::chrono::days(45);
    // The vaults page checks each time it is built; the last message would cover the bottom
    // bar.
    return GallerySession::runToEnd(settings.setLastBackup(longAgo)) &&
           session.call("snackbar", "close") && selectSettings(session) && selectVaults(session) &&
           session.shows("backupReminder");
}

bool askExportIntoFolderWithFiles(GallerySession& session) {
    // The session's folder holds its database.
    QQuickItem* page = session.visibleItem("cardListPage");
    const QVariant folder = QUrl::fromLocalFile(session.folder());
    // `exportInto` is a QML function, whose untyped parameters are `QVariant`, so the URL is
    // wrapped in one; passing a `QUrl` argument would not match.
    return page && QMetaObject::invokeMethod(page, "exportInto", Q_ARG(QVariant, folder)) &&
           session.shows("exportNotEmptyConfirmButton");
}

} // namespace corvane
