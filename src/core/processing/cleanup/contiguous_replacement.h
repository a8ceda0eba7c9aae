#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// The one stretch in which two texts differ, found by stripping their common prefix and suffix.
struct ContiguousReplacement {
    QString original{};
    QString replacement{};
    // Characters before the stretch (the common prefix).
    int startCharacterOffset = 0;
    // Characters of `original`.
    int characterCount = 0;

    bool operator==(const ContiguousReplacement&) const = default;

    // None when the texts are equal, when either stretch is empty (a pure insertion or
    // deletion), or when the two stretches share a character: then the texts differ by more
    // than one substitution (the same letters moved, for instance). Characters compare
    // canonically.
    static std::optional<ContiguousReplacement> between(const QStringList& original,
                                                        const QStringList& replacement);
};

} // namespace pemroy
