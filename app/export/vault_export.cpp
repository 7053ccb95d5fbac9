#include "app/export/vault_export.h"

#include "app/export/safe_file_name.h"
#include "common/background.h"
#include "common/console.h"
#include "common/errors.h"
#include "common/instant.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "services/card_service/card_opening.h"
#include "services/card_service/card_title.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

namespace corvane {

namespace {

const QString attachmentsFolder = QStringLiteral("attachments");
const QString historyFolder = QStringLiteral("history");

// Cards are written in batches of about this many revisions, checking for a cancel between
// files and reporting progress between batches.
constexpr qsizetype revisionsPerBatch = 256;

struct PlannedRevision {
    CorvaneCard card;
    QString file; // relative to the export folder, with '/'
};

struct PlannedCard {
    QString cardId;
    QList<PlannedRevision> revisions; // newest first: the first is the card's own file
};

struct PlannedAttachment {
    Attachment row;
    QString file;
};

struct Plan {
    QList<PlannedCard> cards;
    QList<PlannedAttachment> attachments;
    QString indexFile;
    qint64 estimatedBytes = 0;
};

// The attachments written, by id: the others are neither linked nor listed.
using WrittenAttachments = QHash<QString, PlannedAttachment>;

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw FileError("Cannot create folder " + path.toStdString());
}

std::string failure(const QFile& file) {
    return "Cannot write " + file.fileName().toStdString() + ": " +
           file.errorString().toStdString();
}

// A new file: one that exists already is never opened (another export, the user's own).
qint64 writeNewFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileError(failure(file));
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        const std::string reason = failure(file);
        file.remove(); // made here and half written
        throw FileError(reason);
    }
    return bytes.size();
}

// Stored times have whole seconds; any year is written (a peer's revision may carry one Qt
// does not write).
nlohmann::ordered_json timeOf(const QDateTime& time) {
    if (!time.isValid())
        return nullptr;
    QString text = formatIsoInstant(Instant{std::chrono::milliseconds(time.toMSecsSinceEpoch())});
    if (text.endsWith(QLatin1String(".000Z")))
        text.replace(text.size() - 5, 5, QStringLiteral("Z"));
    return text.toStdString();
}

// Every row that opens; none when no row of the vault opens (each was logged).
QList<CorvaneCard> openAll(const CorvaneVault& vault, const QList<Card>& rows) {
    try {
        return openCards(vault, rows);
    } catch (const CorvaneError&) {
        return {};
    }
}

// The opened revisions of each card, newest first, the cards in the order they were made, so
// that a later card of the same title is the one numbered.
QList<QList<CorvaneCard>> byCard(QList<CorvaneCard> opened) {
    QList<QList<CorvaneCard>> cards;
    for (CorvaneCard& card : opened) {
        if (cards.isEmpty() || cards.constLast().constFirst().cardId != card.cardId)
            cards.append(QList<CorvaneCard>{});
        cards.last().append(std::move(card));
    }
    std::stable_sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) {
        const QDateTime& first = a.constLast().createdAt;
        const QDateTime& second = b.constLast().createdAt;
        return first != second ? first < second : a.constFirst().cardId < b.constFirst().cardId;
    });
    return cards;
}

// "Revision 3.md"; where devices share the number, each name also says whose it is.
QString historyName(const CorvaneCard& card, bool shared) {
    QString name = QStringLiteral("Revision %1").arg(card.revision);
    if (shared)
        name +=
            QStringLiteral(" - ") + (card.deviceName.isEmpty() ? card.deviceId : card.deviceName);
    return name;
}

PlannedCard planCard(QList<CorvaneCard> revisions, FolderFileNames& rootNames,
                     const QString& folder) {
    PlannedCard planned;
    planned.cardId = revisions.constFirst().cardId;
    const QString file =
        rootNames.add(titleOrUntitled(revisions.constFirst().title), QStringLiteral(".md"));
    const QString historyPath = historyFolder + u'/' + file.chopped(3);
    FolderFileNames historyNames;
    if (revisions.size() > 1) {
        for (const QString& entry : entriesOf(QDir(folder).filePath(historyPath)))
            historyNames.reserve(entry);
    }
    QHash<std::int64_t, int> perNumber;
    for (const CorvaneCard& card : revisions)
        ++perNumber[card.revision];
    for (qsizetype i = 0; i < revisions.size(); ++i) {
        CorvaneCard& card = revisions[i];
        QString path = i == 0
                           ? file
                           : historyPath + u'/' +
                                 historyNames.add(historyName(card, perNumber[card.revision] > 1),
                                                  QStringLiteral(".md"));
        planned.revisions.append({std::move(card), std::move(path)});
    }
    return planned;
}

