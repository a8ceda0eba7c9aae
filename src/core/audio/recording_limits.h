#pragma once

#include <QtGlobal>

namespace pemroy {

// The longest recording there is: a longer limit is cut to this, and the settings offer it as
// the default limit.
inline constexpr double kLongestRecordingSeconds = 600;
// A recording shorter than this is refused as too short where the caller asks for a minimum.
inline constexpr qint64 kShortestRecordingMs = 500;

} // namespace pemroy
