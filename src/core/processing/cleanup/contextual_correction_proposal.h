#pragma once

#include <QString>

#include <optional>

namespace pemroy {

// The model call that proposes a corrected text when the clean-up's own output offers no
// usable local correction: its fixed instructions, its prompt and the reading of its answer.
class ContextualCorrectionProposal {
public:
    ContextualCorrectionProposal() = delete;

    static QString instructions();
    // The original goes into a tagged block as data (see PromptBuilder::escapedData).
    static QString prompt(const QString& original);
    // The answer's one line when it is a real proposal: exactly one non-empty line, different
    // from the original, with no label, tag or code fence in it.
    static std::optional<QString> parseCorrectedText(const QString& response,
                                                     const QString& original);
};

} // namespace pemroy
