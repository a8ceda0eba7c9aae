#pragma once

#include <QString>

namespace pemroy {

// What kind of element of another application's interface an element is, as far as this
// program tells kinds apart; every kind it has no use for is other.
enum class AccessibilityRole {
    // A single-line entry, password entries included.
    textField,
    // Multi-line text.
    textArea,
    comboBox,
    staticText,
    window,
    application,
    webArea,
    // A terminal emulator's screen: output of the program inside, not an editable field.
    terminal,
    other,
};

// The role as log lines have always named it, for logs and test tools.
inline QString accessibilityRoleName(AccessibilityRole role) {
    switch (role) {
    case AccessibilityRole::textField:
        return QStringLiteral("AXTextField");
    case AccessibilityRole::textArea:
        return QStringLiteral("AXTextArea");
    case AccessibilityRole::comboBox:
        return QStringLiteral("AXComboBox");
    case AccessibilityRole::staticText:
        return QStringLiteral("AXStaticText");
    case AccessibilityRole::window:
        return QStringLiteral("AXWindow");
    case AccessibilityRole::application:
        return QStringLiteral("AXApplication");
    case AccessibilityRole::webArea:
        return QStringLiteral("AXWebArea");
    case AccessibilityRole::terminal:
        return QStringLiteral("AXTerminal");
    case AccessibilityRole::other:
        break;
    }
    return QStringLiteral("AXOther");
}

} // namespace pemroy
