/*
 * Fills the session's first vault with four sample cards by saving them through the runtime's card
 * service. The entry point at the end takes the runtime from the session's app and runs one
 * coroutine to its end, so the caller gets a plain yes or no. Inside, the saves are awaited one
 * after another, and the second needs the ids that the first returned. A save that throws ends the
 * sequence, and nothing here removes the cards saved before it.
 */
#include "ui/gallery/gallery_cards.h"

#include "app/runtime/corvane_runtime.h"
#include "services/card_service/corvane_card_service.h"
#include "ui/gallery/gallery_session.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace corvane {

namespace {

// A sunset over the sea, so thumbnails and the viewer show a real picture.
QByteArray samplePicture() {
    // QImage leaves new pixels uninitialised, so the two rectangles must cover every row: the sky
    // takes 0 to 519 and the sea the 280 rows from 520, which makes 800.
    QImage picture(1200, 800, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 520);
    sky.setColorAt(0, QColor(0x2b, 0x3a, 0x67));
    sky.setColorAt(1, QColor(0xf4, 0xa2, 0x61));
    painter.fillRect(0, 0, 1200, 520, sky);
    painter.setBrush(QColor(0xff, 0xd1, 0x66));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(760, 500), 90, 90);
    QLinearGradient sea(0, 520, 0, 800);
    sea.setColorAt(0, QColor(0x26, 0x46, 0x53));
    sea.setColorAt(1, QColor(0x0b, 0x1d, 0x26));
    // Painted after the sun, whose disc reaches down to y 590 (500 + 90), so the sea hides the
    // part below 520 and the sun looks half set.
    painter.fillRect(0, 520, 1200, 280, sea);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The runtime is taken by value: the coroutine's own share keeps it, and the card service
// referenced below, alive across each await.
QCoro::Task<> saveSampleCards(std::shared_ptr<CorvaneRuntime> runtime) {
    const QList<CorvaneVaultInfo> vaults = co_await runtime->vaultStore().loadAll();
    if (vaults.isEmpty())
        throw std::runtime_error("the gallery has no vault for cards");
    const CorvaneVault vault = runtime->identity().openVault(vaults.first().vaultId);
    CorvaneCardService& cards = runtime->cardService();
    // Named locals throughout: a temporary inside an awaited call is destroyed twice (GCC 12).
    QString title = QStringLiteral("Trip to Lisbon");
    QString text = QStringLiteral("Trip to Lisbon\nFlights on May 3, seats 14A and 14B.\n"
                                  "Hotel near the river, booking 58213.");
    QList<CorvaneAttachmentInput> files{
        {QStringLiteral("Harbour at dusk.png"), QStringLiteral("image/png"), samplePicture()},
        {QStringLiteral("Boarding passes.pdf"), QStringLiteral("application/pdf"),
         QByteArrayLiteral("%PDF-1.4\n% sample\n")}};
    const CorvaneCard trip = co_await cards.saveCard(vault, title, text, std::move(files));
    QString edited = text + QStringLiteral("\nTaxi to the airport at 6:15.");
    QString tripId = trip.cardId;
    QStringList kept = trip.attachmentIds;
    // The card id makes this a second revision instead of a new card. No new files are passed; the
    // kept ids carry over the picture and the PDF from the first save.
    co_await cards.saveCard(vault, title, edited, {}, std::move(tripId), std::move(kept));

    QString blankTitle;
    // Not an empty string, but only spaces and a line break, so a card screen has no visible text
    // to show.
    QString blankText = QStringLiteral("  \n ");
    co_await cards.saveCard(vault, blankTitle, blankText, {});

    QString wifiTitle = QStringLiteral("Wi-Fi at the cabin");
    QString wifiText = QStringLiteral("Wi-Fi at the cabin\nNetwork: Pinewood\n"
                                      "The password is on the router's back.");
    co_await cards.saveCard(vault, wifiTitle, wifiText, {});

    QString scansTitle = QStringLiteral("Scans");
    QString scansText = QStringLiteral("Scans\nFrom the old phone.");
    QList<CorvaneAttachmentInput> scans{{QStringLiteral("IMG_0042.heic"),
                                         QStringLiteral("image/heic"),
                                         QByteArrayLiteral("not a picture this build can decode")}};
    QStringList missing{QStringLiteral("7f1c2e4a-0000-4000-8000-000000000000")};
    // There is no earlier card to revise, hence the nullopt, yet an attachment id is kept that no
    // save here produced.
    co_await cards.saveCard(vault, scansTitle, scansText, std::move(scans), std::nullopt,
                            std::move(missing));
}

} // namespace

// A null runtime gives false before the coroutine is even created.
bool addGalleryCards(GallerySession& session) {
    const auto runtime = session.app().runtime();
    return runtime && GallerySession::runToEnd(saveSampleCards(runtime));
}

} // namespace corvane
