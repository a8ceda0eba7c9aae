#include "core/output/focused_text_context_reader.h"

#include "core/output/accessibility_text_writer.h"
#include "core/output/field_snapshot.h"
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

// The characters around [start, end) of the text: at most `countBefore` before `start` and one
// after `end`. An offset inside a character counts from that character's start before it and
// from its end after it; offsets past the end stand at the end.
FocusedTextContextReader::Surroundings surroundingsIn(const QString& value, qsizetype start,
                                                      qsizetype end, int countBefore) {
    const QList<qsizetype> boundaries = text::characterBoundaries(value);
    const auto clamp = [&value](qsizetype offset) {
        return std::clamp<qsizetype>(offset, 0, value.size());
    };
    const auto beforeEnd =
        std::prev(std::upper_bound(boundaries.cbegin(), boundaries.cend(), clamp(start)));
    const auto beforeStart =
        beforeEnd - std::min<qsizetype>(countBefore, beforeEnd - boundaries.cbegin());
    const auto afterStart =
        std::lower_bound(boundaries.cbegin(), boundaries.cend(), clamp(std::max(start, end)));
    const auto afterEnd = afterStart + std::min<qsizetype>(1, boundaries.cend() - 1 - afterStart);
    return {value.sliced(*beforeStart, *beforeEnd - *beforeStart),
            value.sliced(*afterStart, *afterEnd - *afterStart)};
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

    // An object character stands for an element inside the field (a link), not for words.
    QString text = textBefore(*value, selection->start, maximumCharacterCount);
    text.remove(kObjectReplacementCharacter);
    if (text.isEmpty()) {
        return unavailable(Reason::emptyBeforeCursor);
    }
    return FocusedTextContextReadResult::text(text);
}

std::optional<FocusedTextContextReader::Surroundings>
FocusedTextContextReader::surroundingsOfCursor(std::optional<qint64> processId) const {
    AccessibilityBackend& ax = accessibility_;
    if (!processId || !ax.isTrusted()) {
        return std::nullopt;
    }
    const AccessibilityElementRef element = ax.focusedElement().element;
    if (!element || ax.processId(*element) != processId) {
        return std::nullopt;
    }
    const std::optional<TextRange> selection = ax.selectedTextRange(*element);
    if (!selection || selection->start < 0) {
        return std::nullopt;
    }
    return surroundings(*element, *selection);
}

std::optional<FocusedTextContextReader::Surroundings>
FocusedTextContextReader::surroundings(const AccessibilityElement& element,
                                       const TextRange& selection) const {
    AccessibilityBackend& ax = accessibility_;
    if (selection.start < 0 || !ax.isTrusted() || ax.isPasswordField(element)) {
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
    Surroundings around =
        surroundingsIn(*value, selection.start, selection.end(), Surroundings::kCharactersBefore);
    // A selection that goes on into the next paragraph ends there, and what follows it there
    // is what the text meets.
    if (const std::optional<QString> following = ax.textAfterSelectionElsewhere(element)) {
        around.after = text::leftCharacters(*following, 1);
    }
    return around;
}

} // namespace pemroy
