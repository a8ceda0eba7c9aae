#pragma once

#include <QCoro/QCoroTask>

namespace pemroy {

// One request to bring a recognition model onto the device.
class SpeechModelInstallation {
public:
    virtual ~SpeechModelInstallation() = default;

    // The completed fraction of the download, 0.0 to 1.0. Safe to read from any thread while
    // the download runs.
    virtual double fractionCompleted() const = 0;
    // Downloads and installs the model; returns once it is installed. Throws the engine's
    // error (UrlError for network failures, PlatformError otherwise). Await on a thread with
    // an event loop.
    virtual QCoro::Task<void> downloadAndInstall() = 0;
};

} // namespace pemroy
