#pragma once

#include <QString>

namespace pemroy {

// A microphone the user can choose, or the entry that stands for the system's default input.
struct AudioInputDevice {
    // The device's unique identifier, or kSystemDefaultId for the system-default entry.
    QString id{};
    QString name{};
    bool isSystemDefault = false;

    static inline const QString kSystemDefaultId = QStringLiteral("system-default");

    bool operator==(const AudioInputDevice& other) const;
};

size_t qHash(const AudioInputDevice& device, size_t seed = 0);

} // namespace pemroy
