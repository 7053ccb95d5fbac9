/*
 * Starts `serve` as a background process on a home with one vault, one card and one large
 * attachment, then pulls from it with other homes and with a Python client whose received frames
 * are compared as exact text. initTestCase fills the home before it starts the server and stores
 * the port and ids the slots share; cleanupTestCase stops the process and checks how it ended. The
 * slots depend on their order: the last one adds a second card to the served vault, while the
 * earlier ones count on a single card.
 */
#include "tests/cli/cli_runner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace corvane::test;

namespace {

// 15 bytes repeated 30,000 times, 450,000 bytes in all.
const QByteArray attachedBytes = QByteArray("attached words ").repeated(30'000);

// Renders bytes as a JSON array of numbers. The cast matters where char is signed: the bytes 00 ff
// must give [0,255], not [0,-1]. Empty input gives [].
QString numbers(const QByteArray& bytes) {
    QStringList list;
    for (const char byte : bytes)
        list << QString::number(static_cast<unsigned char>(byte));
    return "[" + list.join(u',') + "]";
}

} // namespace

// `serve` in one home, other homes (and a client written with Python's standard library)
// pulling from it over loopback.
class TestCliSync : public QObject {
    Q_OBJECT

    QTemporaryDir m_server;
    // Has the same identity as the server. It receives its first content in the last slot, which
    // syncs it once before counting.
    QTemporaryDir m_peer;
    QProcess m_serve;
    // 0 means that the server has not started or that its port could not be read.
    quint16 m_port = 0;
    QString m_vault;
    QString m_card;
    QString m_owner;

    QString ok(const CliRun& run) {
        // A failed command only warns, and its output is still returned, so the comparison at the
        // call site has to catch the failure.
        if (run.exitCode != 0)
            qWarning("%s", qPrintable(run.err));
        return run.out.trimmed();
    }

