/*
 * Runs AppState through its bootstrap, changes of lifecycle state, a restart and a local reset,
 * and checks the pages it announces and the runtime it ends up with. Every test builds a
 * RuntimeNode, whose own folder and secret store start out with a saved identity, and drives the
 * app's coroutines to their end with runTask. Several tests pass a callback that reports paused,
 * which keeps the LAN services from starting during the bootstrap.
 */
#include "app/app_state.h"
#include "tests/app/runtime_node.h"

#include <QSignalSpy>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;

using Page = AppState::Page;

// Lets a Page travel in a QVariant, which the Page column of the data table and value<Page>() in
// pages() rely on. The macro must stand outside every namespace.
Q_DECLARE_METATYPE(corvane::AppState::Page)

namespace {

// Each recorded signal is a list of its arguments, so the page is the first argument; the order is
// that of emission.
QList<Page> pages(const QSignalSpy& spy) {
    QList<Page> list;
    for (const auto& arguments : spy)
        list << arguments.at(0).value<Page>();
    return list;
}

// A store that reads and refuses every change.
class ReadOnlySecretStore final : public SecretStore {
public:
    explicit ReadOnlySecretStore(std::shared_ptr<SecretStore> inner)
        : m_inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_return co_await m_inner->read(std::move(key));
    }
    QCoro::Task<void> write(QString, QString) override {
        throw StateError("secret store is read-only");
        // Never reached, but it makes the function a coroutine: the error is then kept in the task
        // and thrown where that is awaited, not at the call.
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        throw StateError("secret store is read-only");
        co_return;
    }

private:
    std::shared_ptr<SecretStore> m_inner;
};

} // namespace

class TestAppState : public QObject {
    Q_OBJECT

private slots:
    void bootstrapChoosesThePage_data() {
        QTest::addColumn<QStringList>("keys"); // identity entries left in the store
        QTest::addColumn<QString>("rootKey");
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("error");
        const QStringList both{"corvane.root_key", "corvane.owner_id"};
        QTest::newRow("no identity") << QStringList{} << QString() << Page::welcome << QString();
        QTest::newRow("only the root key")
            << QStringList{"corvane.root_key"} << QString() << Page::welcome << QString();
        QTest::newRow("only the owner id")
            << QStringList{"corvane.owner_id"} << QString() << Page::welcome << QString();
        QTest::newRow("identity") << both << QString() << Page::workspace << QString();
        // Both entries are there, so the bootstrap takes the identity as present and fails on
        // decoding the key, which gives the error page instead of welcome.
        QTest::newRow("root key not hexadecimal")
            << both << QStringLiteral("zz") << Page::error << QStringLiteral("Invalid hex");
    }

    void bootstrapChoosesThePage() {
        QFETCH(QStringList, keys);
        QFETCH(QString, rootKey);
        QFETCH(Page, page);
        QFETCH(QString, error);
        RuntimeNode node(1, ownerPhrase, "A");
        // The node saved a whole identity, so a row is made by taking entries away: "only the root
        // key" removes corvane.owner_id and leaves the other.
        for (const QString key : {"corvane.root_key", "corvane.owner_id"}) {
            if (!keys.contains(key))
                runTask(node.secrets->remove(key));
        }
        if (!rootKey.isEmpty())
            runTask(node.secrets->write("corvane.root_key", rootKey));
        AppState app(node.environment, [] { return AppLifecycleState::paused; });
        QSignalSpy spy(&app, &AppState::pageChanged);
        runTask(app.start());
        // The spy was attached after construction, so the startup entry comes from start() and not
        // from the constructor.
        QCOMPARE(pages(spy), (QList{Page::startup, page}));
        QCOMPARE(app.runtime() != nullptr, page == Page::workspace);
        QVERIFY2(app.errorText().startsWith(error), qPrintable(app.errorText()));
    }

    void runtimeThatFailsToBuildShowsTheError() {
        // The identity reads, so the bootstrap gets as far as building the runtime, whose
        // first write (this device's new id) fails.
        RuntimeNode node(1, ownerPhrase, "A");
        node.environment.secretStore = std::make_shared<ReadOnlySecretStore>(node.secrets);
        AppState app(node.environment);
        runTask(app.start());
        QCOMPARE(app.page(), Page::error);
        QCOMPARE(app.errorText(), QStringLiteral("secret store is read-only"));
        QVERIFY(!app.runtime());
    }

    // In the background the bootstrap starts nothing; the next `resumed` does.
    void lanServicesFollowTheForeground() {
        RuntimeNode node(1, ownerPhrase, "A");
        AppState background(node.environment, [] { return AppLifecycleState::paused; });
        runTask(background.start());
        QVERIFY(!background.runtime()->lanServerPort());
        background.handleLifecycleState(AppLifecycleState::resumed);
        QTRY_VERIFY(background.runtime()->lanServerPort().has_value());

        RuntimeNode headless(2, ownerPhrase, "B");
        AppState foreground(headless.environment); // reports no state: the foreground
        runTask(foreground.start());
        QTRY_VERIFY(foreground.runtime()->lanServerPort().has_value());
        // The scheduler's first passes end before the program does.
        for (const auto& runtime : {background.runtime(), foreground.runtime()}) {
            // Disposal comes first, so that nothing new starts while settle() waits for the work
            // still running.
            runTask(runtime->dispose());
            runTask(runtime->settle());
        }
    }

    void restartAndReset() {
        // restartBootstrap() is static and has to find a live app by itself; none exists yet in
        // this test, so it throws.
        CORVANE_VERIFY_THROWS(runTask(CorvaneApp::restartBootstrap()), StateError,
                              "CorvaneApp is not available.");
        RuntimeNode node(1, ownerPhrase, "A");
        AppState app(node.environment, [] { return AppLifecycleState::paused; });
        runTask(app.start());
        const auto first = app.runtime();
        QSignalSpy spy(&app, &AppState::pageChanged);
        runTask(CorvaneApp::restartBootstrap());
        QCOMPARE(pages(spy), (QList{Page::startup, Page::workspace}));
        QVERIFY(first->isDisposed());
        QVERIFY(app.runtime() != first && app.runtime()->isActive());

        spy.clear();
        // The reset takes the identity with it, so the bootstrap that follows ends at welcome,
        // like the "no identity" row.
        runTask(app._resetLocalData());
        QCOMPARE(pages(spy), (QList{Page::startup, Page::welcome}));
        QVERIFY(!app.runtime());
        spy.clear();
        runTask(app._resetLocalData()); // no runtime: nothing happens
        QVERIFY(spy.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "test_app_state.moc"
