#pragma once

#include "platform/interface/accessibility_element.h"
#include "platform/interface/running_application.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pemroy {

// The last step of a dictation and of the selected-text translation: putting finished text
// into the application that is to receive it.
class TextInserting {
public:
    virtual ~TextInserting() = default;

    // Inserts the text into the target application (none: wherever the focus is), into the
    // element captured for it when one is given; unchanged but for control characters, of
    // which only tab and line feed go out (text::insertable). Throws VoiceInputError::pasteFailed
    // when the text could not be delivered, and CancellationError when `cancellation` is
    // cancelled during one of its waits.
    virtual QCoro::Task<void> insert(QString text,
                                     std::optional<RunningApplication> targetApplication,
                                     AccessibilityElementRef targetAccessibilityElement,
                                     CancellationToken cancellation = {}) = 0;
};

} // namespace pemroy
