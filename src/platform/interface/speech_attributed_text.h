#pragma once

#include "platform/interface/speech_time_range.h"

#include <QList>
#include <QString>

#include <optional>

namespace pemroy {

// Recognised text divided into runs: each run is a maximal stretch whose attributes (the
// recogniser's confidence and the audio it was heard in) are the same; either may be missing.
struct SpeechAttributedText {
    struct Run {
        QString text{};
        std::optional<double> confidence{};
        std::optional<SpeechTimeRange> timeRange{};

        bool operator==(const Run&) const = default;
    };

    QList<Run> runs{};

    // The characters of all runs, without attributes.
    QString plainText() const {
        QString text{};
        for (const Run& run : runs) {
            text += run.text;
        }
        return text;
    }

    bool operator==(const SpeechAttributedText&) const = default;
};

} // namespace pemroy
