/*
 * Pins the exact bytes of an encoded card payload, the forms its decoder accepts or refuses with
 * FormatError, and the text rules for titles, attachment MIME types and attachment kinds. Where a
 * test has a partner ending in _data, Qt runs it once for each row that the partner adds, so a new
 * case is usually a new row. The tests share no state and may run in any order.
 */
#include "common/errors.h"
#include "services/attachment_input/attachment_mime_type.h"
#include "services/card_codec/corvane_card_codec.h"
#include "services/card_service/card_title.h"
#include "tests/support/run_task.h"

#include <QtTest>

using namespace corvane;

class TestCardCodec : public QObject {
    Q_OBJECT

private slots:
    void encodedForm() {
        const CorvaneCardPayload payload{"Büro \"Q1\"", "line\nnext\t\\ \x01 😀", {"a", "b"}};
        const QByteArray encoded = CorvaneCardCodec::encode(payload);
        QCOMPARE(
            encoded,
            QByteArray("{\"title\":\"Büro \\\"Q1\\\"\",\"text\":\"line\\nnext\\t\\\\ \\u0001 😀\","
                       "\"attachmentIds\":[\"a\",\"b\"]}"));
        QCOMPARE(CorvaneCardCodec::decode(encoded), payload);
        // Empty members are still written out, since the decoder refuses a payload that lacks one
        // of the three.
        QCOMPARE(CorvaneCardCodec::encode({}),
                 QByteArray("{\"title\":\"\",\"text\":\"\",\"attachmentIds\":[]}"));
    }

    void otherMembersAndOrderDoNotMatter() {
        // The ids come first here and "extra" is unknown; the decoder passes over it, so a payload
        // with added members still opens.
        const auto payload = CorvaneCardCodec::decode(
            "{\"attachmentIds\":[],\"extra\":1,\"text\":\"t\",\"title\":\"T\"}");
        QCOMPARE(payload, (CorvaneCardPayload{"T", "t", {}}));
    }

