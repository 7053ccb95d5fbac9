/*
 * Holds up the database's worker with a semaphore and hides the card table by renaming it. A hold
 * queues a read that waits for a permit; a release grants it, runs that read to its end and clears
 * both members, so a new hold can follow.
 */
#include "ui/gallery/gallery_database.h"

#include "ui/gallery/gallery_session.h"

#include <SQLiteCpp/Database.h>

namespace corvane {

GalleryDatabase::GalleryDatabase(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

GalleryDatabase::~GalleryDatabase() {
    release();
}

void GalleryDatabase::hold() {
    if (m_gate)
        return;
    m_gate = std::make_shared<QSemaphore>();
    auto wait = [gate = m_gate](SQLite::Database&) { gate->acquire(); };
    m_held.emplace(m_database->read(std::move(wait)));
}

bool GalleryDatabase::release() {
    if (!m_gate)
        return false;
    // The permit comes first: waiting for the held read before granting it would never end.
    m_gate->release();
    GallerySession::runToEnd(std::move(*m_held));
    m_held.reset();
    m_gate.reset();
    return true;
}

// Call this without a hold in place, as it waits for a query that would queue behind the hold.
bool GalleryDatabase::hideCards(bool hidden) {
    auto rename = [hidden](SQLite::Database& connection) {
        connection.exec(hidden ? "ALTER TABLE cards RENAME TO cards_hidden_by_gallery"
                               : "ALTER TABLE cards_hidden_by_gallery RENAME TO cards");
    };
    return GallerySession::runToEnd(m_database->read(std::move(rename)));
}

} // namespace corvane