    // The peer client's lines: every text frame it received.
    QStringList pythonPeer(const QString& owner) {
        QProcess python;
        python.start("/usr/bin/python3",
                     {QStringLiteral(CORVANE_SOURCE_DIR "/tests/cli/peer_client.py"),
                      QString::number(m_port), owner});
        // A timeout or an error exit only warns as well; callers see it as missing lines. They
        // check the count or compare the whole list before using an index.
        if (!python.waitForFinished(30'000) || python.exitCode() != 0)
            qWarning("%s", python.readAllStandardError().constData());
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        // Both homes restore the same phrase, which makes them two devices of one owner. A
        // different owner would be refused, as anotherOwnerIsRefused shows.
        for (const auto* home : {&m_server, &m_peer})
            QCOMPARE(runCli(home->path(), {"identity", "restore"}, abandonPhrase.toUtf8()).exitCode,
                     0);
        m_owner = ok(runCli(m_server.path(), {"identity", "show"}));
        m_vault = ok(runCli(m_server.path(), {"vault", "create", "Notes"}));
        QFile file(m_server.filePath("plan.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Large enough that its answer goes out in several frames.
        file.write(attachedBytes);
        // Closing flushes the buffered bytes; the command below reads the file from another
        // process.
        file.close();
        // The output is the card id, a tab and the revision; the first field is kept.
        m_card = ok(runCli(m_server.path(), {"card", "add", m_vault, "--attach", file.fileName()},
                           "Plan\nsecond line\n"))
                     .split(u'\t')
                     .first();

        m_port = startServe(m_serve, m_server.path(), {});
        QVERIFY(m_port != 0);
    }

    // `serve` of `home` on loopback; its port, or 0.
    static quint16 startServe(QProcess& serve, const QString& home, const QStringList& flags) {
        // Port 0 lets the system choose a free port, so the number has to be read from the
        // server's first line. Qt Test does not run this function as a test, since it takes
        // parameters.
        serve.start(QStringLiteral(CORVANE_CLI),
                    QStringList{"--home", home, "serve", "--bind", "127.0.0.1", "--port", "0"} +
                        flags);
        if (!serve.waitForReadyRead(20'000))
            return 0;
        const QString line = QString::fromUtf8(serve.readLine());
        const auto match = QRegularExpression(":(\\d+)\\s*$").match(line);
        return match.hasMatch() ? match.captured(1).toUShort() : 0;
    }

    void cleanupTestCase() {
        m_serve.terminate(); // SIGTERM: the server stops cleanly
        QVERIFY(m_serve.waitForFinished(20'000));
        // A process that the signal itself had killed would report CrashExit. NormalExit with code
        // 0 shows that the server handled the signal and ended on its own.
        QCOMPARE(m_serve.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_serve.exitCode(), 0);
        QVERIFY(m_serve.readAllStandardOutput().contains("Stopped"));
    }

    // Every pairing of versions: this one with itself, and either side playing the first
    // version, which then only ever sees first-version messages once the other side allowed it.
    void syncPeerStoresWhatTheServerHolds_data() {
        QTest::addColumn<QStringList>("serverFlags");
        QTest::addColumn<QStringList>("clientFlags");
        QTest::newRow("this version") << QStringList() << QStringList();
        QTest::newRow("first-version client") << QStringList() << QStringList{"--first-version"};
        QTest::newRow("first-version server") << QStringList{"--first-version"} << QStringList();
    }
    void syncPeerStoresWhatTheServerHolds() {
        QFETCH(QStringList, serverFlags);
        QFETCH(QStringList, clientFlags);
        // A new home for each row, so the first sync starts from nothing and its counts do not
        // depend on the row before.
        QTemporaryDir peerHome;
        QCOMPARE(runCli(peerHome.path(), {"identity", "restore"}, abandonPhrase.toUtf8()).exitCode,
                 0);
        quint16 port = m_port;
        // A second server needs a home of its own: a copy of the served one.
        QTemporaryDir copy;
        // Declared after the folder it serves, so it is destroyed first: if a check fails early,
        // the process is killed before its folder is removed.
        QProcess otherServe;
        if (!serverFlags.isEmpty()) {
            // The "/." copies the contents, hidden files included, into the existing folder
            // instead of creating a subfolder there.
            QCOMPARE(QProcess::execute("cp", {"-a", m_server.path() + "/.", copy.path()}), 0);
            // The running node's lock came along; this copy is another folder.
            QFile::remove(copy.path() + "/Corvane/node.lock");

            port = startServe(otherServe, copy.path(), serverFlags);
            QVERIFY(port != 0);
        }
        const QString peer = "127.0.0.1:" + QString::number(port);
        // `device show` prints the id, a tab and the name; field 0 is the id.
        const auto idOf = [this](const QString& home) {
            return ok(runCli(home, {"device", "show"})).section(u'\t', 0, 0);
        };
        // The side that plays the first version is this program underneath: each allows the
        // other.
        if (!clientFlags.isEmpty() || !serverFlags.isEmpty()) {
            // The permission must go into the home that is really serving: the copy if it was
            // started with flags, otherwise the shared one. Without flags on either side, neither
            // device needs to be allowed.
            const QString serverHome = serverFlags.isEmpty() ? m_server.path() : copy.path();
            ok(runCli(serverHome, {"devices", "allow", idOf(peerHome.path())}));
            ok(runCli(peerHome.path(), {"devices", "allow", idOf(serverHome)}));
        }
        const auto sync = [&] {
            return ok(runCli(peerHome.path(),
                             QStringList{"sync", "peer"} + clientFlags + QStringList{peer}));
        };
        // The counts cover what this run newly stored, which is why the same command reports three
        // zeros further down.
        QCOMPARE(sync(), QString("vaults\t1\nrevisions\t1\nattachments\t1"));
        QCOMPARE(ok(runCli(peerHome.path(), {"vault", "list"})), m_vault + "\tNotes");
        // The sealed revision arrived unchanged and opens with the key this home derives.
        QCOMPARE(ok(runCli(peerHome.path(), {"card", "show", m_vault, m_card})),
                 QString("Plan\nsecond line"));
        // The folder holds a single file named after the attachment id; cutting the four
        // characters of ".bin" leaves the id.
        const QString attachmentId = QDir(peerHome.filePath("Corvane/attachments"))
                                         .entryList(QDir::Files)
                                         .first()
                                         .chopped(4);
        const QString out = peerHome.filePath("out.txt");
        QCOMPARE(
            runCli(peerHome.path(), {"attachment", "export", m_vault, attachmentId, out}).exitCode,
            0);
        QFile exported(out);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        // Comparing all 450,000 bytes shows that the parts were put together completely and in
        // order.
        QCOMPARE(exported.readAll(), attachedBytes);
        QCOMPARE(sync(), QString("vaults\t0\nrevisions\t0\nattachments\t0"));
        // A process that was not started is in the NotRunning state, so this applies to the row
        // with its own server.
        if (otherServe.state() != QProcess::NotRunning) {
            otherServe.terminate();
            QVERIFY(otherServe.waitForFinished(20'000));
        }
    }

    // `sync peer` keeps the node's rule, and so does the node: a client that proved the identity
    // once is closed when it comes without proof, and "verified devices only" refuses every
    // server without proof that was not allowed.
    void syncPeerRefusesAServerWithoutProof() {
        const QString peer = "127.0.0.1:" + QString::number(m_port);
        QTemporaryDir verifiedBefore;
        QCOMPARE(
            runCli(verifiedBefore.path(), {"identity", "restore"}, abandonPhrase.toUtf8()).exitCode,
            0);
        // This ordinary sync must come first: it is where the server learns that this device can
        // prove the identity. Without it the next run would not test the downgrade.
        ok(runCli(verifiedBefore.path(), {"sync", "peer", peer}));
        CliRun run = runCli(verifiedBefore.path(), {"sync", "peer", "--first-version", peer});
        QCOMPARE(run.exitCode, 1);
        // Takes the last line of the error output, as other messages may come before it.
        QCOMPARE(run.err.trimmed().section(u'\n', -1), QString("corvane-cli: Connection closed"));

        // The server takes this one in the clear; its own rule refuses the server.
        QTemporaryDir strict;
        QCOMPARE(runCli(strict.path(), {"identity", "restore"}, abandonPhrase.toUtf8()).exitCode,
                 0);
        ok(runCli(strict.path(), {"settings", "verified-only", "on"}));
        // The server has to accept this device, otherwise it would close the connection first and
        // the client's own rule would not be reached.
        ok(runCli(m_server.path(),
                  {"devices", "allow",
                   ok(runCli(strict.path(), {"device", "show"})).section(u'\t', 0, 0)}));
        run = runCli(strict.path(), {"sync", "peer", "--first-version", peer});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.trimmed().section(u'\n', -1),
                 QString("corvane-cli: This device only syncs with verified devices."));
        // The refusal comes before anything is stored, so not even the vault's name arrives.
        QCOMPARE(ok(runCli(strict.path(), {"vault", "list"})), QString());
    }

    void anotherOwnerIsRefused() {
        QTemporaryDir stranger;
        // `create` makes a new identity instead of restoring the shared phrase, so the owner
        // differs from the server's.
        QCOMPARE(runCli(stranger.path(), {"identity", "create"}).exitCode, 0);
        const CliRun run =
            runCli(stranger.path(), {"sync", "peer", "127.0.0.1:" + QString::number(m_port)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.trimmed(), QString("corvane-cli: The remote device belongs to a "
                                            "different Corvane identity."));
        QCOMPARE(ok(runCli(stranger.path(), {"vault", "list"})), QString());
    }

    void unreachablePeerFails() {
        // Listens briefly to get a free port number and closes again, so that nothing answers
        // there when the sync connects.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        const CliRun run =
            runCli(m_peer.path(), {"sync", "peer", "127.0.0.1:" + QString::number(closedPort)});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.startsWith("corvane-cli: "));
        // 99999 is above 65535, the highest port number, and must end in the same exit code.
        QCOMPARE(runCli(m_peer.path(), {"sync", "peer", "127.0.0.1:99999"}).exitCode, 1);
    }

    // Exact wire forms, read back by a peer that shares no code with the product.
    void independentClientGetsTheExactJson() {
        // A first-version device is served only once allowed, and then in the clear.
        QCOMPARE(pythonPeer(m_owner), QStringList{"closed"});
        ok(runCli(m_server.path(), {"devices", "allow", "python-peer"}));
        const QStringList lines = pythonPeer(m_owner);
        // Withdrawn before the comparisons: a failing QCOMPARE leaves the function at once, and
        // the permission would then remain for the next slot.
        ok(runCli(m_server.path(), {"devices", "disallow", "python-peer"}));
        // Checked before the lines are indexed: the handshake, the pong and three responses.
        QCOMPARE(lines.size(), 5);
        const QString device = ok(runCli(m_server.path(), {"device", "show"}));
        const QString deviceId = device.section(u'\t', 0, 0);
        // Takes everything after the first tab, so a name that contains a tab stays whole.
        const QString deviceName = device.section(u'\t', 1);
        // The lines are compared as text, not parsed, so key order and the absence of spaces are
        // part of the check.
        QCOMPARE(lines[0], "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"" +
                               deviceId + "\",\"deviceName\":\"" + deviceName +
                               "\",\"ownerId\":\"" + m_owner +
                               "\",\"capabilities\":[\"cards.keys\",\"attachments.paged\","
                               "\"attachments.binary\"]}");
        QCOMPARE(lines[1], QString("{\"type\":\"pong\"}"));
        QCOMPARE(lines[2], "{\"type\":\"response\",\"requestId\":\"1\",\"ok\":true,\"payload\":{"
                           "\"vaults\":[{\"vaultId\":\"" +
                               m_vault + "\",\"ownerId\":\"" + m_owner +
                               "\",\"name\":\"Notes\"}]}}");

        SQLite::Database db(m_server.filePath("corvane.sqlite").toStdString());
        SQLite::Statement card(db, "SELECT revision, created_at, device_name, encrypted_data "
                                   "FROM cards");
        // Reads the first row without a filter; this relies on the served home still having one
        // card.
        QVERIFY(card.executeStep());
        const QByteArray sealed(static_cast<const char*>(card.getColumn(3).getBlob()),
                                card.getColumn(3).getBytes());
        // Stored times are whole seconds, so the milliseconds on the wire are a fixed .000:
        // 1700000000 becomes 2023-11-14T22:13:20.000Z.
        const QString createdAt =
            QDateTime::fromSecsSinceEpoch(card.getColumn(1).getInt64(), Qt::UTC)
                .toString("yyyy-MM-ddTHH:mm:ss.000Z");
        // The expected bytes come straight from the database column, so this also shows that the
        // server sends the sealed card without changing it.
        QCOMPARE(lines[3], "{\"type\":\"response\",\"requestId\":\"2\",\"ok\":true,\"payload\":{"
                           "\"vaultId\":\"" +
                               m_vault + "\",\"cards\":[{\"cardId\":\"" + m_card +
                               "\",\"vaultId\":\"" + m_vault +
                               "\",\"revision\":1,\"createdAt\":\"" + createdAt +
                               "\",\"deviceId\":\"" + deviceId + "\",\"deviceName\":\"" +
                               card.getColumn(2).getText() +
                               "\",\"encryptedData\":" + numbers(sealed) + "}]}}");

        SQLite::Statement attachment(db, "SELECT attachment_id, size FROM attachments");
        QVERIFY(attachment.executeStep());
        const QString attachmentId = attachment.getColumn(0).getText();
        // The sealed bytes are read from the file, while the size comes from the database row; the
        // two numbers need not agree, as sealing adds a nonce and a tag.
        QFile file(m_server.filePath("Corvane/attachments/" + attachmentId + ".bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(
            lines[4],
            "{\"type\":\"response\",\"requestId\":\"3\",\"ok\":true,\"payload\":{"
            "\"vaultId\":\"" +
                m_vault + "\",\"attachments\":[{\"attachmentId\":\"" + attachmentId +
                "\",\"vaultId\":\"" + m_vault +
                "\",\"name\":\"plan.txt\",\"mimeType\":\"application/octet-stream\",\"size\":" +
                QString::number(attachment.getColumn(1).getInt64()) +
                ",\"encryptedData\":" + numbers(file.readAll()) + "}]}}");
    }

    // Another owner's device hears nothing, not even who this device is.
    void independentClientOfAnotherOwnerGetsNothing() {
        QCOMPARE(pythonPeer(QString(64, u'0')), QStringList{"closed"});
    }

    // Other processes write the node's folder while it runs, and it serves what they wrote;
    // a second node and a reset are refused there.
    void commandsBesideTheNodeShareItsFolder() {
        // Both commands need the folder to themselves and must fail while the shared server is
        // using it.
        for (const QStringList& refused :
             {QStringList{"serve", "--bind", "127.0.0.1", "--port", "0"},
              QStringList{"reset", "--yes"}}) {
            const CliRun run = runCli(m_server.path(), refused);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("Another Corvane node or sync is running for"),
                     qPrintable(run.err));
        }
        const QString peer = "127.0.0.1:" + QString::number(m_port);
        // Brings this home up to date first, so that the next sync has just the new card to fetch.
        ok(runCli(m_peer.path(), {"sync", "peer", peer}));
        ok(runCli(m_server.path(), {"card", "add", m_vault}, "Written beside the node"));
        // One revision and no vault or attachment: the running server picked up a card that
        // another process wrote after it had started.
        QCOMPARE(ok(runCli(m_peer.path(), {"sync", "peer", peer})),
                 QString("vaults\t0\nrevisions\t1\nattachments\t0"));
    }
};

// No display is needed, as this creates a QCoreApplication. The moc output must be included after
// the class it describes.
QTEST_GUILESS_MAIN(TestCliSync)
#include "test_cli_sync.moc"