    // The encoded form is read by a fast path; other forms by a general parser. Both must agree.
    void titlesAsWrittenByAnyJsonWriter_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("Plan") << "Plan";
        // C++ halves the backslashes, so the JSON holds the eight short escapes. The decoder must
        // take \/ as well, although a plain slash needs no escape.
        QTest::newRow("short escapes")
            << QByteArray("a\\\\b\\/c\\\"d\\b\\f\\n\\r\\t") << "a\\b/c\"d\b\f\n\r\t";
        // Hex digits count in either case: fc is lower, AC is upper.
        QTest::newRow("unicode escapes") << QByteArray("\\u00fc\\u20AC\\u0001") << "ü€\x01";
        // A character beyond U+FFFF takes two escapes: 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
        QTest::newRow("surrogate pair") << QByteArray("\\ud83d\\ude00") << "😀";
        QTest::newRow("raw UTF-8") << QByteArray("B\xc3\xbcro \xf0\x9f\x98\x80") << "Büro 😀";
    }
    void titlesAsWrittenByAnyJsonWriter() {
        QFETCH(QByteArray, title);
        QFETCH(QString, expected);
        // The same title goes into the layout that encode writes and, below, into one with spaces
        // around the first member; both must give an equal payload.
        const QByteArray canonical =
            "{\"title\":\"" + title + "\",\"text\":\"t\",\"attachmentIds\":[\"x\"]}";
        const QByteArray spaced =
            "{ \"title\" : \"" + title + "\", \"text\":\"t\",\"attachmentIds\":[\"x\"] }";
        const CorvaneCardPayload payload{expected, "t", {"x"}};
        QCOMPARE(CorvaneCardCodec::decode(canonical), payload);
        QCOMPARE(CorvaneCardCodec::decode(spaced), payload);
    }

    void badStrings_data() {
        QTest::addColumn<QByteArray>("title");
        // The closing quote follows at once, so the low half is missing.
        QTest::newRow("lone high surrogate") << QByteArray("\\ud83d");
        // A low half with no high half before it; the x is an ordinary character.
        QTest::newRow("lone low surrogate") << QByteArray("\\ude00x");
        // JSON wants characters below 0x20 escaped. The z is no hex digit, so it ends the C++
        // escape at 01.
        QTest::newRow("raw control character") << QByteArray("a\x01z");
        QTest::newRow("unknown escape") << QByteArray("\\x41");
        // Two digits and then the closing quote, where four digits are needed.
        QTest::newRow("short unicode escape") << QByteArray("\\u12");
        // These two bytes would spell "/" (0x2f), but UTF-8 allows just the shortest form, which
        // is one byte.
        QTest::newRow("overlong UTF-8") << QByteArray("\xc0\xaf");
        // The three bytes would give U+D800, half of a surrogate pair, which UTF-8 may not carry.
        QTest::newRow("UTF-8 surrogate") << QByteArray("\xed\xa0\x80");
        // 0xe2 announces three bytes, but the quote comes after two.
        QTest::newRow("cut UTF-8") << QByteArray("\xe2\x82");
    }
    void badStrings() {
        QFETCH(QByteArray, title);
        const QByteArray bytes = "{\"title\":\"" + title + "\",\"text\":\"\",\"attachmentIds\":[]}";
        QVERIFY_THROWS_EXCEPTION(FormatError, CorvaneCardCodec::decode(bytes));
    }

    // These rows are well-formed JSON of the wrong shape. The message names the member at fault,
    // and a missing member reads the same as one of the wrong type.
    void badPayloads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("array") << QByteArray("[]") << "Invalid Corvane card payload";
        QTest::newRow("string") << QByteArray("\"x\"") << "Invalid Corvane card payload";
        QTest::newRow("no title") << QByteArray("{\"text\":\"\",\"attachmentIds\":[]}")
                                  << "Invalid card title";
        QTest::newRow("title number")
            << QByteArray("{\"title\":1,\"text\":\"\",\"attachmentIds\":[]}")
            << "Invalid card title";
        QTest::newRow("text null")
            << QByteArray("{\"title\":\"\",\"text\":null,\"attachmentIds\":[]}")
            << "Invalid card text";
        QTest::newRow("ids object")
            << QByteArray("{\"title\":\"\",\"text\":\"\",\"attachmentIds\":{}}")
            << "Invalid attachmentIds";
        QTest::newRow("no ids") << QByteArray("{\"title\":\"\",\"text\":\"\"}")
                                << "Invalid attachmentIds";
        // A bad element has a message of its own, even after a good one; the list is not shortened
        // to the ids that are strings.
        QTest::newRow("id number")
            << QByteArray("{\"title\":\"\",\"text\":\"\",\"attachmentIds\":[\"a\",2]}")
            << "Invalid attachmentIds element: not a string";
    }
    void badPayloads() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        CORVANE_VERIFY_THROWS(CorvaneCardCodec::decode(bytes), FormatError, message);
    }

    // Input that cannot be parsed at all. The type of the error is checked here, not its text.
    void undecodableBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{title");
        QTest::newRow("empty") << QByteArray();
        // The byte 0xff occurs in no valid UTF-8.
        QTest::newRow("bad UTF-8")
            << QByteArray("{\"title\":\"\xff\",\"text\":\"\",\"attachmentIds\":[]}");
        // A complete payload with one byte too many: the decoder must go on to the end of the
        // input after the closing brace.
        QTest::newRow("trailing bytes")
            << QByteArray("{\"title\":\"\",\"text\":\"\",\"attachmentIds\":[]}x");
    }
    void undecodableBytes() {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(FormatError, CorvaneCardCodec::decode(bytes));
    }

    // A text is titled by its first line that is not blank; a stored title is shown whole,
    // trimmed, even with the line breaks a peer may send.
    void titles_data() {
        // One input goes through three functions: title is what extractCardTitle finds in it,
        // saved is that or "Untitled", and shown treats the input as a stored title instead of a
        // text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one line") << " Trip "
                                  << "Trip"
                                  << "Trip"
                                  << "Trip";
        // Read as a text this gives its first line; read as a stored title it keeps both.
        QTest::newRow("first line") << "Groceries\nmilk"
                                    << "Groceries"
                                    << "Groceries"
                                    << "Groceries\nmilk";
        // The first two lines are blank, one of them with spaces and a carriage return, so the
        // third gives the title. The shown form is trimmed at its outer ends alone and keeps the
        // space and carriage return after "Plan".
        QTest::newRow("blank lines first") << "\n  \r\n\t Plan \r\nrest"
                                           << "Plan"
                                           << "Plan"
                                           << "Plan \r\nrest";
        QTest::newRow("spaces only") << "   "
                                     << ""
                                     << "Untitled"
                                     << "Untitled";
        QTest::newRow("only blank lines") << " \n\r\n "
                                          << ""
                                          << "Untitled"
                                          << "Untitled";
        QTest::newRow("empty") << ""
                               << ""
                               << "Untitled"
                               << "Untitled";
    }
    void titles() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, saved);
        QFETCH(QString, shown);
        QCOMPARE(extractCardTitle(text), title);
        QCOMPARE(titleOrUntitled(text), saved);
        QCOMPARE(shownTitle(text), shown);
    }

    // The two readings differ only for a name without a full stop, or whose only one starts it.
    void mimeTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("newCard");
        QTest::addColumn<QString>("newRevision");
        const QString other = QStringLiteral("application/octet-stream");
        // Extensions match in any case. jpg is known to both readings; in the rows below heif is
        // known for a new card alone, and pdf, txt and json for a new revision alone.
        QTest::newRow("upper case") << "Photo.JPG"
                                    << "image/jpeg"
                                    << "image/jpeg";
        QTest::newRow("heif") << "a.heif"
                              << "image/heif" << other;
        QTest::newRow("pdf") << "scan.pdf" << other << "application/pdf";
        QTest::newRow("text") << "notes.TXT" << other << "text/plain";
        QTest::newRow("json") << "a.json" << other << "application/json";
        // Just "gz" is looked up, which neither reading knows.
        QTest::newRow("last extension counts") << "archive.tar.gz" << other << other;
        // For a new card the whole name serves as the extension; a new revision finds no
        // extension.
        QTest::newRow("no full stop") << "png"
                                      << "image/png" << other;
        // A new card reads the extension png, while a new revision takes the full stop as part of
        // a name that has no extension.
        QTest::newRow("leading full stop only") << ".png"
                                                << "image/png" << other;
        // Here "profile" is no known extension, so both readings end at the fallback.
        QTest::newRow("unknown leading full stop") << ".profile" << other << other;
    }
    void mimeTypes() {
        QFETCH(QString, name);
        QFETCH(QString, newCard);
        QFETCH(QString, newRevision);
        QCOMPARE(attachmentMimeType(name, FileTyping::NewCard), newCard);
        QCOMPARE(attachmentMimeType(name, FileTyping::NewRevision), newRevision);
    }

    void kinds_data() {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("kind");
        QTest::newRow("picture") << "image/heic"
                                 << "image";
        QTest::newRow("pdf") << "application/pdf"
                             << "pdf";
        QTest::newRow("text") << "text/plain"
                              << "text";
        // Neither this nor the 7z row is plain application/zip, so a comparison with that one name
        // would not do.
        QTest::newRow("zip") << "application/x-zip-compressed"
                             << "archive";
        QTest::newRow("7z") << "application/x-7z-archive"
                            << "archive";
        // JSON is text to a reader, but its type does not begin with text/, and it counts as a
        // plain file.
        QTest::newRow("other") << "application/json"
                               << "file";
    }
    void kinds() {
        QFETCH(QString, mimeType);
        QFETCH(QString, kind);
        QCOMPARE(attachmentKind(mimeType), kind);
    }
};

QTEST_GUILESS_MAIN(TestCardCodec)
#include "test_card_codec.moc"
