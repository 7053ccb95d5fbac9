#pragma once

#include <QByteArray>
#include <qcoro/coroutine.h>
#include <QCoroTask>
#include <QString>

#include <memory>

namespace corvane {

// The system's share window for one file. Each system has its own backend, chosen at build time;
// `create()` gives this system's.
class ShareFacility {
public:
    enum class Outcome { Shared, Dismissed, Unavailable };

    virtual ~ShareFacility() = default;

    static std::unique_ptr<ShareFacility> create();

    // Offers `bytes` as a file called `name` (also the share's title), of type `mimeType`, in a
    // share window owned by the native window `window` (0: none). Fails with the system's reason
    // when the window cannot be shown.
    virtual QCoro::Task<Outcome> shareFile(QByteArray bytes, QString name, QString mimeType,
                                           quintptr window) = 0;

    // Writes `bytes` as <temp>/<random UUID v4>/<stagedName(name)> and gives that path. The copy
    // stays there: the share target may read it after the window has closed. Throws on a write
    // failure.
    static QString stageFile(const QByteArray& bytes, const QString& name);
    // `name` as a plain file name that stays inside its folder on every system: its last path
    // part, characters Windows refuses replaced, no trailing dots or spaces, device names
    // prefixed; "attachment" when nothing is left.
    static QString stagedName(const QString& name);
};

} // namespace corvane
