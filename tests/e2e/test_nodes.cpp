#include "tests/support/dns_sd_daemons.h"
#include "tests/support/network_namespaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sys/prctl.h>

using corvane::test::DnsSdDaemons;
using corvane::test::NamespaceScope;
using corvane::test::NetworkNamespaces;

// Devices 0 and 1 of one owner, device 2 of another, each in a network namespace of its own
// (10.231.0.1 to .3 on one bridge) with a home folder of its own: real `serve` nodes, driven with
// the command-line tool inside each namespace.
namespace {

const QByteArray ownerPhrase = "abandon abandon abandon abandon abandon abandon abandon abandon "
                               "abandon abandon abandon about";
// No system bus: nothing here may reach the machine's own DNS-SD daemon.
const QString noBus = QStringLiteral("unix:path=/nonexistent");
// A bound for what should happen within moments, far above it; never a measure of speed.
constexpr int momentsMs = 20'000;

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The child is killed when this test process dies, even by a crash: no node outlives a run.
void tieToTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The namespaces and a home folder per device; scratch files beside the homes.
class Devices {
public:
    explicit Devices(int count)
        : m_namespaces(count)
        , m_buses(count, noBus) {
        for (int i = 0; i < count; ++i)
            QDir(m_folder.path()).mkdir(QStringLiteral("home%1").arg(i));
    }

    NetworkNamespaces& namespaces() { return m_namespaces; }
    QString home(int index) const { return m_folder.filePath(QStringLiteral("home%1").arg(index)); }
    QString file(const QString& name) const { return m_folder.filePath(name); }
    void setBus(int index, const QString& address) { m_buses[index] = address; }

    QStringList cliCommand(int index, const QStringList& arguments) const {
        return m_namespaces.inside(index,
                                   QStringList{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + m_buses[index],
                                               QStringLiteral(CORVANE_CLI), "--home", home(index)} +
                                       arguments);
    }

