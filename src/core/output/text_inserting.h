#pragma once

#include "core/output/insertion_target.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace pemroy {

// The last step of a dictation and of the selected-text translation: putting finished text
// into the application that is to receive it.
class TextInserting {
public:
    virtual ~TextInserting() = default;

    // Inserts the text into the target (InsertionTarget says what it holds), into the element
    // captured for it when one is given; unchanged but for control characters, of which only
    // tab and line feed go out (text::insertable). Throws VoiceInputError::pasteFailed when the
    // text could not be delivered, and CancellationError when `cancellation` is cancelled during
    // one of its waits.
    virtual QCoro::Task<void> insert(QString text, InsertionTarget target,
                                     CancellationToken cancellation = {}) = 0;
    // Begins, ahead of the insertion into the target, what that insertion will need and can have
    // ready while the text is still being made; nothing where nothing is to be readied.
    virtual void prepare(const InsertionTarget& target) { static_cast<void>(target); }
};

} // namespace pemroy