// Opens the rows and names every file, without writing one yet; names already in the folder
// are taken.
Plan makePlan(const CorvaneVault& vault, const QList<Card>& rows,
              const QList<Attachment>& attachmentRows, const QString& folder) {
    makeFolder(folder);
    Plan plan;
    FolderFileNames rootNames;
    for (const QString& entry : entriesOf(folder))
        rootNames.reserve(entry);
    // A card's history folder is named after its file: a folder there takes that name too.
    for (const QString& entry : entriesOf(QDir(folder).filePath(historyFolder)))
        rootNames.reserve(entry + QStringLiteral(".md"));
    plan.indexFile = rootNames.add(QStringLiteral("index"), QStringLiteral(".json"));

    QStringList linkedIds;
    QSet<QString> seen;
    for (QList<CorvaneCard>& revisions : byCard(openAll(vault, rows))) {
        PlannedCard card = planCard(std::move(revisions), rootNames, folder);
        for (const PlannedRevision& revision : card.revisions) {
            plan.estimatedBytes += (revision.card.title.size() + revision.card.text.size()) * 2;
            for (const QString& id : revision.card.attachmentIds) {
                if (!seen.contains(id)) {
                    seen.insert(id);
                    linkedIds.append(id);
                }
            }
        }
        plan.cards.append(std::move(card));
    }

    QHash<QString, Attachment> attachmentsById;
    for (const Attachment& row : attachmentRows)
        attachmentsById.insert(row.attachmentId, row);
    FolderFileNames attachmentNames;
    for (const QString& entry : entriesOf(QDir(folder).filePath(attachmentsFolder)))
        attachmentNames.reserve(entry);
    for (const QString& id : linkedIds) {
        const auto row = attachmentsById.constFind(id);
        if (row == attachmentsById.constEnd())
            continue; // not received yet: its revisions name it in the index only
        const QString extension = fileNameExtension(row->name);
        const QString name = attachmentNames.add(row->name.chopped(extension.size()), extension);
        plan.attachments.append({*row, attachmentsFolder + u'/' + name});
        plan.estimatedBytes += row->size;
    }
    if (!plan.attachments.isEmpty())
        makeFolder(QDir(folder).filePath(attachmentsFolder));
    return plan;
}

// An attachment's name as link text: brackets and backslashes escaped, one line.
QString linkText(const QString& name) {
    QString text;
    for (const QChar c : name) {
        if (c == u'\\' || c == u'[' || c == u']')
            text += u'\\';
        text += c.unicode() < 0x20 ? QChar(u' ') : c;
    }
    return text;
}

// The text after its title line, which becomes the heading: a card's title is its first
// line that is not blank.
QString bodyAfterTitle(const QString& text) {
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (!text.mid(start, end - start).trimmed().isEmpty())
            return text.mid(end + 1);
        start = end + 1;
    }
    return {};
}

