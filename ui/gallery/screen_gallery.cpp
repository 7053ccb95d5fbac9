#include "ui/gallery/screen_gallery.h"

#include "common/console.h"
#include "features/app/theme.h"
#include "features/settings/corvane_qr_code_dialog.h"
#include "ui/gallery/gallery_session.h"

#include <QDir>
#include <QHostAddress>
#include <QImage>
#include <QThread>

#include <functional>

namespace corvane {

namespace {

using Data = GallerySession::Data;

// One picture: the screen and state it shows, and what brings the window there from the
// previous picture of its walk.
struct Shot {
    QString screen;
    QString state;
    std::function<bool(GallerySession&)> prepare;
};

// A walk through screens on one window, from its start.
struct Walk {
    Data data;
    QStringList vaults;
    bool start = true;
    QList<Shot> shots;
};

bool nothing(GallerySession&) {
    return true;
}

auto clickOn(QString name) {
    return [name](GallerySession& session) { return session.click(name); };
}

auto openPopup(QString name) {
    return [name](GallerySession& session) { return session.call(name, "open"); };
}

auto closePopup(QString name) {
    return [name](GallerySession& session) { return session.call(name, "close"); };
}

// "Connect Device" with the interfaces the payload sees; a delay keeps the dialog loading.
auto openQrDialog(QList<QHostAddress> addresses,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    return [addresses, delay](GallerySession& session) {
        QrCodeDialogModel::setInterfaceLister([addresses, delay] {
            QThread::msleep(static_cast<unsigned long>(delay.count()));
            return QList<QList<QHostAddress>>{addresses};
        });
        return session.click("connectDeviceEntry");
    };
}

// Sidebar or bottom bar, whichever the width shows.
auto selectPage(QString sidebarName, QString barName) {
    return [sidebarName, barName](GallerySession& session) {
        return session.click(sidebarName) || session.click(barName);
    };
}

QList<Walk> walks() {
    const QStringList vaults{QStringLiteral("Personal"), QStringLiteral("Work"),
                             QStringLiteral("Family recipes and the long list of holiday plans"),
                             QStringLiteral("Travel")};
    QList<Walk> list;
    list.append({Data::identity, {}, false, {{"startup", "bootstrapping", nothing}}});
    list.append({Data::failingStore, {}, true, {{"error", "store-unavailable", nothing}}});
    list.append(
        {Data::none,
         {},
         true,
         {
             {"welcome", "default", nothing},
             {"recovery-create", "introduction", clickOn("getStartedButton")},
             {"recovery-create", "phrase", clickOn("generateButton")},
             {"safety-dialog", "question-1", clickOn("writtenDownButton")},
             {"safety-dialog", "question-2", clickOn("safetyNextButton")},
             {"safety-dialog", "question-3", clickOn("safetyNextButton")},
             {"recovery-restore", "empty",
              [](GallerySession& session) {
                  return session.click("safetyNotYetButton") &&
                         session.click("recoveryBackButton") && session.click("restoreLinkButton");
              }},
             {"recovery-restore", "typed",
              [](GallerySession& session) {
                  const QStringList words =
                      QStringLiteral("legal winner thank year wave sausage worth useful legal "
                                     "winner thank yellow")
                          .split(' ');
                  for (int i = 0; i < words.size(); ++i) {
                      if (!session.set(QStringLiteral("wordField%1").arg(i + 1), "text",
                                       words.at(i)))
                          return false;
                  }
                  return true;
              }},
         }});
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
                  return session.click("addVaultCard") &&
                         session.set("vaultNameField", "text", QStringLiteral("Garden"));
              }},
             {"settings", "default",
              [](GallerySession& session) {
                  return session.click("addVaultCancelButton") &&
                         selectPage("sidebarSettings", "barSettings")(session);
              }},
             {"qr-dialog", "ready", openQrDialog({QHostAddress(QStringLiteral("192.168.1.20"))})},
             {"qr-dialog", "failed",
              [](GallerySession& session) {
                  return session.click("qrCloseButton") &&
                         openQrDialog({QHostAddress(QHostAddress::LocalHost)})(session);
              }},
             {"qr-dialog", "loading",
              [](GallerySession& session) {
                  return session.click("qrCloseButton") &&
                         openQrDialog({}, std::chrono::milliseconds(1500))(session);
              }},
             {"sync-progress-dialog", "open",
              [](GallerySession& session) {
                  return session.click("qrCloseButton") && openPopup("syncProgressDialog")(session);
              }},
             {"clear-data-dialog", "open",
              [](GallerySession& session) {
                  return closePopup("syncProgressDialog")(session) &&
                         session.click("clearDataEntry");
              }},
             {"security-center", "collapsed",
              [](GallerySession& session) {
                  return session.click("clearDataCancelButton") &&
                         (session.click("sidebarSecurity") || session.click("securityCenterEntry"));
              }},
             {"security-center", "expanded",
              [](GallerySession& session) {
                  return session.click("securitySection_1") && session.click("securitySection_5");
              }},
             {"about", "default",
              [](GallerySession& session) {
                  // The narrow layout pushed the security center: back to the workspace.
                  if (session.visibleItem("securityCenterBackButton"))
                      session.click("securityCenterBackButton");
                  return selectPage("sidebarAbout", "barAbout")(session);
              }},
         }});
    return list;
}

} // namespace

bool visitGalleryScreens(const GalleryOptions& options, const GalleryVisitor& visit) {
    bool complete = true;
    for (const bool dark : options.themes) {
        Theme::instance()->setMode(dark ? Theme::Mode::dark : Theme::Mode::light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : options.widths) {
            const QSize size(width, options.height);
            for (const Walk& walk : walks()) {
                GallerySession session(walk.data, walk.vaults, size);
                if (!session.loaded()) {
                    consoleLine(QStringLiteral("Gallery: the window did not load"));
                    complete = false;
                    break;
                }
                if (walk.start)
                    session.start();
                for (const Shot& shot : walk.shots) {
                    const QString name =
                        QStringLiteral("%1-%2-%3-%4")
                            .arg(shot.screen, shot.state, theme, QString::number(width));
                    if (!shot.prepare(session)) {
                        consoleLine(QStringLiteral("Gallery: could not reach %1").arg(name));
                        complete = false;
                        break;
                    }
                    GallerySession::settle(std::chrono::milliseconds(300));
                    if (!visit(session, name)) {
                        complete = false;
                        break;
                    }
                }
            }
        }
    }
    Theme::instance()->setMode(Theme::Mode::system);
    QrCodeDialogModel::setInterfaceLister({});
    return complete;
}

bool renderScreenGallery(const QString& folder, const GalleryOptions& options) {
    if (!QDir().mkpath(folder)) {
        consoleLine(QStringLiteral("Cannot create the gallery folder %1").arg(folder));
        return false;
    }
    int written = 0;
    const bool complete =
        visitGalleryScreens(options, [&](GallerySession& session, const QString& name) {
            const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
            if (!session.grab().save(file)) {
                consoleLine(QStringLiteral("Gallery: could not write %1").arg(file));
                return false;
            }
            ++written;
            return true;
        });
    consoleLine(QStringLiteral("Gallery: %1 pictures in %2").arg(written).arg(folder));
    return complete;
}

} // namespace corvane
