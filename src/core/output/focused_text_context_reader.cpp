#include "core/output/focused_text_context_reader.h"

#include "core/output/clipboard_paste_inserter.h"
#include "core/text/text_measure.h"

#include <algorithm>
#include <iterator>

namespace pemroy {
namespace {

using Reason = FocusedTextContextUnavailableReason;

FocusedTextContextReadResult unavailable(Reason reason) {
    return FocusedTextContextReadResult::unavailable(reason);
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
    if (!role || !ClipboardPasteInserter::isEditableRole(*role)) {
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

    // A caret past the end of the text stands at its end; a caret inside a character (a
    // surrogate pair, a letter and its marks, an emoji sequence) counts from that character's
    // start.
    const QList<qsizetype> boundaries = text::characterBoundaries(*value);
    const qsizetype caret = std::min<qsizetype>(value->size(), selection->start);
    const auto end = std::prev(std::upper_bound(boundaries.cbegin(), boundaries.cend(), caret));
    const auto start = end - std::min<qsizetype>(maximumCharacterCount, end - boundaries.cbegin());
    const QString text = value->sliced(*start, *end - *start);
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

} // namespace pemroy
