#pragma once

#include "data/database/app_database.h"

#include <QCoroTask>
#include <QSemaphore>

#include <memory>
#include <optional>

namespace corvane {

// The gallery session's database, which a walk can hold (its one worker waits, so every query
// queues behind it and the screens show their loading states) or break (the card table is
// renamed away, so card queries fail).
class GalleryDatabase {
public:
    explicit GalleryDatabase(std::shared_ptr<AppDatabase> database);
    // Releases a hold.
    ~GalleryDatabase();
    GalleryDatabase(const GalleryDatabase&) = delete;
    GalleryDatabase& operator=(const GalleryDatabase&) = delete;

    const std::shared_ptr<AppDatabase>& database() const { return m_database; }

    // Queries wait from now on, until `release`.
    void hold();
    // The queries held go on; returns once the worker is free of the hold. Whether there was
    // one.
    bool release();
    // Renames the card table away (card queries fail) or back; false when that failed.
    bool hideCards(bool hidden);

private:
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<QSemaphore> m_gate;
    std::optional<QCoro::Task<>> m_held;
};

} // namespace corvane
