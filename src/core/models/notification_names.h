/*
 * Builds the names of in-process notifications by putting the application identifier in front of a
 * fixed suffix. Sender and receiver should both call these functions, since a name typed by hand
 * would no longer match if the identifier changed.
 */
#pragma once

#include "platform/support/app_identity.h"

#include <QString>

namespace pemroy::notification_names {

// In-process notifications: the application identifier, a dot and the short name.
inline QString accessibilityDidChange() {
    return kApplicationIdentifier + QStringLiteral(".accessibilityDidChange");
}
inline QString hotkeyRegistrationDidFail() {
    return kApplicationIdentifier + QStringLiteral(".hotkeyRegistrationDidFail");
}
inline QString hotkeyDidChange() {
    return kApplicationIdentifier + QStringLiteral(".hotkeyDidChange");
}
inline QString translationHotkeyDidChange() {
    return kApplicationIdentifier + QStringLiteral(".translationHotkeyDidChange");
}
inline QString statusItemVisibilityDidChange() {
    return kApplicationIdentifier + QStringLiteral(".statusItemVisibilityDidChange");
}

} // namespace pemroy::notification_names
