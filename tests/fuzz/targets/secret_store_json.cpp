// The file secret store's JSON as read back, through the store's own reading and writing (one
// file in memory-backed temporary space, rewritten per input). A file that does not read fails
// with a FormatError and is never overwritten; an empty file is one of those. A file that reads
// keeps every string entry through a write and a removal of another entry.
#include "common/errors.h"
#include "platform/secret_store/file_secret_store.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

QString storePath() {
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/corvane-fuzz-XXXXXX")
                                    : QDir::temp().filePath(QStringLiteral("corvane-fuzz-XXXXXX")));
    check(folder.isValid(), "no temporary folder");
    return folder.filePath(QStringLiteral("secrets.json"));
}

QByteArray contents(const QString& path) {
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "the store's file cannot be read back");
    return file.readAll();
}

const QString added = QStringLiteral("corvane.fuzz.added");

} // namespace

CORVANE_FUZZ_TARGET(secret_store_json) {
    const QString path = storePath();
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())) ==
                      qint64(data.size()),
              "cannot write the store's file");
    }
    const QByteArray bytes = contents(path);
    const auto store = std::make_shared<FileSecretStore>(path);
    try {
        test::runTask(store->read(QStringLiteral("corvane.root_key")));
    } catch (const FormatError&) {
        // Never overwritten: a write fails the same way and leaves every byte.
        try {
            test::runTask(store->write(added, QStringLiteral("x")));
            fail("a write goes over a store that does not read");
        } catch (const FormatError&) {
        }
        check(contents(path) == bytes, "a store that does not read was overwritten");
        return;
    }
    check(!data.empty(), "an empty file reads as a store");

    // The entries to compare: every key of the object (a reading that succeeded is an object).
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    QStringList keys = object.keys();
    keys.removeAll(added);
    QList<std::optional<QString>> values;
    try {
        for (const QString& key : keys) {
            const std::optional<QString> value = test::runTask(store->read(key));
            check(value.has_value() == object.value(key).isString(),
                  "a string entry does not read, or another value reads as one");
            values.append(value);
        }
        test::runTask(store->write(added, QStringLiteral("x")));
        check(test::runTask(store->read(added)) == QStringLiteral("x"),
              "a written entry reads back wrong");
        test::runTask(store->remove(added));
        check(!test::runTask(store->read(added)), "a removed entry still reads");
        for (qsizetype i = 0; i < keys.size(); ++i)
            check(test::runTask(store->read(keys[i])) == values[i],
                  "an entry changed when another was written and removed");
    } catch (const CorvaneError& error) {
        fail(std::string("a store that read once fails: ") + error.what());
    }
}

CORVANE_FUZZ_SEEDS(secret_store_json) {
    // The file as the store writes it, after each step.
    const QString path = storePath();
    QFile::remove(path);
    const auto store = std::make_shared<FileSecretStore>(path);
    Seeds seeds;
    test::runTask(
        store->write(QStringLiteral("corvane.root_key"),
                     QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccdd"
                                    "eeff")));
    seeds.push_back(contents(path));
    test::runTask(
        store->write(QStringLiteral("corvane.vaults"),
                     QStringLiteral("[{\"vaultId\":\"0b8f2a4e-6c1d-4f3a-9e2b-7d5c8a1f3e60\","
                                    "\"ownerId\":\"9a8b\",\"name\":\"Personal ✈ \\\"x\\\"\"}]")));
    test::runTask(store->write(QStringLiteral("corvane.settings"), QStringLiteral("{}")));
    seeds.push_back(contents(path));
    test::runTask(store->remove(QStringLiteral("corvane.root_key")));
    test::runTask(store->remove(QStringLiteral("corvane.vaults")));
    test::runTask(store->remove(QStringLiteral("corvane.settings")));
    seeds.push_back(contents(path)); // "{}"
    QFile::remove(path);
    return seeds;
}
