#include "platform/share/share_facility.h"

namespace corvane {

namespace {

// Linux desktops have no system share window: every share is unavailable, and nothing is
// staged for it.
class NoShareFacility final : public ShareFacility {
public:
    QCoro::Task<Outcome> shareFile(QByteArray, QString, QString, quintptr) override {
        co_return Outcome::Unavailable;
    }
};

} // namespace

std::unique_ptr<ShareFacility> ShareFacility::create() {
    return std::make_unique<NoShareFacility>();
}

} // namespace corvane
