/*
 * Runs AttachmentStorage on a temporary documents folder and checks replacing, reading, clearing
 * and the choice of ids that may become file names. One storage object serves every test, and
 * cleanup empties it after each, so none sees the files of another. The id tests take their rows
 * from the matching _data functions: refused ids must throw from both write and read, while names
 * that merely look like devices must come back intact.
 */
#include "data/storage/attachment_storage.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;

class TestAttachmentStorage : public QObject {
    Q_OBJECT

    QTemporaryDir m_documents;
    // Must be declared after m_documents, whose path it needs: members are initialized in the
    // order of declaration.
    AttachmentStorage m_storage{m_documents.path()};

    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would also show up.
    QStringList folderEntries() const {
        return QDir(m_storage.folder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void cleanup() { runTask(m_storage.clearAll()); }

    void writeReplacesTheWholeFile() {
        QCOMPARE(m_storage.folder(), m_documents.filePath("Corvane/attachments"));
        // Long first, then short: overwriting in place without truncating would leave a tail of x
        // after "second".
        runTask(m_storage.write("a-1", QByteArray(100'000, 'x')));
        runTask(m_storage.write("a-1", "second"));
        QCOMPARE(runTask(m_storage.read("a-1")), QByteArray("second"));
        // No temporary file is left beside it.
        QCOMPARE(folderEntries(), QStringList{"a-1.bin"});
    }

    void aMissingFileIsNotFound() {
        QVERIFY_THROWS_EXCEPTION(FileNotFoundError, runTask(m_storage.read("missing")));
    }

    void clearAllRemovesOnlyTheAttachmentsFolder() {
        runTask(m_storage.clearAll()); // no folder yet: nothing to do
        runTask(m_storage.write("a", "x"));
        runTask(m_storage.clearAll());
        QVERIFY(!QFileInfo::exists(m_storage.folder()));
        QVERIFY(QFileInfo::exists(m_documents.filePath("Corvane")));
        // The folder is gone at this point, so write has to create it again.
        runTask(m_storage.write("a", "again"));
        QCOMPARE(runTask(m_storage.read("a")), QByteArray("again"));
    }

    void idsThatAreNotUuidShapedTouchNoFile_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "..";
        // From Corvane/attachments this climbs two levels and would land directly in the documents
        // folder, which the test body lists for that reason.
        QTest::newRow("climbs out") << "../../secrets";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("dot") << "a.b";
        QTest::newRow("empty") << "";
        QTest::newRow("space") << "a b";
        QTest::newRow("non-ASCII letter") << "ä";
        // Windows devices, whatever the case.
        QTest::newRow("NUL") << "NUL";
        // The ".bin" ending does not help, because Windows can treat a device name with an
        // extension as the device itself.
        QTest::newRow("con") << "con";
        QTest::newRow("Prn") << "Prn";
        QTest::newRow("aux") << "aux";
        QTest::newRow("COM1") << "COM1";
        QTest::newRow("com9") << "com9";
        QTest::newRow("LPT1") << "LPT1";
        QTest::newRow("lpt9") << "lpt9";
    }

    void idsThatOnlyResembleDeviceNamesAreFiles_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("longer") << "console";
        // Reserved names have a single digit after COM or LPT, so a check for the prefix alone
        // would refuse too much.
        QTest::newRow("COM10") << "COM10";
        QTest::newRow("hyphenated") << "NUL-1";
        QTest::newRow("COM without digit") << "COMA";
    }
    void idsThatOnlyResembleDeviceNamesAreFiles() {
        QFETCH(QString, id);
        runTask(m_storage.write(id, "x"));
        QCOMPARE(runTask(m_storage.read(id)), QByteArray("x"));
    }
    void idsThatAreNotUuidShapedTouchNoFile() {
        QFETCH(QString, id);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(m_storage.write(id, "x")));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(m_storage.read(id)));
        // The id must be checked before any folder is made; cleanup of the previous test has
        // removed this one.
        QVERIFY(!QFileInfo::exists(m_storage.folder()));
        const auto documents =
            QDir(m_documents.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        // An empty "Corvane" folder may remain from earlier tests, since clearAll keeps it.
        // Nothing else may appear.
        QVERIFY(documents.isEmpty() || documents == QStringList{"Corvane"});
    }
};

QTEST_GUILESS_MAIN(TestAttachmentStorage)
#include "test_attachment_storage.moc"
