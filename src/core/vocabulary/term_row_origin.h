#pragma once

#include "core/vocabulary/approved_correction_rule.h"

#include <QString>

#include <optional>

namespace pemroy {

// What one row of the vocabulary editor stood for when it was loaded. A row still showing
// exactly these texts is saved as it was stored, whatever the editor's own rules would make of
// it: a rule learnt for one profile or locale keeps its fields, and a rule whose term the list
// does not hold adds none.
struct TermRowOrigin {
    QString term;
    QString misheard;
    // The stored rule the row shows; none for a plain term.
    std::optional<ApprovedCorrectionRule> rule;
    // Whether the scope's term list held the row's term.
    bool termIsStored = false;

    bool operator==(const TermRowOrigin&) const = default;
};

} // namespace pemroy
