/*
 * Opens a vault, watches its cards and turns each delivery into tiles for a list that can be
 * filtered. A changed app or vault id reopens everything through _open(), which drops the old
 * watch and empties the list first. Tiles are built in the background, and a running number
 * decides whether a finished batch is still the newest.
 */
#include "features/cards/card_list_work.h"

#include "app/runtime/corvane_runtime.h"
#include "common/async.h"
#include "common/background.h"
#include "common/errors.h"
#include "services/card_service/corvane_card_service.h"
#include "services/card_service/opened_card_watch.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane {

CardListWorkModel::CardListWorkModel(QObject* parent)
    : QObject(parent) {}

CardListWorkModel::~CardListWorkModel() = default;

void CardListWorkModel::setApp(AppModel* app) {
    if (app == m_app)
        return;
    m_app = app;
    emit appChanged();
    _open();
}

void CardListWorkModel::setVaultId(const QString& vaultId) {
    if (vaultId == m_vaultId)
        return;
    m_vaultId = vaultId;
    emit vaultIdChanged();
    _open();
}

void CardListWorkModel::componentComplete() {
    m_complete = true;
    _open();
}

void CardListWorkModel::_open() {
    // QML sets the properties one by one: open once all of them are there.
    if (!m_complete)
        return;
    m_watch.reset();
    // Makes batches still being prepared for the previous vault stale, so they cannot fill the
    // list just emptied.
    ++m_deliveries;
    m_tiles.setTiles({});
    _updateNoMatches();
    const bool hadVault = m_vault != nullptr;
    m_vault.reset();
    const auto runtime = m_app ? m_app->runtime() : nullptr;
    try {
        // Thrown so that a missing runtime takes the same path as a vault that does not open:
        // logged, then OpenFailed.
        if (!runtime)
            throw StateError("no open identity");
        m_vault = std::make_shared<const CorvaneVault>(runtime->identity().openVault(m_vaultId));
    } catch (const std::exception& failure) {
        qWarning("Unable to open the vault: %s", failure.what());
    }
    // Losing a vault is announced as well; a failed open with no vault before it sends nothing.
    if (hadVault || m_vault)
        emit vaultChanged();
    if (!m_vault) {
        _setState(OpenFailed);
        return;
    }
    _setState(Loading);
    m_watch = runtime->cardService().watchCards(*m_vault);
    connect(m_watch.get(), &OpenedCardWatch::delivered, this, &CardListWorkModel::_deliver);
    connect(m_watch.get(), &OpenedCardWatch::failed, this, [this](const QString& description) {
        qWarning("Unable to load cards: %s", qPrintable(description));
        // A delivery still being prepared is older than this failure.
        ++m_deliveries;
        _setState(Failed);
    });
}

void CardListWorkModel::_deliver(const QList<CorvaneCard>& cards) {
    // With batches 4 and 5 in work, 5 may finish first and be shown; 4 then differs from the count
    // and is dropped.
    startDetached(_showCards(cards, ++m_deliveries), QStringLiteral("Card list"));
}

QCoro::Task<> CardListWorkModel::_showCards(QList<CorvaneCard> cards, quint64 delivery) {
    QPointer<CardListWorkModel> self(this);
    // The job owns the cards and touches no member, as it runs outside the UI thread.
    auto prepare = [cards = std::move(cards)] { return makeCardTiles(cards); };
    QList<CardTilePtr> tiles = co_await runInBackground(std::move(prepare));
    if (!self || delivery != m_deliveries)
        co_return;
    // Read before the tiles are moved away. It looks at the whole delivery, so a filter that hides
    // every card does not make the state Empty.
    const bool empty = tiles.isEmpty();
    m_tiles.setTiles(std::move(tiles));
    _updateNoMatches();
    _setState(empty ? Empty : Ready);
}

void CardListWorkModel::setFilterText(const QString& text) {
    if (text == m_tiles.filter())
        return;
    m_tiles.setFilter(text);
    _updateNoMatches();
    emit filterTextChanged();
}

void CardListWorkModel::_updateNoMatches() {
    // Three cards with none passing the filter give true; a vault without cards gives false.
    const bool none = m_tiles.count() == 0 && m_tiles.totalCount() > 0;
    if (none == m_noMatches)
        return;
    m_noMatches = none;
    emit noMatchesChanged();
}

QVariant CardListWorkModel::cardAt(int row) const {
    const CardTile* tile = m_tiles.tileAt(row);
    // A row without a tile gives an invalid QVariant; copyText() returns false for it and leaves
    // the clipboard as it was.
    return tile ? QVariant::fromValue(tile->card) : QVariant();
}

bool CardListWorkModel::copyText(int row) const {
    const CardTile* tile = m_tiles.tileAt(row);
    if (!tile)
        return false;
    QGuiApplication::clipboard()->setText(tile->card.text);
    return true;
}

void CardListWorkModel::_setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

} // namespace corvane
