/*
 * Walks a backup file from its header to the end, returning the records that open and counting the
 * places that do not. The constructor reads the header, and useRootKey must follow before the
 * first call of next, because records open only under the key made from both. Between calls
 * m_position holds the place to go on from: the byte after the last record, or the next marker
 * after damage. A device error while reading throws, while short or altered data counts as damage.
 */
#include "app/backup/backup_file_reader.h"

#include "common/errors.h"

#include <QtEndian>

namespace corvane::backup {

namespace {

constexpr qint64 scanBlock = 1 << 20;

} // namespace

BackupFileReader::BackupFileReader(const QString& path)
    : m_file(path) {
    if (!m_file.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("Unable to read %1: %2").arg(path, m_file.errorString()).toStdString());
    m_size = m_file.size();
    m_headerBytes = _read(0, headerSize);
    const auto header = readHeader(m_headerBytes);
    if (!header)
        throw FormatError("This file is not a Corvane backup.");
    m_header = *header;
}

void BackupFileReader::useRootKey(const Key& rootKey) {
    m_key = fileKey(rootKey, m_headerBytes);
}

QList<ReadRecord> BackupFileReader::next(qsizetype count, qint64 bytes) {
    QList<ReadRecord> records;
    qint64 contents = 0;
    // The limits are tested before each read, so the last record may go past `bytes`: with 0.9 MiB
    // collected of 1 MiB, a 5 MiB record is still added. With positive limits an empty list
    // therefore means the end.
    while (records.size() < count && contents < bytes) {
        auto record = _next();
        if (!record)
            break;
        contents += record->contents.size();
        records.append(std::move(*record));
    }
    return records;
}

std::optional<ReadRecord> BackupFileReader::_next() {
    while (m_position < m_size) {
        const qint64 start = m_position;
        const QByteArray frame = _read(start, recordMarker.size() + sizeFieldSize);
        if (frame.size() < recordMarker.size() + sizeFieldSize) {
            ++m_damaged; // cut off
            m_position = m_size;
            break;
        }
        if (!frame.startsWith(recordMarker)) {
            _skipDamage(start + 1);
            continue;
        }
        const qint64 boxSize =
            qFromLittleEndian<std::uint32_t>(frame.constData() + recordMarker.size());
        // The size field lies outside the sealed box and may itself be damaged. The range, 74
        // bytes to 1 MiB, bounds the read, and the search resumes one byte after the marker
        // instead of trusting the size.
        if (boxSize < minBoxSize || boxSize > maxBoxSize) {
            _skipDamage(start + 1);
            continue;
        }
        const qint64 boxAt = start + frame.size();
        if (boxAt + boxSize > m_size) {
            ++m_damaged;
            m_position = m_size;
            break;
        }
        auto opened = openRecord(m_key, _read(boxAt, boxSize));
        if (!opened) {
            _skipDamage(start + 1);
            continue;
        }
        ReadRecord record;
        record.body = std::move(opened->body);
        qint64 after = boxAt + boxSize;
        const auto sealed = record.body.find("sealedSize");
        if (sealed != record.body.end() && !sealed->is_number_unsigned()) {
            // Authentic, yet not ours to read: the record is lost, its end unknown.
            _skipDamage(after);
            continue;
        }
        const qint64 sealedSize = sealed == record.body.end() ? 0 : sealed->get<qint64>();
        if (sealedSize > 0) {
            // The limit is tested first, which keeps the sum after it from overflowing.
            if (sealedSize > maxSealedSize || after + sealedSize + contentsTagSize > m_size) {
                ++m_damaged;
                m_position = m_size;
                break;
            }
            record.contents = _read(after, sealedSize);
            const QByteArray tag = _read(after + sealedSize, contentsTagSize);
            ContentsTag check(opened->oneTimeKey);
            check.add(record.contents);
            // A wrong tag does not drop the record: its end is known, so reading goes on after the
            // tag and the caller decides by contentsIntact.
            record.contentsIntact = record.contents.size() == sealedSize && check.matches(tag);
            after += sealedSize + contentsTagSize;
        }
        m_position = after;
        return record;
    }
    return std::nullopt;
}

QByteArray BackupFileReader::_read(qint64 at, qint64 length) {
    if (!m_file.seek(at))
        return {};
    QByteArray bytes = m_file.read(length);
    // A short read without a device error is the end of the file, which callers notice by the
    // length.
    if (bytes.size() < length && m_file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Unable to read %1: %2")
                            .arg(m_file.fileName(), m_file.errorString())
                            .toStdString());
    return bytes;
}

void BackupFileReader::_skipDamage(qint64 from) {
    // One call counts as one place, however many bytes are passed over.
    ++m_damaged;
    // The marker may straddle two blocks: each block overlaps the last by its length - 1.
    for (qint64 at = from; at < m_size; at += scanBlock - (recordMarker.size() - 1)) {
        // The second block begins 1048569 bytes after the first, so a marker at offset 1048570,
        // cut by the end of the first, lies whole in the second.
        const QByteArray block = _read(at, scanBlock);
        const qsizetype found = block.indexOf(recordMarker);
        if (found >= 0) {
            m_position = at + found;
            return;
        }
        if (block.size() < scanBlock)
            break;
    }
    m_position = m_size;
}

} // namespace corvane::backup
