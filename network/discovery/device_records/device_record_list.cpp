/*
 * Reads a stored JSON list of device records one by one through the caller's `read`, so that a bad
 * record costs only itself. Text that is not a JSON array fails as a whole with FormatError. Each
 * record that `read` refuses becomes a line of text in the result, and DroppedRecordLog prints
 * such lines without repeating itself.
 */
#include "network/discovery/device_records/device_record_list.h"

#include "common/console.h"
#include "common/errors.h"

namespace corvane {

QStringList readDeviceRecords(const std::optional<QString>& text, const DeviceRecordFormat& format,
                              const std::function<void(const nlohmann::ordered_json&)>& read) {
    // No text and empty text both mean no records, not an error.
    if (!text || text->isEmpty())
        return {};
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text->toStdString());
    } catch (const nlohmann::json::exception&) {
        // Not only parse_error: a number too large for a double ("1E400") is out_of_range.
        throw FormatError(format.invalidData);
    }
    if (!json.is_array())
        throw FormatError(format.invalidData);
    QStringList dropped;
    for (const auto& element : json) {
        // Left out without a line in the result: for [1,{}] only {} reaches `read`.
        if (!element.is_object())
            continue;
        // Only FormatError drops a record; any other exception ends the whole reading.
        try {
            read(element);
        } catch (const FormatError& error) {
            constexpr qsizetype shown = 200;
            // Written on one line; `replace` substitutes invalid UTF-8, where the default would
            // throw.
            QString record = QString::fromStdString(
                element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            // A record of 250 characters is cut to its first 200 plus the ellipsis.
            if (record.size() > shown)
                record = record.left(shown) + QStringLiteral("…");
            dropped.append(QStringLiteral("Corvane dropped a %1 that does not read (%2): %3")
                               .arg(QString::fromUtf8(format.recordName),
                                    QString::fromUtf8(error.what()), record));
        }
    }
    return dropped;
}

void DroppedRecordLog::report(const QStringList& dropped) {
    for (const auto& line : dropped) {
        // The whole line is compared, so the same record refused for another reason is printed
        // again.
        if (!m_reported.contains(line)) {
            m_reported.insert(line);
            consoleLine(line);
        }
    }
}

} // namespace corvane
