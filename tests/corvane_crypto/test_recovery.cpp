/*
 * Recovery phrases are tested in two layers: the general BIP-39 functions against published
 * vectors, and the stricter Corvane rules built on them. A typed phrase is normalised, checked and
 * then turned into a seed, from which the root key and the owner id follow. A change in the word
 * list or in a step of this path would give an owner a different identity for the same phrase, so
 * the results are compared with fixed values.
 */
#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "corvane_crypto/src/recovery/bip39.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace corvane;

namespace {

const QString abandonPhrase = QStringLiteral("abandon abandon abandon abandon abandon abandon "
                                             "abandon abandon abandon abandon abandon about");

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void wordListIsThePublishedOne() {
        QByteArray text;
        // A newline follows each word, the last one included, as the hash covers the list in that
        // form. A word's position is its 11-bit value, so the hash guards the order as well as the
        // spelling.
        for (const auto word : bip39::englishWords())
            text += QByteArray(word.data(), qsizetype(word.size())) + '\n';
        QCOMPARE(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex(),
                 QByteArray("2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda"));
    }

    // Published BIP-39 vectors: entropy to phrase, and the seed with the empty passphrase.
    void publishedVectors_data() {
        QTest::addColumn<QString>("entropy");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("seed");
        // 128 bits of entropy and 4 checksum bits make 132 bits, or 12 words of 11 bits. Here the
        // first 11 words are index 0, "abandon". The last one has seven zero bits and the checksum
        // 0011, which is index 3, "about".
        QTest::newRow("zero") << "00000000000000000000000000000000" << abandonPhrase
                              << "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc1"
                                 "9a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4";
        QTest::newRow("7f")
            << "7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f"
            << "legal winner thank year wave sausage worth useful legal winner thank yellow"
            << "878386efb78845b3355bd15ea4d39ef97d179cb712b77d5c12b6be415fffeffe"
               "5f377ba02bf3f8544ab800b955e51fbff09828f682052a20faa6addbbddfb096";
        QTest::newRow("ff") << "ffffffffffffffffffffffffffffffff"
                            << "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong"
                            << "b6a6d8921942dd9806607ebc2750416b289adea669198769f2e15ed926c3aa92"
                               "bf88ece232317b4ea463e84b0fcd3b53577812ee449ccc448eb45e6f544e25b6";
        QTest::newRow("80")
            << "80808080808080808080808080808080"
            << "letter advice cage absurd amount doctor acoustic avoid letter advice cage above"
            << "";
        QTest::newRow("9e88")
            << "9e885d952ad362caeb4efe34a8e91bd2"
            << "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic"
            << "";
        // Longer entropy takes a longer checksum: 256 + 8 = 264 bits give 24 words. The BIP-39
        // layer accepts this length although a Corvane phrase must have 12.
        QTest::newRow("24 words")
            << "0000000000000000000000000000000000000000000000000000000000000000"
            << "abandon abandon abandon abandon abandon abandon abandon abandon abandon "
               "abandon abandon abandon abandon abandon abandon abandon abandon abandon "
               "abandon abandon abandon abandon abandon art"
            << "";
    }
    void publishedVectors() {
        QFETCH(QString, entropy);
        QFETCH(QString, phrase);
        QFETCH(QString, seed);
        const QByteArray bytes = hexToBytes(entropy);
        QCOMPARE(QString::fromStdString(bip39::entropyToMnemonic(
                     {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                      std::size_t(bytes.size())})),
                 phrase);
        QVERIFY(bip39::isValidMnemonic(phrase.toStdString()));
        // Rows that leave the seed empty check just the phrase, not the derivation.
        if (!seed.isEmpty()) {
            const auto derived = bip39::mnemonicToSeed(phrase.toStdString());
            QCOMPARE(bytesToHex(QByteArrayView(derived.data(), derived.size())), seed);
        }
    }

    void passphraseIsPartOfTheSalt() {
        // The published vector with the passphrase "TREZOR".
        const auto seed = bip39::mnemonicToSeed(abandonPhrase.toStdString(), "TREZOR");
        QCOMPARE(
            bytesToHex(QByteArrayView(seed.data(), seed.size())),
            QStringLiteral(
                "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264"
                "c1e1c92f2cf141630c7a3c4ab7c81b2f001698e7463b04"));
    }

