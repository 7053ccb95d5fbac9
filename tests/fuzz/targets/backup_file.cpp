// A backup file as restore reads it (one file in memory-backed temporary space per input), under
// a fixed test identity. A file without a backup header fails with the FormatError "This file is
// not a Corvane backup."; any other file reads to its end, record by record, counting what does
// not read. A file read without damage is exactly its records; what was read, written again by
// the writer, reads back the same and without damage.
#include "app/backup/backup_file_reader.h"
#include "app/backup/backup_file_writer.h"
#include "common/errors.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/recovery/bip39.h"
#include "tests/fuzz/fuzz_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::backup;
using namespace corvane::fuzz;

namespace {

struct Identity {
    Key rootKey;
    OwnerKeyBytes ownerKey;
};

// Built once: the root key costs the phrase's key stretching.
const Identity& identity() {
    static const Identity built = [] {
        const Key rootKey = CorvaneCryptoCore::deriveRootKey(bip39::mnemonicToSeed(
            "legal winner thank year wave sausage worth useful legal winner thank yellow"));
        return Identity{rootKey, CorvaneCryptoCore::ownerPublicKey(
                                     CorvaneCryptoCore::deriveOwnerSeed(rootKey))};
    }();
    return built;
}

QString pathOf(const char* name) {
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/corvane-fuzz-XXXXXX")
                                    : QDir::temp().filePath(QStringLiteral("corvane-fuzz-XXXXXX")));
    check(folder.isValid(), "no temporary folder");
    return folder.filePath(QString::fromLatin1(name));
}

struct Read {
    Header header;
    QList<ReadRecord> records;
    qint64 damaged = 0;
};

Read readAll(const QString& path) {
    BackupFileReader reader(path);
    reader.useRootKey(identity().rootKey);
    Read read{reader.header(), {}, 0};
    qint64 position = reader.position();
    for (;;) {
        // Small batches, so that a batch's end falls anywhere.
        const QList<ReadRecord> batch = reader.next(2, 64);
        check(reader.position() >= position && reader.position() <= reader.size(),
              "the reader moves back or beyond the file");
        check(reader.damagedPlaces() >= read.damaged, "the damage count goes down");
        read.damaged = reader.damagedPlaces();
        if (batch.isEmpty())
            break;
        check(reader.position() > position, "the reader gives records without moving on");
        position = reader.position();
        read.records += batch;
    }
    check(reader.position() == reader.size(), "the reader stops before the file's end");
    return read;
}

void write(const QString& path, const QList<ReadRecord>& records) {
    BackupFileWriter writer(path, identity().rootKey, identity().ownerKey);
    for (const ReadRecord& record : records)
        writer.write(record.body, record.contents);
    writer.commit();
}

} // namespace

CORVANE_FUZZ_TARGET(backup_file) {
    const QString path = pathOf("input.cvnbackup");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())) ==
                      qint64(data.size()),
              "cannot write the input file");
    }
    Read read;
    try {
        read = readAll(path);
    } catch (const FormatError& error) {
        check(std::string_view(error.what()) == "This file is not a Corvane backup.",
              std::string("an unexpected FormatError: ") + error.what());
        check(!readHeader(QByteArrayView(data.data(), qsizetype(data.size()))),
              "a file with a backup header is refused");
        return;
    }

    const QString again = pathOf("again.cvnbackup");
    write(again, read.records);
    if (read.damaged == 0)
        check(QFileInfo(again).size() == qint64(data.size()),
              "a file without counted damage holds more than its records");
    const Read reread = readAll(again);
    check(reread.damaged == 0, "a written backup reads with damage");
    check(reread.records.size() == read.records.size(), "a written backup loses records");
    for (qsizetype i = 0; i < read.records.size(); ++i) {
        const ReadRecord& first = read.records[i];
        const ReadRecord& second = reread.records[i];
        check(second.body == first.body && second.contents == first.contents &&
                  second.contentsIntact,
              "a written record reads back differently");
    }
}

CORVANE_FUZZ_SEEDS(backup_file) {
    // A small backup as the service writes it: counts, a vault, a revision and an attachment
    // with their sealed bytes, counts again.
    const QString path = pathOf("seed.cvnbackup");
    const QByteArray revision(90, '\x11');
    const QByteArray attachment(200, '\x22');
    {
        BackupFileWriter writer(path, identity().rootKey, identity().ownerKey);
        const nlohmann::ordered_json counts = {
            {"vaults", 1}, {"revisions", 1}, {"attachments", 1}, {"bytes", 290}};
        nlohmann::ordered_json start = {{"type", "start"}};
        start.update(counts);
        writer.write(start);
        writer.write({{"type", "vault"},
                      {"vaultId", "0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60"},
                      {"ownerId", "9a8b7c6d5e4f"},
                      {"name", "Personal"}});
        writer.write({{"type", "revision"},
                      {"vaultId", "0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60"},
                      {"cardId", "c7d1e2f3-a4b5-4c6d-8e7f-9a0b1c2d3e4f"},
                      {"revision", 3},
                      {"createdAt", "2026-12-17T09:30:15.250Z"},
                      {"deviceId", "5f0c9e1a-2b3d-4c5e-8f6a-7b8c9d0e1f2a"},
                      {"deviceName", "Ana's laptop"},
                      {"sealedSize", revision.size()}},
                     revision);
        writer.write({{"type", "attachment"},
                      {"attachmentId", "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"},
                      {"vaultId", "0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60"},
                      {"name", "ticket.pdf"},
                      {"mimeType", "application/pdf"},
                      {"size", 150},
                      {"sealedSize", attachment.size()}},
                     attachment);
        nlohmann::ordered_json end = {{"type", "end"}};
        end.update(counts);
        writer.write(end);
        writer.commit();
    }
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "cannot read the seed backup");
    const QByteArray whole = file.readAll();
    Seeds seeds{whole};
    // The same file damaged as a disk might: a flipped byte inside the second record, and cut
    // off inside the revision's contents.
    QByteArray flipped = whole;
    flipped[headerSize + 150] = char(flipped[headerSize + 150] ^ 0x40);
    seeds.push_back(flipped);
    seeds.push_back(whole.left(whole.indexOf(revision) + 40));
    QFile::remove(path);
    return seeds;
}
