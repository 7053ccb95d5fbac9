#pragma once

#include "common/background.h"

#include <qcoro/coroutine.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <SQLiteCpp/Database.h>

namespace corvane {

// The device's one SQLite database. A single connection lives on a worker thread of its own;
// every query is submitted to it, runs in submission order and is awaited. After a write the
// database announces the changed table, on the thread that awaited the write, so live queries
// run again.
class AppDatabase : public QObject {
    Q_OBJECT

public:
    static constexpr int schemaVersion = 2;
    static constexpr const char* fileName = "corvane.sqlite";

    // Opens the file at `path` on the worker, creating or upgrading it first. A failure there
    // fails this query and every later one.
    explicit AppDatabase(QString path);
    ~AppDatabase() override;

    // The database "corvane.sqlite" in `documentsFolder`, shared by everything in the process
    // that uses that folder, made on first use and kept for the life of the application.
    static std::shared_ptr<AppDatabase> instance(const QString& documentsFolder);

    const QString& path() const { return m_path; }

    // Runs `work(SQLite::Database&)` on the worker and returns its result.
    template <typename Work> auto read(Work work) {
        auto job = [this, work = std::move(work)]() mutable { return work(connection()); };
        return runInPool(&m_worker, std::move(job));
    }

    // Like `read`, then announces `table` as changed.
    template <typename Work>
    auto write(QString table, Work work)
        -> QCoro::Task<std::invoke_result_t<Work, SQLite::Database&>> {
        using Result = std::invoke_result_t<Work, SQLite::Database&>;
        auto job = [this, work = std::move(work)]() mutable { return work(connection()); };
        const QPointer<AppDatabase> self(this);
        if constexpr (std::is_void_v<Result>) {
            co_await runInPool(&m_worker, std::move(job));
            if (self)
                emit tableChanged(table);
        } else {
            Result result = co_await runInPool(&m_worker, std::move(job));
            if (self)
                emit tableChanged(table);
            co_return result;
        }
    }

signals:
    void tableChanged(const QString& table);

private:
    // Worker thread only.
    SQLite::Database& connection();
    void open();

    QString m_path;
    QThreadPool m_worker;
    std::unique_ptr<SQLite::Database> m_connection;
    std::exception_ptr m_openFailure;
};

} // namespace corvane
