/*
 * Published test vectors and round trips hold the cryptographic core to fixed byte formats: key
 * derivation, channel key agreement, owner keys and sealed boxes. The vectors catch a change that
 * would still round-trip but no longer match the standard or data sealed earlier. The other tests
 * seal a box, change one thing about it or its context, and expect opening to fail. Boxes are made
 * under testKey or a key local to the test, so the slots do not depend on their order.
 */
#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/channel/channel_crypto.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "tests/support/run_task.h"

#include <QtTest>

using namespace corvane;

namespace {

// The hex must stand for 32 bytes, that is 64 digits: the span has a fixed extent and takes the
// pointer without comparing it with the length of the array.
Key keyFromHex(const QString& hex) {
    const QByteArray bytes = hexToBytes(hex);
    return Key(std::span<const std::uint8_t, 32>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), 32));
}

QString hexOf(const Key& key) {
    return bytesToHex(QByteArrayView(key.data(), Key::size()));
}

const Key testKey =
    keyFromHex(QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));

} // namespace

class TestCryptoCore : public QObject {
    Q_OBJECT

private slots:
    // RFC 5869 test case 3: empty salt and info; our output is the first 32 bytes of its OKM.
    void hkdfRfc5869Case3() {
        const QByteArray ikm(22, '\x0b');
        // The label takes the place of the HKDF info, so an empty label together with no salt
        // matches the conditions of this vector.
        const Key okm = CorvaneCryptoCore::deriveKey(
            u"", {reinterpret_cast<const std::uint8_t*>(ikm.constData()), std::size_t(ikm.size())});
        QCOMPARE(
            hexOf(okm),
            QStringLiteral("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"));
    }

    // RFC 5869 test case 1: the salted form the private channel derives its keys with.
    void hkdfRfc5869Case1() {
        const QByteArray ikm(22, '\x0b');
        // Mind the argument order: key material, then info, then salt. The ten bytes f0 to f9 are
        // the info of the RFC case and the thirteen bytes 00 to 0c are its salt; swapping them
        // gives a different key.
        const Key okm = CorvaneCryptoCore::hkdfSha256(
            {reinterpret_cast<const std::uint8_t*>(ikm.constData()), std::size_t(ikm.size())},
            hexToBytes(u"f0f1f2f3f4f5f6f7f8f9"), hexToBytes(u"000102030405060708090a0b0c"));
        QCOMPARE(
            hexOf(okm),
            QStringLiteral("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"));
    }

