/*
 * Carries a hotkey registration error through a notification's user info and reads it back.
 */
#include "core/hotkey/hotkey_registration_outcome.h"

namespace pemroy {

QVariantMap hotkeyRegistrationFailureUserInfo(const VoiceInputError& error) {
    return {
        {kHotkeyRegistrationErrorKey, QVariant::fromValue(std::optional<VoiceInputError>(error))}};
}

std::optional<VoiceInputError> hotkeyRegistrationError(const Notification& notification) {
    const QVariant value = notification.userInfo.value(kHotkeyRegistrationErrorKey);
    // The stored type is the optional, so a bare VoiceInputError under this key is read as none,
    // like a missing key.
    if (value.metaType() != QMetaType::fromType<std::optional<VoiceInputError>>()) {
        return std::nullopt;
    }
    return value.value<std::optional<VoiceInputError>>();
}

} // namespace pemroy