QByteArray markdownOf(const PlannedRevision& revision, const WrittenAttachments& attachments) {
    const CorvaneCard& card = revision.card;
    QString text = QStringLiteral("# ") + titleOrUntitled(card.title) + u'\n';
    const QString body =
        extractCardTitle(card.text) == card.title.trimmed() ? bodyAfterTitle(card.text) : card.text;
    if (!body.trimmed().isEmpty()) {
        text += u'\n' + body;
        if (!body.endsWith(u'\n'))
            text += u'\n';
    }
    // History files sit two folders down.
    const QString toRoot = revision.file.contains(u'/') ? QStringLiteral("../../") : QString();
    QStringList links;
    for (const QString& id : card.attachmentIds) {
        const auto attachment = attachments.constFind(id);
        if (attachment == attachments.constEnd())
            continue;
        const QString name = attachment->row.name.trimmed().isEmpty()
                                 ? attachment->file.section(u'/', -1)
                                 : attachment->row.name;
        const QString target =
            toRoot + attachmentsFolder + u'/' +
            QString::fromLatin1(QUrl::toPercentEncoding(attachment->file.section(u'/', -1)));
        const bool image = attachment->row.mimeType.startsWith(QLatin1String("image/"));
        links.append(QStringLiteral("%1[%2](%3)")
                         .arg(image ? QStringLiteral("!") : QString(), linkText(name), target));
    }
    if (!links.isEmpty())
        text += u'\n' + links.join(u'\n') + u'\n';
    return text.toUtf8();
}

struct Written {
    qint64 files = 0;
    qint64 bytes = 0;
};

// The Markdown files of cards [begin, end).
Written writeCards(const Plan& plan, qsizetype begin, qsizetype end,
                   const WrittenAttachments& attachments, const QString& folder,
                   const TransferControl& control) {
    const QDir root(folder);
    Written written;
    for (qsizetype i = begin; i < end; ++i) {
        const PlannedCard& card = plan.cards.at(i);
        if (card.revisions.size() > 1)
            makeFolder(root.filePath(card.revisions.at(1).file.section(u'/', 0, -2)));
        for (const PlannedRevision& revision : card.revisions) {
            control.checkCancelled();
            written.bytes +=
                writeNewFile(root.filePath(revision.file), markdownOf(revision, attachments));
            ++written.files;
        }
    }
    return written;
}

QByteArray indexOf(const CorvaneVaultInfo& vault, const Plan& plan,
                   const WrittenAttachments& attachments) {
    nlohmann::ordered_json index;
    index["vaultId"] = vault.vaultId.toStdString();
    index["vaultName"] = vault.name.toStdString();
    index["exportedAt"] = formatIsoInstant(nowUtc()).toStdString();
    auto cards = nlohmann::ordered_json::array();
    for (const PlannedCard& card : plan.cards) {
        auto revisions = nlohmann::ordered_json::array();
        for (const PlannedRevision& revision : card.revisions) {
            auto ids = nlohmann::ordered_json::array();
            for (const QString& id : revision.card.attachmentIds)
                ids.push_back(id.toStdString());
            revisions.push_back({{"revision", revision.card.revision},
                                 {"createdAt", timeOf(revision.card.createdAt)},
                                 {"deviceId", revision.card.deviceId.toStdString()},
                                 {"deviceName", revision.card.deviceName.toStdString()},
                                 {"file", revision.file.toStdString()},
                                 {"attachmentIds", std::move(ids)}});
        }
        cards.push_back(
            {{"cardId", card.cardId.toStdString()},
             {"title", titleOrUntitled(card.revisions.constFirst().card.title).toStdString()},
             {"file", card.revisions.constFirst().file.toStdString()},
             {"revisions", std::move(revisions)}});
    }
    index["cards"] = std::move(cards);
    auto listed = nlohmann::ordered_json::array();
    for (const PlannedAttachment& planned : plan.attachments) {
        if (!attachments.contains(planned.row.attachmentId))
            continue;
        listed.push_back({{"id", planned.row.attachmentId.toStdString()},
                          {"name", planned.row.name.toStdString()},
                          {"mimeType", planned.row.mimeType.toStdString()},
                          {"size", planned.row.size},
                          {"file", planned.file.toStdString()}});
    }
    index["attachments"] = std::move(listed);
    const std::string text = index.dump(2) + '\n';
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void leaveOut(const QString& vaultId, const QString& attachmentId, const char* reason) {
    consoleLine(QStringLiteral("Corvane export left out attachment %1 of vault %2: %3")
                    .arg(attachmentId, vaultId, QLatin1String(reason)));
}

} // namespace

VaultExport::VaultExport(CorvaneIdentity identity, CorvaneVaultStore& vaults, CardStore& cards,
                         AttachmentStore& attachments, AttachmentStorage& storage)
    : m_identity(std::move(identity))
    , m_vaults(vaults)
    , m_cards(cards)
    , m_attachments(attachments)
    , m_storage(storage) {}

