#pragma once

namespace pemroy {

// A half-open range of character positions (user-perceived characters) in a text.
struct CharacterRange {
    int lowerBound = 0;
    int upperBound = 0;

    int count() const { return upperBound - lowerBound; }
    bool operator==(const CharacterRange&) const = default;
};

} // namespace pemroy
