#include "common/errors.h"
#include "platform/secret_store/file_secret_store.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace corvane;
using test::runTask;

namespace {

// Stands in for an operating system's encryption: the stored form must differ from the value.
class ReversingProtector final : public ValueProtector {
public:
    // Reverses the text and adds a marker, so "abc" is stored as "r:cba".
    QString protect(const QString& value) const override {
        QString stored = value;
        std::reverse(stored.begin(), stored.end());
        return "r:" + stored;
    }
    QString unprotect(const QString& stored) const override {
        // The marker tells protected text from anything else; without this check, foreign text
        // would come back reversed and look like a value.
        if (!stored.startsWith("r:"))
            throw FormatError("not protected");
        QString value = stored.mid(2);
        std::reverse(value.begin(), value.end());
        return value;
    }
};

} // namespace

class TestFileSecretStore : public QObject {
    Q_OBJECT

private slots:
    void roundTripAcrossInstances() {
        QTemporaryDir dir;
        // The "nested" directory does not exist yet, so the first write has to create it.
        const QString path = dir.filePath("nested/secrets.json");
        {
            // The inner scope destroys this store before the file is reopened, so the later reads
            // can't be answered from its memory.
            FileSecretStore store(path);
            QVERIFY(!runTask(store.read("a")).has_value());
            runTask(store.write("a", "1"));
            runTask(store.write("b", "zwei ü"));
            runTask(store.write("a", "3"));
            // Removing a key that was never stored must succeed quietly and leave the other
            // entries alone.
            runTask(store.remove("missing"));
        }
        FileSecretStore reopened(path);
        QCOMPARE(runTask(reopened.read("a")), std::optional<QString>("3"));
        QCOMPARE(runTask(reopened.read("b")), std::optional<QString>("zwei ü"));
        runTask(reopened.remove("a"));
        QVERIFY(!runTask(reopened.read("a")).has_value());

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask strips the file type bits from st_mode, leaving the permissions: read and write
        // for the owner, nothing for group or others.
        QCOMPARE(info.st_mode & 0777, 0600u);
        QVERIFY(!QFile::exists(path + ".lock"));
    }

    void protectorKeepsValuesOutOfTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("secrets.dat");
        FileSecretStore store(path, std::make_shared<ReversingProtector>());
        runTask(store.write("corvane.root_key", "abcdef"));
        QCOMPARE(runTask(store.read("corvane.root_key")), std::optional<QString>("abcdef"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The protector turns "abcdef" into "fedcba", so the search is meaningful; a value that
        // reads the same backwards would be found even when protected.
        QVERIFY(!file.readAll().contains("abcdef"));
    }

    void unreadableFileIsNeverOverwritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{not json");
        // Every write leaves "{}" at least: an empty file was damaged, not left empty.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray(" \n");
    }
    void unreadableFileIsNeverOverwritten() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("secrets.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed before the store is used, so the bytes are on disk and not in QFile's
        // buffer.
        file.write(content);
        file.close();
        FileSecretStore store(path);
        CORVANE_VERIFY_THROWS(runTask(store.read("a")), FormatError,
                              "Unreadable secret store " + QDir::toNativeSeparators(path));
        // A write must fail as well, since replacing content that can't be parsed would discard
        // whatever entries it held. The byte comparison below confirms that nothing was touched.
        QVERIFY_THROWS_EXCEPTION(FormatError, runTask(store.write("a", "1")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    void concurrentWritersLoseNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("secrets.json");
        FileSecretStore first(path);
        FileSecretStore second(path); // as another process would, through the same file
        auto writeAll = [](FileSecretStore& a, FileSecretStore& b) -> QCoro::Task<void> {
            std::vector<QCoro::Task<void>> writes;
            // The tasks are collected first and awaited afterwards, so that the writes overlap.
            // Odd numbers go through a and even ones through b; a store that saved a stale copy of
            // the file would erase keys written by the other.
            for (int i = 0; i < 20; ++i)
                writes.push_back(
                    (i % 2 ? a : b).write(QStringLiteral("k%1").arg(i), QString::number(i)));
            for (auto& write : writes)
                co_await std::move(write);
        };
        runTask(writeAll(first, second));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(runTask(first.read(QStringLiteral("k%1").arg(i))),
                     std::optional(QString::number(i)));
    }

    // Each update reads and writes as one step, across store objects as across processes.
    void concurrentUpdatesLoseNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("secrets.dat");
        auto protector = std::make_shared<ReversingProtector>();
        FileSecretStore first(path, protector);
        FileSecretStore second(path, protector);
        // The first update finds no value and starts from empty text, giving "x"; each later one
        // adds one more character.
        auto append = [](std::optional<QString> value) {
            return std::optional(value.value_or(QString()) + u'x');
        };
        // The coroutine reaches append through this closure's reference capture, so both must
        // outlive the task; runTask finishes it while they are still in scope.
        auto updateAll = [&](FileSecretStore& a, FileSecretStore& b) -> QCoro::Task<void> {
            std::vector<QCoro::Task<void>> updates;
            for (int i = 0; i < 20; ++i)
                updates.push_back((i % 2 ? a : b).update("list", append));
            for (auto& update : updates)
                co_await std::move(update);
        };
        runTask(updateAll(first, second));
        // Twenty updates must leave twenty characters. Two that read the same old value would both
        // write the same length, and the result would be shorter.
        QCOMPARE(runTask(first.read("list")), std::optional(QString(20, u'x')));

        // A change that throws leaves the value; one that gives nothing deletes it.
        auto failing = [](std::optional<QString>) -> std::optional<QString> {
            throw FormatError("bad");
        };
        QVERIFY_THROWS_EXCEPTION(FormatError, runTask(first.update("list", failing)));
        // Reading through the other store shows that the failed update left the file itself
        // unchanged, not just the state of the first object.
        QCOMPARE(runTask(second.read("list")), std::optional(QString(20, u'x')));
        runTask(first.update("list", [](std::optional<QString>) { return std::nullopt; }));
        QVERIFY(!runTask(second.read("list")));
    }
};

QTEST_GUILESS_MAIN(TestFileSecretStore)
#include "test_file_secret_store.moc"
