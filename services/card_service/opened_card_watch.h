#pragma once

#include "corvane_crypto/src/card/corvane_card.h"
#include "corvane_crypto/src/vault/corvane_vault.h"
#include "data/stores/card_store.h"
#include "data/tables/card.h"

#include <qcoro/coroutine.h>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

namespace corvane {

class CardWatch;
class RefreshLoop;

// The newest revision of every card of one vault, opened: `delivered` first with the current
// list, then after every change of the stored revisions. Opening runs on the thread pool; when
// rows change faster than they are opened, only the latest rows are opened. A revision that
// does not open or decode is passed over for the card's newest one that does
// (`openNewestCardsOrOlder`); a failed query turns that delivery into `failed`, and the next
// change delivers again.
class OpenedCardWatch : public QObject {
    Q_OBJECT

public:
    // `cards` reads older revisions when a newest one does not open.
    OpenedCardWatch(std::unique_ptr<CardWatch> rows, CardStore cards, CorvaneVault vault);
    ~OpenedCardWatch() override;

signals:
    void delivered(const QList<CorvaneCard>& cards);
    void failed(const QString& description);

private:
    static QCoro::Task<> open(QPointer<OpenedCardWatch> self);

    std::unique_ptr<CardWatch> m_rows;
    CardStore m_cards;
    CorvaneVault m_vault;
    QList<Card> m_latestRows;
    RefreshLoop* m_loop;
};

} // namespace corvane
