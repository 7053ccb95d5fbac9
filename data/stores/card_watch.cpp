/*
 * Repeats a vault query through a temporary `CardStore` whenever the refresh loop asks for it, and
 * emits either the rows or the failure's text.
 */
#include "data/stores/card_watch.h"

#include "common/refresh_loop.h"
#include "data/database/app_database.h"
#include "data/stores/card_store.h"

#include <QTimer>

namespace corvane {

CardWatch::CardWatch(std::shared_ptr<AppDatabase> database, QString vaultId, Rows rows)
    : m_database(std::move(database))
    , m_vaultId(std::move(vaultId))
    , m_rows(rows)
    , m_loop(new RefreshLoop([this] { return query(this); }, this)) {
    connect(m_database.get(), &AppDatabase::tableChanged, this, [this](const QString& table) {
        if (table == QLatin1String("cards"))
            m_loop->request();
    });
    QTimer::singleShot(0, m_loop, &RefreshLoop::request);
}

// The watch can be destroyed during the await, so `self` is tested again before each emit. The
// store lives in the coroutine frame and shares ownership of the database until the query ends.
QCoro::Task<> CardWatch::query(QPointer<CardWatch> self) {
    CardStore store(self->m_database);
    try {
        auto query = self->m_rows == Rows::All ? store.getVaultRevisions(self->m_vaultId)
                                               : store.getVaultLatestRevisions(self->m_vaultId);
        const QList<Card> rows = co_await std::move(query);
        if (self)
            emit self->delivered(rows);
    } catch (const std::exception& e) {
        if (self)
            emit self->failed(QString::fromUtf8(e.what()));
    }
}

} // namespace corvane
