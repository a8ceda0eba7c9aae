/*
 * Turns a held exception into text for the user by rethrowing it and letting the catch clauses
 * choose the wording, specific types ahead of std::exception; an unknown type gives an empty
 * string.
 */
#include "core/settings/settings_error_text.h"

#include "core/errors/voice_input_error.h"
#include "platform/support/platform_error.h"

namespace pemroy {

QString settingsErrorText(std::exception_ptr error, const Localizer& localizer) {
    try {
        // error must hold an exception, because std::rethrow_exception requires a non-null
        // pointer.
        std::rethrow_exception(std::move(error));
    } catch (const PlatformError& platformError) {
        return platformError.message();
    } catch (const VoiceInputError& voiceInputError) {
        return voiceInputError.errorDescription(localizer);
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return {};
    }
}

} // namespace pemroy
