#pragma once

#include "core/localization/locale.h"
#include "core/models/acoustic_hint.h"
#include "core/models/guard_allowed_replacement.h"
#include "core/processing/apple_foundation_model_status.h"
#include "core/processing/character_range.h"

#include <QList>

namespace pemroy {

// Cleans a recognised transcript up with the on-device language model.
class AppleFoundationModelTextProcessor {
public:
    // Whether the on-device model can clean up text of this locale. Synchronous; any thread.
    static AppleFoundationModelStatus status(const Locale& locale);

    // The hints that lie wholly inside a chunk of the transcript, with offsets counted from the
    // chunk's start.
    static QList<AcousticHint> localAcousticHints(const QList<AcousticHint>& hints,
                                                  CharacterRange chunk);
    // The allowances of a chunk: dictionary ones always, positioned acoustic ones that lie
    // wholly inside it (re-based), contextual ones never (they belong to a whole transcript).
    static QList<GuardAllowedReplacement>
    localAllowedReplacements(const QList<GuardAllowedReplacement>& allowances,
                             CharacterRange chunk);
};

} // namespace pemroy
