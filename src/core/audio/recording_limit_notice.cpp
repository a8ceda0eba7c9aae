#include "core/audio/recording_limit_notice.h"

#include "core/localization/localized_string.h"

#include <algorithm>
#include <cmath>

namespace pemroy::RecordingLimitNotice {

std::optional<QString> message(std::optional<RecordingStopReason> reason, double maximumDuration,
                               DisplayLanguage displayLanguage) {
    if (reason != RecordingStopReason::maximumDurationReached) {
        return std::nullopt;
    }
    // std::round takes halves away from zero; the clamp keeps absurd limits printable (and
    // turns NaN into the minimum).
    const double minutes = std::clamp(std::round(maximumDuration / 60.0), 1.0, 1.0e9);
    const QString format = localizedString(
        QStringLiteral("floatingRecorder.recordingLimitNotice"),
        QStringLiteral("録音の上限（%d分）に達したため、ここまでを文字起こしします。"),
        displayLanguage);
    return formatLocalized(format, {QString::number(std::isnan(minutes) ? 1 : qint64(minutes))});
}

} // namespace pemroy::RecordingLimitNotice
