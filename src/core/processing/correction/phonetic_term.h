#pragma once

#include <QString>

namespace pemroy {

// A vocabulary term with the key of its reading, built once per recording.
struct PhoneticTerm {
    // The term exactly as the user wrote it; it replaces a token that reads like it.
    QString display{};
    // The normalised reading: lowercase ASCII letters and digits, no character twice in a row,
    // more than 4 characters.
    QString key{};

    bool operator==(const PhoneticTerm& other) const = default;
};

} // namespace pemroy
