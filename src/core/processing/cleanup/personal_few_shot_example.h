#pragma once

#include <QString>

namespace pemroy {

// A recognised text and the text that should have come out, shown to the language model as an
// example.
struct PersonalFewShotExample {
    QString input{};
    QString expected{};

    bool operator==(const PersonalFewShotExample& other) const;
};

} // namespace pemroy
