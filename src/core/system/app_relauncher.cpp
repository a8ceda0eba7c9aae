/*
 * Writes the command line that tells a successor which process it replaces, and reads that id back
 * in the successor. relaunchOrFailureReason() runs the handover, starts the successor and only
 * then requests the quit, so a PlatformError at the start leaves this process running, with the
 * handover withdrawn.
 */
#include "core/system/app_relauncher.h"

#include "platform/support/logger.h"
#include "platform/support/platform_error.h"

namespace pemroy {
namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("AppRelauncher"));
    return logger;
}

} // namespace

AppRelauncher::AppRelauncher(Relauncher& relauncher, std::function<void()> handOver,
                             std::function<void()> withdraw)
    : relauncher_(relauncher), handOver_(std::move(handOver)), withdraw_(std::move(withdraw)) {}

std::optional<qint64> AppRelauncher::predecessorIn(const QStringList& arguments) {
    const qsizetype option = arguments.indexOf(kTakeOverOption);
    bool isNumber = false;
    // Without the option the index is -1 and this reads the first argument, which the check below
    // discards. An option in last place yields an empty string, which is not a number.
    const qint64 processId = arguments.value(option + 1).toLongLong(&isNumber);
    if (option < 0 || !isNumber || processId <= 0) {
        return std::nullopt;
    }
    return processId;
}

bool AppRelauncher::relaunch() const {
    return !relaunchOrFailureReason().has_value();
}

std::optional<QString> AppRelauncher::relaunchOrFailureReason() const {
    // Both callbacks are optional, and calling an empty std::function would throw.
    if (handOver_) {
        handOver_();
    }
    try {
        relauncher_.startSuccessor({kTakeOverOption, QString::number(relauncher_.processId())});
    } catch (const PlatformError& error) {
        log().error(QStringLiteral("The new instance could not be started: %{public}s"),
                    error.message());
        if (withdraw_) {
            withdraw_();
        }
        return error.message();
    }
    log().notice(QStringLiteral("Relaunch requested pid=%{public}d"), relauncher_.processId());
    relauncher_.requestQuit();
    return std::nullopt;
}

} // namespace pemroy
