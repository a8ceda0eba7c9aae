#pragma once

#include "platform/interface/language_model.h"

namespace pemroy {

// Debian ships no on-device language model, so this system never has one: availability says
// the device is not eligible, no locale is supported, and every request fails as unavailable.
// Callers then keep the recognised text.
class LinuxLanguageModel : public LanguageModel {
public:
    LanguageModelAvailability availability() const override;
    bool supportsLocale(const QString& localeIdentifier) const override;
    std::unique_ptr<LanguageModelSession> makeSession(const QString& instructions) override;
};

} // namespace pemroy
