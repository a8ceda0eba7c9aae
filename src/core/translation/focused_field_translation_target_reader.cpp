#include "core/translation/focused_field_translation_target_reader.h"

#include "core/output/accessibility_text_writer.h"
#include "core/output/field_snapshot.h"

namespace pemroy {

AccessibilityElementRef FocusedFieldTranslationTargetReader::focusedEditableElement() const {
    AccessibilityElementRef element = accessibility_.focusedElement().element;
    if (!element) {
        return nullptr;
    }
    const std::optional<AccessibilityRole> role = accessibility_.role(*element);
    if (!role || !AccessibilityTextWriter::isEditableRole(*role) ||
        accessibility_.isPasswordField(*element)) {
        return nullptr;
    }
    return element;
}

std::optional<FocusedFieldTranslationTargetReader::Read>
FocusedFieldTranslationTargetReader::readComposerSnapshot(
    const AccessibilityElementRef& field) const {
    if (!field || !accessibility_.isTrusted() || accessibility_.isPasswordField(*field)) {
        return std::nullopt;
    }
    AccessibilityElementRef element = field;
    const std::optional<QString> value = accessibility_.value(*element);
    if (!value) {
        return std::nullopt;
    }
    QString selected;
    if (const std::optional<TextRange> range = accessibility_.selectedTextRange(*element)) {
        if (range->start >= 0 && range->length > 0 &&
            range->start + range->length <= value->size()) {
            selected = value->mid(range->start, range->length);
        }
    }
    // Only a part of the words is in the field's text (the selection goes on into the next
    // paragraph of a web editor; a link's words are the link's own): the field does not say
    // what is selected, and the copy takes all of it.
    const QString& words = selected.isEmpty() ? *value : selected;
    if (words.contains(kObjectReplacementCharacter) ||
        accessibility_.textAfterSelectionElsewhere(*element)) {
        return std::nullopt;
    }
    const std::optional<AccessibilityBackend::States> states = accessibility_.states(*element);
    // The element's role is one of editable text, so its states alone say whether it is
    // read-only, as AccessibilityTextWriter::saysNotEditable would.
    const bool readOnly = states && !states->editable;
    return Read{TranslationComposerFieldSnapshot::field(selected, *value), std::move(element),
                readOnly};
}

FocusedFieldTranslationTargetReader::ReplacementSelectionResult
FocusedFieldTranslationTargetReader::selectEntireFieldIfStillFocused(
    AccessibilityElement& element) const {
    if (!accessibility_.isTrusted()) {
        return ReplacementSelectionResult::targetLostFocus;
    }
    const AccessibilityElementRef focused = focusedEditableElement();
    if (!focused || !accessibility_.isSameElement(*focused, element)) {
        return ReplacementSelectionResult::targetLostFocus;
    }
    const std::optional<QString> value = accessibility_.value(element);
    if (!value) {
        return ReplacementSelectionResult::selectionFailed;
    }
    // Ranges count UTF-16 units, so an emoji counts twice and is selected whole.
    const AccessibilityStatus status =
        accessibility_.setSelectedTextRange(element, TextRange{0, value->size()});
    return status == AccessibilityStatus::success ? ReplacementSelectionResult::selected
                                                  : ReplacementSelectionResult::selectionFailed;
}

} // namespace pemroy
