#pragma once

#include <QString>

#include <stdexcept>

namespace pemroy {

// A JSON value that does not have the expected structure: a missing or mistyped member,
// a malformed identifier. Thrown by the fromJson functions of the value types.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace pemroy
