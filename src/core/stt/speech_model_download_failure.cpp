#include "core/stt/speech_model_download_failure.h"

#include "platform/interface/url_error.h"

#include <algorithm>
#include <array>

namespace pemroy {
namespace {

// Network conditions the user can fix by connecting: not connected, connection lost, timed
// out, data not allowed, roaming off, cannot connect to the host, cannot find it, DNS failed.
constexpr std::array<int, 8> kOfflineCodes = {-1009, -1005, -1001, -1020,
                                              -1018, -1004, -1003, -1006};

} // namespace

SpeechModelDownloadFailure classifySpeechModelDownloadFailure(const std::exception_ptr& error) {
    if (!error) {
        return SpeechModelDownloadFailure::generic;
    }
    try {
        std::rethrow_exception(error);
    } catch (const UrlError& urlError) {
        const bool offline = std::find(kOfflineCodes.begin(), kOfflineCodes.end(),
                                       urlError.code()) != kOfflineCodes.end();
        return offline ? SpeechModelDownloadFailure::offline : SpeechModelDownloadFailure::generic;
    } catch (...) {
        return SpeechModelDownloadFailure::generic;
    }
}

QString message(const Localizer& localizer, SpeechModelDownloadFailure failure,
                DisplayLanguage language) {
    return localizer.text(failure == SpeechModelDownloadFailure::offline
                              ? QStringLiteral("onboarding.speechModel.error.offline")
                              : QStringLiteral("onboarding.speechModel.error.generic"),
                          language);
}

} // namespace pemroy
