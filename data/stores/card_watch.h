#pragma once

#include "data/tables/card.h"

#include <qcoro/coroutine.h>
#include <QCoroTask>
#include <QList>
#include <QObject>

namespace corvane {

class AppDatabase;
class RefreshLoop;

// A live query of one vault's card rows (all of them, or the latest of each card): `delivered`
// first with the current rows (after the caller had the chance to connect), then after every change
// of the `cards` table. Changes that arrive while a query runs are served by one more query. A
// failed query is reported on `failed` with its description; the next change queries again.
class CardWatch : public QObject {
    Q_OBJECT

public:
    enum class Rows { All, Latest };

    CardWatch(std::shared_ptr<AppDatabase> database, QString vaultId, Rows rows);

signals:
    void delivered(const QList<Card>& rows);
    void failed(const QString& description);

private:
    static QCoro::Task<> query(QPointer<CardWatch> self);

    std::shared_ptr<AppDatabase> m_database;
    QString m_vaultId;
    Rows m_rows;
    RefreshLoop* m_loop;
};

} // namespace corvane
