#pragma once

#include "core/audio/recording_stop_reason.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"

#include <QString>

#include <optional>

namespace pemroy::RecordingLimitNotice {

// What the recorder panel says when the recording limit ended a recording: the limit in
// whole minutes (at least 1). None for any other ending.
std::optional<QString> message(const Localizer& localizer,
                               std::optional<RecordingStopReason> reason, double maximumDuration_s,
                               DisplayLanguage displayLanguage);

} // namespace pemroy::RecordingLimitNotice
