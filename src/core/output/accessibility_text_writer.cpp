#include "core/output/accessibility_text_writer.h"

#include "core/text/text_measure.h"

#include <algorithm>

namespace pemroy {
namespace {

qint64 characterLength(const std::optional<QString>& value) {
    return value ? text::characterCount(*value) : -1;
}

} // namespace

QString bundleIdentifierLabel(const std::optional<RunningApplication>& application) {
    return application && !application->bundleIdentifier.isEmpty() ? application->bundleIdentifier
                                                                   : QStringLiteral("<none>");
}

QString windowLabel(const std::optional<TargetWindow>& window) {
    if (!window) {
        return QStringLiteral("<none>");
    }
    return QStringLiteral("0x%1/pid=%2")
        .arg(window->window, 0, 16)
        .arg(window->processId ? QString::number(*window->processId) : QStringLiteral("unknown"));
}

QString rangeLabel(const std::optional<TextRange>& range) {
    return range ? QStringLiteral("%1+%2").arg(range->start).arg(range->length)
                 : QStringLiteral("<unknown>");
}

QString roleLabel(const std::optional<AccessibilityRole>& role) {
    return role ? accessibilityRoleName(*role) : QStringLiteral("<unknown>");
}

AccessibilityTextWriter::AccessibilityTextWriter(AccessibilityBackend& accessibility,
                                                 Workspace& workspace,
                                                 const ClipboardKeyChords& keyChords)
    : accessibility_(accessibility), workspace_(workspace), keyChords_(keyChords) {}

const Logger& AccessibilityTextWriter::logger() {
    static const Logger log(QStringLiteral("ClipboardPasteInserter"));
    return log;
}

AccessibilityElementRef AccessibilityTextWriter::focusedElementOf(AccessibilityBackend& ax,
                                                                  qint64 processIdentifier) {
    if (AccessibilityElementRef element = ax.applicationFocusedElement(processIdentifier)) {
        return element;
    }
    const AccessibilityElementRef window = ax.applicationFocusedWindow(processIdentifier);
    return window ? ax.windowFocusedElement(*window) : nullptr;
}

AccessibilityElementRef
AccessibilityTextWriter::chooseElement(qint64 expectedProcessIdentifier,
                                       const AccessibilityElementRef& preferredElement,
                                       QString& source) {
    AccessibilityBackend& ax = accessibility_;
    // The field the dictation was captured in, with the caret it had, is where the text goes:
    // a field the user clicked since, which the application may still report as focused once
    // the captured one has the focus back, is not.
    if (preferredElement) {
        if (ax.processId(*preferredElement) == expectedProcessIdentifier) {
            source = QStringLiteral("captured");
            return preferredElement;
        }
        logger().notice(QStringLiteral("AX captured element unavailable expectedPID=%{public}d; "
                                       "no other field is written"),
                        expectedProcessIdentifier);
        return nullptr;
    }
    AccessibilityElementRef element = focusedElementOf(ax, expectedProcessIdentifier);
    if (element && ax.processId(*element) == expectedProcessIdentifier) {
        source = QStringLiteral("targetApplication");
        return element;
    }
    // The desktop's focus is not asked: it is the application's own where it is of that
    // process, and another application's (one behind that keeps reporting a field focused, as
    // Qt does) where it is not; a search of the whole desktop would only delay the paste.
    logger().notice(QStringLiteral("AX target application reports no focused element "
                                   "expectedPID=%{public}d"),
                    expectedProcessIdentifier);
    return nullptr;
}

AccessibilityTextWriter::Write
AccessibilityTextWriter::write(const QString& text, qint64 expectedProcessIdentifier,
                               const AccessibilityElementRef& preferredElement,
                               const std::optional<QString>& capturedSelection) {
    AccessibilityBackend& ax = accessibility_;
    const bool trusted = ax.requestTrust();
    logger().notice(QStringLiteral("AX trust=%{bool,public}d"), trusted);
    if (!trusted) {
        return {};
    }
    QString source;
    const AccessibilityElementRef chosen =
        chooseElement(expectedProcessIdentifier, preferredElement, source);
    if (!chosen) {
        return {};
    }
    const std::optional<qint64> owner = ax.processId(*chosen);
    if (!owner) {
        logger().debug(QStringLiteral(
            "AX focused element owner is unavailable -> falling back to the keyboard paste"));
        return {};
    }
    const QString bundleId = bundleIdentifierLabel(workspace_.runningApplication(*owner));
    const std::optional<AccessibilityRole> role = ax.role(*chosen);
    logger().notice(QStringLiteral("AX focused element ownerPID=%{public}d "
                                   "ownerBundleID=%{public}s role=%{public}s source=%{public}s "
                                   "expectedPID=%{public}d"),
                    *owner, bundleId, roleLabel(role), source, expectedProcessIdentifier);
    // Terminals show text typed into a program, not an editable document: a write into their
    // accessible text would not reach the shell.
    if (keyChords_.isTerminalEmulator(bundleId) || role == AccessibilityRole::terminal) {
        logger().debug(QStringLiteral("AX bypass for a terminal bundleID=%{public}s"), bundleId);
        return {Outcome::declined, std::nullopt, true};
    }
    if (saysNotEditable(role, ax.states(*chosen))) {
        logger().notice(QStringLiteral("Focused element cannot be edited -> nothing is sent "
                                       "role=%{public}s bundleID=%{public}s"),
                        roleLabel(role), bundleId);
        return {Outcome::notEditable};
    }
    if (!role || !isEditableRole(*role)) {
        logger().debug(
            QStringLiteral("Focused element is not editable text -> use the keyboard paste "
                           "role=%{public}s bundleID=%{public}s"),
            roleLabel(role), bundleId);
        return {};
    }
    // The selection captured belongs to the preferred element alone.
    return writeInto(chosen, text, preferredElement ? capturedSelection : std::nullopt);
}

AccessibilityTextWriter::Write
AccessibilityTextWriter::writeInto(const AccessibilityElementRef& chosen, const QString& text,
                                   const std::optional<QString>& capturedSelection) {
    AccessibilityBackend& ax = accessibility_;
    AccessibilityElement& element = *chosen;
    const std::optional<QString> valueBefore = ax.value(element);
    const std::optional<TextRange> rangeBefore = ax.selectedTextRange(element);
    // The field as it is now, to tell afterwards what the write or a paste did to it.
    std::optional<FieldSnapshot> field;
    if (valueBefore && rangeBefore) {
        field = FieldSnapshot{chosen, *valueBefore, *rangeBefore, ax.isPasswordField(element)};
    }
    // Read first: what the text replaces is what the user had selected, or nothing.
    if (field && capturedSelection && !field->password &&
        field->selectedText() != *capturedSelection) {
        logger().notice(
            QStringLiteral("AX selection differs from the one captured: nothing is "
                           "written selection=%{public}s selectedCharacters=%{public}ld "
                           "capturedCharacters=%{public}ld"),
            rangeLabel(field->selection), characterLength(field->selectedText()),
            characterLength(*capturedSelection));
        return {Outcome::selectionChanged, field};
    }
    if (field && selectionReachesBeyond(element, *field)) {
        logger().notice(QStringLiteral("AX write skipped: the selection reaches past the field "
                                       "selection=%{public}s -> the paste replaces it whole"),
                        rangeLabel(field->selection));
        return {Outcome::declined, field};
    }
    const AccessibilityStatus status = ax.setSelectedText(element, text);
    if (status == AccessibilityStatus::success) {
        if (!field) {
            // Without the field as it was, the write's word is all there is.
            return {Outcome::inserted};
        }
        return judged(*field, text, QStringLiteral("selectedText"));
    }
    logger().notice(
        QStringLiteral("AX selectedText status=%{public}d valueLengthBefore=%{public}ld"),
        toInt(status), characterLength(valueBefore));
    if (status == AccessibilityStatus::cannotComplete) {
        // A slow application may apply the write after the request gave up on it; another
        // write would only run out of time as well.
        return settleTimedOut(field, text, QStringLiteral("selectedText"));
    }
    if (status == AccessibilityStatus::noValue) {
        // The application's text where the selection was read is not the selection's: the
        // field is not as read, and nothing is written into it.
        return {Outcome::selectionChanged, field};
    }
    // A password entry's value is bullets: written back whole it would become them. A
    // selection the field cannot place says nothing of where the text goes.
    if (field && !field->password && field->selection.start >= 0 && field->selection.length >= 0) {
        if (Write replaced = replaceValueSelection(element, *field, text);
            replaced.outcome != Outcome::declined) {
            return replaced;
        }
    }
    logger().info(
        QStringLiteral(
            "AX insert failed selectedTextStatus=%{public}d -> falling back to the keyboard paste"),
        toInt(status));
    return {Outcome::declined, field};
}

bool AccessibilityTextWriter::selectionReachesBeyond(AccessibilityElement& element,
                                                     const FieldSnapshot& field) {
    // An object character stands for a whole element (a paragraph, a link): replacing it would
    // take all of that element, however little of it the user selected.
    return field.selectedText().contains(kObjectReplacementCharacter) ||
           accessibility_.textAfterSelectionElsewhere(element).has_value();
}

AccessibilityTextWriter::Write
AccessibilityTextWriter::replaceValueSelection(AccessibilityElement& element,
                                               const FieldSnapshot& field, const QString& text) {
    const QString replaced = field.withSelectionReplacedBy(text);
    const AccessibilityStatus status = accessibility_.setValue(element, replaced);
    if (status != AccessibilityStatus::success) {
        logger().info(QStringLiteral("AX value replacement failed status=%{public}d"),
                      toInt(status));
        return status == AccessibilityStatus::cannotComplete
                   ? settleTimedOut(field, text, QStringLiteral("value"))
                   : Write{};
    }
    Write judgedWrite = judged(field, text, QStringLiteral("value"));
    if (judgedWrite.outcome == Outcome::inserted) {
        const qsizetype start = std::clamp<qsizetype>(field.selection.start, 0, field.value.size());
        accessibility_.setSelectedTextRange(element, TextRange{start + text.size(), 0});
    }
    return judgedWrite;
}

AccessibilityTextWriter::Write AccessibilityTextWriter::judged(const FieldSnapshot& field,
                                                               const QString& text,
                                                               const QString& write) {
    const std::optional<QString> after = accessibility_.value(*field.element);
    const FieldSnapshot::Verdict verdict = field.judge(after, text);
    logger().notice(QStringLiteral("AX %{public}s status=success valueLengthBefore=%{public}ld "
                                   "valueLengthAfter=%{public}ld selection=%{public}s "
                                   "field=%{public}s"),
                    write, characterLength(field.value), characterLength(after),
                    rangeLabel(field.selection), verdictLabel(verdict));
    switch (verdict) {
    case FieldSnapshot::Verdict::shows:
        return {Outcome::inserted};
    case FieldSnapshot::Verdict::unchanged:
        // An application may accept a write and do nothing with it: the paste delivers the
        // text, and the field says afterwards whether it took that. The paste goes where the
        // user had the caret and selection, whatever the write did to them.
        logger().notice(
            QStringLiteral("AX %{public}s write left the text unchanged -> falling back to paste"),
            write);
        putSelectionBack(field);
        return {Outcome::declined, field};
    case FieldSnapshot::Verdict::unreadable:
        logger().notice(QStringLiteral("AX %{public}s write could not be read back"), write);
        return {Outcome::unconfirmed, field};
    case FieldSnapshot::Verdict::changedOtherwise:
        break;
    }
    logger().notice(QStringLiteral("AX %{public}s write changed the field otherwise than asked"),
                    write);
    return {Outcome::notApplied, field};
}

void AccessibilityTextWriter::putSelectionBack(const FieldSnapshot& field) {
    const std::optional<TextRange> now = accessibility_.selectedTextRange(*field.element);
    if (!now || *now == field.selection || field.selection.start < 0 ||
        field.selection.length < 0) {
        return;
    }
    const AccessibilityStatus status =
        accessibility_.setSelectedTextRange(*field.element, field.selection);
    logger().notice(QStringLiteral("AX selection put back after the write status=%{public}d "
                                   "selection=%{public}s found=%{public}s"),
                    toInt(status), rangeLabel(field.selection), rangeLabel(now));
}

AccessibilityTextWriter::Write
AccessibilityTextWriter::settleTimedOut(const std::optional<FieldSnapshot>& field,
                                        const QString& text, const QString& write) {
    const std::optional<QString> after =
        field ? accessibility_.value(*field->element) : std::nullopt;
    const FieldSnapshot::Verdict verdict =
        field ? field->judge(after, text) : FieldSnapshot::Verdict::unreadable;
    if (verdict == FieldSnapshot::Verdict::shows) {
        logger().notice(QStringLiteral("AX %{public}s write timed out and was applied "
                                       "valueLengthAfter=%{public}ld"),
                        write, characterLength(after));
        return {Outcome::inserted};
    }
    // An unchanged field proves nothing: a busy application (Qt's bridge among them) answers
    // the read-back before it applies the write it is still working on.
    logger().notice(QStringLiteral("AX %{public}s write timed out and the field is %{public}s; "
                                   "whether the text went in is unknown so far"),
                    write, verdictLabel(verdict));
    return {Outcome::unconfirmed, field};
}

bool AccessibilityTextWriter::saysNotEditable(
    const std::optional<AccessibilityRole>& role,
    const std::optional<AccessibilityBackend::States>& states) {
    // Only elements that show text are judged: a terminal, or a widget that draws its own
    // text, may take a paste whatever its states say.
    return role && states && !states->editable &&
           (isEditableRole(*role) || *role == AccessibilityRole::staticText);
}

bool AccessibilityTextWriter::isEditableRole(AccessibilityRole role) {
    return role == AccessibilityRole::textField || role == AccessibilityRole::textArea ||
           role == AccessibilityRole::comboBox;
}

AccessibilityElementRef
AccessibilityTextWriter::captureFocusedElement(AccessibilityBackend& accessibility,
                                               qint64 expectedProcessIdentifier) {
    if (!accessibility.isTrusted()) {
        logger().notice(
            QStringLiteral("AX target focus capture skipped: accessibility is not trusted"));
        return nullptr;
    }
    AccessibilityElementRef element = focusedElementOf(accessibility, expectedProcessIdentifier);
    if (!element) {
        element = accessibility.focusedElement().element;
    }
    if (!element) {
        logger().notice(QStringLiteral("AX target focus capture unavailable"));
        return nullptr;
    }
    const std::optional<qint64> owner = accessibility.processId(*element);
    if (owner != expectedProcessIdentifier) {
        logger().notice(QStringLiteral(
            "AX target focus capture rejected: owner does not match expected process"));
        return nullptr;
    }
    const std::optional<AccessibilityRole> role = accessibility.role(*element);
    if (!role || !isEditableRole(*role)) {
        logger().notice(QStringLiteral("AX target focus capture rejected role=%{public}s"),
                        roleLabel(role));
        return nullptr;
    }
    logger().notice(QStringLiteral("AX target focus captured ownerPID=%{public}d role=%{public}s"),
                    *owner, roleLabel(role));
    return element;
}

} // namespace pemroy
