#pragma once

#include "platform/support/platform_error.h"

namespace pemroy {

// A failure of a network transfer, with its code in the URL error domain (-1009: not
// connected to the internet, -1001: timed out, -999: cancelled, ...).
class UrlError : public PlatformError {
public:
    UrlError(int code, const QString& message) : PlatformError(message), code_(code) {}

    int code() const { return code_; }

private:
    int code_;
};

} // namespace pemroy
