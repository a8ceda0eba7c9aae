#pragma once

#include "core/recorder_panel/floating_recorder_view_model.h"

namespace pemroy::test {

// Stand-ins for the neighbours' texts, marked so a test sees which one was used.
inline FloatingRecorderViewModel::Formatters panelTestFormatters() {
    FloatingRecorderViewModel::Formatters formatters;
    formatters.formattingStatus = [](LanguageModelStatus status) {
        return QStringLiteral("status:") + toRaw(status);
    };
    formatters.formattingSkipReason = [](FormattingSkipReason reason) {
        return QStringLiteral("skip:") + toRaw(reason);
    };
    return formatters;
}

} // namespace pemroy::test
