/*
 * Drives the application from bootstrap to its first page, partly through a real QML window in
 * UiHarness and partly on a bare AppModel. The order matters: a test builds the harness or node,
 * alters its secret store, and only then calls start(), because the bootstrap acts on what it
 * finds there. Outcomes are then read as visible page names or as AppModel's page and error text.
 * Functions ending in _data supply rows, and QTest runs the function of the same name once for
 * each row.
 */
#include "tests/ui/ui_harness.h"

using namespace corvane;
using namespace corvane::test;

// QTest keeps column values by meta type, so the enum must be declared as one before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(corvane::AppLifecycleState)

class TestAppShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareQuickUi(); }

    // The page follows the bootstrap: startup while it runs, then what it found.
    void bootstrapChoosesThePage_data() {
        QTest::addColumn<bool>("identity");
        QTest::addColumn<QString>("rootKey");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("text");
        QTest::newRow("no identity") << false << QString() << "welcomePage" << QString();
        QTest::newRow("identity") << true << QString() << "vaultsWork" << QString();
        // The text is only the start of the message, since the check uses startsWith; whatever
        // detail follows "Invalid hex" may change freely.
        QTest::newRow("root key not hexadecimal") << true << "zz"
                                                  << "errorPage"
                                                  << "Unable to initialize Corvane.\n\nInvalid hex";
    }

    void bootstrapChoosesThePage() {
        QFETCH(bool, identity);
        QFETCH(QString, rootKey);
        QFETCH(QString, page);
        QFETCH(QString, text);
        UiHarness ui(identity);
        // An empty key means the harness's own store is left alone. Otherwise the stored key is
        // overwritten before start(), while the startup page is still showing.
        if (!rootKey.isEmpty())
            runTask(ui.node.secrets->write(QStringLiteral("corvane.root_key"), rootKey));
        QVERIFY(ui.visibleItem(QStringLiteral("startupPage")));
        ui.start();
        QTRY_VERIFY(ui.visibleItem(page));
        QVERIFY(!ui.visibleItem(QStringLiteral("startupPage")));
        if (!text.isEmpty()) {
            const QString shown =
                ui.visibleItem(QStringLiteral("errorText"))->property("text").toString();
            QVERIFY2(shown.startsWith(text), qPrintable(shown));
        }
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // A secret store that cannot be opened is a bootstrap failure like any other.
    void secretStoreThatCannotOpenShowsTheError() {
        RuntimeNode node(1, ownerPhrase, QStringLiteral("A"));
        // With no store in the environment, the model has to get one from the callback below.
        node.environment.secretStore = nullptr;
        AppModel app(
            node.environment,
            []() -> QCoro::Task<std::shared_ptr<SecretStore>> {
                // The co_return after the throw is never reached, but it makes the lambda a
                // coroutine. Without it the exception would leave the call itself instead of
                // travelling through the task.
                throw StateError("no secret service");
                co_return std::shared_ptr<SecretStore>();
            },
            [] { return AppLifecycleState::paused; }, {});
        runTask(app.start());
        QCOMPARE(app.page(), AppModel::Page::Error);
        QCOMPARE(app.errorText(), QStringLiteral("no secret service"));
    }

    void applicationStatesReachTheRuntime_data() {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<AppLifecycleState>("lifecycle");
        QTest::newRow("active") << Qt::ApplicationActive << AppLifecycleState::resumed;
        QTest::newRow("inactive") << Qt::ApplicationInactive << AppLifecycleState::inactive;
        QTest::newRow("hidden") << Qt::ApplicationHidden << AppLifecycleState::hidden;
        QTest::newRow("suspended") << Qt::ApplicationSuspended << AppLifecycleState::paused;
    }

    void applicationStatesReachTheRuntime() {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(AppLifecycleState, lifecycle);
        QCOMPARE(AppModel::lifecycleStateOf(state), lifecycle);
    }

    // The window follows the theme; the gallery and the system switch it.
    void themeSwitchesTheColours() {
        UiHarness ui(false);
        ui.start();
        Theme::instance()->setMode(Theme::Mode::light);
        const QColor light = Theme::instance()->surface();
        QTRY_COMPARE(ui.window->color(), light);
        Theme::instance()->setMode(Theme::Mode::dark);
        QVERIFY(Theme::instance()->surface() != light);
        QTRY_COMPARE(ui.window->color(), Theme::instance()->surface());
        // The theme is one shared instance, so the mode is put back for the tests that run after
        // this one.
        Theme::instance()->setMode(Theme::Mode::system);
    }

    // The error page's way out: "Quit" ends the application; "Try again" runs the bootstrap
    // again, which opens the identity once its stored key has been mended.
    void errorPageQuitsOrTriesAgain() {
        UiHarness ui(true);
        const QString keyName = QStringLiteral("corvane.root_key");
        // The good key is read before it is overwritten, as it is needed again to mend the store
        // before the retry.
        const std::optional<QString> key = runTask(ui.node.secrets->read(keyName));
        QVERIFY(key);
        runTask(ui.node.secrets->write(keyName, QStringLiteral("zz")));
        ui.start();
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("errorRetryButton")));

        // The engine's quit is observed instead of followed, so that the test goes on.
        QObject::disconnect(&ui.engine, &QQmlEngine::quit, QCoreApplication::instance(), nullptr);
        QSignalSpy quit(&ui.engine, &QQmlEngine::quit);
        QVERIFY(ui.click(QStringLiteral("errorQuitButton")));
        QTRY_COMPARE(quit.count(), 1);

        runTask(ui.node.secrets->write(keyName, *key));
        QVERIFY(ui.click(QStringLiteral("errorRetryButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultsWork")));
        QVERIFY(!ui.visibleItem(QStringLiteral("errorPage")));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // A secret store that could not be opened is asked again by "Try again".
    void tryAgainAsksTheSecretStoreAgain() {
        RuntimeNode node(1, ownerPhrase, QStringLiteral("A"));
        // This copy keeps the node's store alive after the environment's pointer is cleared, so
        // the second attempt gets the very store that holds the identity.
        const std::shared_ptr<SecretStore> store = node.environment.secretStore;
        node.environment.secretStore = nullptr;
        int asked = 0;
        AppModel app(
            node.environment,
            [&asked, store]() -> QCoro::Task<std::shared_ptr<SecretStore>> {
                // The counter goes to 1 on start(), which fails, and to 2 on retry(), which
                // succeeds. A count of 2 thus proves that the failure was not remembered.
                if (++asked == 1)
                    throw StateError("no secret service");
                co_return store;
            },
            [] { return AppLifecycleState::paused; }, {});
        runTask(app.start());
        QCOMPARE(app.page(), AppModel::Page::Error);
        runTask(app.retry());
        QCOMPARE(asked, 2);
        QCOMPARE(app.page(), AppModel::Page::Workspace);
        QCOMPARE(app.errorText(), QString());
        // The successful retry leaves a live runtime, which is disposed of before the model and
        // the node go out of scope.
        runTask(app.runtime()->dispose());
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