    // `ip` with `arguments`, fed `input`.
    static Run ip(const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        tieToTest(process);
        process.start(QStringLiteral("ip"), arguments);
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
            return {-1, {}, QStringLiteral("did not finish: ") + arguments.join(u' ')};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    Run cli(int index, const QStringList& arguments, const QByteArray& input = {}) const {
        return ip(cliCommand(index, arguments), input);
    }
    Run inside(int index, const QStringList& command) const {
        return ip(m_namespaces.inside(index, command));
    }

private:
    QTemporaryDir m_folder;
    NetworkNamespaces m_namespaces;
    QStringList m_buses;
};

// `corvane-cli serve` of one device and everything it printed; killed if a test ends early.
class Node {
public:
    Node(const Devices& devices, int index)
        : m_devices(devices)
        , m_index(index) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        tieToTest(m_process);
    }
    ~Node() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Added to `serve` from the next start.
    void setFlags(QStringList flags) { m_flags = std::move(flags); }
    // Starts it and waits until it has printed `ready`; false if it exits first.
    bool start(const QString& ready = QStringLiteral("Serving as ")) {
        m_log.clear();
        m_process.start(QStringLiteral("ip"),
                        m_devices.cliCommand(m_index, QStringList{"serve"} + m_flags));
        return m_process.waitForStarted() &&
               QTest::qWaitFor([&] { return log().contains(ready) || !running(); }, 30'000) &&
               running();
    }

    // SIGTERM, as a service manager stops it (`ip netns exec` has become corvane-cli itself);
    // true when it said "Stopped" and exited with 0.
    bool stop() {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        const bool ended = m_process.waitForFinished(60'000);
        log();
        const bool clean = ended && m_process.exitStatus() == QProcess::NormalExit &&
                           m_process.exitCode() == 0 &&
                           m_log.contains(QStringLiteral("\nStopped\n"));
        if (!clean) { // the failure message cuts long logs short
            m_log += QStringLiteral("[ended %1, status %2, exit code %3]")
                         .arg(ended)
                         .arg(m_process.exitStatus())
                         .arg(m_process.exitCode());
            qWarning("%s", qPrintable(m_log));
        }
        return clean;
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    const QString& log() {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }

private:
    const Devices& m_devices;
    int m_index;
    QStringList m_flags;
    QProcess m_process;
    QString m_log;
};

} // namespace

class TestNodes : public QObject {
    Q_OBJECT

    std::unique_ptr<Devices> m_devices;

    Run cli(int index, const QStringList& arguments, const QByteArray& input = {}) const {
        return m_devices->cli(index, arguments, input);
    }
    // The first field of the output of a command that succeeded; empty otherwise.
    QString firstField(int index, const QStringList& arguments, const QByteArray& input = {}) {
        const Run run = cli(index, arguments, input);
        if (run.exitCode != 0)
            qWarning("corvane-cli %s: %s", qPrintable(arguments.join(u' ')), qPrintable(run.err));
        return run.exitCode == 0 ? run.out.section(u'\t', 0, 0).trimmed() : QString();
    }
    QString address(int index) const { return m_devices->namespaces().address(index); }
    QString deviceId(int index) { return firstField(index, {"device", "show"}); }
    QString createVault(int index, const QString& name) {
        return firstField(index, {"vault", "create", name});
    }
    QString addCard(int index, const QString& vault, const QByteArray& text,
                    const QStringList& files = {}) {
        QStringList arguments{"card", "add", vault};
        for (const auto& file : files)
            arguments << "--attach" << file;
        return firstField(index, arguments, text);
    }
    bool hasCard(int index, const QString& vault, const QString& card) const {
        const Run run = cli(index, {"card", "list", vault});
        return run.exitCode == 0 && run.out.contains(card + u'\t');
    }
    QString sortedVaults(int index) const {
        QStringList lines = cli(index, {"vault", "list"}).out.split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines.join(u'\n');
    }
    qint64 rowCount(int index, const std::string& table) const {
        SQLite::Database db((m_devices->home(index) + "/corvane.sqlite").toStdString());
        return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
    }
    // Attachment ids by file name.
    QMap<QString, QString> attachments(int index) const {
        SQLite::Database db((m_devices->home(index) + "/corvane.sqlite").toStdString());
        SQLite::Statement rows(db, "SELECT name, attachment_id FROM attachments");
        QMap<QString, QString> ids;
        while (rows.executeStep())
            ids.insert(rows.getColumn(0).getText(), rows.getColumn(1).getText());
        return ids;
    }
    QByteArray exported(int index, const QString& vault, const QString& attachment) {
        const QString out = m_devices->file(QStringLiteral("exported%1").arg(index));
        QFile::remove(out);
        cli(index, {"attachment", "export", vault, attachment, out});
        return readFile(out);
    }
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(m_devices->file(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }
    // The device's discovery requests never leave it (a policy route drops them), so its node
    // finds no device by broadcast.
    bool blockBroadcastScans(int index) {
        return m_devices->namespaces().ip({"-n", m_devices->namespaces().name(index), "rule", "add",
                                           "ipproto", "udp", "dport", "39872", "blackhole"});
    }
    // Whether the device has a sync running as a client, to any peer's server.
    bool syncingAsClient(int index) const {
        return !m_devices
                    ->inside(index, {"ss", "-Htn", "state", "established", "( dport = :39871 )"})
                    .out.trimmed()
                    .isEmpty();
    }

private slots:
    void initTestCase() {
        const QString reason = NetworkNamespaces::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable("needs network namespaces: " + reason));
    }

    void init() {
        m_devices = std::make_unique<Devices>(3);
        const QString error = m_devices->namespaces().error();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (int i : {0, 1})
            QCOMPARE(cli(i, {"identity", "restore"}, ownerPhrase).exitCode, 0);
        QCOMPARE(cli(2, {"identity", "create"}).exitCode, 0);
    }

    void cleanup() { m_devices.reset(); }

    // Also when one of the owner's devices speaks the first version only: once each allowed the
    // other, the other then speaks it too, both as its client and as its server.
    void ownersDevicesConvergeAndAnotherOwnerGetsNothing_data() {
        QTest::addColumn<QStringList>("flagsOfA");
        QTest::newRow("this version") << QStringList();
        QTest::newRow("A of the first version") << QStringList{"--first-version"};
    }
    void ownersDevicesConvergeAndAnotherOwnerGetsNothing() {
        QFETCH(QStringList, flagsOfA);
        Node a(*m_devices, 0), b(*m_devices, 1), c(*m_devices, 2);
        a.setFlags(flagsOfA);
        if (!flagsOfA.isEmpty())
            for (int i : {0, 1}) {
                const QString other = cli(1 - i, {"device", "show"}).out.section(u'\t', 0, 0);
                QCOMPARE(cli(i, {"devices", "allow", other}).exitCode, 0);
            }
        for (Node* node : {&a, &b, &c})
            QVERIFY2(node->start(), qPrintable(node->log()));

        // Saved with the nodes running.
        const QByteArray photo = randomBytes(300'000);
        const QString home = createVault(0, "Home");
        const QString groceries =
            addCard(0, home, "Groceries\nmilk", {writeFile("photo.jpg", photo)});
        const QString work = createVault(1, "Work");
        const QString agenda = addCard(1, work, "Agenda\nbudget");
        QVERIFY(!groceries.isEmpty() && !agenda.isEmpty());

        // A's notification makes B's node sync with A: both ways in one sync.
        QCOMPARE(cli(0, {"notify"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(hasCard(1, home, groceries) && hasCard(0, work, agenda),
                                 momentsMs);
        QCOMPARE(sortedVaults(0).count(u'\n'), 1);
        QCOMPARE(sortedVaults(1), sortedVaults(0));
        const QString photoId = attachments(0).value("photo.jpg");
        QCOMPARE(exported(1, home, photoId), photo);

        // B edits the card that came from A; B's notification brings the revision to A.
        QCOMPARE(cli(1, {"card", "edit", home, groceries, "--keep", photoId}, "Groceries\neggs")
                     .exitCode,
                 0);
        QCOMPARE(cli(1, {"notify"}).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(cli(0, {"card", "show", home, groceries}).out,
                                  QStringLiteral("Groceries\neggs\n"), momentsMs);
        const QString history = cli(0, {"card", "history", home, groceries}).out;
        QCOMPARE(history.count(u'\n'), 2);
        QVERIFY2(history.startsWith("2\t") && history.contains("\n1\t"), qPrintable(history));
        QCOMPARE(cli(1, {"card", "history", home, groceries}).out, history);
        QCOMPARE(cli(0, {"card", "show", home, groceries, "--revision", "1"}).out,
                 QStringLiteral("Groceries\nmilk\n"));

        // The other owner's node heard the same notifications and stored nothing.
        QCOMPARE(cli(2, {"vault", "list"}).out, QString());
        QCOMPARE(rowCount(2, "cards"), 0);
        QCOMPARE(rowCount(2, "attachments"), 0);
        for (Node* node : {&a, &b, &c})
            QVERIFY2(node->stop(), qPrintable(node->log()));
    }

    // Three devices of the owner, each saving its own card: they converge over the private
    // channel and each lists the other two as verified.
    void threeOwnDevicesConvergeOverTheChannel() {
        QCOMPARE(cli(2, {"identity", "remove"}).exitCode, 0);
        QCOMPARE(cli(2, {"identity", "restore"}, ownerPhrase).exitCode, 0);
        Node a(*m_devices, 0), b(*m_devices, 1), c(*m_devices, 2);
        for (Node* node : {&a, &b, &c})
            QVERIFY2(node->start(), qPrintable(node->log()));
        QStringList vaults, cards;
        for (int i = 0; i < 3; ++i) {
            vaults << createVault(i, QStringLiteral("Vault %1").arg(i));
            cards << addCard(i, vaults[i], QStringLiteral("Card %1\ntext").arg(i).toUtf8());
        }
        // Each notification makes the other two sync with the one that sent it, both ways.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cli(i, {"notify"}).exitCode, 0);
            QTRY_VERIFY_WITH_TIMEOUT(hasCard((i + 1) % 3, vaults[i], cards[i]) &&
                                         hasCard((i + 2) % 3, vaults[i], cards[i]),
                                     momentsMs);
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                QVERIFY2(hasCard(i, vaults[j], cards[j]), qPrintable(QString::number(i)));
            const QStringList lines =
                cli(i, {"devices", "list"}).out.split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 2);
            for (const QString& line : lines)
                QVERIFY2(line.endsWith("\tverified"), qPrintable(line));
        }
        for (Node* node : {&a, &b, &c}) {
            QVERIFY2(node->stop(), qPrintable(node->log()));
            QVERIFY2(!node->log().contains("private channel"), qPrintable(node->log()));
        }
    }

    void firstPassesSyncWithFoundDevicesAndRefuseAnotherOwner() {
        const QString vault = createVault(0, "Home");
        const QString card = addCard(0, vault, "Groceries\nmilk");
        Node a(*m_devices, 0), b(*m_devices, 1), c(*m_devices, 2);
        for (Node* node : {&a, &b, &c})
            QVERIFY2(node->start(), qPrintable(node->log()));

        // No notification: the passes that start with the nodes find each other and sync.
        QTRY_VERIFY_WITH_TIMEOUT(hasCard(1, vault, card), momentsMs);
        const QString refused = QStringLiteral("Corvane sync failed for %1:39871: The remote "
                                               "device belongs to a different Corvane identity.\n");
        // C started last, so its scan (one request, at its start) saw both others.
        QTRY_VERIFY2_WITH_TIMEOUT(c.log().contains(refused.arg(address(0))) &&
                                      c.log().contains(refused.arg(address(1))),
                                  qPrintable(c.log()), momentsMs);
        QCOMPARE(cli(2, {"vault", "list"}).out, QString());
        QCOMPARE(rowCount(2, "cards"), 0);
        for (Node* node : {&a, &b, &c})
            QVERIFY2(node->stop(), qPrintable(node->log()));
    }

    void notifiedChangeArrivesBeforeTheNextPass_data() {
        QTest::addColumn<int>("changes");
        QTest::newRow("one change") << 1;
        QTest::newRow("two changes in a row") << 2;
    }

    void notifiedChangeArrivesBeforeTheNextPass() {
        QFETCH(int, changes);
        // Neither finds the other by broadcast (and no DNS-SD daemon runs): no pass moves a
        // card, only a notification does.
        QVERIFY(blockBroadcastScans(0) && blockBroadcastScans(1));
        const QString vault = createVault(0, "Home");
        const QString first = addCard(0, vault, "First");
        Node a(*m_devices, 0), b(*m_devices, 1);
        for (Node* node : {&a, &b})
            QVERIFY2(node->start(), qPrintable(node->log()));
        QCOMPARE(cli(1, {"sync", "peer", address(0)}).exitCode, 0);
        QVERIFY(hasCard(1, vault, first));

        QStringList added;
        for (int i = 0; i < changes; ++i) {
            added << addCard(0, vault, "Change " + QByteArray::number(i));
            if (i == 0)
                QVERIFY(!hasCard(1, vault, added.last()));
            QCOMPARE(cli(0, {"notify"}).exitCode, 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(added.cbegin(), added.cend(),
                        [&](const QString& card) { return hasCard(1, vault, card); }),
            momentsMs);
        for (Node* node : {&a, &b})
            QVERIFY2(node->stop(), qPrintable(node->log()));
    }

    void syncWithVanishedDeviceIsLoggedAndServingGoesOn_data() {
        QTest::addColumn<bool>("bySyncNow");
        QTest::newRow("node's pass") << false;
        QTest::newRow("sync now") << true;
    }

    void syncWithVanishedDeviceIsLoggedAndServingGoesOn() {
        QFETCH(bool, bySyncNow);
        const QString vault = createVault(0, "Home");
        const QString card = addCard(0, vault, "Groceries\nmilk");
        Node a(*m_devices, 0), b(*m_devices, 1);
        for (Node* node : {&a, &b})
            QVERIFY2(node->start(), qPrintable(node->log()));
        // B's notification makes A's node sync with B, which A remembers.
        const QString bId = deviceId(1);
        QCOMPARE(cli(1, {"notify"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(cli(0, {"devices", "list"}).out.startsWith(bId + u'\t'),
                                 momentsMs);
        QVERIFY2(b.stop(), qPrintable(b.log()));

        const QString failed =
            QStringLiteral("Corvane sync failed for %1:39871: Connection closed\n").arg(address(1));
        if (bySyncNow) {
            const Run run = cli(0, {"sync", "now"});
            QVERIFY2(run.err.contains(failed), qPrintable(run.err));
            QCOMPARE(run.exitCode, 0);
        } else {
            // A node starts with a pass over the devices it knows.
            QVERIFY2(a.stop(), qPrintable(a.log()));
            QVERIFY2(a.start(), qPrintable(a.log()));
            QTRY_VERIFY2_WITH_TIMEOUT(a.log().contains(failed), qPrintable(a.log()), momentsMs);
        }
        QVERIFY(a.running());
        QCOMPARE(cli(0, {"card", "show", vault, card}).out, QStringLiteral("Groceries\nmilk\n"));
        QVERIFY2(a.stop(), qPrintable(a.log()));
    }

    void nodeWhosePortIsTakenStillPullsFromPeers() {
        const QString vault = createVault(0, "Home");
        const QString first = addCard(0, vault, "First");
        Node a(*m_devices, 0), b(*m_devices, 1);
        for (Node* node : {&a, &b})
            QVERIFY2(node->start(), qPrintable(node->log()));
        // A's notification makes B's node sync with A, which B remembers.
        QCOMPARE(cli(0, {"notify"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(hasCard(1, vault, first), momentsMs);
        QVERIFY2(b.stop(), qPrintable(b.log()));
        const QString later = addCard(0, vault, "Later");

        QTcpServer holder;
        {
            NamespaceScope inside(m_devices->namespaces().name(1));
            QVERIFY(inside.entered());
            QVERIFY(holder.listen(QHostAddress::AnyIPv4, 39871));
        }
        QVERIFY2(b.start("Unable to start synchronization: "), qPrintable(b.log()));
        QVERIFY2(b.log().contains("Unable to start synchronization: Unable to listen on "
                                  "0.0.0.0:39871: The bound address is already in use\n"),
                 qPrintable(b.log()));
        QVERIFY(!b.log().contains("Serving as"));
        // Its first pass still pulls from the device it knows.
        QTRY_VERIFY_WITH_TIMEOUT(hasCard(1, vault, later), momentsMs);
        QVERIFY2(b.stop(), qPrintable(b.log()));
        QVERIFY2(a.stop(), qPrintable(a.log()));
    }

    void stopDuringPassKeepsWhatWasStored() {
        const QString archive = createVault(0, "Archive");
        addCard(0, archive, "Index");
        const QString notes = createVault(1, "Notes");
        const QString mine = addCard(1, notes, "Mine");
        Node a(*m_devices, 0), b(*m_devices, 1);
        for (Node* node : {&a, &b})
            QVERIFY2(node->start(), qPrintable(node->log()));
        // A's notification makes B's node sync with A, which B remembers.
        QCOMPARE(cli(0, {"notify"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(sortedVaults(1).contains(archive), momentsMs);
        QVERIFY2(b.stop(), qPrintable(b.log()));

        // Enough for B's next pass to take a while: 3 attachments of 8 MB.
        QMap<QString, QByteArray> scans;
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("scan%1.bin").arg(i);
            scans.insert(name, randomBytes(8 << 20));
            QVERIFY(!addCard(0, archive, "Scan " + QByteArray::number(i),
                             {writeFile(name, scans.value(name))})
                         .isEmpty());
        }
        QVERIFY2(b.start(), qPrintable(b.log()));
        QVERIFY2(QTest::qWaitFor([&] { return syncingAsClient(1) || !b.running(); }, 30'000),
                 qPrintable(b.log()));
        QVERIFY2(b.stop(), qPrintable(b.log()));

        // Whatever B stored opens, its own card among it.
        QCOMPARE(cli(1, {"card", "show", notes, mine}).out, QStringLiteral("Mine\n"));
        for (const QString& vault : {archive, notes}) {
            const Run list = cli(1, {"card", "list", vault});
            QCOMPARE(list.exitCode, 0);
            for (const auto& line : list.out.split(u'\n', Qt::SkipEmptyParts))
                QCOMPARE(cli(1, {"card", "show", vault, line.section(u'\t', 0, 0)}).exitCode, 0);
        }
        // A later sync completes it.
        QCOMPARE(cli(1, {"sync", "peer", address(0)}).exitCode, 0);
        const auto ids = attachments(0);
        for (auto it = scans.cbegin(); it != scans.cend(); ++it)
            QVERIFY2(exported(1, archive, ids.value(it.key())) == it.value(), qPrintable(it.key()));
        QVERIFY2(a.stop(), qPrintable(a.log()));
    }

    void refusedWhileNodeRuns_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("second node") << QStringList{"serve"};
        QTest::newRow("reset") << QStringList{"reset", "--yes"};
    }

    void refusedWhileNodeRuns() {
        QFETCH(QStringList, arguments);
        const QString vault = createVault(0, "Home");
        const QString card = addCard(0, vault, "Groceries\nmilk");
        Node a(*m_devices, 0);
        QVERIFY2(a.start(), qPrintable(a.log()));
        // Twice: a refused attempt leaves the running node's claim on the folder in place.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Run run = cli(0, arguments);
            QCOMPARE(run.err, "corvane-cli: Another Corvane node or sync is running for " +
                                  m_devices->home(0) + "\n");
            QCOMPARE(run.exitCode, 1);
        }
        QVERIFY(a.running());
        QCOMPARE(cli(0, {"card", "show", vault, card}).out, QStringLiteral("Groceries\nmilk\n"));
        QVERIFY2(a.stop(), qPrintable(a.log()));
    }

    void resetErasesEverythingButTheDeviceId() {
        // A gets its data and a known device the way a node does: syncing with B.
        const QString vault = createVault(1, "Home");
        const QString card = addCard(1, vault, "Groceries", {writeFile("list.txt", "milk")});
        Node a(*m_devices, 0), b(*m_devices, 1);
        for (Node* node : {&a, &b})
            QVERIFY2(node->start(), qPrintable(node->log()));
        QCOMPARE(cli(1, {"notify"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(hasCard(0, vault, card) && !attachments(0).isEmpty(), momentsMs);
        QVERIFY(!cli(0, {"devices", "list"}).out.isEmpty());
        QVERIFY(QFileInfo(m_devices->home(0) + "/Corvane/attachments").isDir());
        QVERIFY2(a.stop(), qPrintable(a.log()));
        const QString id = deviceId(0);

        const Run reset = cli(0, {"reset", "--yes"});
        QCOMPARE(reset.exitCode, 0);
        QCOMPARE(reset.out, QStringLiteral("Local data erased\n"));
        QVERIFY(cli(0, {"identity", "show"}).exitCode != 0);
        QCOMPARE(cli(0, {"vault", "list"}).out, QString());
        QCOMPARE(rowCount(0, "cards"), 0);
        QCOMPARE(rowCount(0, "attachments"), 0);
        QVERIFY(!QFileInfo::exists(m_devices->home(0) + "/Corvane/attachments"));
        QCOMPARE(deviceId(0), id);
        // The same phrase again brings back no vault and no known device.
        QCOMPARE(cli(0, {"identity", "restore"}, ownerPhrase).exitCode, 0);
        QCOMPARE(cli(0, {"vault", "list"}).out, QString());
        QCOMPARE(cli(0, {"devices", "list"}).out, QString());
        QVERIFY2(b.stop(), qPrintable(b.log()));
    }

    void nodeFindsPeerByDnsSd() {
        const QString reason = DnsSdDaemons::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable("needs avahi-daemon: " + reason));
        QTemporaryDir folder;
        DnsSdDaemons first(m_devices->namespaces(), 0, folder.path());
        QVERIFY2(first.error().isEmpty(), qPrintable(first.error()));
        DnsSdDaemons second(m_devices->namespaces(), 1, folder.path());
        QVERIFY2(second.error().isEmpty(), qPrintable(second.error()));
        // Only DNS-SD can find a device here.
        QVERIFY(blockBroadcastScans(0) && blockBroadcastScans(1));

        const QString vault = createVault(1, "Home");
        const QString card = addCard(1, vault, "Groceries");
        m_devices->setBus(1, second.busAddress());
        Node b(*m_devices, 1);
        QVERIFY2(b.start(), qPrintable(b.log()));
        QVERIFY2(!b.log().contains("Unable to start"), qPrintable(b.log()));
        // Without its daemon A finds nothing: the broadcast is blocked indeed.
        QCOMPARE(cli(0, {"devices", "scan"}).out, QString());

        m_devices->setBus(0, first.busAddress());
        Node a(*m_devices, 0);
        QVERIFY2(a.start(), qPrintable(a.log()));
        // No notification: a first pass (whichever node's scan sees the other first) finds the
        // peer over DNS-SD, remembers it and syncs.
        QTRY_VERIFY2_WITH_TIMEOUT(hasCard(0, vault, card), qPrintable(a.log()), momentsMs);
        const QString aKnows = cli(0, {"devices", "list"}).out;
        const QString bKnows = cli(1, {"devices", "list"}).out;
        const auto lists = [](const QString& known, const QString& id, const QString& host) {
            return known.startsWith(id + u'\t') && known.contains(u'\t' + host + "\t39871\t");
        };
        QVERIFY2(lists(aKnows, deviceId(1), address(1)) || lists(bKnows, deviceId(0), address(0)),
                 qPrintable(aKnows + bKnows));
        for (Node* node : {&a, &b})
            QVERIFY2(node->stop(), qPrintable(node->log()));
    }
};

QTEST_GUILESS_MAIN(TestNodes)
#include "test_nodes.moc"
