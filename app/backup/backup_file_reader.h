#pragma once

#include "app/backup/backup_format.h"

#include <QFile>
#include <QList>
#include <QString>

namespace corvane::backup {

// One record read back: its body, and its sealed contents when the body announced some.
struct ReadRecord {
    nlohmann::ordered_json body;
    QByteArray contents;
    bool contentsIntact = true; // false: the contents' tag did not match
};

// Reads a backup file record by record, passing over damage: where a record does not open,
// it looks for the next marker. Plain blocking file work: callers run it off the event loop,
// one call at a time.
class BackupFileReader {
public:
    // FileError when the file cannot be opened; FormatError "This file is not a Corvane
    // backup." when it has no backup header.
    explicit BackupFileReader(const QString& path);

    const Header& header() const { return m_header; }
    // Records open under the key of this header and `rootKey` from here on.
    void useRootKey(const Key& rootKey);

    // The next records, up to `count` of them or about `bytes` of contents; empty at the end.
    QList<ReadRecord> next(qsizetype count, qint64 bytes);

    // Places where records did not open or the file ended inside one.
    qint64 damagedPlaces() const { return m_damaged; }
    qint64 position() const { return m_position; }
    qint64 size() const { return m_size; }

private:
    std::optional<ReadRecord> _next();
    QByteArray _read(qint64 at, qint64 length);
    void _skipDamage(qint64 from);

    QFile m_file;
    Header m_header;
    QByteArray m_headerBytes;
    Key m_key;
    qint64 m_position = headerSize;
    qint64 m_size = 0;
    qint64 m_damaged = 0;
};

} // namespace corvane::backup
