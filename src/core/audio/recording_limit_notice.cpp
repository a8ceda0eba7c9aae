#include "core/audio/recording_limit_notice.h"

#include <algorithm>
#include <cmath>

namespace pemroy::RecordingLimitNotice {

std::optional<QString> message(const Localizer& localizer,
                               std::optional<RecordingStopReason> reason, double maximumDuration_s,
                               DisplayLanguage displayLanguage) {
    if (reason != RecordingStopReason::maximumDurationReached) {
        return std::nullopt;
    }
    // std::round takes halves away from zero; the clamp keeps absurd limits printable (and
    // turns NaN into the minimum).
    const double minutes = std::clamp(std::round(maximumDuration_s / 60.0), 1.0, 1.0e9);
    return localizer.format(QStringLiteral("floatingRecorder.recordingLimitNotice"),
                            {QString::number(std::isnan(minutes) ? 1 : qint64(minutes))},
                            displayLanguage);
}

} // namespace pemroy::RecordingLimitNotice
