/*
 * Turns deliveries of stored rows into deliveries of opened cards. Each one replaces
 * `m_latestRows` and asks the refresh loop for a run, which takes the list, opens it and emits the
 * result.
 */
#include "services/card_service/opened_card_watch.h"

#include "common/refresh_loop.h"
#include "data/stores/card_watch.h"
#include "services/card_service/card_opening.h"

namespace corvane {

OpenedCardWatch::OpenedCardWatch(std::unique_ptr<CardWatch> rows, CardStore cards,
                                 CorvaneVault vault)
    : m_rows(std::move(rows))
    , m_cards(std::move(cards))
    , m_vault(std::move(vault))
    , m_loop(new RefreshLoop([this] { return open(this); }, this)) {
    connect(m_rows.get(), &CardWatch::delivered, this, [this](const QList<Card>& latest) {
        // Stored before the request, so the run finds the new rows.
        m_latestRows = latest;
        m_loop->request();
    });
    connect(m_rows.get(), &CardWatch::failed, this, &OpenedCardWatch::failed);
}

OpenedCardWatch::~OpenedCardWatch() = default;

QCoro::Task<> OpenedCardWatch::open(QPointer<OpenedCardWatch> self) {
    // Members are read before the first suspension, because the watch may be destroyed while the
    // cards are opened; `self` is then null and nothing is emitted.
    auto opening =
        openNewestCardsOrOlder(self->m_cards, self->m_vault, std::exchange(self->m_latestRows, {}));
    try {
        const QList<CorvaneCard> cards = co_await std::move(opening);
        if (self)
            emit self->delivered(cards);
    } catch (const std::exception& e) {
        if (self)
            emit self->failed(QString::fromUtf8(e.what()));
    }
}

} // namespace corvane
