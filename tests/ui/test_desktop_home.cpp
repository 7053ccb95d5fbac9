#include "features/app/desktop_setup.h"
#include "tests/cli/cli_runner.h"
#include "tests/ui/ui_harness.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The desktop program's own set-up on a `--home` folder, with the LAN endpoints on loopback
// and the lifecycle `paused`, so that nothing reaches the network.
class DesktopWindow {
public:
    explicit DesktopWindow(const QString& home) {
        DesktopSetup setup = DesktopSetup::forHome(home);
        setup.environment.lan = CorvaneLanEndpoints::loopbackOnly();
        app = std::make_unique<AppModel>(
            std::move(setup.environment), std::move(setup.secretStore),
            [] { return AppLifecycleState::paused; }, DesktopServices{});
        window = loadMainWindow(engine, app.get());
        window->resize(1280, 720);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        runTask(app->start());
    }

    ~DesktopWindow() {
        if (app->runtime())
            runTask(app->runtime()->dispose());
    }

    QQuickItem* visibleItem(const QString& name) const { return findVisibleItem(*window, name); }

    bool click(const QString& name) { return clickItem(*window, name); }

    std::unique_ptr<AppModel> app;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

} // namespace

class TestDesktopHome : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareQuickUi(); }

    // A newcomer creates an identity through the safety questions and adds a vault; the next
    // start opens the workspace at once, and the command-line tool sees the same data.
    void newcomerCreatesAnIdentityAndAVault() {
        QTemporaryDir home;
        {
            DesktopWindow desktop(home.path());
            QTRY_VERIFY(desktop.visibleItem("welcomePage"));
            QVERIFY(desktop.click("getStartedButton"));
            // Each control is awaited, then clicked once (QTRY_* evaluates its expression again).
            for (const char* control : {"generateButton", "writtenDownButton", "safetyNextButton",
                                        "safetyNextButton", "safetyNextButton"}) {
                QTRY_VERIFY(desktop.visibleItem(control));
                QVERIFY(desktop.click(control));
            }
            QTRY_VERIFY_WITH_TIMEOUT(desktop.visibleItem("vaultsWork"), 20000);

            QVERIFY(desktop.click("addVaultCard"));
            QTRY_VERIFY(desktop.visibleItem("vaultNameField"));
            desktop.visibleItem("vaultNameField")->setProperty("text", "Garden");
            QVERIFY(desktop.click("addVaultSaveButton"));
            QTRY_VERIFY(desktop.visibleItem("vaultCard_0"));
        }

        DesktopWindow again(home.path());
        QTRY_VERIFY(again.visibleItem("vaultCard_0"));
        QVERIFY(!again.visibleItem("welcomePage"));

        const CliRun list = runCli(home.path(), {"vault", "list"});
        QCOMPARE(list.exitCode, 0);
        QVERIFY2(list.out.endsWith("\tGarden\n"), qPrintable(list.out));
    }
};

QTEST_MAIN(TestDesktopHome)
#include "test_desktop_home.moc"
