#include "common/background.h"
#include "platform/share/share_facility.h"

namespace corvane {

namespace {

// The system share window (DataTransferManager, opened through
// IDataTransferManagerInterop::ShowShareUIForWindow) needs the WinRT ABI headers of
// Windows.ApplicationModel.DataTransfer, which the MinGW toolchain we build with does not ship.
// Until a toolchain that has them builds this file, the content is staged as the share window
// would get it, and the share reports itself unavailable.
class StagingOnlyShareFacility final : public ShareFacility {
public:
    QCoro::Task<Outcome> shareFile(QByteArray bytes, QString name, QString, quintptr) override {
        auto staging = [bytes = std::move(bytes), name = std::move(name)] {
            return stageFile(bytes, name);
        };
        co_await runInBackground(std::move(staging));
        co_return Outcome::Unavailable;
    }
};

} // namespace

std::unique_ptr<ShareFacility> ShareFacility::create() {
    return std::make_unique<StagingOnlyShareFacility>();
}

} // namespace corvane
