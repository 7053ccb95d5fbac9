#pragma once

#include <QList>
#include <QUrl>

class QColor;

namespace corvane {

class GallerySession;

// A 640x480 picture of one colour and a small PDF in the session's folder; none when they
// cannot be written.
QList<QUrl> writeGalleryFiles(GallerySession& session, const QString& pictureName,
                              const QColor& colour, const QString& pdfName);

// Steps of the gallery's walks to the states a screen shows while it waits or after a failure,
// reached by holding or failing the session's secret store or database on purpose, and to the
// sync status and messages the runtime reports. Each returns false when the state did not show.

// Recovery: the Generate button while busy (making the phrase takes microseconds on the event
// loop, never long enough to be drawn, so the button is set as the page sets it while busy);
// Restore while the identity is being stored (held).
bool showGenerateBusy(GallerySession& session);
// The button as it was, clicked: the phrase.
bool generatePhrase(GallerySession& session);
bool holdRestore(GallerySession& session);

// The vaults page's sync status as the runtime reports it.
bool showSyncing(GallerySession& session);
bool showSynced(GallerySession& session);
// The vaults page rebuilt while the vault registry is held, then while it fails.
bool holdVaultList(GallerySession& session);
bool failVaultList(GallerySession& session);
// "Sync now" on the settings page, ending in its plain message.
bool showSyncMessage(GallerySession& session);
// The security center's last section expanded, scrolled to its closing card.
bool showSecurityCenterEnd(GallerySession& session);

// The viewer on a picture that does not decode.
bool showUndecodablePicture(GallerySession& session);
// The add page saving its card while the database is held.
bool holdCardSave(GallerySession& session);
// A card opened while the database is held: attachment placeholders, the history loading.
bool holdCardOpening(GallerySession& session);
// The editor after files were added to the next revision.
bool addEditorFiles(GallerySession& session);
// The editor's Save while the database is held.
bool holdRevisionSave(GallerySession& session);
// The card opened again while its history cannot be read.
bool failRevisionHistory(GallerySession& session);
// The card list of the vault opened again while its cards cannot be read, then while held.
bool failCardList(GallerySession& session);
bool holdCardList(GallerySession& session);

// The settings page scrolled to its backup section.
bool showBackupSection(GallerySession& session);
// A backup half way, held there until cancelled: the progress dialog with its estimate.
bool holdBackupProgress(GallerySession& session);
// Its Cancel, ending in the message.
bool cancelBackup(GallerySession& session);
// A real backup into the session's folder, ending in the message with its counts.
bool saveBackup(GallerySession& session);
// The last backup long ago: the vaults page shown again with the reminder.
bool showBackupReminder(GallerySession& session);
// The card list's export into a folder that holds files: the question.
bool askExportIntoFolderWithFiles(GallerySession& session);

} // namespace corvane
