/*
 * Adds, edits, lists and shows cards and exports attachments, each over one vault opened as a
 * CardSession from the first argument. Adding and editing read and check their input before that
 * session is opened, then hand a draft to saveCard and print the resulting id and revision.
 * Showing a card and its history share historyOf, which turns an empty history into an error.
 * Failures are thrown and left to the caller, so a handler that returns gives 0.
 */
#include "app/use_cases/card_editing.h"
#include "cli/card_session.h"
#include "cli/cli_context.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/instant.h"
#include "services/attachment_input/attachment_mime_type.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corvane::cli {

namespace {

// The three options are shared by the handlers and the table at the end. A handler may query an
// option only if its table entry lists it, because the parser knows no others.
const QCommandLineOption attachOption(QStringLiteral("attach"),
                                      QStringLiteral("Attach FILE (repeatable)."),
                                      QStringLiteral("FILE"));
const QCommandLineOption keepOption(QStringLiteral("keep"),
                                    QStringLiteral("Keep ATTACHMENT_ID (repeatable)."),
                                    QStringLiteral("ATTACHMENT_ID"));
const QCommandLineOption revisionOption(QStringLiteral("revision"),
                                        QStringLiteral("Show revision N instead of the newest."),
                                        QStringLiteral("N"));

QString argument(const QCommandLineParser& parser, int index) {
    // The index must be below the number of arguments the command declares; `run` has checked that
    // number, and `at` does not recover from a bad index.
    return parser.positionalArguments().at(index);
}

// The files to attach, read whole; empty files are left out, as in the desktop editor.
QList<CorvaneAttachmentInput> readAttachments(const QStringList& paths) {
    QList<CorvaneAttachmentInput> inputs;
    for (const auto& path : paths) {
        QFile file(path);
        // One unreadable file ends the whole command, so no card is saved with just some of the
        // requested attachments.
        if (!file.open(QIODevice::ReadOnly))
            throw FileError("Cannot read " + path.toStdString() + ": " +
                            file.errorString().toStdString());
        QByteArray bytes = file.readAll();
        if (bytes.isEmpty())
            continue;
        const QString name = QFileInfo(path).fileName();
        // The type comes from the file name and not from the content, and the folder is dropped:
        // `docs/a.png` is attached as `a.png`. The bytes are moved, so they must not be read after
        // this.
        inputs.append({name, attachmentMimeType(name, FileTyping::NewCard), std::move(bytes)});
    }
    return inputs;
}

QCoro::Task<int> addCard(CliContext& context, const QCommandLineParser& parser) {
    // The fields are text, added files, card id and kept attachments; without an id the draft
    // stands for a new card.
    CardDraft draft{context.readStandardInput(), {}, std::nullopt, {}};
    // Checked while the draft holds the text alone, so a text that cannot be saved ends the
    // command before files are read or the vault is opened.
    requireSaveable(draft);
    draft.added = readAttachments(parser.values(attachOption));
    auto session = co_await openCardSession(context, argument(parser, 0));
    // The draft is moved into the call and must not be used below.
    auto saving = saveCard(*session.service, session.vault, std::move(draft));
    const auto card = co_await std::move(saving);
    context.out() << card.cardId << '\t' << card.revision << Qt::endl;
    co_return 0;
}

QCoro::Task<int> editCard(CliContext& context, const QCommandLineParser& parser) {
    const QString cardId = argument(parser, 1);
    // Attachments of the earlier revision are not carried over by themselves: those to keep have
    // to be named with `--keep`.
    CardDraft draft{context.readStandardInput(), readAttachments(parser.values(attachOption)),
                    cardId, parser.values(keepOption)};
    requireSaveable(draft);
    auto session = co_await openCardSession(context, argument(parser, 0));
    const auto history = co_await session.service->getCardHistory(cardId, session.vault);
    if (history.isEmpty())
        throw StateError("Card not found: " + cardId.toStdString());
    for (const auto& id : draft.keptAttachmentIds) {
        // An id from any revision will do, not just from the newest: an attachment of revision 2
        // that revision 3 dropped can be brought back in revision 4.
        const bool known = std::any_of(history.begin(), history.end(), [&](const auto& card) {
            return card.attachmentIds.contains(id);
        });
        if (!known)
            throw ArgumentError("keep", "not an attachment of this card: " + id.toStdString());
    }
    auto saving = saveCard(*session.service, session.vault, std::move(draft));
    const auto card = co_await std::move(saving);
    context.out() << card.cardId << '\t' << card.revision << Qt::endl;
    co_return 0;
}

QCoro::Task<int> listCards(CliContext& context, const QCommandLineParser& parser) {
    auto session = co_await openCardSession(context, argument(parser, 0));
    const auto cards = co_await session.service->getNewestCards(session.vault);
    // Rows end in a plain newline without a flush; `run` flushes the stream once the command is
    // done.
    for (const auto& card : cards)
        context.out() << card.cardId << '\t' << card.revision << '\t' << card.title << '\n';
    co_return 0;
}

// Stored times have whole seconds. Qt writes no ISO text for years outside 1 to 9999, which a
// peer's revision may carry: this form writes every year (a signed six-digit one outside 0 to
// 9999), as the time was read.
QString historyTime(const QDateTime& time) {
    const Instant instant{std::chrono::milliseconds(time.toMSecsSinceEpoch())};
    QString text = formatIsoInstant(instant);
    // Cuts the five characters of a zero fraction: "2024-05-01T10:00:00.000Z" becomes
    // "2024-05-01T10:00:00Z". Another fraction, such as ".250Z", stays.
    if (text.endsWith(QLatin1String(".000Z")))
        text.replace(text.size() - 5, 5, QStringLiteral("Z"));
    return text;
}

// Both references must stay valid until the task has finished. The callers await it within the
// calling expression, which also keeps their temporary card id alive.
QCoro::Task<QList<CorvaneCard>> historyOf(CardSession& session, const QString& cardId) {
    auto history = co_await session.service->getCardHistory(cardId, session.vault);
    if (history.isEmpty())
        throw StateError("Card not found: " + cardId.toStdString());
    co_return history;
}

QCoro::Task<int> showHistory(CliContext& context, const QCommandLineParser& parser) {
    auto session = co_await openCardSession(context, argument(parser, 0));
    const auto history = co_await historyOf(session, argument(parser, 1));
    for (const auto& card : history)
        context.out() << card.revision << '\t' << card.deviceName << '\t'
                      << historyTime(card.createdAt) << '\t' << card.title << '\n';
    co_return 0;
}

QCoro::Task<int> showCard(CliContext& context, const QCommandLineParser& parser) {
    // Stays empty without `--revision`, which selects the newest revision below.
    std::optional<qint64> revision;
    if (parser.isSet(revisionOption)) {
        bool ok = false;
        revision = parser.value(revisionOption).toLongLong(&ok);
        // `ok` catches text that is no number or does not fit, the comparison catches 0 and
        // negatives; both fail before the vault is opened.
        if (!ok || *revision < 1)
            throw ArgumentError("revision", "must be a positive whole number");
    }
    auto session = co_await openCardSession(context, argument(parser, 0));
    const auto history = co_await historyOf(session, argument(parser, 1));
    // Highest first: the newest revision, or the first of several devices' revision N.
    const auto card = std::find_if(history.begin(), history.end(), [&](const auto& card) {
        // With revisions 5, 4, 4, 3 no option gives 5, and `--revision 4` gives the first of the
        // two 4s.
        return !revision || card.revision == *revision;
    });
    // `revision` is set whenever this is reached: the history is not empty, and without a revision
    // its first entry matches.
    if (card == history.end())
        throw StateError("Revision not found: " + std::to_string(*revision));
    context.out() << card->text;
    // The output ends with a newline but gets no second one; an empty text prints a single
    // newline.
    if (!card->text.endsWith(u'\n'))
        context.out() << '\n';
    co_return 0;
}

QCoro::Task<int> exportAttachment(CliContext& context, const QCommandLineParser& parser) {
    auto session = co_await openCardSession(context, argument(parser, 0));
    // Read in full before the output file is opened, so a failed read leaves OUT_FILE alone.
    const QByteArray bytes =
        co_await session.service->readAttachment(argument(parser, 1), session.vault);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or
    // short write keeps an existing OUT_FILE intact.
    QSaveFile file(argument(parser, 2));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError("Cannot write " + file.fileName().toStdString() + ": " +
                        file.errorString().toStdString());
    co_return 0;
}

} // namespace