bool VaultExport::folderHoldsFiles(const QString& folder) {
    const QDir dir(folder);
    return dir.exists() && !entriesOf(folder).isEmpty();
}

QCoro::Task<ExportCounts> VaultExport::write(QString vaultId, QString folder,
                                             std::shared_ptr<TransferControl> control) {
    return _write(std::move(vaultId), std::move(folder), std::move(control));
}

QCoro::Task<ExportCounts> VaultExport::_write(QString vaultId, QString folder,
                                              std::shared_ptr<TransferControl> control) {
    if (!control)
        control = std::make_shared<TransferControl>();
    control->checkCancelled();
    const QList<CorvaneVaultInfo> vaults = co_await m_vaults.loadAll();
    const auto info = std::find_if(vaults.begin(), vaults.end(), [&](const auto& vault) {
        return vault.vaultId == vaultId && vault.ownerId == m_identity.ownerId();
    });
    if (info == vaults.end())
        throw StateError("Vault not found: " + vaultId.toStdString());
    const CorvaneVault vault = m_identity.openVault(vaultId);

    QList<Card> rows = co_await m_cards.getVaultRevisions(vaultId);
    QList<Attachment> attachmentRows = co_await m_attachments.getVaultAttachments(vaultId);
    control->checkCancelled();
    auto planning = [vault, rows = std::move(rows), attachmentRows = std::move(attachmentRows),
                     folder] { return makePlan(vault, rows, attachmentRows, folder); };
    Plan made = co_await runInBackground(std::move(planning));
    const auto plan = std::make_shared<const Plan>(std::move(made));

    ExportCounts counts;
    const auto progress = [&] {
        control->report(counts.bytes, std::max(plan->estimatedBytes, counts.bytes));
    };
    progress();

    // Attachments first: a card links only those that were written.
    WrittenAttachments attachments;
    const QDir root(folder);
    for (const PlannedAttachment& planned : plan->attachments) {
        control->checkCancelled();
        const QString& id = planned.row.attachmentId;
        std::optional<QByteArray> plaintext;
        try {
            QByteArray sealed = co_await m_storage.read(id);
            QByteArray opened = co_await vault.decryptAttachment(id, std::move(sealed));
            plaintext = std::move(opened);
        } catch (const FileNotFoundError&) {
            leaveOut(vaultId, id, "its file is missing");
        } catch (const ArgumentError&) {
            leaveOut(vaultId, id, "its id names no file");
        } catch (const AuthenticationError&) {
            leaveOut(vaultId, id, "it does not open");
        }
        if (!plaintext)
            continue;
        auto writing = [path = root.filePath(planned.file),
                        bytes = std::move(*plaintext)]() mutable {
            const qint64 size = writeNewFile(path, bytes);
            bytes = QByteArray(); // a large buffer is freed here, not on the caller's thread
            return size;
        };
        plaintext.reset();
        counts.bytes += co_await runInBackground(std::move(writing));
        ++counts.attachments;
        attachments.insert(id, planned);
        progress();
    }

    qsizetype next = 0;
    while (next < plan->cards.size()) {
        control->checkCancelled();
        qsizetype end = next;
        qsizetype revisions = 0;
        while (end < plan->cards.size() && revisions < revisionsPerBatch)
            revisions += plan->cards.at(end++).revisions.size();
        auto writing = [plan, next, end, attachments, folder, control] {
            return writeCards(*plan, next, end, attachments, folder, *control);
        };
        const Written written = co_await runInBackground(std::move(writing));
        counts.cards += end - next;
        counts.revisions += written.files;
        counts.bytes += written.bytes;
        next = end;
        progress();
    }

    control->checkCancelled();
    auto indexing = [info = *info, plan, attachments, path = root.filePath(plan->indexFile)] {
        return writeNewFile(path, indexOf(info, *plan, attachments));
    };
    counts.bytes += co_await runInBackground(std::move(indexing));
    control->report(counts.bytes, counts.bytes);
    co_return counts;
}

} // namespace corvane
