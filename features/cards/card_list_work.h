#pragma once

#include "features/app/app_model.h"
#include "features/cards/card_tile_list_model.h"
#include "features/cards/card_values.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <memory>

namespace corvane {

class OpenedCardWatch;

// The card list of one vault: opens the vault once the page has its properties, follows the
// vault's cards while the page exists, and filters the tiles by the search text.
class CardListWorkModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvane::AppModel* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QString vaultId READ vaultId WRITE setVaultId NOTIFY vaultIdChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The open vault for the card pages; null until it is open.
    Q_PROPERTY(QVariant vault READ vault NOTIFY vaultChanged)
    Q_PROPERTY(corvane::CardTileListModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    // The vault has cards but none matches the search text.
    Q_PROPERTY(bool noMatches READ noMatches NOTIFY noMatchesChanged)

public:
    // Opening: the vault is being opened; OpenFailed: it could not be; Loading: no delivery of
    // its cards yet; Failed: the last delivery failed; Empty: no cards; Ready: the tiles.
    enum State { Opening, OpenFailed, Loading, Failed, Empty, Ready };
    Q_ENUM(State)

    explicit CardListWorkModel(QObject* parent = nullptr);
    ~CardListWorkModel() override;

    AppModel* app() const { return m_app; }
    void setApp(AppModel* app);
    const QString& vaultId() const { return m_vaultId; }
    void setVaultId(const QString& vaultId);
    State state() const { return m_state; }
    QVariant vault() const { return m_vault ? QVariant::fromValue(m_vault) : QVariant(); }
    CardTileListModel* tiles() { return &m_tiles; }
    const QString& filterText() const { return m_tiles.filter(); }
    void setFilterText(const QString& text);
    bool noMatches() const { return m_noMatches; }

    // The card of a tile, for the card detail page; null for a row that is not shown.
    Q_INVOKABLE QVariant cardAt(int row) const;
    // Puts a tile's whole card text on the clipboard (the tile's "Copy text"); false for a row
    // that is not shown.
    Q_INVOKABLE bool copyText(int row) const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void appChanged();
    void vaultIdChanged();
    void stateChanged();
    void vaultChanged();
    void filterTextChanged();
    void noMatchesChanged();

private:
    void _open();
    void _deliver(const QList<CorvaneCard>& cards);
    QCoro::Task<> _showCards(QList<CorvaneCard> cards, quint64 delivery);
    void _setState(State state);
    void _updateNoMatches();

    QPointer<AppModel> m_app;
    QString m_vaultId;
    bool m_complete = false;
    State m_state = Opening;
    SharedVault m_vault;
    std::unique_ptr<OpenedCardWatch> m_watch;
    CardTileListModel m_tiles;
    // Deliveries are prepared off the UI thread; only the latest one is shown.
    quint64 m_deliveries = 0;
    bool m_noMatches = false;
};

} // namespace corvane