// The order of each argument list fixes the indexes the handlers use: for `card edit`, 0 is the
// vault and 1 the card. Changing a list means changing its handler too.
QList<Command> cardCommands() {
    const QString vault = QStringLiteral("VAULT_ID");
    const QString card = QStringLiteral("CARD_ID");
    return {
        {{QStringLiteral("card"), QStringLiteral("add")},
         {vault},
         QStringLiteral("Add a card with the text read from standard input; its first line is "
                        "the title. Prints the card id, a tab, the revision."),
         {attachOption},
         addCard},
        {{QStringLiteral("card"), QStringLiteral("edit")},
         {vault, card},
         QStringLiteral("Save a new revision with the text read from standard input, the kept "
                        "attachments and the new ones. Prints the card id, a tab, the revision."),
         {keepOption, attachOption},
         editCard},
        {{QStringLiteral("card"), QStringLiteral("list")},
         {vault},
         QStringLiteral("List the newest revision of every card: id, revision, title."),
         {},
         listCards},
        {{QStringLiteral("card"), QStringLiteral("history")},
         {vault, card},
         QStringLiteral("List every revision, highest first: revision, device name, time "
                        "(UTC), title."),
         {},
         showHistory},
        {{QStringLiteral("card"), QStringLiteral("show")},
         {vault, card},
         QStringLiteral("Print the text of the newest revision, or of revision N."),
         {revisionOption},
         showCard},
        {{QStringLiteral("attachment"), QStringLiteral("export")},
         {vault, QStringLiteral("ATTACHMENT_ID"), QStringLiteral("OUT_FILE")},
         QStringLiteral("Write an attachment's opened content to OUT_FILE."),
         {},
         exportAttachment},
    };
}

} // namespace corvane::cli
