/*
 * Looks up one localized string; the switch has no default, so a compiler's switch warning can
 * point out a newly added reason.
 */
#include "core/processing/formatting/formatting_skip_reason.h"

#include "core/localization/localizer.h"

namespace pemroy {

QString shortReason(FormattingSkipReason reason, const Localizer& localizer) {
    switch (reason) {
    case FormattingSkipReason::transcriptTooLong:
        break;
    }
    return localizer.text(QStringLiteral("formattingSkipReason.shortReason.transcriptTooLong"));
}

} // namespace pemroy
