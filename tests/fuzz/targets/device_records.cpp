// The known-device and seen-device lists as their stores read them back from the secret store.
// Only a text that is no JSON array fails (FormatError); a record that does not read is dropped
// with a line of its own. What is kept must be written by the store's writer and read back to
// the same list, with nothing dropped.
#include "common/errors.h"
#include "network/discovery/device_records/device_record_list.h"
#include "network/discovery/known_devices/corvane_known_device.h"
#include "network/discovery/seen_devices/seen_device.h"
#include "tests/fuzz/fuzz_target.h"

using namespace corvane;
using namespace corvane::fuzz;
using namespace std::chrono;

namespace {

template <typename Record>
void readsBack(const std::optional<QString>& text, const DeviceRecordFormat& format) {
    DeviceRecords<Record> parsed;
    try {
        parsed = parseDeviceRecords<Record>(text, format);
    } catch (const FormatError&) {
        return;
    }
    // Every object is either kept or named as dropped; other elements are skipped.
    const auto json =
        nlohmann::ordered_json::parse(text.value_or(QString()).toStdString(), nullptr, false);
    qsizetype objects = 0;
    if (json.is_array())
        for (const auto& element : json)
            objects += element.is_object() ? 1 : 0;
    check(parsed.records.size() + parsed.dropped.size() == objects,
          "records are lost without a line");
    try {
        const auto again = parseDeviceRecords<Record>(writeDeviceRecords(parsed.records), format);
        check(again.dropped.isEmpty(), "a written record is dropped when read back");
        check(again.records == parsed.records, "written records read back differently");
    } catch (const FormatError& error) {
        fail(std::string("a written list does not read: ") + error.what());
    }
}

} // namespace

CORVANE_FUZZ_TARGET(device_records) {
    const std::optional<QString> text = QString::fromUtf8(
        QByteArrayView(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    readsBack<CorvaneKnownDevice>(text, {"Invalid known devices data", "known device"});
    readsBack<SeenDevice>(text, {"Invalid seen devices data", "seen device"});
}

CORVANE_FUZZ_SEEDS(device_records) {
    const Instant first = sys_days(2026y / 12 / 17) + 9h + 30min + 15s + 250ms;
    const Instant last = first + 3h + 17us;
    const QList<CorvaneKnownDevice> known{
        {QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60"), QStringLiteral("Ana's laptop ✈"),
         QStringLiteral("192.168.1.20"), 39871, first, last, std::nullopt},
        {QStringLiteral("c7d1e2f3"), QStringLiteral("desk \"2\""), QStringLiteral("fe80::1%eth0"),
         1, first, first, last},
    };
    const QList<SeenDevice> seen{
        {QStringLiteral("0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60"), QStringLiteral("Ana's laptop"),
         true, first, last, false, QStringLiteral("192.168.1.20"), std::nullopt},
        {QStringLiteral("c7d1e2f3"), QStringLiteral("phone"), false, last, last, true, QString(),
         last},
    };
    QList<CorvaneKnownDevice> farOff{known.first()};
    farOff.first().lastSeen = sys_days(year(-32767) / 1 / 1);
    farOff.first().firstSeen = sys_days(year(32767) / 12 / 31) + 23h + 59min;
    return {writeDeviceRecords(known).toUtf8(), writeDeviceRecords(seen).toUtf8(),
            writeDeviceRecords(farOff).toUtf8(), writeDeviceRecords(QList<SeenDevice>{}).toUtf8()};
}
