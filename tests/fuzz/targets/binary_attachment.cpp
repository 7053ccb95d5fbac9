// One binary message of an "attachments.fetch" page: header length, JSON header, sealed bytes.
// Anything that is no such attachment gives std::nullopt; an accepted one keeps exactly the bytes
// after its header and is written and read back to itself.
#include "network/sync/sync_extensions.h"
#include "tests/fuzz/fuzz_target.h"

#include <QtEndian>

using namespace corvane;
using namespace corvane::fuzz;

CORVANE_FUZZ_TARGET(binary_attachment) {
    const QByteArray message(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    const std::optional<sync_extensions::BinaryAttachment> read =
        sync_extensions::readBinaryAttachment(message);
    if (!read)
        return;
    // Must come before the length is read, because qFromBigEndian takes four bytes without
    // checking that they exist. It also keeps the subtraction below from going negative.
    check(message.size() >= 4, "a message shorter than its header length is accepted");
    const quint32 length = qFromBigEndian<quint32>(message.constData());
    // A 20-byte message allows a header of at most 16 bytes; at exactly 16 the sealed bytes are
    // empty.
    check(length <= quint32(message.size() - 4), "a header beyond the message is accepted");
    check(read->attachment.encryptedData == message.mid(4 + qsizetype(length)),
          "the sealed bytes are not the ones after the header");

    // The result is not compared with the input message, as the same JSON header can be spelled in
    // more than one way. Only the fields, and later two written forms, have to match.
    const QByteArray written =
        sync_extensions::binaryAttachmentMessage(read->requestId, read->attachment).join();
    const std::optional<sync_extensions::BinaryAttachment> again =
        sync_extensions::readBinaryAttachment(written);
    check(again.has_value(), "a written attachment message is refused");
    check(again->requestId == read->requestId && again->attachment == read->attachment,
          "a written attachment message reads back differently");
    // Equal fields alone would not show a writer that gives different bytes for the same
    // attachment.
    check(sync_extensions::binaryAttachmentMessage(again->requestId, again->attachment).join() ==
              written,
          "writing an attachment message is not stable");
}

CORVANE_FUZZ_SEEDS(binary_attachment) {
    const QString vaultId = QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60");
    // The first page has a zero byte among its sealed bytes, hence the explicit length 16. The
    // second needs its quotes escaped in the header and has an empty name, type and contents. The
    // third has an empty request id and the size 2^53 + 1, which a double cannot hold: passing
    // through one would turn ...993 into ...992.
    const std::vector<std::pair<QString, CorvaneSyncAttachment>> pages{
        {QStringLiteral("7"),
         {{QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"), vaultId,
           QStringLiteral("ticket ✈.pdf"), QStringLiteral("application/pdf"), 40000},
          QByteArray("\x01\x02\xff\x00sealed bytes", 16)}},
        {QStringLiteral("request \"12\""),
         {{QStringLiteral("c7d1e2f3-a4b5-4c6d-8e7f-9a0b1c2d3e4f"), vaultId, QString(), QString(),
           0},
          QByteArray()}},
        {QString(),
         {{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("photo.png"),
           QStringLiteral("image/png"), 9007199254740993},
          QByteArray(300, '\x5a')}},
    };
    Seeds seeds;
    for (const auto& [requestId, attachment] : pages)
        seeds.push_back(sync_extensions::binaryAttachmentMessage(requestId, attachment).join());
    return seeds;
}
