#pragma once

#include "platform/interface/accessibility_element.h"
#include "platform/interface/text_range.h"

#include <QString>

#include <optional>

namespace pemroy {

// What stands in a field's text for an element inside it: a paragraph of a web editor, a link.
inline constexpr QChar kObjectReplacementCharacter{u'\uFFFC'};

// An editable field as it was before a write or a paste, to tell afterwards whether it shows the
// text where its selection was.
struct FieldSnapshot {
    // What a reading of the field after a write or a paste says about the text.
    enum class Verdict {
        // The text is where the selection was, and everything around it as it was.
        shows,
        // The field is as it was: the application took nothing.
        unchanged,
        // The field changed, but not into the text.
        changedOtherwise,
        // The field could not be read.
        unreadable,
    };

    AccessibilityElementRef element;
    QString value;
    TextRange selection;
    // A password entry shows a bullet for each character it holds, never its text: only its
    // length can tell.
    bool password = false;

    // Judges the field's value after `text` was sent to replace the selection. Fields may turn a
    // line break into a space or drop it, indent a new line, or add a completion after what was
    // typed; so the text counts as shown when, spaces aside, the part between the untouched text
    // before and after the selection starts with it. The whole field is judged: text that
    // landed inside the selection, or anywhere but in its place, is not shown.
    Verdict judge(const std::optional<QString>& after, const QString& text) const;
    // The value with the selection replaced by `text` (UTF-16 units, clamped to the value).
    QString withSelectionReplacedBy(const QString& text) const;
    // The text of the selection (clamped to the value); empty for a caret.
    QString selectedText() const;
};

// The verdict as log lines name it.
QString verdictLabel(FieldSnapshot::Verdict verdict);

} // namespace pemroy
