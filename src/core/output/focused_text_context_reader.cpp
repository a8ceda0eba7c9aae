#include "core/output/focused_text_context_reader.h"

#include "core/output/accessibility_text_writer.h"
#include "core/text/text_measure.h"

#include <algorithm>
#include <iterator>

namespace pemroy {
namespace {

using Reason = FocusedTextContextUnavailableReason;

FocusedTextContextReadResult unavailable(Reason reason) {
    return FocusedTextContextReadResult::unavailable(reason);
}

// At most `maximumCharacterCount` characters before `caret`. A caret past the end of the text
// stands at its end; a caret inside a character (a surrogate pair, a letter and its marks, an
// emoji sequence) counts from that character's start.
QString textBefore(const QString& value, qsizetype caret, int maximumCharacterCount) {
    const QList<qsizetype> boundaries = text::characterBoundaries(value);
    const qsizetype clamped = std::min<qsizetype>(value.size(), caret);
    const auto end = std::prev(std::upper_bound(boundaries.cbegin(), boundaries.cend(), clamped));
    const auto start = end - std::min<qsizetype>(maximumCharacterCount, end - boundaries.cbegin());
    return value.sliced(*start, *end - *start);
}

} // namespace

FocusedTextContextReadResult FocusedTextContextReader::readBeforeCursor(
    int maximumCharacterCount, const std::optional<RunningApplication>& expectedApplication) const {
    if (maximumCharacterCount < 1) {
        return unavailable(Reason::emptyBeforeCursor);
    }
    AccessibilityBackend& ax = accessibility_;
    if (!ax.isTrusted()) {
        return unavailable(Reason::accessibilityNotTrusted);
    }
    const AccessibilityElementRef element = ax.focusedElement().element;
    if (!element) {
        return unavailable(Reason::focusedElementUnavailable);
    }
    if (expectedApplication && ax.processId(*element) != expectedApplication->processId) {
        return unavailable(Reason::applicationMismatch);
    }
    // The context is read from the same kind of field the dictated text is written into.
    const std::optional<AccessibilityRole> role = ax.role(*element);
    if (!role || !AccessibilityTextWriter::isEditableRole(*role)) {
        return unavailable(Reason::unsupportedRole);
    }
    const std::optional<QString> value = ax.value(*element);
    if (!value) {
        return unavailable(Reason::valueUnavailable);
    }
    const std::optional<TextRange> selection = ax.selectedTextRange(*element);
    if (!selection || selection->start < 0) {
        return unavailable(Reason::selectionUnavailable);
    }

    const QString text = textBefore(*value, selection->start, maximumCharacterCount);
    if (text.isEmpty()) {
        return unavailable(Reason::emptyBeforeCursor);
    }
    return FocusedTextContextReadResult::text(text);
}

std::optional<QString> FocusedTextContextReader::characterBeforeCursor(
    const std::optional<RunningApplication>& expectedApplication) const {
    if (accessibility_.isTrusted()) {
        const AccessibilityElementRef element = accessibility_.focusedElement().element;
        if (element && accessibility_.isPasswordField(*element)) {
            return std::nullopt;
        }
    }
    const FocusedTextContextReadResult read = readBeforeCursor(1, expectedApplication);
    return read.isText() ? std::optional(read.textValue()) : std::nullopt;
}

std::optional<QString>
FocusedTextContextReader::characterBefore(const AccessibilityElement& element,
                                          const TextRange& selection) const {
    AccessibilityBackend& ax = accessibility_;
    if (selection.start < 1 || !ax.isTrusted() || ax.isPasswordField(element)) {
        return std::nullopt;
    }
    const std::optional<AccessibilityRole> role = ax.role(element);
    if (!role || !AccessibilityTextWriter::isEditableRole(*role)) {
        return std::nullopt;
    }
    const std::optional<QString> value = ax.value(element);
    if (!value) {
        return std::nullopt;
    }
    const QString character = textBefore(*value, selection.start, 1);
    return character.isEmpty() ? std::nullopt : std::optional(character);
}

} // namespace pemroy
