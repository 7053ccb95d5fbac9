#pragma once

#include "platform/secret_store.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

// The stored form that the known-device and seen-device stores share: one JSON array of device
// records under one secret store key, read and rewritten whole. A record that does not read is
// dropped with a line naming it, so one bad record never hides the others; only a text that is
// no JSON array fails.
namespace corvane {

struct DeviceRecordFormat {
    const char* invalidData; // the FormatError for a text that is no JSON array
    const char* recordName;  // "known device": what the dropped-record line calls one
};

template <typename Record> struct DeviceRecords {
    QList<Record> records;
    QStringList dropped; // "Corvane dropped a <record name> that does not read (<error>): <json>"
};

// Calls `read` with each object of the stored array (other elements are skipped) and gives the
// lines of those it refused with a FormatError. Nothing stored reads as an empty list.
QStringList readDeviceRecords(const std::optional<QString>& text, const DeviceRecordFormat& format,
                              const std::function<void(const nlohmann::ordered_json&)>& read);

template <typename Record>
DeviceRecords<Record> parseDeviceRecords(const std::optional<QString>& text,
                                         const DeviceRecordFormat& format) {
    DeviceRecords<Record> parsed;
    parsed.dropped = readDeviceRecords(text, format, [&](const nlohmann::ordered_json& element) {
        parsed.records.append(Record::fromJson(element));
    });
    return parsed;
}

template <typename Record> QString writeDeviceRecords(const QList<Record>& records) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const auto& record : records)
        json.push_back(record.toJson());
    return QString::fromStdString(json.dump());
}

// Thrown by a change that keeps the list as it is: the secret store then writes nothing.
struct UnchangedDeviceRecords {};

// The secret store change that reads the list, lets `change` edit it and writes it back; when
// `change` returns false nothing is written (UnchangedDeviceRecords). It may run on another
// thread: the lines of dropped records are left in `dropped` for the caller to log.
template <typename Record>
SecretStore::Change rewriteDeviceRecords(DeviceRecordFormat format,
                                         std::function<bool(QList<Record>&)> change,
                                         std::shared_ptr<QStringList> dropped) {
    return [format, change = std::move(change),
            dropped = std::move(dropped)](std::optional<QString> text) {
        auto parsed = parseDeviceRecords<Record>(text, format);
        *dropped = std::move(parsed.dropped);
        if (!change(parsed.records))
            throw UnchangedDeviceRecords{};
        return std::optional<QString>(writeDeviceRecords(parsed.records));
    };
}

// Logs each dropped-record line once: every operation reads the list again.
class DroppedRecordLog {
public:
    void report(const QStringList& dropped);

private:
    QSet<QString> m_reported;
};

} // namespace corvane
