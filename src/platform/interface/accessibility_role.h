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
    other,
};

// The case's name, for logs and test tools.
inline QString accessibilityRoleName(AccessibilityRole role) {
    switch (role) {
    case AccessibilityRole::textField:
        return QStringLiteral("textField");
    case AccessibilityRole::textArea:
        return QStringLiteral("textArea");
    case AccessibilityRole::comboBox:
        return QStringLiteral("comboBox");
    case AccessibilityRole::staticText:
        return QStringLiteral("staticText");
    case AccessibilityRole::window:
        return QStringLiteral("window");
    case AccessibilityRole::application:
        return QStringLiteral("application");
    case AccessibilityRole::webArea:
        return QStringLiteral("webArea");
    case AccessibilityRole::other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace pemroy
