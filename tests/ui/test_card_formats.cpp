/*
 * Checks how card sizes, bodies and revision times are turned into text, and how picked files are
 * read from disk. Each slot ending in _data fills a table, and Qt Test runs the slot of the same
 * name without that ending once per row, so column names and types must agree with the QFETCH
 * lines. The file reading test has no table: it writes real files to a temporary folder and takes
 * the results through runTask.
 */
#include "features/cards/card_formats.h"
#include "features/cards/picked_files.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;
using corvane::test::runTask;

class TestCardFormats : public QObject {
    Q_OBJECT

private slots:
    void sizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
        QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
        QTest::newRow("a half rounds up") << qint64(1280) << "1.3 KB";
        // The unit follows the byte count before rounding: 1048575 / 1024 is 1023.999, which
        // rounds to 1024.0 but stays in KB.
        QTest::newRow("below a megabyte") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
        // The qint64 factor comes first so the product, 5368709120, is worked out in 64 bits; it
        // would overflow an int.
        QTest::newRow("no unit above megabytes") << qint64(5) * 1024 * 1048576 << "5120.0 MB";
    }
    void sizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatAttachmentSize(bytes), text);
    }

    // The body shown under the title: everything after the text's first line.
    void bodies_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        QTest::newRow("one line") << "Only"
                                  << "";
        QTest::newRow("three lines") << "A\nB\nC"
                                     << "B\nC";
        // The first line here is empty, so that is the line removed and X stays in the body. Blank
        // lines and the indent before X go too, while the space after it is kept.
        QTest::newRow("blank lines first") << "\n \r\n  X \nY"
                                           << "X \nY";
        QTest::newRow("blank body lines dropped") << "A\n\n \n B"
                                                  << "B";
        QTest::newRow("nothing") << " \n\t"
                                 << "";
    }
    void bodies() {
        QFETCH(QString, text);
        QFETCH(QString, body);
        QCOMPARE(removeTitleLine(text), body);
    }

    void revisionTimes_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        QTest::newRow("this year") << QDateTime(QDate(2026, 3, 5), QTime(9, 7)) << "Mar 5, 09:07";
        QTest::newRow("an earlier year")
            << QDateTime(QDate(2024, 12, 25), QTime(18, 30)) << "Dec 25 2024, 18:30";
    }
    void revisionTimes() {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        // A fixed current time keeps the result independent of the clock; its year, 2026, decides
        // whether the year is written.
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        // Stored in UTC, shown in local time.
        QCOMPARE(formatRevisionTime(time.toUTC(), now), text);
    }

    void pickedFiles() {
        QTemporaryDir folder;
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(folder.filePath(name));
            // A lambda that returns a URL cannot use QVERIFY, which returns nothing, so a failed
            // write ends the run.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write the test file");
            return QUrl::fromLocalFile(file.fileName());
        };
        const QList<QUrl> files = {write("b.PNG", "picture"), write("empty.txt", ""),
                                   write("a.txt", "text")};
        const auto skipped = runTask(readPickedFiles(files, EmptyFiles::Skip, FileTyping::NewCard));
        QVERIFY(skipped);
        QCOMPARE(skipped->size(), 2);
        QCOMPARE(skipped->at(0).name, "b.PNG");
        // The content is not a real picture, so this type can only come from the name, with its
        // upper-case ending.
        QCOMPARE(skipped->at(0).mimeType, "image/png");
        QCOMPARE(skipped->at(0).bytes, "picture");
        QCOMPARE(skipped->at(1).name, "a.txt");
        const auto kept =
            runTask(readPickedFiles(files, EmptyFiles::Keep, FileTyping::NewRevision));
        QVERIFY(kept);
        QCOMPARE(kept->size(), 3);
        QCOMPARE(kept->at(1).mimeType, "text/plain");
        // One file that cannot be read drops the whole pick.
        const auto missing =
            runTask(readPickedFiles({files.at(0), QUrl::fromLocalFile(folder.filePath("gone"))},
                                    EmptyFiles::Skip, FileTyping::NewCard));
        // The readable b.PNG comes first, so a partial result would fail here.
        QVERIFY(!missing);
    }
};

QTEST_GUILESS_MAIN(TestCardFormats)
#include "test_card_formats.moc"
