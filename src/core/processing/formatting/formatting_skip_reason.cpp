#include "core/processing/formatting/formatting_skip_reason.h"

#include "core/localization/localized_string.h"

namespace pemroy {

QString shortReason(FormattingSkipReason reason) {
    switch (reason) {
    case FormattingSkipReason::transcriptTooLong:
        break;
    }
    return localizedString(QStringLiteral("formattingSkipReason.shortReason.transcriptTooLong"),
                           QStringLiteral("発話が長すぎるため未整形"));
}

} // namespace pemroy
