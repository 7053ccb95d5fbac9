/*
 * Writes a backup as a header followed by records, each a sealed frame and, if there are contents,
 * the contents and their tag. All bytes pass through _append, which counts them and turns a short
 * write into a FileError.
 */
#include "app/backup/backup_file_writer.h"

#include "common/errors.h"

namespace corvane::backup {

namespace {

[[noreturn]] void fail(const QSaveFile& file, const char* what) {
    throw FileError(QStringLiteral("Unable to %1 %2: %3")
                        .arg(QLatin1String(what), file.fileName(), file.errorString())
                        .toStdString());
}

} // namespace

BackupFileWriter::BackupFileWriter(const QString& path, const Key& rootKey,
                                   const OwnerKeyBytes& ownerKey)
    : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly))
        fail(m_file, "write");
    const QByteArray header = writeHeader(newHeader(ownerKey));
    // Derived from the very bytes that are written, salt included, so that a reader gets the same
    // key from the file.
    m_key = fileKey(rootKey, header);
    _append(header);
}

void BackupFileWriter::write(const nlohmann::ordered_json& body, QByteArrayView contents) {
    const SealedRecord record = sealRecord(m_key, body, contents);
    _append(record.frame);
    if (!contents.isEmpty()) {
        // The contents go out as the caller gave them: sealRecord encrypts the body but only
        // computes a tag over these.
        _append(contents);
        _append(record.contentsTag);
    }
}

void BackupFileWriter::commit() {
    if (!m_file.commit())
        fail(m_file, "save");
}

void BackupFileWriter::_append(QByteArrayView bytes) {
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
        fail(m_file, "write");
    m_written += bytes.size();
}

} // namespace corvane::backup
