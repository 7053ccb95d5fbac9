#pragma once

#include "app/backup/backup_format.h"

#include <QSaveFile>
#include <QString>

namespace corvane::backup {

// Writes a backup file record by record through a temporary file beside `path`; only
// `commit` puts it under that name, so a writer dropped before then leaves nothing there.
// Plain blocking file work: callers run it off the event loop, one call at a time.
class BackupFileWriter {
public:
    // FileError when the temporary file cannot be made or the header written.
    BackupFileWriter(const QString& path, const Key& rootKey, const OwnerKeyBytes& ownerKey);

    // FileError when the disk refuses.
    void write(const nlohmann::ordered_json& body, QByteArrayView contents = {});
    void commit();

    qint64 bytesWritten() const { return m_written; }

private:
    void _append(QByteArrayView bytes);

    QSaveFile m_file;
    Key m_key;
    qint64 m_written = 0;
};

} // namespace corvane::backup
