#include "data/database/app_database.h"

#include "common/errors.h"
#include "data/database/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace corvane {

namespace {

// One database per file: a second home in the same process (tests, tools) gets its own.
std::map<QString, std::shared_ptr<AppDatabase>>& sharedInstances() {
    static std::map<QString, std::shared_ptr<AppDatabase>> instances;
    return instances;
}

} // namespace

AppDatabase::AppDatabase(QString path)
    : m_path(std::move(path)) {
    // One thread that never expires keeps the connection on one thread for its whole life.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    m_worker.start([this] { open(); });
}

AppDatabase::~AppDatabase() {
    m_worker.waitForDone();
    m_worker.start([this] { m_connection.reset(); });
    m_worker.waitForDone();
}

std::shared_ptr<AppDatabase> AppDatabase::instance(const QString& documentsFolder) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    auto& instances = sharedInstances();
    const QString path = QDir::cleanPath(QDir(documentsFolder).absoluteFilePath(fileName));
    auto& instance = instances[path];
    if (!instance) {
        if (instances.size() == 1) {
            // Closed with the application rather than during static destruction.
            qAddPostRoutine([] { sharedInstances().clear(); });
        }
        instance = std::make_shared<AppDatabase>(path);
    }
    return instance;
}

void AppDatabase::open() {
    try {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        auto connection = std::make_unique<SQLite::Database>(
            m_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Another process (a running node and a command-line call) may hold a write lock.
        connection->setBusyTimeout(5000);
        connection->exec("PRAGMA journal_mode = WAL");
        // A save the user saw succeed survives a power loss: in WAL mode only FULL syncs the log
        // at every commit (NORMAL may drop the last commits).
        connection->exec("PRAGMA synchronous = FULL");
        // Pages are read through a memory map instead of one system call per page: listing a
        // vault touches every row of the table.
        connection->exec("PRAGMA mmap_size = 1073741824");
        schema::createOrUpgrade(*connection);
        m_connection = std::move(connection);
    } catch (const std::exception& e) {
        m_openFailure = std::make_exception_ptr(
            FileError("Cannot open the database " + m_path.toStdString() + ": " + e.what()));
    }
}

SQLite::Database& AppDatabase::connection() {
    if (m_openFailure)
        std::rethrow_exception(m_openFailure);
    return *m_connection;
}

} // namespace corvane
