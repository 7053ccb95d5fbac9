/*
 * Decrypts and decodes stored card rows, singly or as lists that are split over threads when
 * large. `openCard` handles one row and throws on failure; the list functions catch failures row
 * by row, so one bad row does not stop the rest. `openNewestCards` opens one row per card and
 * names the cards that failed, and `openNewestCardsOrOlder` then looks through the stored
 * revisions of just those. Failures go through one process-wide record of rows already logged.
 */
#include "services/card_service/card_opening.h"

#include "common/background.h"
#include "common/console.h"
#include "common/errors.h"
#include "services/card_codec/corvane_card_codec.h"

#include <QFuture>
#include <QSet>
#include <QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane {

namespace {

// Below this many rows per share, handing work to another thread costs more than it saves.
constexpr std::size_t minimumShare = 256;

// Why a row did not open, for the log: the decoder's own text may quote the plaintext.
QString unopenedReason(const std::exception_ptr& failure) {
    // Rethrowing is how the type behind an `exception_ptr` is told apart. The two empty handlers
    // fall through to the last return; everything else, such as a `FormatError` from the decoder,
    // counts as unreadable content.
    try {
        std::rethrow_exception(failure);
    } catch (const AuthenticationError&) {
    } catch (const ArgumentError&) {
    } catch (...) {
        return QStringLiteral("its content does not read");
    }
    return QStringLiteral("it does not open");
}

// The same bad row fails again at each refresh, so its vault, card, revision and device form a key
// that is logged once. The set is shared by the threads of `openRows`, hence the mutex.
void logUnopenedOnce(const CorvaneVault& vault, const Card& row, std::exception_ptr failure) {
    static std::mutex mutex;
    static QSet<QString> logged;
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(vault.vaultId(), row.cardId)
                            .arg(row.revision)
                            .arg(row.deviceId);
    {
        // Lookup and insertion share one lock, or two threads could both log the row. The console
        // is written after it is released.
        const std::lock_guard lock(mutex);
        if (logged.contains(key))
            return;
        logged.insert(key);
    }
    consoleLine(QStringLiteral("Corvane left out revision %1/%2 of vault %3 from device %4: %5")
                    .arg(row.cardId)
                    .arg(row.revision)
                    .arg(vault.vaultId(), row.deviceId, unopenedReason(failure)));
}

// `cards` runs parallel to the rows given, with an empty slot for a row that did not open;
// `firstFailure` is null when all opened.
struct Opened {
    std::vector<std::optional<CorvaneCard>> cards;
    std::exception_ptr firstFailure;
};

// Opens every row, spreading them over the cores: the calling thread takes one share, the
// thread pool the others. A row that does not open is logged and left empty.
Opened openRows(const CorvaneVault& vault, const std::vector<const Card*>& rows) {
    // With 8 cores, 1000 rows make 1000 / 256 = 3 shares; 100 rows make 0, raised to 1, and stay
    // on the calling thread.
    const std::size_t shareCount = std::clamp<std::size_t>(
        rows.size() / minimumShare, 1, static_cast<std::size_t>(QThread::idealThreadCount()));
    Opened opened{std::vector<std::optional<CorvaneCard>>(rows.size()), nullptr};
    std::vector<std::exception_ptr> failures(shareCount);
    auto openShare = [&](std::size_t share) {
        // Multiplying before dividing makes the shares meet without gap or overlap: 1000 rows in 3
        // shares split at 333 and 666.
        const std::size_t begin = rows.size() * share / shareCount;
        const std::size_t end = rows.size() * (share + 1) / shareCount;
        for (std::size_t i = begin; i < end; ++i) {
            try {
                // No lock is needed: both vectors have their final size, and each share writes
                // only its own card slots and its own failure slot.
                opened.cards[i] = openCard(vault, *rows[i]);
            } catch (...) {
                logUnopenedOnce(vault, *rows[i], std::current_exception());
                if (!failures[share])
                    failures[share] = std::current_exception();
            }
        }
    };
    // The tasks refer to locals of this function, so it must not return before all have finished.
    // Failures of rows are caught inside the share and do not skip the wait.
    std::vector<QFuture<void>> others;
    for (std::size_t share = 1; share < shareCount; ++share)
        others.push_back(QtConcurrent::run(backgroundPool(), openShare, share));
    openShare(0);
    // Waiting from a pool thread is safe: Qt runs a task that has not started yet right here.
    for (auto& other : others)
        other.waitForFinished();
    // Shares cover ascending ranges and each keeps its earliest failure, so the first one found
    // belongs to the lowest failing row, whichever thread finished first.
    for (const auto& failure : failures) {
        if (failure) {
            opened.firstFailure = failure;
            break;
        }
    }
    return opened;
}

// The first row that opens, in order.
std::optional<CorvaneCard> openFirst(const CorvaneVault& vault, const QList<Card>& rows) {
    for (const Card& row : rows) {
        try {
            return openCard(vault, row);
        } catch (...) {
            logUnopenedOnce(vault, row, std::current_exception());
        }
    }
    return std::nullopt;
}

} // namespace