    // RFC 7748, section 6.1: the channel's ephemeral public keys; a peer key of low order
    // gives no shared secret and is refused.
    void x25519Rfc7748() {
        const ChannelNonce nonce{};
        const ChannelOffer alice(
            keyFromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"), nonce);
        const ChannelOffer bob(
            keyFromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"), nonce);
        QCOMPARE(
            bytesToHex(QByteArrayView(alice.publicKey().data(), 32)),
            QStringLiteral("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QCOMPARE(
            bytesToHex(QByteArrayView(bob.publicKey().data(), 32)),
            QStringLiteral("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
        const TranscriptHash transcript{};
        // Each side combines its own secret with the other's public key, and X25519 gives both the
        // same shared secret. The transcript has to be the same too, since it is also an input to
        // the derivation.
        const ChannelKeys ab = deriveChannelKeys(alice.secret(), bob.publicKey(), transcript);
        const ChannelKeys ba = deriveChannelKeys(bob.secret(), alice.publicKey(), transcript);
        QCOMPARE(ab.clientToServer, ba.clientToServer);
        // The two directions must not share a key, or a message could be accepted when it is sent
        // back to the side that wrote it.
        QVERIFY(!(ab.clientToServer == ab.serverToClient));
        CORVANE_VERIFY_THROWS(deriveChannelKeys(alice.secret(), ChannelPublicKey{}, transcript),
                              AuthenticationError, "The peer's channel key is not usable");
    }

    void ed25519Rfc8032_data() {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("publicKey");
        QTest::newRow("test 1")
            << "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"
            << "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
        QTest::newRow("test 2")
            << "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"
            << "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
        QTest::newRow("test 3")
            << "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7"
            << "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025";
    }
    void ed25519Rfc8032() {
        QFETCH(QString, seed);
        QFETCH(QString, publicKey);
        // The RFC's 32-byte secret key is the seed, not the scalar used for signing. Passing it
        // through Key checks that the public key is derived from the seed as the standard says.
        const auto key = CorvaneCryptoCore::ownerPublicKey(keyFromHex(seed));
        QCOMPARE(bytesToHex(QByteArrayView(key.data(), key.size())), publicKey);
    }

    // The IETF XChaCha20-Poly1305 draft, appendix A.3.1.
    void xchachaDraftVector() {
        const QByteArray plaintext =
            "Ladies and Gentlemen of the class of '99: If I could offer you only one tip "
            "for the future, sunscreen would be it.";
        const QByteArray aad = hexToBytes(u"50515253c0c1c2c3c4c5c6c7");
        const Key key = keyFromHex(
            QStringLiteral("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"));
        const QByteArray nonce = hexToBytes(u"404142434445464748494a4b4c4d4e4f5051525354555657");
        // Unlike encrypt, seal takes the nonce from its caller, which makes the output repeatable
        // and lets it be compared with a vector. Sealing two texts with the same key and nonce
        // would break the cipher's secrecy, so a chosen nonce fits a test like this one.
        const QByteArray box = CorvaneCryptoCore::seal(
            plaintext, aad, key.bytes(),
            std::span<const std::uint8_t, 24>(
                reinterpret_cast<const std::uint8_t*>(nonce.constData()), 24));
        const QString expected = QStringLiteral("bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbe"
                                                "d2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39"
                                                "ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b1"
                                                "1b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
                                                "21f9664c97637da9768812f615c68b13b52e"
                                                "c0875924c1c7987947deafd8780acf49");
        // The box is the 24-byte nonce, then the ciphertext, then the 16-byte tag. The plaintext
        // has 114 bytes, so 130 bytes or 260 hex digits remain after the nonce, and the whole box
        // has 154.
        QCOMPARE(bytesToHex(box.mid(24)), expected);
        QCOMPARE(box.left(24), nonce);
        QCOMPARE(CorvaneCryptoCore::open(box, aad, key.bytes()), plaintext);
        QVERIFY(CorvaneCryptoCore::opens(box, aad, key.bytes()));
    }

    void aadLayout() {
        // The associated data is the bytes of the two ids (76 and 63), the revision as eight
        // big-endian bytes and then the four bytes 00000001, 14 bytes in all. The attachment form
        // leaves out the revision and so has 6. Changing this layout would stop existing boxes
        // from opening, because the tag covers it.
        QCOMPARE(bytesToHex(CorvaneCryptoCore::buildAad(u"v", u"c", 1)),
                 QStringLiteral("7663000000000000000100000001"));
        QCOMPARE(bytesToHex(CorvaneCryptoCore::buildAttachmentAad(u"v", u"a")),
                 QStringLiteral("766100000001"));
        CORVANE_VERIFY_THROWS(CorvaneCryptoCore::buildAad(u"v", u"c", -1), ArgumentError,
                              "must be non-negative");
    }

    void sealingIsRandomisedAndOpens() {
        const QByteArray first = CorvaneCryptoCore::encrypt(u"v", u"c", 1, "note", testKey.bytes());
        const QByteArray second =
            CorvaneCryptoCore::encrypt(u"v", u"c", 1, "note", testKey.bytes());
        // Equal inputs give different boxes because encrypt uses a new nonce for each call. The
        // nonce travels at the front of the box, so decrypt needs nothing besides the box, its
        // ids, the revision and the key.
        QVERIFY(first != second);
        // The fixed cost is 24 bytes of nonce and 16 of tag; "note" adds its own 4, since the
        // stream cipher does not pad.
        QCOMPARE(first.size(), 40 + 4);
        QCOMPARE(CorvaneCryptoCore::decrypt(u"v", u"c", 1, first, testKey.bytes()),
                 QByteArray("note"));
        QCOMPARE(CorvaneCryptoCore::decrypt(u"v", u"c", 1, second, testKey.bytes()),
                 QByteArray("note"));
    }

    void emptyPlaintextAndShortBox() {
        const QByteArray box =
            CorvaneCryptoCore::encryptAttachment(u"v", u"a", QByteArray(), testKey.bytes());
        // An empty attachment is valid and gives the smallest possible box, nonce and tag alone.
        // One byte less can't be a box at all.
        QCOMPARE(box.size(), 40);
        QCOMPARE(CorvaneCryptoCore::decryptAttachment(u"v", u"a", box, testKey.bytes()),
                 QByteArray());
        QVERIFY(CorvaneCryptoCore::attachmentOpens(u"v", u"a", box, testKey.bytes()));
        // A box that is too short is reported in two ways: attachmentOpens answers false, while
        // the decrypting calls throw ArgumentError. AuthenticationError is kept for boxes of a
        // possible length whose tag does not match.
        QVERIFY(!CorvaneCryptoCore::attachmentOpens(u"v", u"a", box.left(39), testKey.bytes()));
        CORVANE_VERIFY_THROWS(
            CorvaneCryptoCore::decryptAttachment(u"v", u"a", box.left(39), testKey.bytes()),
            ArgumentError, "must be at least 40 bytes long");
        CORVANE_VERIFY_THROWS(
            CorvaneCryptoCore::decrypt(u"v", u"c", 1, QByteArray(39, 'x'), testKey.bytes()),
            ArgumentError, "must be at least 40 bytes long");
    }

    void wrongKeyLength() {
        // The key parameter carries its length at run time, so 31 bytes compile and must be
        // refused by the call itself.
        const QByteArray shortKey(31, 'k');
        QVERIFY_THROWS_EXCEPTION(
            ArgumentError, CorvaneCryptoCore::encrypt(
                               u"v", u"c", 1, "x",
                               {reinterpret_cast<const std::uint8_t*>(shortKey.constData()), 31}));
    }

    void everyFlippedBitFails() {
        // This box has 40 + 11 = 51 bytes, so the loop tries 408 flips and covers the nonce, the
        // ciphertext and the tag.
        const QByteArray box =
            CorvaneCryptoCore::encrypt(u"vault", u"card", 3, "secret text", testKey.bytes());
        const QByteArray file =
            CorvaneCryptoCore::encryptAttachment(u"vault", u"file", "contents", testKey.bytes());
        // The untouched box has to open first; otherwise the refusals in the second loop would
        // prove nothing.
        QVERIFY(CorvaneCryptoCore::attachmentOpens(u"vault", u"file", file, testKey.bytes()));
        for (qsizetype bit = 0; bit < box.size() * 8; ++bit) {
            QByteArray tampered = box;
            // The quotient picks the byte and the remainder the bit: bit 10 is byte 1 with mask 1
            // << 2 = 4. The cast is needed because XOR promotes to int. Writing detaches the copy,
            // so the original box stays whole for the next round.
            tampered[bit / 8] = static_cast<char>(tampered[bit / 8] ^ (1 << (bit % 8)));
            QVERIFY_THROWS_EXCEPTION(
                AuthenticationError,
                CorvaneCryptoCore::decrypt(u"vault", u"card", 3, tampered, testKey.bytes()));
        }
        // The check without decrypting is as strict.
        for (qsizetype bit = 0; bit < file.size() * 8; ++bit) {
            QByteArray tampered = file;
            tampered[bit / 8] = static_cast<char>(tampered[bit / 8] ^ (1 << (bit % 8)));
            QVERIFY(
                !CorvaneCryptoCore::attachmentOpens(u"vault", u"file", tampered, testKey.bytes()));
        }
    }

    void boxIsBoundToItsPlace_data() {
        QTest::addColumn<QString>("vaultId");
        QTest::addColumn<QString>("itemId");
        QTest::addColumn<qint64>("revision");
        QTest::addColumn<bool>("useOtherKey");
        // The reference box is sealed for "vault", "card", revision 3 and testKey. A row departs
        // from that in a single value, so a failure to refuse points at the value that is not
        // bound.
        QTest::newRow("next revision") << "vault"
                                       << "card" << qint64(4) << false;
        QTest::newRow("revision 0") << "vault"
                                    << "card" << qint64(0) << false;
        QTest::newRow("other card") << "vault"
                                    << "card2" << qint64(3) << false;
        QTest::newRow("other vault") << "vault2"
                                     << "card" << qint64(3) << false;
        QTest::newRow("other key") << "vault"
                                   << "card" << qint64(3) << true;
    }
    void boxIsBoundToItsPlace() {
        QFETCH(QString, vaultId);
        QFETCH(QString, itemId);
        QFETCH(qint64, revision);
        QFETCH(bool, useOtherKey);
        // This derivation merely supplies a second valid key of the right length; that it comes
        // from testKey has no bearing on the result.
        const Key otherKey = CorvaneCryptoCore::deriveVaultKey(testKey, u"other");
        const Key& key = useOtherKey ? otherKey : testKey;
        const QByteArray card =
            CorvaneCryptoCore::encrypt(u"vault", u"card", 3, "text", testKey.bytes());
        QVERIFY_THROWS_EXCEPTION(
            AuthenticationError,
            CorvaneCryptoCore::decrypt(vaultId, itemId, revision, card, key.bytes()));
        // Attachments have no revision. In the rows for revisions 4 and 0 the ids and the key are
        // the right ones, so an attachment would open there and can't be expected to fail.
        if (revision == 3) {
            const QByteArray file =
                CorvaneCryptoCore::encryptAttachment(u"vault", u"card", "bytes", testKey.bytes());
            QVERIFY_THROWS_EXCEPTION(AuthenticationError, CorvaneCryptoCore::decryptAttachment(
                                                              vaultId, itemId, file, key.bytes()));
            QVERIFY(!CorvaneCryptoCore::attachmentOpens(vaultId, itemId, file, key.bytes()));
        }
        // A card box is no attachment box, even under the same ids.
        QVERIFY_THROWS_EXCEPTION(
            AuthenticationError,
            CorvaneCryptoCore::decryptAttachment(u"vault", u"card", card, testKey.bytes()));
    }

    void vaultKeys() {
        // The same root key comes out of the recovery tests for the phrase of eleven times
        // "abandon" and then "about", which ties the two sets of expected values together.
        const Key root = keyFromHex(
            QStringLiteral("55a2695448c0f4eb0024bd4f5352df0442e6d51ee0782aa44176864dc38eacb9"));
        // Vault keys are derived again from the root and the id, so derivation must have no random
        // part: a changed result would lock the vault's data.
        QCOMPARE(CorvaneCryptoCore::deriveVaultKey(root, u"v"),
                 CorvaneCryptoCore::deriveVaultKey(root, u"v"));
        QVERIFY(CorvaneCryptoCore::deriveVaultKey(root, u"v") !=
                CorvaneCryptoCore::deriveVaultKey(root, u"w"));
        // Computed independently (Python's hmac over the label "corvane:v1:vault:v").
        QCOMPARE(
            hexOf(CorvaneCryptoCore::deriveVaultKey(root, u"v")),
            QStringLiteral("636cfa99527d532f03c3787f398c99a8ba4d48e5dcee944184631e2889f2eca2"));
    }
};

QTEST_GUILESS_MAIN(TestCryptoCore)
#include "test_crypto_core.moc"