    void normalisation_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("clean") << "a b"
                               << "a b";
        QTest::newRow("around") << "  a b \n"
                                << "a b";
        QTest::newRow("runs") << "a \t\r\n  b"
                              << "a b";
        // Letters are left as typed. Lower-casing is not part of the normalisation, which is why a
        // capital letter makes a phrase invalid further down.
        QTest::newRow("case kept") << " A  B "
                                   << "A B";
        // The escape takes exactly four hex digits, so the "b" after it is a letter of its own.
        // No-break spaces can come in with pasted text and count as white space.
        QTest::newRow("no-break space") << QStringLiteral("a\u00a0b") << "a b";
        QTest::newRow("only spaces") << " \t "
                                     << "";
    }
    void normalisation() {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QCOMPARE(CorvaneCrypto::_normalizePhrase(typed), normalized);
    }

    void validity_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("valid");
        QTest::newRow("all-zero vector") << abandonPhrase << true;
        // Every space becomes a run of blanks, tabs and a newline, with more at both ends. The
        // phrase is still valid because it is normalised before it is checked.
        QTest::newRow("spaced out")
            << "\n  " + QString(abandonPhrase).replace(u' ', QStringLiteral(" \t\n ")) + "\t"
            << true;
        // Taking the sections from index 1 drops the first word and leaves 11.
        QTest::newRow("11 words") << abandonPhrase.section(u' ', 1) << false;
        QTest::newRow("13 words") << "abandon " + abandonPhrase << false;
        // This is the 24-word phrase of the published vectors, with a correct checksum. It is
        // refused for its length alone.
        QTest::newRow("24 valid words")
            << "abandon abandon abandon abandon abandon abandon abandon abandon abandon "
               "abandon abandon abandon abandon abandon abandon abandon abandon abandon "
               "abandon abandon abandon abandon abandon art"
            << false;
        // The text "about" occurs once, as the last word, so the replacement changes a single word
        // and keeps the count at 12.
        QTest::newRow("unknown word")
            << QString(abandonPhrase).replace(QStringLiteral("about"), QStringLiteral("aboot"))
            << false;
        QTest::newRow("capital letter")
            << QString(abandonPhrase).replace(0, 1, QStringLiteral("A")) << false;
        // All the words are in the list, but with "abandon" at the end the checksum bits are 0000
        // where the zero entropy needs 0011.
        QTest::newRow("wrong checksum")
            << QString(abandonPhrase).replace(QStringLiteral("about"), QStringLiteral("abandon"))
            << false;
        QTest::newRow("empty") << "" << false;
    }
    void validity() {
        QFETCH(QString, phrase);
        QFETCH(bool, valid);
        QCOMPARE(CorvaneCrypto::isValidRecoveryPhrase(phrase), valid);
        // Checking and restoring must agree: what the check refuses, restore refuses too, with one
        // message whatever the cause.
        if (!valid)
            CORVANE_VERIFY_THROWS(test::runTask(CorvaneCrypto::restore(phrase)), FormatError,
                                  "Invalid Corvane recovery phrase");
    }

    void restoreGivesThePublishedDerivation() {
        // Root key and owner id computed independently (Python's hashlib, hmac and an Ed25519
        // library) from the same phrase.
        const auto identity = test::runTask(CorvaneCrypto::restore(abandonPhrase));
        const Key root = identity.rootKey();
        QCOMPARE(
            bytesToHex(QByteArrayView(root.data(), Key::size())),
            QStringLiteral("55a2695448c0f4eb0024bd4f5352df0442e6d51ee0782aa44176864dc38eacb9"));
        QCOMPARE(
            identity.ownerId(),
            QStringLiteral("bff59c0be3ae9c6cec05371463c1e822028063ccce2d17426d5f4bbdff7703bc"));

        // White space must not reach the derivation. BIP-39 hashes the phrase as text, so a stray
        // tab would give another seed and with it another owner.
        const auto spaced = test::runTask(CorvaneCrypto::restore(
            "  " + QString(abandonPhrase).replace(u' ', QStringLiteral("\n\t")) + " "));
        QCOMPARE(spaced.ownerId(), identity.ownerId());
        QVERIFY(spaced.rootKey() == identity.rootKey());
    }

    void generatedPhrasesAreValidAndDiffer() {
        const QString first = CorvaneCrypto::generateRecoveryPhrase();
        const QString second = CorvaneCrypto::generateRecoveryPhrase();
        // Splitting at single spaces gives 12 parts only if the words are joined by one space with
        // none at the ends.
        QCOMPARE(first.split(u' ').size(), 12);
        QVERIFY(CorvaneCrypto::isValidRecoveryPhrase(first));
        // Twelve words carry 128 bits of entropy, so two equal phrases in a row would mean that
        // the generator repeats itself, not that chance was at work.
        QVERIFY(first != second);
    }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "test_recovery.moc"
