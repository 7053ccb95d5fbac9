#pragma once

#include "corvane_crypto/src/card/corvane_card.h"
#include "corvane_crypto/src/vault/corvane_vault.h"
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
// does not open or decode turns that delivery into `failed`; the next change delivers again.
class CorvaneCardWatch : public QObject {
    Q_OBJECT

public:
    CorvaneCardWatch(std::unique_ptr<CardWatch> rows, CorvaneVault vault);
    ~CorvaneCardWatch() override;

signals:
    void delivered(const QList<CorvaneCard>& cards);
    void failed(const QString& description);

private:
    static QCoro::Task<> open(QPointer<CorvaneCardWatch> self);

    std::unique_ptr<CardWatch> m_rows;
    CorvaneVault m_vault;
    QList<Card> m_latestRows;
    RefreshLoop* m_loop;
};

} // namespace corvane
