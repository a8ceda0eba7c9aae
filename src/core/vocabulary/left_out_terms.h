#pragma once

#include <QtGlobal>

namespace pemroy {

// The terms a vocabulary list could not keep, by reason: past the list's limit, or longer than
// a term may be. Repeated and empty terms are not counted: nothing of them is lost.
struct LeftOutTerms {
    qsizetype overLimit = 0;
    qsizetype tooLong = 0;

    bool any() const { return overLimit > 0 || tooLong > 0; }
    LeftOutTerms& operator+=(const LeftOutTerms& other) {
        overLimit += other.overLimit;
        tooLong += other.tooLong;
        return *this;
    }
    bool operator==(const LeftOutTerms&) const = default;
};

} // namespace pemroy