CorvaneCard openCard(const CorvaneVault& vault, const Card& row) {
    // Failures of decryption and of decoding both pass to the caller. Title, text and attachment
    // ids come from the payload, the other fields from the row.
    const QByteArray plaintext = vault.decrypt(row.cardId, row.encryptedData, row.revision);
    CorvaneCardPayload payload = CorvaneCardCodec::decode(plaintext);
    return CorvaneCard{row.cardId,
                       std::move(payload.title),
                       std::move(payload.text),
                       row.revision,
                       row.createdAt,
                       row.deviceId,
                       row.deviceName,
                       std::move(payload.attachmentIds)};
}

QList<CorvaneCard> openCards(const CorvaneVault& vault, const QList<Card>& rows) {
    std::vector<const Card*> all;
    all.reserve(static_cast<std::size_t>(rows.size()));
    for (const Card& row : rows)
        all.push_back(&row);
    Opened opened = openRows(vault, all);
    QList<CorvaneCard> cards;
    for (auto& card : opened.cards) {
        if (card)
            cards.append(std::move(*card));
    }
    // Nothing to show at all: say why rather than pretend the card has no revision.
    if (cards.isEmpty() && opened.firstFailure)
        std::rethrow_exception(opened.firstFailure);
    return cards;
}

NewestCards openNewestCards(const CorvaneVault& vault, const QList<Card>& rows) {
    std::vector<const Card*> newest;
    for (const Card& row : rows) {
        // Compares with the previous pick only, so a card's rows must be adjacent: A3, A2, B1
        // picks A3 and B1, but A3, B1, A2 would pick A twice.
        if (newest.empty() || newest.back()->cardId != row.cardId)
            newest.push_back(&row);
    }
    Opened opened = openRows(vault, newest);
    NewestCards result;
    result.cards.reserve(static_cast<qsizetype>(newest.size()));
    for (std::size_t i = 0; i < newest.size(); ++i) {
        if (opened.cards[i])
            result.cards.append(std::move(*opened.cards[i]));
        else
            result.unopened.append(newest[i]->cardId);
    }
    return result;
}

QCoro::Task<QList<CorvaneCard>> openNewestCardsOrOlder(CardStore cards, CorvaneVault vault,
                                                       QList<Card> newestRows) {
    // The work owns the rows and a copy of the vault, since this coroutine is suspended while it
    // runs and needs the vault again below.
    auto openNewest = [rows = std::move(newestRows), vault] {
        return openNewestCards(vault, rows);
    };
    NewestCards newest = co_await runInBackground(std::move(openNewest));
    if (newest.unopened.isEmpty())
        co_return std::move(newest.cards);
    for (const QString& cardId : newest.unopened) {
        QList<Card> rows = co_await cards.getRevisions(cardId, vault.vaultId());
        // The newest row is tried again but logged only once.
        auto openOlder = [rows = std::move(rows), vault] { return openFirst(vault, rows); };
        std::optional<CorvaneCard> card = co_await runInBackground(std::move(openOlder));
        if (card)
            newest.cards.append(std::move(*card));
    }
    // Recovered cards were appended at the end: with A and C open and B recovered, the list is A,
    // C, B until sorted.
    std::sort(newest.cards.begin(), newest.cards.end(),
              [](const CorvaneCard& a, const CorvaneCard& b) { return a.cardId < b.cardId; });
    co_return std::move(newest.cards);
}

} // namespace corvane
