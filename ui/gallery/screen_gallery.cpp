/*
 * Drives a window through scripted screens and hands it to a visitor in each state; the renderer's
 * visitor saves a PNG there. The script is a list of walks, each run on its own session, and the
 * shots of a walk share one window, so each starts from what the one before left open. The small
 * helpers build the steps and report failure as false. A step or visit that fails ends its walk
 * and makes the whole result false, while later walks still run. The theme mode and the interface
 * lister outlive a session and are reset at the end.
 */
#include "ui/gallery/screen_gallery.h"

#include "app/runtime/corvane_runtime.h"
#include "common/console.h"
#include "features/app/theme.h"
#include "features/settings/corvane_qr_code_dialog.h"
#include "ui/gallery/gallery_cards.h"
#include "ui/gallery/gallery_devices.h"
#include "ui/gallery/gallery_session.h"
#include "ui/gallery/gallery_states.h"

#include <QColor>
#include <QDir>
#include <QHostAddress>
#include <QQuickItem>
#include <QThread>
#include <QUrl>

#include <functional>

namespace corvane {

namespace {

using Data = GallerySession::Data;

// One picture: the screen and state it shows, and what brings the window there from the
// previous picture of its walk.
struct Shot {
    // The first two parts of the picture's name: "vaults" and "grid", dark at 480 wide, become
    // "vaults-grid-dark-480". A pair used twice would write the same file twice, the later picture
    // over the earlier, so keep pairs unique across the walks.
    QString screen;
    QString state;
    // Runs when its turn comes, on the window as the previous shot left it. False means the state
    // was not reached; the rest of the walk is then skipped, because it builds on this state.
    std::function<bool(GallerySession&)> prepare;
};

// A walk through screens on one window, from its start.
struct Walk {
    // Passed with the vault names to the session's constructor, so a walk cannot change either of
    // them half way.
    Data data;
    QStringList vaults;
    // False leaves out session.start(), so the window stays in what it shows before the start.
    bool start = true;
    QList<Shot> shots;
};

// For a shot that the start of the session or the data alone brings about; it cannot fail.
bool nothing(GallerySession&) {
    return true;
}

// Returns a step to run later, not a result. The name is captured by value because the step
// outlives this call: it is stored in a Shot and run once walks() has returned. The other helpers
// that return steps follow the same rule. Only the click itself is reported; use clickAndSee where
// something must appear before the walk goes on.
auto clickOn(QString name) {
    return [name](GallerySession& session) { return session.click(name); };
}

// Calls the popup's own open method, for a dialog that the walk does not reach through a button.
auto openPopup(QString name) {
    return [name](GallerySession& session) { return session.call(name, "open"); };
}

// The counterpart for a popup that a shot left open, such as the card tile's context menu, which
// must be gone before the next step uses the page behind it.
auto closePopup(QString name) {
    return [name](GallerySession& session) { return session.call(name, "close"); };
}

// "Connect Device" with the interfaces the payload sees; a delay keeps the dialog loading.
auto openQrDialog(QList<QHostAddress> addresses,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    // The lister is installed just before the click, so the dialog that opens reads this shot's
    // addresses. It stays in place until another shot replaces it or visitGalleryScreens resets
    // it.
    return [addresses, delay](GallerySession& session) {
        QrCodeDialogModel::setInterfaceLister([addresses, delay] {
            // Holds up whoever asks for the list. With a delay of 1500 ms the answer comes well
            // after the default settle of 300 ms, so the picture shows the dialog still loading; a
            // settle time near the delay would lose that state. The delay must not be negative, as
            // the cast would make it a huge sleep.
            QThread::msleep(static_cast<unsigned long>(delay.count()));
            // One interface that holds all the addresses. An empty list of addresses therefore
            // means one interface without an address, not a machine without interfaces.
            return QList<QList<QHostAddress>>{addresses};
        });
        return session.click("connectDeviceEntry");
    };
}

// Does nothing to the window, only checks that the item shows; for a state that comes by itself.
auto until(QString shown) {
    return [shown](GallerySession& session) { return session.shows(shown); };
}

// A failed click ends the step at once, so an item that was already showing cannot pass for its
// result.
auto clickAndSee(QString name, QString shown) {
    return [name, shown](GallerySession& session) {
        return session.click(name) && session.shows(shown);
    };
}

// The search field narrows the card list to the cards holding `text`.
auto search(QString text, QString shown) {
    // The text stays in the field after the shot. A later step that needs the whole list has to
    // clear it, as the "add-card", "empty" shot does.
    return [text, shown](GallerySession& session) {
        return session.set("cardSearchField", "text", text) && session.shows(shown);
    };
}

// Opens the one card the search leaves, from the list.
auto openCard(QString text, QString shown) {
    // Clicks the first tile whatever card it holds, so the text must match just the card wanted.
    // The item in `shown` belongs to the opened card and tells that its content has arrived, such
    // as a thumbnail or an attachment error.
    return [text, shown](GallerySession& session) {
        return search(text, "cardTile_0")(session) && session.click("cardTile_0") &&
               session.shows(shown);
    };
}

// Two files handed to the add page as the file dialog hands them over.
bool attachTwoFiles(GallerySession& session) {
    const QList<QUrl> files =
        writeGalleryFiles(session, QStringLiteral("Garden gate.jpg"), QColor(0x4f, 0x6d, 0x7a),
                          QStringLiteral("Measurements.pdf"));
    // The model is found by its object name, and its method is called by name too: renaming either
    // one compiles but makes this step return false. An empty file list also stops here, before
    // anything is added. Attachments count from 0, so addCardAttachment_1 is the second file, and
    // waiting for it covers both.
    QObject* model = session.find(QStringLiteral("addCardModel"));
    return !files.isEmpty() && model &&
           QMetaObject::invokeMethod(model, "addFiles", Q_ARG(QList<QUrl>, files)) &&
           session.set("addCardContentField", "text",
                       QStringLiteral("Garden gate\nThe hinge needs a new pin.")) &&
           session.shows("addCardAttachment_1");
}

// Sidebar or bottom bar, whichever the width shows.
auto selectPage(QString sidebarName, QString barName) {
    // Both names are needed because one walk serves all widths, and the session picks the one that
    // the current width shows.
    return [sidebarName, barName](GallerySession& session) {
        return session.selectPage(sidebarName, barName);
    };
}

// Scrolls the page to its end, so that what is below the window's height shows.
auto scrollToEnd(QString name) {
    return [name](GallerySession& session) {
        QQuickItem* page = session.visibleItem(name);
        if (!page)
            return false;
        // The furthest scroll position is the content's height less the page's own. Content of
        // 1500 on a page of 700 gives 800; content of 500 gives -200, which the max turns into 0,
        // so a page that fits stays at its top.
        const qreal end = page->property("contentHeight").toReal() - page->height();
        return session.set(name, "contentY", std::max<qreal>(0, end));
    };
}

// The settings page with the devices this one has synced with, scrolled to them.
bool showDevices(GallerySession& session) {
    // The order matters: the devices exist before the page opens, and the fifth row (they count
    // from 0) must show before scrolling, since the end is computed from the content's height at
    // that moment and rows added later would lie below it.
    return addGalleryDevices(session) && selectPage("sidebarSettings", "barSettings")(session) &&
           session.shows("deviceRow_4") && scrollToEnd("settingsPage")(session);
}

// A device of the first version is served: the message offering "Verified devices only".
bool serveUnverifiedDevice(GallerySession& session) {
    // Without a runtime there is nothing to send the signal from, so the shot fails instead of
    // dereferencing null.
    const auto runtime = session.app().runtime();
    if (!runtime)
        return false;
    // The signal is emitted directly, so no second device has to connect. The message it raises
    // stays open for the next shot, which clicks its action.
    emit runtime->unverifiedDeviceServed(QStringLiteral("5b0e6c1a-3f7d-4c2e-9a41-7d2f0c8e1b93"),
                                         QStringLiteral("Kitchen tablet"));
    return session.shows("snackbarAction");
}

// Built afresh for each theme and width. Within a walk the order of the shots is part of the
// script: many begin by closing the dialog or page that the one before left open. When you insert,
// move or remove a shot, check the first step of the one after it.
QList<Walk> walks() {
    // The third name is much longer than the others, so the vault pictures also show what a card
    // does with a long name.
    const QStringList vaults{QStringLiteral("Personal"), QStringLiteral("Work"),
                             QStringLiteral("Family recipes and the long list of holiday plans"),
                             QStringLiteral("Travel")};
    QList<Walk> list;
    // The mark shows once the start takes a noticeable time; this bootstrap never ends.
    list.append({Data::identity, {}, false, {{"startup", "bootstrapping", until("startupBrand")}}});
    // Needs no step of its own: starting on this data already leads to the error screen.
    list.append({Data::failingStore, {}, true, {{"error", "store-unavailable", nothing}}});
    list.append(
        {Data::none,
         {},
         true,
         {
             {"welcome", "default", nothing},
             {"recovery-create", "introduction", clickOn("getStartedButton")},
             {"recovery-create", "generating", showGenerateBusy},
             {"recovery-create", "phrase", generatePhrase},
             {"safety-dialog", "question-1", clickOn("writtenDownButton")},
             {"safety-dialog", "question-2", clickOn("safetyNextButton")},
             {"safety-dialog", "question-3", clickOn("safetyNextButton")},
             {"recovery-restore", "empty",
              [](GallerySession& session) {
                  // Three steps back from the last safety question: close the dialog, leave the
                  // new phrase, then follow the restore link.
                  return session.click("safetyNotYetButton") &&
                         session.click("recoveryBackButton") && session.click("restoreLinkButton");
              }},
             {"recovery-restore", "typed",
              [](GallerySession& session) {
                  // A widely published BIP-39 test phrase of twelve words. The next shot restores
                  // from what is typed here.
                  const QStringList words =
                      QStringLiteral("legal winner thank year wave sausage worth useful legal "
                                     "winner thank yellow")
                          .split(' ');
                  for (int i = 0; i < words.size(); ++i) {
                      // The fields count from 1 while the list counts from 0: word 0, "legal",
                      // goes into wordField1 and word 11, "yellow", into wordField12.
                      if (!session.set(QStringLiteral("wordField%1").arg(i + 1), "text",
                                       words.at(i)))
                          return false;
                  }
                  return true;
              }},
             {"recovery-restore", "restoring", holdRestore},
         }});
    // An identity without vaults: the empty page still offers the card that adds one.
    list.append({Data::identity,
                 {},
                 true,
                 {
                     {"vaults", "empty", nothing},
                     {"add-vault-dialog", "empty", clickOn("addVaultCard")},
                 }});
    list.append(
        {Data::identity,
         vaults,
         true,
         {
             {"vaults", "grid", nothing},
             {"add-vault-dialog", "typed",
              [](GallerySession& session) {
                  // The name is typed but not confirmed, so the walk's four vaults stay as they
                  // are.
                  return session.click("addVaultCard") &&
                         session.set("vaultNameField", "text", QStringLiteral("Garden"));
              }},
             {"settings", "default",
              [](GallerySession& session) {
                  // Closes the dialog of the previous shot first, since it lies over the
                  // navigation.
                  return session.click("addVaultCancelButton") &&
                         selectPage("sidebarSettings", "barSettings")(session);
              }},
             {"qr-dialog", "ready", openQrDialog({QHostAddress(QStringLiteral("192.168.1.20"))})},
             {"qr-dialog", "failed",
              [](GallerySession& session) {
                  // A loopback address is the only one offered, and no other device can reach this
                  // one through it, so the dialog ends in its failed state.
                  return session.click("qrCloseButton") &&
                         openQrDialog({QHostAddress(QHostAddress::LocalHost)})(session);
              }},
             {"qr-dialog", "loading",
              [](GallerySession& session) {
                  // The delay makes this picture; the empty address list only matters once the
                  // wait is over.
                  return session.click("qrCloseButton") &&
                         openQrDialog({}, std::chrono::milliseconds(1500))(session);
              }},
             {"sync-progress-dialog", "open",
              [](GallerySession& session) {
                  return session.click("qrCloseButton") && openPopup("syncProgressDialog")(session);
              }},
             {"clear-data-dialog", "open",
              [](GallerySession& session) {
                  // The sync dialog was opened by a call and is closed by one, before the entry
                  // behind it is clicked.
                  return closePopup("syncProgressDialog")(session) &&
                         session.click("clearDataEntry");
              }},
             {"security-center", "collapsed",
              [](GallerySession& session) {
                  // The two layouts reach the security center differently: if the sidebar's entry
                  // cannot be clicked, the entry on the settings page is tried. That page is still
                  // open from the shots before, which the second way relies on.
                  return session.click("clearDataCancelButton") &&
                         (session.click("sidebarSecurity") || session.click("securityCenterEntry"));
              }},
             {"security-center", "expanded",
              [](GallerySession& session) {
                  return session.click("securitySection_1") && session.click("securitySection_5");
              }},
             {"security-center", "closing", showSecurityCenterEnd},
             {"about", "default",
              [](GallerySession& session) {
                  // The narrow layout pushed the security center: back to the workspace.
                  if (session.visibleItem("securityCenterBackButton"))
                      session.click("securityCenterBackButton");
                  // In a layout without the back button nothing is clicked first, and the page is
                  // selected straight away.
                  return selectPage("sidebarAbout", "barAbout")(session);
              }},
         }});
    // The settings page's devices; the message's action turns "Verified devices only" on. Then
    // the vaults page's sync status and its list held and failing, and a plain message.
    list.append({Data::identity,
                 vaults,
                 true,
                 {
                     {"settings", "devices", showDevices},
                     {"settings", "device-allowed",
                      clickAndSee("deviceAllowButton_1", "deviceDisallowButton_1")},
                     {"unverified-device-message", "open", serveUnverifiedDevice},
                     {"settings", "verified-only", clickOn("snackbarAction")},
                     {"vaults", "syncing", showSyncing},
                     {"vaults", "synced", showSynced},
                     {"vaults", "loading", holdVaultList},
                     {"vaults", "error", failVaultList},
                     {"message", "plain", showSyncMessage},
                 }});
    // Backup: the settings' section, a backup held half way and cancelled, one saved, and the
    // reminder once the last backup is long past.
    list.append({Data::identity,
                 {QStringLiteral("Personal"), QStringLiteral("Work")},
                 true,
                 {
                     {"settings", "backup",
                      [](GallerySession& session) {
                          // The cards are added first, so the backups taken later in this walk
                          // have content.
                          return addGalleryCards(session) && showBackupSection(session);
                      }},
                     {"transfer-progress-dialog", "running", holdBackupProgress},
                     {"message", "backup-cancelled", cancelBackup},
                     {"message", "backup-saved", saveBackup},
                     {"vaults", "backup-reminder", showBackupReminder},
                 }});
    // The card list's export into a folder that already holds files.
    list.append({Data::identity,
                 {QStringLiteral("Personal")},
                 true,
                 {{"export-not-empty-dialog", "open", [](GallerySession& session) {
                       // Opens the vault and waits for the fourth tile, so the sample cards are
                       // listed before the export is asked for.
                       return addGalleryCards(session) &&
                              clickAndSee("vaultCard_0", "cardTile_3")(session) &&
                              askExportIntoFolderWithFiles(session);
                   }}}});
    // The card screens, on the sample cards of the first vault.
    list.append(
        {Data::identity,
         {QStringLiteral("Personal")},
         true,
         {
             {"card-list", "tiles",
              [](GallerySession& session) {
                  // The later shots search these cards by their text, for example "Lisbon" and
                  // "Scans", so a change to the sample cards must keep those words.
                  return addGalleryCards(session) &&
                         clickAndSee("vaultCard_0", "cardTile_3")(session);
              }},
             {"card-list", "no-match", search("zebra", "cardListNoMatches")},
             {"card-detail", "viewing", openCard("Lisbon", "attachmentThumbnail")},
             {"card-detail", "editing", clickAndSee("cardEditButton", "cardEditorField")},
             {"discard-dialog", "open",
              [](GallerySession& session) {
                  // The history is below the editor: picked as a click on its tile picks it.
                  QObject* model = session.find(QStringLiteral("cardDetailModel"));
                  // The previous shot left the card in its editor, so picking revision 1 asks
                  // about the unsaved edit before it switches. The question stays open for the
                  // next shot.
                  return model &&
                         QMetaObject::invokeMethod(model, "selectRevision", Q_ARG(int, 1)) &&
                         session.shows("discardConfirmButton");
              }},
             {"card-detail", "older-revision",
              [](GallerySession& session) {
                  // Confirming lets the switch asked for in the previous shot go ahead; the
                  // thumbnail shows that the revision's attachments have loaded.
                  return session.click("discardConfirmButton") &&
                         session.shows("attachmentThumbnail");
              }},
             {"attachment-viewer", "picture", clickAndSee("attachmentThumbnail", "viewerPicture")},
             {"attachment-viewer", "undecodable", showUndecodablePicture},
             {"attachment-viewer", "file",
              [](GallerySession& session) {
                  // Goes back from the viewer to the card and opens its other kind of attachment,
                  // the one without a thumbnail.
                  return session.click("viewerBackButton") && session.shows("attachmentFile") &&
                         clickAndSee("attachmentFile", "viewerFile")(session);
              }},
             {"card-detail", "unreadable-attachments",
              [](GallerySession& session) {
                  // Two levels back, from the viewer to the card and from there to the list,
                  // because openCard types into the search field, which only the list has.
                  return session.click("viewerBackButton") &&
                         clickAndSee("cardDetailBackButton", "cardSearchField")(session) &&
                         openCard("Scans", "attachmentError")(session);
              }},
             {"add-card", "empty",
              [](GallerySession& session) {
                  // The search field still holds "Scans" from the card before; it is emptied so
                  // that the list is whole again for the later shots.
                  return session.click("cardDetailBackButton") &&
                         session.shows("cardSearchField") &&
                         session.set("cardSearchField", "text", QString()) &&
                         clickAndSee("cardListAddButton", "addCardContentField")(session);
              }},
             {"add-card", "attachments", attachTwoFiles},
             {"leave-dialog", "open", clickAndSee("addCardBackButton", "discardConfirmButton")},
             // Waiting and failing: the database held or its card table hidden on purpose.
             {"add-card", "saving",
              [](GallerySession& session) {
                  // Cancelling keeps the add page open with the text and the two files, which are
                  // what the save then works on.
                  return session.click("discardCancelButton") && holdCardSave(session);
              }},
             {"card-detail", "loading", holdCardOpening},
             {"card-detail", "new-attachments", addEditorFiles},
             {"card-detail", "saving", holdRevisionSave},
             {"card-detail", "history-failed", failRevisionHistory},
             {"card-list", "error", failCardList},
             {"card-list", "loading", holdCardList},
         }});
    // No sample cards are added here, so opening the vault shows the empty list.
    list.append({Data::identity,
                 {QStringLiteral("Personal")},
                 true,
                 {{"card-list", "empty", clickAndSee("vaultCard_0", "cardListEmpty")}}});
    // Pointer habits: the card tile's context menu, an icon button's tooltip, the card text's
    // context menu over a selection.
    list.append({Data::identity,
                 {QStringLiteral("Personal")},
                 true,
                 {
                     {"card-list", "context-menu",
                      [](GallerySession& session) {
                          // The menu is left open; the next shot closes it before it moves the
                          // pointer.
                          return addGalleryCards(session) &&
                                 clickAndSee("vaultCard_0", "cardTile_3")(session) &&
                                 session.rightClick("cardTile_0") &&
                                 session.shows("cardTileMenuCopy");
                      }},
                     {"card-list", "tooltip",
                      [](GallerySession& session) {
                          // The tooltip waits 600 ms, then fades in.
                          const bool shown = closePopup("cardTileMenu")(session) &&
                                             session.hover("cardListAddButton");
                          // Longer than the wait and the fade together, and needed on top of the
                          // normal settle: the default 300 ms would end before the tooltip even
                          // starts to show.
                          GallerySession::settle(std::chrono::milliseconds(1300));
                          return shown;
                      }},
                     {"card-detail", "text-menu",
                      [](GallerySession& session) {
                          // The text is selected first so that the menu opens over a selection.
                          return openCard("Lisbon", "cardContentBody")(session) &&
                                 session.call("cardContentBody", "selectAll") &&
                                 session.rightClick("cardContentBody") &&
                                 session.shows("textMenuCopy");
                      }},
                 }});
    return list;
}

} // namespace

// Goes through themes, then widths, then walks. The defaults, two themes and three widths, run the
// whole script six times. An empty list of themes or widths visits nothing and returns true.
bool visitGalleryScreens(const GalleryOptions& options, const GalleryVisitor& visit) {
    bool complete = true;
    for (const bool dark : options.themes) {
        // Set before a session exists, so each window is loaded in its theme and does not change
        // colours while it is used.
        Theme::instance()->setMode(dark ? Theme::Mode::dark : Theme::Mode::light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : options.widths) {
            const QSize size(width, options.height);
            for (const Walk& walk : walks()) {
                // One session per walk, gone at the end of the iteration, so no walk sees the
                // vaults, cards or open dialogs of another.
                GallerySession session(walk.data, walk.vaults, size);
                // A window that does not load ends the remaining walks at this width, unlike a
                // failed shot, which ends only its own walk. The next width is still tried.
                if (!session.loaded()) {
                    consoleLine(QStringLiteral("Gallery: the window did not load"));
                    complete = false;
                    break;
                }
                if (walk.start)
                    session.start();
                for (const Shot& shot : walk.shots) {
                    // Made before the step runs, so that the message for a state that was not
                    // reached can name its picture.
                    const QString name =
                        QStringLiteral("%1-%2-%3-%4")
                            .arg(shot.screen, shot.state, theme, QString::number(width));
                    if (!shot.prepare(session)) {
                        consoleLine(QStringLiteral("Gallery: could not reach %1").arg(name));
                        complete = false;
                        break;
                    }
                    // Comes after the step and before the visit, so the visitor meets the finished
                    // state, not an animation under way.
                    GallerySession::settle(options.settle);
                    if (!visit(session, name)) {
                        complete = false;
                        break;
                    }
                }
            }
        }
    }
    // Leaves the application following the system's theme, whichever mode was set before the call.
    // Both resets run after failures too, since the loops are left by break and not by return.
    Theme::instance()->setMode(Theme::Mode::system);
    // Removes the last shot's lister, which would otherwise go on answering with the gallery's
    // addresses.
    QrCodeDialogModel::setInterfaceLister({});
    return complete;
}

bool renderScreenGallery(const QString& folder, const GalleryOptions& options) {
    // Creates missing parent folders as well and succeeds when the folder already exists. Pictures
    // from an earlier run with the same names are then overwritten; others stay.
    if (!QDir().mkpath(folder)) {
        consoleLine(QStringLiteral("Cannot create the gallery folder %1").arg(folder));
        return false;
    }
    int written = 0;
    // The visitor may capture by reference because it is called only while visitGalleryScreens
    // runs.
    const bool complete =
        visitGalleryScreens(options, [&](GallerySession& session, const QString& name) {
            const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
            // A picture that cannot be saved ends its walk through the false result, and the
            // remaining walks still try theirs.
            if (!session.grab().save(file)) {
                consoleLine(QStringLiteral("Gallery: could not write %1").arg(file));
                return false;
            }
            ++written;
            return true;
        });
    // Printed after failures too, so the count can be lower than the number of states; the return
    // value tells whether the set is complete.
    consoleLine(QStringLiteral("Gallery: %1 pictures in %2").arg(written).arg(folder));
    return complete;
}

} // namespace corvane
