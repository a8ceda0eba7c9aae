#pragma once

#include "core/errors/voice_input_error.h"
#include "platform/support/notification_center.h"

#include <QMetaType>

#include <optional>

// The hotkeyRegistrationDidFail notification carries the VoiceInputError under the user-info
// key "error", as a std::optional<VoiceInputError> (QVariant needs a default-constructible
// type); read it back with hotkeyRegistrationError().
Q_DECLARE_METATYPE(std::optional<pemroy::VoiceInputError>)

namespace pemroy {

// The result of registering a hotkey: success, or the hotkeyRegistrationFailed error whose
// reason tells the user what to do.
struct HotkeyRegistrationOutcome {
    // Set for a failure only.
    std::optional<VoiceInputError> error;

    static HotkeyRegistrationOutcome success() { return {}; }
    static HotkeyRegistrationOutcome failure(VoiceInputError error) {
        return HotkeyRegistrationOutcome{std::move(error)};
    }
    bool isSuccess() const { return !error.has_value(); }
};

// The user-info key of hotkeyRegistrationDidFail.
inline const QString kHotkeyRegistrationErrorKey = QStringLiteral("error");

// The user information of hotkeyRegistrationDidFail for the error.
QVariantMap hotkeyRegistrationFailureUserInfo(const VoiceInputError& error);
// The error a hotkeyRegistrationDidFail notification carries, if it carries one.
std::optional<VoiceInputError> hotkeyRegistrationError(const Notification& notification);

} // namespace pemroy
