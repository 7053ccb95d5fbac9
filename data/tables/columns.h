/*
 * Gives the stores one set of rules for both directions: text as UTF-8, times as whole UTC
 * seconds, blobs by explicit length.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

// Conversions between Qt values and SQLite columns and parameters.
namespace corvane::columns {

inline QString text(const SQLite::Column& column) {
    // Passing the length keeps text with an embedded NUL whole.
    return QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes());
}

inline QByteArray bytes(const SQLite::Column& column) {
    return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
}

// Whole seconds since the epoch; the fraction is dropped.
inline std::int64_t seconds(const QDateTime& time) {
    // Division truncates toward zero: 1999 ms gives 1, and -1500 ms gives -1.
    return time.toMSecsSinceEpoch() / 1000;
}

inline QDateTime time(const SQLite::Column& column) {
    return QDateTime::fromSecsSinceEpoch(column.getInt64(), Qt::UTC);
}

inline void bind(SQLite::Statement& statement, int index, const QString& value) {
    // `bind` makes SQLite copy the value, so the temporary string may end with this line.
    statement.bind(index, value.toStdString());
}

inline void bind(SQLite::Statement& statement, int index, const QByteArray& value) {
    statement.bind(index, value.constData(), static_cast<int>(value.size()));
}

inline void bind(SQLite::Statement& statement, int index, std::int64_t value) {
    statement.bind(index, static_cast<int64_t>(value));
}

} // namespace corvane::columns
