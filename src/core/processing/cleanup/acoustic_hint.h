#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Alternatives heard for a stretch of the transcript that was recognised with low confidence.
struct AcousticHint {
    // The stretch as recognised.
    QString original{};
    QStringList candidates{};
    std::optional<double> confidence{};
    // In user-perceived characters of the transcript (the segments' texts one after another).
    int startCharacterOffset = 0;
    int characterCount = 0;

    bool operator==(const AcousticHint& other) const;
};

} // namespace pemroy
