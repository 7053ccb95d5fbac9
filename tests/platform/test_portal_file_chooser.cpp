/*
 * Checks that portalFileChooserRuns tells a portal with a file chooser from one without, and that
 * asking starts no portal that is merely installed. The fixture launches a private dbus-daemon and
 * points this process's session bus address at it. The tests then play the portal themselves, by
 * taking its name and path on that bus while the question is asked from a worker thread.
 */
#include "platform/file_dialogs/portal_file_chooser.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QProcess>
#include <QtConcurrent>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The file chooser's interface as the portal's object offers it; only its version is read.
class FileChooserAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)

public:
    // Being a child of the portal object is what makes ExportAdaptors find this adaptor, and the
    // portal also deletes it.
    explicit FileChooserAdaptor(QObject* portal)
        : QDBusAbstractAdaptor(portal) {}
    uint version() const { return 3; }
};

// Asks on another thread, so that this one can answer as the portal.
bool askWhileServing() {
    QFuture<bool> answer = QtConcurrent::run([] { return portalFileChooserRuns(); });
    // qWaitFor keeps this thread's event loop turning, which the registered object needs to reply;
    // a plain wait on the future would hold up the very answer it waits for.
    if (!QTest::qWaitFor([&answer] { return answer.isFinished(); }, 5000))
        return false;
    return answer.result();
}

} // namespace

// On a session bus of its own, whose service folder holds a portal that would leave a mark when
// started.
class TestPortalFileChooser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        QFile service(folder.filePath(QStringLiteral("portal.service")));
        QVERIFY(service.open(QIODevice::WriteOnly));
        // Should anything activate the name, the daemon runs touch, which creates the mark and
        // exits without ever taking the name.
        service.write("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/touch " +
                      startedMark().toUtf8() + "\n");
        service.close();
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The one service folder is the temporary one, so portals installed on the machine stay
        // out of sight. The policy must allow owning names, or registerService would be refused.
        config.write(
            "<busconfig><type>session</type><listen>unix:tmpdir=" + folder.path().toUtf8() +
            "</listen><auth>EXTERNAL</auth><servicedir>" + folder.path().toUtf8() +
            "</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
            "</policy></busconfig>");
        config.close();
        // The socket under tmpdir gets a random name, so the address can only be learned from what
        // the daemon prints. With --nofork it stays the child that terminate reaches.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                   QStringLiteral("--config-file=") + config.fileName()});
        if (!bus.waitForStarted())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(QTest::qWaitFor([this] { return bus.canReadLine() || !bus.waitForReadyRead(); }));
        // Qt connects at the first sessionBus() call and keeps that connection, so the address has
        // to be set before it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }
    void cleanupTestCase() {
        bus.terminate();
        bus.waitForFinished();
    }

    void noPortalRunning() {
        QVERIFY(!askWhileServing());
        // The portal is installed but was not started by asking.
        QVERIFY(!QFile::exists(startedMark()));
    }

    void portal_data() {
        QTest::addColumn<bool>("fileChooser");
        // Here the name is owned but the interface is absent, so a check of the name alone would
        // give the wrong answer.
        QTest::newRow("without a file chooser") << false;
        QTest::newRow("with a file chooser") << true;
    }
    void portal() {
        QFETCH(bool, fileChooser);
        QObject portal;
        if (fileChooser)
            new FileChooserAdaptor(&portal);
        QDBusConnection session = QDBusConnection::sessionBus();
        // The object comes before the name: once the name is owned a caller may ask, and the path
        // must already answer.
        QVERIFY(session.registerObject(portalPath, &portal, QDBusConnection::ExportAdaptors));
        QVERIFY(session.registerService(portalService));
        const bool runs = askWhileServing();
        // Released before the comparison, because a failing QCOMPARE returns at once and would
        // leave the name taken for the next row.
        session.unregisterService(portalService);
        session.unregisterObject(portalPath);
        QCOMPARE(runs, fileChooser);
    }

private:
    QString startedMark() const { return folder.filePath(QStringLiteral("started")); }

    QTemporaryDir folder;
    QProcess bus;
};

QTEST_GUILESS_MAIN(TestPortalFileChooser)
#include "test_portal_file_chooser.moc"
