#pragma once

#include <QString>

#include <stdexcept>

namespace pemroy {

// A failure reported by an operating-system service, with the system's own description.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace pemroy
