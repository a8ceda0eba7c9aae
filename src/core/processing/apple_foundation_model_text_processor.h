#pragma once

#include "core/localization/locale.h"
#include "core/processing/apple_foundation_model_status.h"

namespace pemroy {

// Cleans a recognised transcript up with the on-device language model.
class AppleFoundationModelTextProcessor {
public:
    // Whether the on-device model can clean up text of this locale. Synchronous; any thread.
    static AppleFoundationModelStatus status(const Locale& locale);
};

} // namespace pemroy
