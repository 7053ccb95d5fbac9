#include "services/card_service/card_opening.h"

#include "services/card_codec/corvane_card_codec.h"

#include <QFuture>
#include <QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <exception>
#include <vector>

namespace corvane {

namespace {

// Below this many rows per share, handing work to another thread costs more than it saves.
constexpr std::size_t minimumShare = 256;

// Opens every row, spreading them over the cores: the calling thread takes one share, the
// thread pool the others. The first failing share (in row order) decides the failure.
QList<CorvaneCard> openRows(const CorvaneVault& vault, const std::vector<const Card*>& rows) {
    const std::size_t shareCount = std::clamp<std::size_t>(
        rows.size() / minimumShare, 1, static_cast<std::size_t>(QThread::idealThreadCount()));
    std::vector<CorvaneCard> cards(rows.size());
    std::vector<std::exception_ptr> failures(shareCount);
    auto openShare = [&](std::size_t share) {
        const std::size_t begin = rows.size() * share / shareCount;
        const std::size_t end = rows.size() * (share + 1) / shareCount;
        try {
            for (std::size_t i = begin; i < end; ++i)
                cards[i] = openCard(vault, *rows[i]);
        } catch (...) {
            failures[share] = std::current_exception();
        }
    };
    std::vector<QFuture<void>> others;
    for (std::size_t share = 1; share < shareCount; ++share)
        others.push_back(QtConcurrent::run(openShare, share));
    openShare(0);
    // Waiting from a pool thread is safe: Qt runs a task that has not started yet right here.
    for (auto& other : others)
        other.waitForFinished();
    for (const auto& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return QList<CorvaneCard>(std::make_move_iterator(cards.begin()),
                              std::make_move_iterator(cards.end()));
}

} // namespace

CorvaneCard openCard(const CorvaneVault& vault, const Card& row) {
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
    return openRows(vault, all);
}

QList<CorvaneCard> openNewestCards(const CorvaneVault& vault, const QList<Card>& rows) {
    std::vector<const Card*> newest;
    for (const Card& row : rows) {
        if (newest.empty() || newest.back()->cardId != row.cardId)
            newest.push_back(&row);
    }
    return openRows(vault, newest);
}

} // namespace corvane
