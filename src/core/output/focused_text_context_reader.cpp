#include "core/output/focused_text_context_reader.h"

#include "platform/platform.h"

#include <QTextBoundaryFinder>

namespace pemroy {
namespace {

using Reason = FocusedTextContextUnavailableReason;

FocusedTextContextReadResult unavailable(Reason reason) {
    return FocusedTextContextReadResult::unavailable(reason);
}

} // namespace

const QSet<QString>& FocusedTextContextReader::editableRoles() {
    static const QSet<QString> roles{QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"),
                                     QStringLiteral("AXComboBox")};
    return roles;
}

FocusedTextContextReadResult FocusedTextContextReader::readBeforeCursor(
    int maximumCharacterCount, const std::optional<RunningApplication>& expectedApplication) const {
    if (maximumCharacterCount < 1) {
        return unavailable(Reason::emptyBeforeCursor);
    }
    AccessibilityBackend& ax = *platform().accessibility;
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
    const std::optional<QString> role = ax.role(*element);
    if (!role || !editableRoles().contains(*role)) {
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

    // A caret past the end of the text stands at its end.
    qsizetype cut = std::min<qsizetype>(value->size(), selection->start);
    if (cut < 1) {
        return unavailable(Reason::emptyBeforeCursor);
    }
    // A caret inside a character (a surrogate pair, a letter and its marks, an emoji sequence)
    // counts from that character's start.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, *value);
    boundaries.setPosition(cut);
    while (cut >= 1 && !boundaries.isAtBoundary()) {
        boundaries.setPosition(--cut);
    }
    if (cut < 1) {
        return unavailable(Reason::emptyBeforeCursor);
    }

    const QString prefix = value->left(cut);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, prefix);
    characters.toEnd();
    qsizetype start = prefix.size();
    for (int taken = 0; taken < maximumCharacterCount && start > 0; ++taken) {
        start = characters.toPreviousBoundary();
    }
    const QString text = prefix.mid(std::max<qsizetype>(start, 0));
    if (text.isEmpty()) {
        return unavailable(Reason::emptyBeforeCursor);
    }
    return FocusedTextContextReadResult::text(text);
}

} // namespace pemroy
